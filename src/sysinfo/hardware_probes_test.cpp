/*
 * Checks the hardware probes against a VirtualMachineProbes whose answers each test sets: the
 * texts for weekdays, months, models, processors, diskettes and displays, the equipment word, the
 * date and DOS version, video adapter detection, the processor class and the CMOS reading. Each
 * case builds its own FakeMachine, so no probe state carries from one case to the next. It then
 * calls one probe and compares its reference outputs with a table of expected values.
 */
#include "sysinfo/hardware_probes.h"

#include <gtest/gtest.h>

#include "machine/machine_probes.h"
#include "testing/virtual_machine_probes.h"

namespace quirval::sysinfo {
namespace {

using machine::VgaAnswers;
using machine::VideoBiosAnswers;
using testing_support::VirtualMachineProbes;

// A machine whose probes answer as the test sets them.
struct FakeMachine {
  VirtualMachineProbes probes;
};

// Real-mode address of segment:offset, the segment times 16 plus the offset; B800h:0FA0h, for
// example, gives B8FA0h, the form the probes' answering lists hold.
constexpr uint32_t Linear(uint16_t segment, uint16_t offset) {
  return static_cast<uint32_t>(segment) * 16 + offset;
}

TEST(HardwareTextsTest, NamesOfWeekdaysMonthsModelsAndProcessors) {
  EXPECT_EQ("Sunday", WeekdayName(0));
  EXPECT_EQ("Saturday", WeekdayName(6));
  EXPECT_EQ("", WeekdayName(7));
  EXPECT_EQ("January", MonthName(1));
  EXPECT_EQ("December", MonthName(12));
  EXPECT_EQ("", MonthName(0));
  EXPECT_EQ("", MonthName(13));

  const struct {
    int model;
    const char* text;
  } models[] = {{0xFF, "PC"},           {0xFE, "PC/XT"},
                {0xFB, "PC/XT"},        {0xFD, "PC Jr."},
                {0xFC, "PC/AT or PC/XT-286"}, {0xF9, "PC Convertible"},
                {0xF8, "unlisted PC model"},  {0xFA, "unlisted PC model"}};
  for (const auto& each : models) EXPECT_EQ(each.text, ModelText(each.model)) << each.model;

  const char* const processors[] = {" NEC V20", " 8088", " 80186", " 80286", " 80386", " 80486"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(processors[i], ProcessorText(i));
  // Any class outside 0..5, above or below, gives the placeholder text, still with its leading
  // space.
  EXPECT_EQ(" 80?86", ProcessorText(6));
  EXPECT_EQ(" 80?86", ProcessorText(-1));
}

TEST(HardwareTextsTest, DisketteAndDisplayTypes) {
  const char* const diskettes[] = {"not installed", "360K, 48 TPI", "1.2 MB, 96TPI",
                                   "3.5 inch diskette - 720K", "3.5 inch diskette - 1.4MB"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(diskettes[i], DisketteTypeText(i));
  // Every type from 5 upward gives the fallback text; 15, the largest a CMOS nibble can hold, is
  // checked as well.
  EXPECT_EQ("Unknown diskette type", DisketteTypeText(5));
  EXPECT_EQ("Unknown diskette type", DisketteTypeText(15));
  EXPECT_EQ("Monochrome", DisplayTypeText(1));
  EXPECT_EQ("Enhanced Graphics Adapter", DisplayTypeText(2));
  EXPECT_EQ("Color Graphics Adapter in 40 column mode", DisplayTypeText(3));
  EXPECT_EQ("Color Graphics Adapter in 80 column mode", DisplayTypeText(4));
}

TEST(GetEquipmentTest, DecodesTheEquipmentWord) {
  // The expected fields follow the word's bits: bit 0 says drives exist and bits 6-7 then count
  // them less one, bit 1 is the coprocessor, bits 4-5 the boot video mode, bits 9-11 the serial
  // ports, bit 12 the game port and bits 14-15 the parallel ports. For DE3Eh, bit 0 is clear, so
  // there are no drives; bits 4-5 are 3, bits 9-11 are 7, bit 12 is 1 and bits 14-15 are 3. The
  // memory size is 640 whatever the word.
  const struct {
    uint16_t word;
    Equipment expected;
  } cases[] = {
      // parallel, game, serial, diskettes, video, memory, coprocessor
      {0x0000, {0, 0, 0, 0, 0, 640, 0}},
      {0x0001, {0, 0, 0, 1, 0, 640, 0}},  // bit 0 alone: one drive
      {0x0040, {0, 0, 0, 0, 0, 640, 0}},  // a count without bit 0: none
      {0x00C1, {0, 0, 0, 4, 0, 640, 0}},
      {0x0263, {0, 0, 1, 2, 2, 640, 1}},
      {0xDE3E, {3, 1, 7, 0, 3, 640, 1}},
      {0x4010, {1, 0, 0, 0, 1, 640, 0}},
  };
  for (const auto& each : cases) {
    FakeMachine pc;
    pc.probes.equipment = each.word;
    Equipment got;
    GetEquipment(pc.probes, got);
    const Equipment& want = each.expected;
    SCOPED_TRACE(each.word);
    EXPECT_EQ(want.parallelPorts, got.parallelPorts);
    EXPECT_EQ(want.gamePorts, got.gamePorts);
    EXPECT_EQ(want.serialPorts, got.serialPorts);
    EXPECT_EQ(want.diskettes, got.diskettes);
    EXPECT_EQ(want.initialVideoMode, got.initialVideoMode);
    EXPECT_EQ(want.memoryKilobytes, got.memoryKilobytes);
    EXPECT_EQ(want.coprocessor, got.coprocessor);
  }
}

TEST(GetDosDateTest, DateAndVersionComeFromTheProbes) {
  FakeMachine pc;
  pc.probes.date = {2026, 12, 31, 4};
  pc.probes.dosMajor = 3;
  pc.probes.dosMinor = 30;
  int year = 0, month = 0, day = 0, weekday = 0, major = 0, minor = 0;
  GetDosDate(pc.probes, year, month, day, weekday);
  GetDosVersion(pc.probes, major, minor);
  EXPECT_EQ(2026, year);
  EXPECT_EQ(12, month);
  EXPECT_EQ(31, day);
  EXPECT_EQ(4, weekday);
  EXPECT_EQ(3, major);
  EXPECT_EQ(30, minor);
}

// One machine's video hardware and what the detection makes of it.
struct VideoCase {
  const char* name;
  uint16_t videoBits;       // equipment word bits 4-5
  VideoBiosAnswers bios;
  // Linear addresses where video memory answers from the start; answersAfterConfig lists those
  // that answer only after the configuration port has been written.
  std::vector<uint32_t> answering;
  std::vector<uint32_t> answersAfterConfig;
  bool retraceMoves;
  // Expected outputs; memory -1 is the value the test passes in, so it means DetectVideoAdapters
  // left it untouched.
  int flags, rows, memory, mode;
};

// Only the mode and column count are set; the other fields keep the defaults of VideoBiosAnswers,
// which the CGA and monochrome cases treat as having no EGA or VGA BIOS.
VideoBiosAnswers NoBios(uint8_t mode, uint8_t columns = 80) {
  VideoBiosAnswers bios;
  bios.mode = mode;
  bios.columns = columns;
  return bios;
}

// The memory code goes in BL and the mono flag in BH; the cases expect codes 0, 1 and 3 to give
// 64, 128 and 256 KB. The text rows reported are rowsMinusOne plus one, so 42 gives 43.
VideoBiosAnswers Ega(bool mono, uint8_t memoryCode, uint8_t rowsMinusOne = 24) {
  VideoBiosAnswers bios;
  bios.egaBl = memoryCode;
  bios.egaBh = mono ? 1 : 0;
  bios.fontRowsMinusOne = rowsMinusOne;
  bios.mode = mono ? 7 : 3;
  return bios;
}

VideoBiosAnswers VgaGraphics() {
  VideoBiosAnswers bios = VgaAnswers(true);
  bios.mode = 0x12;
  bios.fontRowsMinusOne = 29;
  return bios;
}

// The addresses the detection probes: one in monochrome text memory, one in colour text memory,
// and one high above B000h that must also answer before a moving retrace counts as a Hercules
// card.
const uint32_t kMonoProbe = Linear(0xB000, 0x0FA0);
const uint32_t kColourProbe = Linear(0xB800, 0x0FA0);
const uint32_t kHerculesProbe = Linear(0xB000, 0x7FFE);

TEST(DetectVideoAdaptersTest, AdaptersDisplaysRowsAndMemory) {
  // The flags add up AdapterBits: 128 + 16 is a colour VGA on the active colour display, and 128 +
  // 4 + 2 is a colour EGA beside a monochrome card. The CGA and monochrome cases leave memory at
  // -1, and CGA mode 6 reports 0 rows. Hercules needs both the moving retrace and an answer at
  // kHerculesProbe, given either at once or after the configuration write.
  const VideoCase cases[] = {
      {"VGA colour 256 KB", 0x20, VgaAnswers(true), {kColourProbe}, {}, false, 128 + 16, 25, 256, 3},
      {"VGA mono", 0x30, VgaAnswers(false), {kMonoProbe}, {}, false, 32, 25, 256, 7},
      {"EGA with 43 rows", 0x20, Ega(false, 3, 42), {}, {}, false, 128 + 4, 43, 256, 3},
      {"VGA in graphics mode", 0x20, VgaGraphics(), {}, {}, false, 128 + 16, 30, 256, 0x12},
      {"EGA colour 128 KB", 0x00, Ega(false, 1), {kColourProbe}, {}, false, 128 + 4, 25, 128, 3},
      {"EGA mono 64 KB", 0x30, Ega(true, 0), {kMonoProbe}, {}, false, 8, 25, 64, 7},
      {"EGA colour beside a mono card", 0x20, Ega(false, 3), {kMonoProbe, kColourProbe}, {}, false,
       128 + 4 + 2, 25, 256, 3},
      {"CGA only", 0x20, NoBios(3), {kColourProbe}, {}, false, 128 + 1, 25, -1, 3},
      {"CGA 40 columns", 0x10, NoBios(1, 40), {kColourProbe}, {}, false, 128 + 1, 25, -1, 1},
      {"CGA in graphics mode", 0x20, NoBios(6), {kColourProbe}, {}, false, 128 + 1, 0, -1, 6},
      {"monochrome adapter", 0x30, NoBios(7), {kMonoProbe}, {}, false, 2, 25, -1, 7},
      {"Hercules", 0x30, NoBios(7), {kMonoProbe, kHerculesProbe}, {}, true, 2 + 64, 25, -1, 7},
      {"Hercules after its configuration port", 0x30, NoBios(7), {kMonoProbe}, {kHerculesProbe},
       true, 2 + 64, 25, -1, 7},
      {"a still retrace bit is no Hercules", 0x30, NoBios(7), {kMonoProbe, kHerculesProbe}, {},
       false, 2, 25, -1, 7},
      {"moving retrace without its memory", 0x30, NoBios(7), {kMonoProbe}, {}, true, 2, 25, -1, 7},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    FakeMachine pc;
    pc.probes.equipment = each.videoBits;
    pc.probes.video = each.bios;
    pc.probes.answering = {each.answering.begin(), each.answering.end()};
    pc.probes.answersAfterConfig = {each.answersAfterConfig.begin(), each.answersAfterConfig.end()};
    pc.probes.retraceMoves = each.retraceMoves;
    int mode = -1, columns = -1, rows = -1, memory = -1, flags = -1;
    DetectVideoAdapters(pc.probes, mode, columns, rows, memory, flags);
    EXPECT_EQ(each.flags, flags);
    EXPECT_EQ(each.rows, rows);
    EXPECT_EQ(each.memory, memory);
    EXPECT_EQ(each.mode, mode);
    EXPECT_EQ(each.bios.columns, columns);
  }
}

TEST(DetectVideoAdaptersTest, MonochromeEgaSkipsTheHerculesTest) {
  FakeMachine pc;
  pc.probes.equipment = 0x30;
  pc.probes.video = Ega(true, 3);
  pc.probes.retraceMoves = true;
  int mode = 0, columns = 0, rows = 0, memory = 0, flags = 0;
  DetectVideoAdapters(pc.probes, mode, columns, rows, memory, flags);
  // With an EGA on the monochrome display the Hercules test is not run at all: there is no status
  // read and no configuration write, even though the retrace would move.
  EXPECT_EQ(0, pc.probes.statusReads);
  EXPECT_FALSE(pc.probes.configWritten);
}

TEST(DetectProcessorTest, ClassComesFromTheProbe) {
  FakeMachine pc;
  for (int each : {0, 3, 5, 6}) {
    pc.probes.processorClass = each;
    int processorClass = -1;
    DetectProcessor(pc.probes, processorClass);
    EXPECT_EQ(each, processorClass);
  }
}

// Every ReadCmosInfo test starts from these registers and overwrites single ones. Memory sizes are
// stored low byte first: 15h/16h give 0280h = 640 and 17h/18h give 0C00h = 3072.
machine::CmosRegisters AtCmos() {
  machine::CmosRegisters cmos{};
  cmos[0x10] = 0x42;  // 1.4 MB and 1.2 MB
  cmos[0x14] = 0x03;  // EGA/VGA display, coprocessor, diskettes present
  cmos[0x15] = 0x80;  // 640 KB
  cmos[0x16] = 0x02;
  cmos[0x17] = 0x00;  // 3072 KB extended
  cmos[0x18] = 0x0C;
  return cmos;
}

TEST(ReadCmosInfoTest, DiskTypesByModelByte) {
  // On model FCh, register 12h holds disk 1 in its high nibble and disk 2 in its low one, and a
  // nibble of Fh takes the whole type from 19h or 1Ah. When 12h is zero, or a user type in 19h is
  // zero, the result falls back to 11h and 12h as whole bytes, which gives 7 and F0h. The F8h case
  // reads 11h and 12h directly.
  const struct {
    const char* name;
    uint8_t model, reg11, reg12, reg19, reg1a;
    int disk1, disk2;
  } cases[] = {
      {"AT with table types", 0xFC, 0x00, 0x23, 0, 0, 2, 3},
      {"AT with user types", 0xFC, 0x00, 0xF0, 47, 0, 47, 0},
      {"AT with two user types", 0xFC, 0x00, 0xFF, 47, 46, 47, 46},
      {"AT without disks reads 11h and 12h", 0xFC, 0x05, 0x00, 0, 0, 5, 0},
      {"AT whose user type is 0 falls back", 0xFC, 0x07, 0xF0, 0, 0, 7, 0xF0},
      {"later model reads 11h and 12h", 0xF8, 0x2E, 0x01, 0, 0, 46, 1},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    FakeMachine pc;
    pc.probes.modelByte = each.model;
    pc.probes.cmos = AtCmos();
    pc.probes.cmos[0x11] = each.reg11;
    pc.probes.cmos[0x12] = each.reg12;
    pc.probes.cmos[0x19] = each.reg19;
    pc.probes.cmos[0x1A] = each.reg1a;
    CmosInfo info;
    ReadCmosInfo(pc.probes, info);
    EXPECT_EQ(each.disk1, info.disk1);
    EXPECT_EQ(each.disk2, info.disk2);
    // The high nibble of register 10h gives diskette 1 and its low nibble diskette 2, so 42h gives
    // 4 and 2.
    EXPECT_EQ(4, info.diskette1);
    EXPECT_EQ(2, info.diskette2);
    EXPECT_EQ(640, info.baseKilobytes);
    EXPECT_EQ(3072, info.extendedKilobytes);
    EXPECT_EQ(1, info.coprocessor);
  }
}

TEST(ReadCmosInfoTest, MachinesBeforeTheAtHaveNoCmos) {
  for (const uint8_t model : {0xFD, 0xFE, 0xFF}) {
    FakeMachine pc;
    pc.probes.modelByte = model;
    pc.probes.cmos = AtCmos();
    CmosInfo info;
    // Presetting disk1 shows that ReadCmosInfo clears the fields instead of leaving them as they
    // were.
    info.disk1 = 9;
    ReadCmosInfo(pc.probes, info);
    EXPECT_EQ(0, info.baseKilobytes) << int{model};
    EXPECT_EQ(0, info.disk1);
  }
}

TEST(ReadCmosInfoTest, DisplayTypeAndCoprocessorFromTheEquipmentByte) {
  // The display type follows bits 4-5 of register 14h, where 0, 1, 2 and 3 give 2, 3, 4 and 1; bit
  // 1 gives the coprocessor, as 12h and 33h show.
  const struct {
    uint8_t equipment;
    int display, coprocessor;
  } cases[] = {{0x30, 1, 0}, {0x00, 2, 0}, {0x12, 3, 1}, {0x20, 4, 0}, {0x33, 1, 1}};
  for (const auto& each : cases) {
    FakeMachine pc;
    pc.probes.cmos = AtCmos();
    pc.probes.cmos[0x14] = each.equipment;
    CmosInfo info;
    ReadCmosInfo(pc.probes, info);
    EXPECT_EQ(each.display, info.display) << int{each.equipment};
    EXPECT_EQ(each.coprocessor, info.coprocessor) << int{each.equipment};
  }
}

TEST(ReadCmosInfoTest, AFullExtendedMemoryRegisterTakesTheWholeFigure) {
  FakeMachine pc;
  pc.probes.cmos = AtCmos();
  pc.probes.cmos[0x17] = 0xFF;
  pc.probes.cmos[0x18] = 0xFF;
  // When 17h/18h read FFFFh, the extended size is taken from the probe's own figure instead, so
  // sizes the register cannot hold are still reported.
  pc.probes.extendedKilobytes = 16 * 1024 * 1024 - 1024;
  CmosInfo info;
  ReadCmosInfo(pc.probes, info);
  EXPECT_EQ(16 * 1024 * 1024 - 1024, info.extendedKilobytes);

  // Below the register's limit the register is the figure.
  pc.probes.cmos[0x18] = 0x0C;
  pc.probes.cmos[0x17] = 0x00;
  // The same info is read again, and this time the register value wins over the probe's figure.
  ReadCmosInfo(pc.probes, info);
  EXPECT_EQ(3072, info.extendedKilobytes);
}

}  // namespace
}  // namespace quirval::sysinfo
