/*
 * Draws the browser's information screen as three console pages: the machine's readings, the
 * memory figures, and the CMOS setup followed by the session's settings. SystemInfoScreen runs
 * each page the same way. PreparePage blanks rows 2 to 25 and puts the cursor at row 2, column 1;
 * a Write…Page function fills the page from the hardware probes, the record store, the heap and
 * expanded memory; WaitForPageTurn then blocks until a key is pressed or, when the session has a
 * mouse, a button. PreparePage leaves row 1 alone, but StoreInfoError clears the whole screen.
 */
#include "sysinfo/system_info_screen.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "catalogue/memory_reservation.h"
#include "catalogue/record_store.h"
#include "dos/dos_memory.h"
#include "machine/machine_probes.h"
#include "sysinfo/hardware_probes.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::sysinfo {

using browser::BrowserSession;
using browser::RunOptions;
using catalogue::DirArray;
using catalogue::EmsQuery;
using catalogue::FileArray;
using catalogue::RecordStore;
using catalogue::ReservedArrays;
using catalogue::StoreFigures;
using console::ConsoleClear;
using console::ConsoleLocate;
using console::ConsoleNumber;
using console::ConsoleTab;
using console::ConsoleWrite;
using console::ConsoleWriteLine;
using console::GetKeyAt;
using console::MessageNumber;
using console::ScreenPrint;
using console::WaitKeyOrMouse;

