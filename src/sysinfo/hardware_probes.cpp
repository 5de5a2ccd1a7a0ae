/*
 * Reads machine facts through MachineProbes into the caller's fields and maps codes to display
 * text. DetectVideoAdapters builds its flag set by adding adapter bits as the video BIOS answers,
 * the memory probes and the Hercules retrace test find them. Each probe is gated on the bits
 * already set. The text functions return fixed strings, with a fallback for codes outside their
 * tables.
 */
#include "sysinfo/hardware_probes.h"

#include <array>
#include <string_view>

#include "machine/machine_probes.h"

namespace quirval::sysinfo {

namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

constexpr int kMonoVideoMode = 3;           // equipment word bits 4-5
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kProbeOffset = 0x0FA0;   // past the first 80 x 25 page
constexpr uint16_t kHerculesProbeOffset = 0x7FFE;  // only a Hercules has 32 KB
constexpr int kRetraceReads = 256 * 64;

// Takes bits 4-5 of the word; 0x0030 gives 3, the monochrome value.
int InitialVideoMode(uint16_t equipment) { return (equipment >> 4) & 3; }

// EGA information: BL comes back changed when an EGA or VGA answers.
void AddEgaOrVga(const machine::VideoBiosAnswers& bios, int& rows, int& memoryKilobytes,
                 int& flags) {
  // A nonzero BH takes the mono branch; otherwise colour EGA is added only when VGA colour was not
  // already set.
  if (bios.egaBh != 0) {
    flags += (flags & kVgaColour) != 0 ? kVgaColour : kEgaMono;  // 16 + 16 is VGA mono
  } else if ((flags & kVgaColour) == 0) {
    flags += kEgaColour;
  }
  // BL counts 64 KB blocks less one, so 3 gives 256 KB; rows are the font row count plus one, so
  // 24 gives 25.
  memoryKilobytes = (bios.egaBl + 1) * 64;
  rows = 1 + bios.fontRowsMinusOne;
}

// A Hercules card shows itself by a moving retrace bit on the monochrome
// status port and by memory at B000:7FFE (after the configuration port
// has switched the second page in, if needed).
bool HerculesPresent(machine::MachineProbes& probes) {
  // Samples bit 7 once, then rereads until it differs or the read count runs out; a bit that never
  // moves means no Hercules, and no memory probe is made.
  const uint8_t first = probes.InPort(machine::kMonochromeStatusPort) & 0x80;
  bool moved = false;
  for (int read = 0; read < kRetraceReads && !moved; ++read) {
    moved = (probes.InPort(machine::kMonochromeStatusPort) & 0x80) != first;
  }
  if (!moved) return false;
  if (probes.VideoMemoryAnswers(kMonoSegment, kHerculesProbeOffset)) return true;
  probes.OutPort(machine::kHerculesConfigPort, 1);
  return probes.VideoMemoryAnswers(kMonoSegment, kHerculesProbeOffset);
}

void ReadDiskTypes(machine::MachineProbes& probes, uint8_t model, CmosInfo& info) {
  // Only model 0xFC reads the nibble pair from register 0x12, where 0xF2 takes disk 1 from
  // register 0x19 and makes disk 2 type 2. If both come out zero, or for any other model, the
  // whole bytes of registers 0x11 and 0x12 are used.
  if (model == 0xFC) {
    const uint8_t types = probes.Cmos(0x12);
    info.disk1 = types >> 4;
    info.disk2 = types & 0x0F;
    // Type Fh: the real type is in the extended registers.
    if (info.disk1 == 0x0F) info.disk1 = probes.Cmos(0x19);
    if (info.disk2 == 0x0F) info.disk2 = probes.Cmos(0x1A);
    if (info.disk1 != 0 || info.disk2 != 0) return;
  }
  info.disk1 = probes.Cmos(0x11);
  info.disk2 = probes.Cmos(0x12);
}

int DisplayTypeOf(uint8_t equipmentByte) {
  const int bits = (equipmentByte >> 4) & 3;
  // Bits 3, 0, 1 and 2 give types 1 to 4, which DisplayTypeText names monochrome, EGA, 40-column
  // CGA and 80-column CGA.
  if (bits == 3) return 1;
  if (bits == 0) return 2;
  return (bits & 1) != 0 ? 3 : 4;
}

}  // namespace

void GetDosDate(machine::MachineProbes& probes, int& year, int& month, int& day, int& weekday) {
  const machine::DosDateReading date = probes.Today();
  year = date.year;
  month = date.month;
  day = date.day;
  weekday = date.weekday;
}

void GetDosVersion(machine::MachineProbes& probes, int& major, int& minor) {
  uint8_t high = 0, low = 0;
  probes.DosVersion(high, low);
  major = high;
  minor = low;
}

void GetEquipment(machine::MachineProbes& probes, Equipment& equipment) {
  const uint16_t word = probes.EquipmentWord();
  equipment.parallelPorts = word >> 14;
  equipment.gamePorts = (word >> 12) & 1;
  equipment.serialPorts = (word >> 9) & 7;
  // Bit 0 says diskettes are fitted, and bits 6-7 hold their count less one, so 0x0041 gives 2;
  // without bit 0 the count is 0.
  equipment.diskettes = (word & 1) != 0 ? ((word >> 6) & 3) + 1 : 0;
  equipment.initialVideoMode = InitialVideoMode(word);
  equipment.memoryKilobytes = probes.ConventionalKilobytes();
  equipment.coprocessor = (word >> 1) & 1;
}

