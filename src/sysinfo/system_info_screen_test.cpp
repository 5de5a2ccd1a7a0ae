/*
 * Runs SystemInfoScreen on a TestMachine with virtual probes and checks the text each page leaves
 * on screen; one further run uses the host's own probes and checks the lines by pattern. The
 * fixture reserves the record arrays, sets a fixed command line and fills all 25 rows with # so
 * that cells the screen does not touch stay visible. ShowAfter queues a number of keys and expects
 * ScriptEnded, which the machine throws once a wait finds no input left. The screen therefore
 * stops at whichever page or report waits next, and each call runs the screen again from its first
 * page.
 */
#include "sysinfo/system_info_screen.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "catalogue/memory_reservation.h"
#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "dos/ems.h"
#include "machine/machine_probes.h"
#include "testing/virtual_machine_probes.h"
#include "testing/test_machine.h"
#include "console/screen.h"

namespace quirval::sysinfo {

using browser::BrowserSession;
using browser::RunOptions;
using catalogue::DirArray;
using catalogue::RecordStore;
using catalogue::ReservationOutcome;
using catalogue::ReserveArrayMemory;
using catalogue::ReservedArrays;
using catalogue::kStoreRelease;
using console::ScreenPrint;
namespace {

using namespace quirval::dos; using namespace quirval::machine; using namespace quirval::testing_support;

// A started program on the virtual machine: its heap, expanded memory, the
// record arrays reserved in them, and probes that answer as the test says.
class InfoScreenTest : public ::testing::Test {
 protected:
  // store is built on memory and ems, which are declared before it and so already exist.
  explicit InfoScreenTest(EmsConfig emsConfig = {}) : ems(emsConfig), store(memory, ems) {}

  void SetUp() override {
    // The reservation must succeed before any test runs; arrays then holds the reserved figures
    // the memory page shows and derives its descriptor size from.
    const ReservationOutcome reservation = ReserveArrayMemory(memory, ems, store, false);
    ASSERT_TRUE(reservation.Ok());
    arrays = reservation.arrays;
    options.commandLineText = "/s /x";
    // Rows the screen blanks read as empty afterwards, while rows it leaves alone keep their #s,
    // as row 1 does.
    for (int row = 1; row <= 25; ++row) ScreenPrint(pc, std::string(80, '#'), 0, row, 1, 0x17);
  }
  // Runs the screen with `keys` keys queued: the screen then holds the
  // page (or report) that waits for the next one.
  void ShowAfter(int keys) {
    // One space per page to turn; once that many pages are turned, the next wait finds no input
    // and ends the run.
    for (int i = 0; i < keys; ++i) pc.host.PushText(" ");
    EXPECT_THROW(SystemInfoScreen(pc, {probes, store, memory, ems}, session, options, arrays), ScriptEnded);
  }
  std::string Row(int row) {
    std::string text = pc.Row(row);
    // Trailing spaces are dropped, so N's trailing blank and the blanked cells disappear; an
    // all-blank row gives npos + 1 = 0, the empty string.
    text.resize(text.find_last_not_of(' ') + 1);
    return text;
  }