namespace {

constexpr int kFirstPageRow = 2;
constexpr int kLastPageRow = 25;
// ConsoleNumber keeps a sign slot before the digits, either a space or a minus, so a number tabbed
// to column 40 lines its digits up with texts tabbed to 41; -12 and ' 42' both start at 40.
constexpr int kValueColumn = 40;     // numbers: the digits start one further
constexpr int kTextColumn = 41;
// Column 15, the start of the second zone, which leaves 14 blank columns before each tabbed line.
constexpr int kSecondTabZone = 15;   // tab zones are 14 columns wide
constexpr int kBrandSize = 30;
// The command tail of DOS holds at most 127 characters.
constexpr size_t kCommandTailLength = 127;
// The directory array's index: 1000 elements x 5 bytes + 256.
constexpr int kDirIndexBytes = 5256;

// Upper-case hex without prefix or padding; the callers add the trailing H. 16 bytes hold any
// 32-bit unsigned value in hex plus its terminator.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// ConsoleNumber puts a space on both sides, so N(279) + N(286688) shows as ' 279  286688 '.
// MessageNumber, used where a comma or a dot must follow at once, gives the leading space only.
std::string N(int64_t value) { return ConsoleNumber(value); }

// Blanks rows 2 to 25 in black on black; the page starts at row 2.
void PreparePage(machine::Machine& pc) {
  for (int row = kFirstPageRow; row <= kLastPageRow; ++row) {
    // Attribute 0x00 hides the blanks; the console writes that follow set their own colour on the
    // cells they reach.
    ScreenPrint(pc, std::string(80, ' '), 0, row, 1, 0x00);
  }
  ConsoleLocate(pc, kFirstPageRow, 1);
}

void WaitForPageTurn(machine::Machine& pc, const BrowserSession& session) {
  uint16_t charCode = 0, scanCode = 0, leftPresses = 0, rightPresses = 0;
  // Mouse input is enabled only when the session found buttons. What was pressed is discarded,
  // since any key or button turns the page.
  WaitKeyOrMouse(pc, session.mouseButtonCount != 0 ? 1 : 0, charCode, scanCode, leftPresses,
                 rightPresses);
}

// A label from column 1 and its value from column.
void LabelledLine(machine::Machine& pc, std::string_view label, int column,
                  std::string_view value) {
  ConsoleWrite(pc, label);
  ConsoleTab(pc, column);
  ConsoleWriteLine(pc, value);
}

void LineAt(machine::Machine& pc, int row, int column, std::string_view text) {
  ConsoleLocate(pc, row, column);
  ConsoleWrite(pc, text);
}

// ---------------------------------------------------------------- page 1

const char* const kAdapterLines[] = {
    "  IBM CGA or compatible",         "  IBM Monochrome or compatible",
    "  EGA card with a color adapter", "  EGA card with a mono adapter",
    "  VGA card on a color adapter",   "  VGA card on a mono adapter",
    "  Hercules card",
};

// Indexed by Equipment::initialVideoMode, masked to 0..3 where it is used.
const char* const kBootVideoModes[] = {
    " EGA mode or no default mode", " Mode 0", " Mode 2", " Mode 7"};

void WriteDateAndModel(machine::Machine& pc, machine::MachineProbes& probes) {
  int year = 0, month = 0, day = 0, weekday = 0;
  GetDosDate(probes, year, month, day, weekday);
  // MessageNumber keeps the comma against the day: 'April' + ' 1' + ',' + ' 1993 ' reads 'April 1,
  // 1993'.
  ConsoleWriteLine(pc, "Today is " + WeekdayName(weekday) + ", " + MonthName(month) +
                   MessageNumber(day) + "," + N(year));
  const int model = probes.ModelByte();
  ConsoleWriteLine(pc, "The system ID is " + Hex(model) + " " + ModelText(model));
}

void WriteVideoLines(machine::Machine& pc, machine::MachineProbes& probes, const Equipment& equipment) {
  int mode = 0, columns = 0, rows = 0, memory = 0, flags = 0;
  DetectVideoAdapters(probes, mode, columns, rows, memory, flags);
  LabelledLine(pc, "The video mode at cold boot time is ", kValueColumn,
               kBootVideoModes[equipment.initialVideoMode & 3]);
  LabelledLine(pc, "The currently active monitor is ", kValueColumn,
               (flags & kColourActive) != 0 ? " Color" : " Monochrome");
  LabelledLine(pc, "The current video mode is", kValueColumn, N(mode));
  // N's own spaces separate the parts, so 25 and 80 give ' 25 by 80 '.
  LabelledLine(pc, "The number of rows displayed is", kValueColumn, N(rows) + "by" + N(columns));
  ConsoleWriteLine(pc, "This system has the following adapter(s)/monitor(s):");
  // Bits 0 to 6 of the flags index kAdapterLines in AdapterBits order; bit 7 marks an active
  // colour display and has no line of its own.
  for (int bit = 0; bit < 7; ++bit) {
    if ((flags & (1 << bit)) == 0) continue;
    std::string line = kAdapterLines[bit];
    const bool egaOrVga = bit >= 2 && bit <= 5;
    // Only the EGA and VGA lines, bits 2 to 5, carry the memory figure; when no EGA or VGA
    // answers, memory keeps the 0 it started with.
    if (egaOrVga) line += " with" + N(memory) + "Kbytes of memory";
    ConsoleWriteLine(pc, line);
  }
}

void WriteMachinePage(machine::Machine& pc, machine::MachineProbes& probes) {
  ConsoleWriteLine(pc, "");
  WriteDateAndModel(pc, probes);
  ConsoleWriteLine(pc, "");
  int processor = 0;
  DetectProcessor(probes, processor);
  LabelledLine(pc, "Processor type ", kValueColumn, ProcessorText(processor));
  std::string biosDate = probes.BiosDate();
  // Pads or cuts the BIOS date to exactly eight characters.
  biosDate.resize(8, ' ');
  LabelledLine(pc, "The ROM BIOS release date is ", kTextColumn, biosDate);
  int major = 0, minor = 0;
  GetDosVersion(probes, major, minor);
  LabelledLine(pc, "The DOS version is", kValueColumn,
               MessageNumber(major) + "." + std::to_string(minor));
  Equipment equipment;
  GetEquipment(probes, equipment);
  LabelledLine(pc, "The number of parallel ports is", kValueColumn, N(equipment.parallelPorts));
  LabelledLine(pc, "The number of game ports is", kValueColumn, N(equipment.gamePorts));
  LabelledLine(pc, "The number of RS-232 ports is", kValueColumn, N(equipment.serialPorts));
  LabelledLine(pc, "The number of diskette drives is", kValueColumn, N(equipment.diskettes));
  WriteVideoLines(pc, probes, equipment);
  ConsoleWriteLine(pc, std::string(equipment.coprocessor != 0 ? "A " : "No ") +
                   "math co-processor has been detected");
}

// ---------------------------------------------------------------- page 2

// The whole screen is cleared for the report; the page goes on there.
void StoreInfoError(machine::Machine& pc, int array, int status) {
  // Row 1 is cleared as well, so the title bar and everything already on the page are lost;
  // GetKeyAt then waits for a key before the page goes on.
  ConsoleClear(pc);
  // to_string and N run together, so array 2 with status 3 reads 'Array 2 3 '.
  ConsoleWrite(pc, "OCLOG 027 Error Array " + std::to_string(array) + N(status));
  uint16_t shift = 0, scan = 0, character = 0;
  GetKeyAt(pc, 0, 0, 0, 0, shift, scan, character);
}

void WriteArrayFigures(machine::Machine& pc, RecordStore& records, int array, int row, int column) {
  StoreFigures figures;
  int status = 0;
  records.StoreInfo(array, figures, status);
  // The report stands on a cleared screen; the array's lines follow it,
  // with the figures the failed call left (none: zeros).
  if (status != 0) StoreInfoError(pc, array, status);
  const std::string lines[] = {
      "Elements    :" + N(figures.elements),
      "Reserved k  :" + N(figures.reservedBytes / 1024) + N(figures.reservedBytes) + "Bytes",
      "Bytes Free  :" + N(figures.freeBytes),
      "KBytes Free :" + N(figures.freeBytes / 1024),
      "Des seg     : " + Hex(figures.indexSegment) + "H" + " / " + Hex(figures.firstDataBlock) + "H",
      "Ems Handle  :" + N(figures.emsHandle),
  };
  // Six lines, one per row from the given row downward, all at the same column; the positions are
  // fixed, so the two arrays sit side by side on rows 4 to 9.
  for (const auto& line : lines) LineAt(pc, row++, column, line);
}

void WriteEmsLines(machine::Machine& pc, const SystemInfoSources& sources) {
  int major = 0, minor = 0, totalPages = 0, totalKb = 0, freePages = 0, freeKb = 0;
  EmsQuery(sources.expanded, major, minor, totalPages, totalKb, freePages, freeKb);
  const int64_t heapFree = sources.conventional.HeapFreeBytes();
  // EmsQuery reports a machine without expanded memory as major -1. The free EMS figure then shows
  // as 0 and the version and page lines are skipped.
  const bool available = major != -1;
  ConsoleWriteLine(
      pc, "Block free                   :" + N(heapFree) + "/" + N(available ? freeKb : 0));
  if (!available) {
    ConsoleWriteLine(pc, "Reported Ems                 : Not avaliable");
    return;
  }
  ConsoleWriteLine(pc, "Reported Ems                 : Version " + std::to_string(major) + "." +
                   std::to_string(minor));
  ConsoleWriteLine(pc, "Total Ems pages              :" + N(totalPages));
  ConsoleWriteLine(pc, "Total Ems Kbytes             :" + N(totalKb));
  ConsoleWriteLine(pc, "Total Ems pages free         :" + N(freePages));
  ConsoleWriteLine(pc, "Total Ems kbytes free        :" + N(freeKb));
}

void WriteMemoryPage(machine::Machine& pc, const SystemInfoSources& sources, const ReservedArrays& arrays) {
  Equipment equipment;
  GetEquipment(sources.probes, equipment);
  ConsoleWriteLine(
      pc, "The amount of memory on the mother board is" + N(equipment.memoryKilobytes) + "KBytes");
  // LineAt places the array blocks by position, whatever the cursor: the titles on row 3 and the
  // figures on rows 4 to 9, from columns 5 and 45.
  LineAt(pc, 3, 1, "File Memory:");
  WriteArrayFigures(pc, sources.records, FileArray, 4, 5);
  LineAt(pc, 3, 40, "Directory Memory:");
  WriteArrayFigures(pc, sources.records, DirArray, 4, 45);

  const int64_t heapFree = sources.conventional.HeapFreeBytes();
  // One 5-byte entry per file record plus 256, widened to 64 bits before the multiplication. 2000
  // records give 10256, shown against the fixed directory figure of 5256.
  const int64_t descriptor = 5 * static_cast<int64_t>(arrays.maxFileRecords) + 256;
  // The lines below the two blocks start at row 10, right after the six rows of array figures.
  ConsoleLocate(pc, 10, 1);
  ConsoleWriteLine(pc, "Current memory Bytes free    :" + N(heapFree));
  ConsoleWriteLine(pc, "Current Kbytes free          :" + N(heapFree / 1024));
  ConsoleWriteLine(pc, "Program reserved Bytes       :" + N(arrays.reservedBytes));
  ConsoleWriteLine(pc, "Program reserved Kbytes      :" + N(arrays.reservedBytes / 1024));
  ConsoleWriteLine(pc, "Descriptor Bytes             :" + N(descriptor) + "/" + N(kDirIndexBytes));
  ConsoleWriteLine(pc, "Descriptor Kbytes            :" + N(descriptor / 1024) + "/" +
                   N(kDirIndexBytes / 1024));
  ConsoleWriteLine(pc, "Program Stack                :" + N(sources.probes.FreeStackBytes()));
  ConsoleWriteLine(pc, "Free space for Variables     :" + N(heapFree));
  WriteEmsLines(pc, sources);
}

// ---------------------------------------------------------------- page 3

void WriteCmosLines(machine::Machine& pc, machine::MachineProbes& probes) {
  CmosInfo cmos;
  ReadCmosInfo(probes, cmos);
  // A base memory of zero is how ReadCmosInfo reports a machine without CMOS, so none of the other
  // fields are shown.
  if (cmos.baseKilobytes == 0) {
    ConsoleWriteLine(pc, "This is not a 286/386 machine!");
    return;
  }
  // Type 0 means no drive; any other type goes through N, so 47 shows as 'Type 47 '.
  const auto disk = [](int type) { return type != 0 ? "Type" + N(type) : "not installed"; };
  const std::string lines[] = {
      "Diskette 1: " + DisketteTypeText(cmos.diskette1),
      "Diskette 2: " + DisketteTypeText(cmos.diskette2),
      "Disk 1: " + disk(cmos.disk1),
      "Disk 2: " + disk(cmos.disk2),
      "Default display: " + DisplayTypeText(cmos.display),
      std::string("Math co-processor: ") + (cmos.coprocessor != 0 ? "installed" : "not installed"),
      "Base memory in KBytes:" + N(cmos.baseKilobytes),
      "Extended memory in KBytes:" + N(cmos.extendedKilobytes),
  };
  for (const auto& line : lines) {
    ConsoleTab(pc, kSecondTabZone);
    ConsoleWriteLine(pc, line);
  }
}

void WriteSettingsLines(machine::Machine& pc, const BrowserSession& session, const RunOptions& options) {
  LabelledLine(pc, "Brand only files", kValueColumn, session.brandedOnly ? " On" : " Off");
  LabelledLine(pc, "Recurse Sub-Directories", kValueColumn, session.recurse ? " On" : " Off");
  LabelledLine(pc, "Password", kTextColumn, PasswordShown(session.password));
  // The brand text is cut to the 30 characters that the next line reports as its size.
  LabelledLine(pc, "Brand with", kTextColumn, session.brandText.substr(0, kBrandSize));
  LabelledLine(pc, "Brand size", kValueColumn, N(kBrandSize));
  LabelledLine(pc, "Base scramble number", kValueColumn, N(session.scrambleBase));
  LabelledLine(pc, "Mask for com & exe files", kTextColumn, session.brandableOnly ? "Y" : "N");
  LabelledLine(pc, "Adjust file offset by", kValueColumn, N(session.fileOffset));
  ConsoleWriteLine(pc, "Program Command Line:");
  ConsoleTab(pc, kSecondTabZone);
  // The command tail is cut to 127 characters. A line that long runs past column 80, with 66
  // characters on its first row after the tab.
  ConsoleWriteLine(pc, std::string_view(options.commandLineText).substr(0, kCommandTailLength));
}

void WriteSetupPage(machine::Machine& pc, machine::MachineProbes& probes, const BrowserSession& session,
                    const RunOptions& options) {
  ConsoleWriteLine(pc, "CMOS data is:");
  WriteCmosLines(pc, probes);
  ConsoleWriteLine(pc, "");
  WriteSettingsLines(pc, session, options);
}

}  // namespace

std::string PasswordShown(std::string_view password) {
  // The same eight stars whatever the length, so neither the text nor its length reaches the
  // screen; an empty password shows nothing, leaving the label alone.
  return password.empty() ? std::string() : std::string(8, '*');
}

void SystemInfoScreen(machine::Machine& pc, const SystemInfoSources& sources, const BrowserSession& session,
                      const RunOptions& options, const ReservedArrays& arrays) {
  // The pages run in a fixed order, and each one waits for its own key or click before the next
  // page blanks the rows; three presses in all end the screen.
  PreparePage(pc);
  WriteMachinePage(pc, sources.probes);
  WaitForPageTurn(pc, session);

  PreparePage(pc);
  WriteMemoryPage(pc, sources, arrays);
  WaitForPageTurn(pc, session);

  PreparePage(pc);
  WriteSetupPage(pc, sources.probes, session, options);
  WaitForPageTurn(pc, session);
}

}  // namespace quirval::sysinfo