void DetectProcessor(machine::MachineProbes& probes, int& processorClass) {
  processorClass = probes.ProcessorClass();
}

void DetectVideoAdapters(machine::MachineProbes& probes, int& mode, int& columns, int& rows,
                         int& memoryKilobytes, int& flags) {
  // Flags start from the initial mode alone: 0 for monochrome, kColourActive otherwise.
  flags = InitialVideoMode(probes.EquipmentWord()) == kMonoVideoMode ? 0 : kColourActive;
  const machine::VideoBiosAnswers bios = probes.VideoBios();
  if (bios.combinationAl == 0x1A && (bios.activeDisplay == 7 || bios.activeDisplay == 8)) {
    flags += kVgaColour;
  }
  rows = 0;
  // A BL still at 0x10 means no EGA or VGA answered, and memoryKilobytes then keeps the caller's
  // value.
  if (bios.egaBl != 0x10) AddEgaOrVga(bios, rows, memoryKilobytes, flags);
  // The memory probes past the first text page run only for a kind of adapter that the BIOS
  // answers did not already account for.
  if ((flags & (kEgaMono | kVgaMono)) == 0 && probes.VideoMemoryAnswers(kMonoSegment, kProbeOffset)) {
    flags += kMonoAdapter;
  }
  if ((flags & (kEgaColour | kVgaColour)) == 0 &&
      probes.VideoMemoryAnswers(kColourSegment, kProbeOffset)) {
    flags += kCgaAdapter;
  }
  mode = bios.mode;
  columns = bios.columns;
  if ((flags & (kEgaMono | kVgaMono)) == 0 && HerculesPresent(probes)) flags += kHercules;
  // Rows still at 0 mean no EGA font count was read: text modes below 4 and mode 7 get 25, and any
  // other mode gets 0.
  if (rows == 0) rows = mode < 4 || mode == 7 ? 25 : 0;
}

void ReadCmosInfo(machine::MachineProbes& probes, CmosInfo& info) {
  // Resets first, so a pre-AT model leaves every field at its default.
  info = CmosInfo{};
  const uint8_t model = probes.ModelByte();
  if (model > 0xFC) return;  // before the AT: no CMOS
  ReadDiskTypes(probes, model, info);
  const uint8_t diskettes = probes.Cmos(0x10);
  info.diskette1 = diskettes >> 4;
  info.diskette2 = diskettes & 0x0F;
  const uint8_t equipment = probes.Cmos(0x14);
  info.display = DisplayTypeOf(equipment);
  info.coprocessor = (equipment >> 1) & 1;
  // Low byte plus 256 times the high byte: 0x80 and 0x02 give 640.
  info.baseKilobytes = probes.Cmos(0x15) + 256 * probes.Cmos(0x16);
  info.extendedKilobytes = probes.Cmos(0x17) + 256 * probes.Cmos(0x18);
  // The register pair stops at 65535 KB; a full pair means "at least".
  if (info.extendedKilobytes == 0xFFFF && probes.ExtendedKilobytes() > info.extendedKilobytes) {
    info.extendedKilobytes = probes.ExtendedKilobytes();
  }
}

std::string WeekdayName(int weekday) {
  // Index 0 is Sunday; anything outside 0-6 gives an empty string.
  return weekday >= 0 && weekday < 7 ? std::string(kWeekdays[weekday]) : std::string();
}

std::string MonthName(int month) {
  return month >= 1 && month <= 12 ? std::string(kMonths[month - 1]) : std::string();
}

std::string ModelText(int modelByte) {
  switch (modelByte) {
    case 0xFF: return "PC";
    case 0xFE: case 0xFB: return "PC/XT";
    case 0xFD: return "PC Jr.";
    case 0xFC: return "PC/AT or PC/XT-286";
    case 0xF9: return "PC Convertible";
    default: return "unlisted PC model";
  }
}

std::string ProcessorText(int processorClass) {
  switch (processorClass) {
    // Each name starts with a space, and class 0 is the NEC V20 rather than the 8088.
    case 0: return " NEC V20";
    case 1: return " 8088";
    case 2: return " 80186";
    case 3: return " 80286";
    case 4: return " 80386";
    case 5: return " 80486";
    default: return " 80?86";
  }
}

std::string DisketteTypeText(int type) {
  switch (type) {
    case 0: return "not installed";
    case 1: return "360K, 48 TPI";
    case 2: return "1.2 MB, 96TPI";
    case 3: return "3.5 inch diskette - 720K";
    case 4: return "3.5 inch diskette - 1.4MB";
    default: return "Unknown diskette type";
  }
}

std::string DisplayTypeText(int type) {
  switch (type) {
    case 1: return "Monochrome";
    case 2: return "Enhanced Graphics Adapter";
    case 3: return "Color Graphics Adapter in 40 column mode";
    case 4: return "Color Graphics Adapter in 80 column mode";
    default: return "";
  }
}

}  // namespace quirval::sysinfo