  TestMachine pc;
  DosMemory memory;
  Ems ems;
  RecordStore store;
  VirtualMachineProbes probes;
  BrowserSession session;
  RunOptions options;
  ReservedArrays arrays;
};

class NoEmsInfoScreenTest : public InfoScreenTest {
 protected:
  // The memory page reports no expanded memory with this configuration.
  NoEmsInfoScreenTest() : InfoScreenTest(EmsConfig{0}) {}
};

// label from column 1 and value from column.
std::string At(std::string label, int column, const std::string& value) {
  // Pads the label with spaces, or cuts it, to column - 1 characters so the value starts at that
  // column, where ConsoleTab puts it.
  label.resize(static_cast<size_t>(column - 1), ' ');
  return label + value;
}

TEST_F(InfoScreenTest, MachinePageOfTheEmulatedPc) {
  ShowAfter(0);
  EXPECT_EQ(std::string(80, '#'), Row(1));  // the title bar stays
  const std::string expected[] = {
      "",
      "Today is Thursday, April 1, 1993",
      "The system ID is FC PC/AT or PC/XT-286",
      "",
      At("Processor type", 40, " 80486"),
      At("The ROM BIOS release date is", 41, "01/01/90"),
      At("The DOS version is", 40, " 5.0"),
      At("The number of parallel ports is", 40, " 0"),
      At("The number of game ports is", 40, " 0"),
      At("The number of RS-232 ports is", 40, " 0"),
      At("The number of diskette drives is", 40, " 2"),
      At("The video mode at cold boot time is", 40, " Mode 2"),
      At("The currently active monitor is", 40, " Color"),
      At("The current video mode is", 40, " 3"),
      At("The number of rows displayed is", 40, " 25 by 80"),
      "This system has the following adapter(s)/monitor(s):",
      "  VGA card on a color adapter with 256 Kbytes of memory",
      "A math co-processor has been detected",
  };
  // Rows 2 to 19 hold the 18 lines. The default probes answer as a model FCh with an 80486, a
  // colour VGA in mode 3 and a coprocessor.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(expected[i], Row(i + 2)) << "row " << i + 2;
  for (int row = 20; row <= 25; ++row) EXPECT_EQ("", Row(row)) << row;
  // Cells the page writes carry the console's attribute, 07h here.
  EXPECT_EQ(0x07, pc.machine.Video().Attr(3, 1));
  EXPECT_EQ(0x00, pc.machine.Video().Attr(3, 79));  // blanked in black on black
}

TEST_F(InfoScreenTest, MachinePageVariants) {
  struct Case {
    const char* name;
    void (*prepare)(VirtualMachineProbes&);
    int row;
    std::string text;
  };
  // Each case changes one reading and checks the row it lands on: the date on row 3, the model on
  // 4, the processor on 6, DOS on 8, the parallel ports on 9, the boot mode on 13, the adapter on
  // 18 and the coprocessor on 19. Setting 8000h in the equipment word makes two parallel ports.
  const Case cases[] = {
      {"Sunday in December", [](VirtualMachineProbes& p) { p.date = {2026, 12, 13, 0}; }, 3,
       "Today is Sunday, December 13, 2026"},
      {"Saturday in January", [](VirtualMachineProbes& p) { p.date = {2000, 1, 1, 6}; }, 3,
       "Today is Saturday, January 1, 2000"},
      {"DOS 3.30", [](VirtualMachineProbes& p) { p.dosMajor = 3, p.dosMinor = 30; }, 8,
       At("The DOS version is", 40, " 3.30")},
      {"model FBh", [](VirtualMachineProbes& p) { p.modelByte = 0xFB; }, 4,
       "The system ID is FB PC/XT"},
      {"model F8h", [](VirtualMachineProbes& p) { p.modelByte = 0xF8; }, 4,
       "The system ID is F8 unlisted PC model"},
      {"80286", [](VirtualMachineProbes& p) { p.processorClass = 3; }, 6,
       At("Processor type", 40, " 80286")},
      {"not an x86", [](VirtualMachineProbes& p) { p.processorClass = 6; }, 6,
       At("Processor type", 40, " 80?86")},
      {"ports", [](VirtualMachineProbes& p) { p.equipment |= 0x8000 | 0x1000 | 0x0400; }, 9,
       At("The number of parallel ports is", 40, " 2")},
      {"no coprocessor", [](VirtualMachineProbes& p) { p.equipment &= ~0x02; }, 19,
       "No math co-processor has been detected"},
      {"boot mode 0", [](VirtualMachineProbes& p) { p.equipment &= ~0x30; }, 13,
       At("The video mode at cold boot time is", 40, " EGA mode or no default mode")},
      {"CGA only", [](VirtualMachineProbes& p) { p.video = VideoBiosAnswers{}; }, 18,
       "  IBM CGA or compatible"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // Fresh probes for each case, so changes made for the previous case do not carry over.
    probes = VirtualMachineProbes();
    each.prepare(probes);
    ShowAfter(0);
    EXPECT_EQ(each.text, Row(each.row));
  }
}

TEST_F(InfoScreenTest, CgaOnlyShowsTwentyFiveRowsAndOneAdapter) {
  probes.video = VideoBiosAnswers{};  // no EGA or VGA BIOS, mode 3
  ShowAfter(0);
  // With no EGA or VGA BIOS, the row count still reads 25 in text mode 3.
  EXPECT_EQ(At("The number of rows displayed is", 40, " 25 by 80"), Row(16));
  EXPECT_EQ("  IBM CGA or compatible", Row(18));
  EXPECT_EQ("A math co-processor has been detected", Row(19));
}

TEST_F(InfoScreenTest, MonochromeVgaAndHercules) {
  // The boot mode then shows as Mode 7 and the adapter line is the mono VGA one, as the rows below
  // check.
  probes.MatchDisplay(0x30);  // a VGA on a monochrome display
  ShowAfter(0);
  EXPECT_EQ(At("The video mode at cold boot time is", 40, " Mode 7"), Row(13));
  EXPECT_EQ(At("The currently active monitor is", 40, " Monochrome"), Row(14));
  EXPECT_EQ("  VGA card on a mono adapter with 256 Kbytes of memory", Row(18));

  probes = VirtualMachineProbes();
  probes.equipment |= 0x30;
  probes.video = VideoBiosAnswers{};
  probes.video.mode = 7;
  // Both the mono text address and the Hercules address answer and the retrace moves, so a
  // Hercules line follows the monochrome one and the coprocessor line moves down to row 20.
  probes.answering = {0xB000 * 16 + 0x0FA0, 0xB000 * 16 + 0x7FFE};
  probes.retraceMoves = true;
  ShowAfter(0);
  EXPECT_EQ("  IBM Monochrome or compatible", Row(18));
  EXPECT_EQ("  Hercules card", Row(19));
  EXPECT_EQ("A math co-processor has been detected", Row(20));
}

TEST_F(InfoScreenTest, MemoryPageWithBothArraysAndExpandedMemory) {
  // One key turns the machine page, so the memory page is the one that waits.
  ShowAfter(1);
  EXPECT_EQ("The amount of memory on the mother board is 640 KBytes", Row(2));
  EXPECT_EQ(At("File Memory:", 40, "Directory Memory:"), Row(3));
  // The file array's lines start at column 5 and the directory array's at 45; the 2000 and 1000
  // elements come from the reservation.
  EXPECT_EQ(At("    Elements    : 2000", 45, "Elements    : 1000"), Row(4));
  EXPECT_EQ(At("    Reserved k  : 279  286688 Bytes", 45, "Reserved k  : 93  95904 Bytes"), Row(5));
  EXPECT_EQ(At("    Bytes Free  : 276362", 45, "Bytes Free  : 90619"), Row(6));
  EXPECT_EQ(At("    KBytes Free : 269", 45, "KBytes Free : 88"), Row(7));
  EXPECT_EQ(At("    Des seg     : 4258H / 44DAH", 45, "Des seg     : 8857H / 89A0H"), Row(8));
  EXPECT_EQ(At("    Ems Handle  : 0", 45, "Ems Handle  : 0"), Row(9));

  // The heap figure depends on the live reservation, so it is read back rather than written in as
  // a fixed value.
  const std::string heap = std::to_string(memory.HeapFreeBytes());
  EXPECT_EQ("Current memory Bytes free    : " + heap, Row(10));
  EXPECT_EQ("Current Kbytes free          : " + std::to_string(memory.HeapFreeBytes() / 1024), Row(11));
  EXPECT_EQ("Program reserved Bytes       : " + std::to_string(arrays.reservedBytes), Row(12));
  EXPECT_EQ("Program reserved Kbytes      : " + std::to_string(arrays.reservedBytes / 1024), Row(13));
  // 2000 file records at 5 bytes each, plus 256, give 10256, set against the fixed 5256.
  EXPECT_EQ("Descriptor Bytes             : 10256 / 5256", Row(14));
  EXPECT_EQ("Descriptor Kbytes            : 10 / 5", Row(15));
  EXPECT_EQ("Program Stack                : 65536", Row(16));
  EXPECT_EQ("Free space for Variables     : " + heap, Row(17));
  // With expanded memory present, the block-free line pairs the heap with the 2048 free EMS
  // kilobytes.
  EXPECT_EQ("Block free                   : " + heap + " / 2048", Row(18));
  EXPECT_EQ("Reported Ems                 : Version 4.0", Row(19));
  EXPECT_EQ("Total Ems pages              : 128", Row(20));
  EXPECT_EQ("Total Ems Kbytes             : 2048", Row(21));
  EXPECT_EQ("Total Ems pages free         : 128", Row(22));
  EXPECT_EQ("Total Ems kbytes free        : 2048", Row(23));
  EXPECT_EQ("", Row(24));
}

TEST_F(NoEmsInfoScreenTest, MemoryPageWithoutExpandedMemory) {
  ShowAfter(1);
  EXPECT_EQ("Reported Ems                 : Not avaliable", Row(19));
  // Without expanded memory the version and page lines are skipped, so the rows after the report
  // stay blank.
  EXPECT_EQ("", Row(20));
  EXPECT_EQ("", Row(23));
}

TEST_F(InfoScreenTest, StoreInfoErrorIsReportedAndThePageGoesOn) {
  int32_t size = 0;
  int status = 0;
  // Releasing the directory array first makes its StoreInfo call fail, and the report shows that
  // failure as status 3.
  store.StoreControl(kStoreRelease, DirArray, size, 0, status);
  ASSERT_EQ(0, status);

  ShowAfter(1);  // the report waits for its key
  // ConsoleClear wiped the title row too, so the report is the only text.
  EXPECT_EQ("OCLOG 027 Error Array 2 3", Row(1));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ("", Row(row)) << row;

  ShowAfter(2);  // the rest of the page from the array's next line, on the cleared screen
  EXPECT_EQ("OCLOG 027 Error Array 2 3", Row(1));
  // Rows 2 and 3 were written before the failure and were cleared with everything else.
  EXPECT_EQ("", Row(2));
  EXPECT_EQ("", Row(3));
  const std::string blank(44, ' ');
  // The directory lines resume at row 4, column 45, with zero figures.
  EXPECT_EQ(blank + "Elements    : 0", Row(4));
  EXPECT_EQ(blank + "Reserved k  : 0  0 Bytes", Row(5));
  EXPECT_EQ(blank + "Des seg     : 0H / 0H", Row(8));
  EXPECT_EQ(blank + "Ems Handle  : 0", Row(9));
  EXPECT_EQ("Descriptor Bytes             : 10256 / 5256", Row(14));
  EXPECT_EQ("Reported Ems                 : Version 4.0", Row(19));
}

TEST_F(InfoScreenTest, SetupPageWithCmosAndSettings) {
  session.brandedOnly = true;
  session.recurse = false;
  // A non-empty password; the loop at the end checks that its text appears on no row.
  session.password = "hunter2";
  // Longer than 30 characters, so the brand line shows only the first 30.
  session.brandText = "Property of Ada Lovelace, 1843 and more";
  session.scrambleBase = 77;
  session.brandableOnly = true;
  session.fileOffset = -12;
  // Two keys reach the setup page, whose CMOS lines come from the default registers of the virtual
  // probes.
  ShowAfter(2);
  const std::string tab(14, ' ');
  const std::string expected[] = {
      "CMOS data is:",
      tab + "Diskette 1: 3.5 inch diskette - 1.4MB",
      tab + "Diskette 2: 3.5 inch diskette - 1.4MB",
      tab + "Disk 1: Type 47",
      tab + "Disk 2: not installed",
      tab + "Default display: Enhanced Graphics Adapter",
      tab + "Math co-processor: installed",
      tab + "Base memory in KBytes: 640",
      tab + "Extended memory in KBytes: 1024",
      "",
      At("Brand only files", 40, " On"),
      At("Recurse Sub-Directories", 40, " Off"),
      At("Password", 41, "********"),
      At("Brand with", 41, "Property of Ada Lovelace, 1843"),
      At("Brand size", 40, " 30"),
      At("Base scramble number", 40, " 77"),
      At("Mask for com & exe files", 41, "Y"),
      At("Adjust file offset by", 40, "-12"),
      "Program Command Line:",
      tab + "/s /x",
  };
  for (int i = 0; i < 20; ++i) EXPECT_EQ(expected[i], Row(i + 2)) << "row " << i + 2;
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(std::string::npos, pc.Row(row).find("hunter2")) << row;
  }
}

TEST_F(InfoScreenTest, SetupPageWithoutCmosAndWithDefaults) {
  // Model FEh has no CMOS, so one line replaces the eight CMOS lines and everything after it moves
  // up.
  probes.modelByte = 0xFE;
  // 200 characters, more than the 127 that the setup page keeps.
  options.commandLineText = std::string(200, 'x');
  ShowAfter(2);
  EXPECT_EQ("CMOS data is:", Row(2));
  EXPECT_EQ("This is not a 286/386 machine!", Row(3));
  EXPECT_EQ("", Row(4));
  EXPECT_EQ(At("Brand only files", 40, " Off"), Row(5));
  EXPECT_EQ(At("Recurse Sub-Directories", 40, " Off"), Row(6));
  EXPECT_EQ("Password", Row(7));  // no password: the label alone
  EXPECT_EQ("Brand with", Row(8));
  // 42 is the default BrowserSession's scramble base.
  EXPECT_EQ(At("Base scramble number", 40, " 42"), Row(10));
  EXPECT_EQ(At("Mask for com & exe files", 41, "N"), Row(11));
  EXPECT_EQ(At("Adjust file offset by", 40, " 0"), Row(12));
  // The command tail stops at 127 characters: 66 on its first row.
  EXPECT_EQ(std::string(14, ' ') + std::string(66, 'x'), Row(14));
  // The remaining 61 characters wrap to column 1 of the next row; the rest of the 200 are cut.
  EXPECT_EQ(std::string(61, 'x'), Row(15));
  EXPECT_EQ("", Row(16));

  // The same setup again with recurse on, so only row 6 changes.
  session.recurse = true;
  ShowAfter(2);
  EXPECT_EQ(At("Recurse Sub-Directories", 40, " On"), Row(6));
}

TEST_F(InfoScreenTest, ThreeKeysEndTheScreenAndAMouseButtonTurnsAPage) {
  // Three keys answer all three waits, so the screen returns normally and the setup page stays on
  // screen.
  pc.host.PushText("   ");
  SystemInfoScreen(pc, {probes, store, memory, ems}, session, options, arrays);  // a fourth wait would throw
  EXPECT_EQ("Program Command Line:", Row(20));

  session.mouseButtonCount = 2;
  // With the driver reset and a session that reports buttons, a single click turns the machine
  // page, and the memory page waits next.
  pc.machine.MouseResetDriver();
  pc.host.PushClick(10, 10);
  EXPECT_THROW(SystemInfoScreen(pc, {probes, store, memory, ems}, session, options, arrays), ScriptEnded);
  EXPECT_EQ("The amount of memory on the mother board is 640 KBytes", Row(2));
}

TEST(PasswordShownTest, NeverTheTextItself) {
  EXPECT_EQ("", PasswordShown(""));
  EXPECT_EQ("********", PasswordShown("a"));
  EXPECT_EQ("********", PasswordShown("a much longer password"));
}

// The pages on this machine's own probes: every line has its label and a
// value of the right form.
TEST(InfoScreenOnThisMachineTest, EveryLineHasItsLabelAndAPlausibleValue) {
  TestMachine pc;
  DosMemory memory;
  Ems ems;
  RecordStore store(memory, ems);
  // These probes read the host the tests run on, so the values are matched by patterns rather than
  // fixed texts.
  LinuxMachineProbes probes(pc);
  const BrowserSession session;
  const RunOptions options;
  const ReservationOutcome reservation = ReserveArrayMemory(memory, ems, store, false);
  ASSERT_TRUE(reservation.Ok());
  const ReservedArrays arrays = reservation.arrays;

  // Like ShowAfter, but returns rows 2 to 25 untrimmed, each followed by a newline; that is why
  // the patterns end in ' *' and are anchored by (^|\n) and \n.
  const auto page = [&](int keys) {
    for (int i = 0; i < keys; ++i) pc.host.PushText(" ");
    EXPECT_THROW(SystemInfoScreen(pc, {probes, store, memory, ems}, session, options, arrays),
                 ScriptEnded);
    std::string text;
    for (int row = 2; row <= 25; ++row) text += pc.Row(row) + "\n";
    return text;
  };
  // A number as N writes it: a leading blank, the digits, then trailing blanks.
  const std::string number = " +[0-9]+ *";
  const std::string machine = page(0);
  // Only what the host may vary is left open: the weekday and date, the processor, the BIOS date,
  // the port and drive counts and the coprocessor. The other lines must read as they do on the
  // emulated machine.
  const std::string lines[] = {
      "Today is (Sun|Mon|Tues|Wednes|Thurs|Fri|Satur)day, [A-Z][a-z]+ [0-9]{1,2}, 20[0-9]{2} *",
      "The system ID is FC PC/AT or PC/XT-286 *",
      At("Processor type", 40, " 80(486|386|\\?86) *"),
      At("The ROM BIOS release date is", 41, "[0-9]{2}/[0-9]{2}/[0-9]{2} *"),
      At("The DOS version is", 40, " 5\\.0 *"),
      At("The number of parallel ports is", 40, " [0-3] *"),
      At("The number of game ports is", 40, " 0 *"),
      At("The number of RS-232 ports is", 40, " [0-7] *"),
      At("The number of diskette drives is", 40, " [0-4] *"),
      At("The video mode at cold boot time is", 40, " Mode 2 *"),
      At("The currently active monitor is", 40, " Color *"),
      At("The current video mode is", 40, " 3 *"),
      At("The number of rows displayed is", 40, " 25 by 80 *"),
      "  VGA card on a color adapter with 256 Kbytes of memory *",
      "(A|No) math co-processor has been detected *",
  };
  for (const auto& line : lines) {
    EXPECT_TRUE(std::regex_search(machine, std::regex("(^|\n)" + line + "\n"))) << line << "\n" << machine;
  }
  const std::string memoryPage = page(1);
  EXPECT_TRUE(std::regex_search(memoryPage, std::regex("Program Stack {16}:" + number + "\n")))
      << memoryPage;
  const std::string setup = page(2);
  // The CMOS lines allow either a drive or none, and any extended size of four digits or more.
  const std::string setupLines[] = {
      " {14}Diskette 1: (not installed|3\\.5 inch diskette - 1\\.4MB) *",
      " {14}Disk 1: (not installed|Type 47) *",
      " {14}Default display: Enhanced Graphics Adapter *",
      " {14}Math co-processor: (not )?installed *",
      " {14}Base memory in KBytes: 640 *",
      " {14}Extended memory in KBytes: [1-9][0-9]{3,} *",
  };
  for (const auto& line : setupLines) {
    EXPECT_TRUE(std::regex_search(setup, std::regex("(^|\n)" + line + "\n"))) << line << "\n" << setup;
  }
}

}  // namespace
}  // namespace quirval::sysinfo
