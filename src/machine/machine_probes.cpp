/*
 * Answers the information screen's hardware questions for a Linux host. Part counts come from a
 * /proc and /sys tree under root_, through plain POSIX calls, and the rest are fixed emulated
 * answers. Found() reads every part once and caches it in parts_. EquipmentWord() and Cmos() turn
 * those counts into PC register layouts through EquipmentWordOf() and EmulatedCmos(). The display
 * answers are not read from the host: they follow the video bits (4-5) of the Machine's own
 * equipment word.
 */
#include "machine/machine_probes.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace quirval::machine {

namespace {

// Paths and directories through the system's own calls: the C++ library's
// file-system and stream classes bring its whole locale machinery into the
// program's memory.
std::string Join(const std::string& directory, std::string_view name) {
  // A slash is added only when missing, so Join("/", "proc/cpuinfo") gives "/proc/cpuinfo" and an
  // empty directory gives "/name".
  std::string path = directory;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::vector<std::string> NamesIn(const std::string& directory) {
  // An unreadable or missing directory yields an empty list, so every count built on it comes out
  // zero; entries arrive in readdir order.
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* item = readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

constexpr uint16_t kConventionalKb = 640;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr int kNotX86Class = 6;

std::string ReadSmallFile(const std::string& path) {
  // A missing or unreadable file reads as empty text, which later parsers treat as their fallback.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried. Any other error ends the loop like end of file,
    // keeping what was read so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

// Names in a directory that are prefix followed by digits only.
std::vector<std::string> NumberedEntries(const std::string& directory, std::string_view prefix) {
  std::vector<std::string> names;
  for (const std::string& name : NamesIn(directory)) {
    // At least one character must follow the prefix, so a bare "ttyS" does not count. Under prefix
    // "parport", "parport0" passes and "default" is dropped.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const bool digits = std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    if (digits) names.push_back(name);
  }
  return names;
}

long ParseLong(const std::string& text, long fallback) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const long value = std::strtol(begin, &end, 10);
  // The fallback is used only when no digit was parsed at all; trailing text such as the newline
  // in "4\n" is ignored.
  return end == begin ? fallback : value;
}

// Serial ports whose UART the kernel found (type 0 means no UART there).
int CountSerialPorts(const std::string& root) {
  const std::string ttys = Join(root, "sys/class/tty");
  int count = 0;
  for (const auto& name : NumberedEntries(ttys, "ttyS")) {
    // Each ttySn/type file holds the UART type, and a missing file parses to 0, so the port is not
    // counted.
    if (ParseLong(ReadSmallFile(Join(Join(ttys, name), "type")), 0) != 0) ++count;
  }
  return count;
}

int CountParallelPorts(const std::string& root) {
  return static_cast<int>(NumberedEntries(Join(root, "proc/sys/dev/parport"), "parport").size());
}

int CountDiskettes(const std::string& root) {
  return static_cast<int>(NumberedEntries(Join(root, "sys/block"), "fd").size());
}

// Fixed disks: block devices backed by a device (not loop, RAM or mapper
// devices), not removable, not diskettes or optical drives.
int CountDisks(const std::string& root) {
  const std::string blocks = Join(root, "sys/block");
  int count = 0;
  for (const std::string& name : NamesIn(blocks)) {
    // Diskettes (fd*) and optical drives (sr*) are excluded by name. The other kinds are filtered
    // by the two checks below.
    if (name.rfind("fd", 0) == 0 || name.rfind("sr", 0) == 0) continue;
    const std::string device = Join(blocks, name);
    struct stat st {};
    // Loop, RAM and mapper devices have no "device" link in sysfs, so a failed stat skips them.
    if (stat(Join(device, "device").c_str(), &st) != 0) continue;
    // A missing "removable" file counts as not removable.
    if (ParseLong(ReadSmallFile(Join(device, "removable")), 0) != 0) continue;
    ++count;
  }
  return count;
}

// The value after "key<spaces>:" on the first line that starts with key.
bool CpuInfoField(const std::string& cpuinfo, std::string_view key, std::string& value) {
  for (size_t start = 0; start < cpuinfo.size();) {
    // The last line may have no newline; clamping to the size takes it up to the end of the text.
    const size_t end = std::min(cpuinfo.find('\n', start), cpuinfo.size());
    const std::string line = cpuinfo.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, key.size(), key) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    // Only blanks and tabs may sit between the key and the colon, so key "cpu" does not match the
    // "cpu family" line. The first matching line wins, which with several processors is processor
    // 0's.
    if (name.find_first_not_of(" \t", key.size()) != std::string::npos) continue;
    // The value keeps the blank after the colon; strtol and HasWord both skip leading white space.
    value = line.substr(colon + 1);
    return true;
  }
  return false;
}

bool HasWord(const std::string& words, std::string_view word) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::string_view all(words);
  for (size_t start = all.find_first_not_of(kSpace); start != std::string_view::npos;) {
    const size_t end = std::min(all.find_first_of(kSpace, start), all.size());
    // Matches whole words only, so "fp" is not found inside "fpu" or "vfp".
    if (all.substr(start, end - start) == word) return true;
    start = all.find_first_not_of(kSpace, end);
  }
  return false;
}

// x86 processors name their vendor; family 3 is the 80386, anything later
// counts as an 80486 or later.
int ProcessorClassOf(const std::string& cpuinfo) {
  std::string value;
  // Only x86 cpuinfo carries vendor_id, so a file without it (ARM, or an empty read) is class 6.
  // Missing or unparsable family text counts as later than the 80386.
  if (!CpuInfoField(cpuinfo, "vendor_id", value)) return kNotX86Class;
  if (!CpuInfoField(cpuinfo, "cpu family", value)) return 5;
  return ParseLong(value, 4) == 3 ? 4 : 5;
}

bool HasCoprocessor(const std::string& cpuinfo) {
  std::string value;
  if (CpuInfoField(cpuinfo, "flags", value) && HasWord(value, "fpu")) return true;
  // The x86 "flags" line lists "fpu", while ARM lists "fp" or "vfp" under "Features".
  return CpuInfoField(cpuinfo, "Features", value) && (HasWord(value, "fp") || HasWord(value, "vfp"));
}

int32_t ExtendedKilobytesOf(const std::string& meminfo) {
  std::string value;
  if (!CpuInfoField(meminfo, "MemTotal", value)) return 0;
  // strtoll skips the leading blanks of "       16318480 kB" and stops at " kB".
  const long long total = std::strtoll(value.c_str(), nullptr, 10);
  // The first megabyte is conventional memory and the adapters' area.
  return static_cast<int32_t>(std::clamp(total - 1024LL, 0LL, static_cast<long long>(INT32_MAX)));
}

// "MM/DD/YYYY" from the firmware tables becomes the ROM's "MM/DD/YY".
bool RomDateFrom(const std::string& firmware, std::string& date) {
  std::string text = firmware;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  // Trailing white space, such as the file's newline, is trimmed first. Anything other than
  // exactly ten characters with slashes at 2 and 5 is rejected, so "07/23/2024 junk" fails.
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  for (const int i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  // Month, day and their slashes are kept, plus the last two year digits: "07/23/2024" gives
  // "07/23/24".
  date = text.substr(0, 6) + text.substr(8, 2);
  return true;
}

}  // namespace

VideoBiosAnswers VgaAnswers(bool colour) {
  VideoBiosAnswers answers;
  // 1Ah in AL tells the caller the display combination service exists.
  answers.combinationAl = 0x1A;
  answers.activeDisplay = colour ? 8 : 7;
  answers.egaBl = kVgaMemoryCode;
  answers.egaBh = colour ? 0 : 1;
  // 24 is 25 rows minus one.
  answers.fontRowsMinusOne = 24;
  answers.mode = colour ? 3 : 7;
  answers.columns = 80;
  return answers;
}

CmosRegisters EmulatedCmos(const CmosFigures& figures) {
  CmosRegisters cmos{};
  // Register 10h holds the first drive's type in the high nibble and the second's in the low one.
  // One drive gives 0x40 and two give 0x44; further drives are not representable.
  const int diskettes = std::clamp(figures.diskettes, 0, 2);
  cmos[0x10] = static_cast<uint8_t>((diskettes >= 1 ? kDisketteType144 << 4 : 0) |
                                    (diskettes >= 2 ? kDisketteType144 : 0));
  const int disks = std::clamp(figures.disks, 0, 2);
  // Nibble Fh means the type is in the extended register, 19h for the first disk and 1Ah for the
  // second; two disks give 0xFF.
  cmos[0x12] = static_cast<uint8_t>((disks >= 1 ? 0xF0 : 0) | (disks >= 2 ? 0x0F : 0));
  cmos[0x19] = disks >= 1 ? kUserDiskType : 0;
  cmos[0x1A] = disks >= 2 ? kUserDiskType : 0;
  // Equipment byte: diskettes present (bit 0) and their count - 1 (bits
  // 6-7), display 00 (EGA or VGA), coprocessor (bit 1).
  uint8_t equipment = figures.coprocessor ? 0x02 : 0x00;
  if (figures.diskettes > 0) {
    // Bits 6-7 hold the drive count minus one, with the count capped at 4. One diskette plus a
    // coprocessor gives 0x03.
    equipment |= static_cast<uint8_t>(0x01 | ((std::min(figures.diskettes, 4) - 1) << 6));
  }
  cmos[0x14] = equipment;
  // 640 is 0x0280, stored low byte first: 0x80 in 15h, 0x02 in 16h.
  cmos[0x15] = kConventionalKb & 0xFF;
  cmos[0x16] = kConventionalKb >> 8;
  // Larger sizes saturate at 0xFFFF in both register pairs (17h/18h and 30h/31h).
  // ExtendedKilobytes() gives the full figure.
  const int32_t extended = std::clamp<int32_t>(figures.extendedKilobytes, 0, 0xFFFF);
  cmos[0x17] = cmos[0x30] = static_cast<uint8_t>(extended & 0xFF);
  cmos[0x18] = cmos[0x31] = static_cast<uint8_t>(extended >> 8);
  return cmos;
}

uint16_t EquipmentWordOf(const EquipmentFigures& figures) {
  // Only the video bits (4-5) are taken from the caller; the other bits are rebuilt from the
  // counts.
  uint16_t word = figures.videoBits & 0x30;
  // Parallel ports go in bits 14-15 and serial ports in bits 9-11. One parallel and two serial
  // give 0x4000 | 0x0400.
  word |= static_cast<uint16_t>(std::clamp(figures.parallelPorts, 0, 3) << 14);
  word |= static_cast<uint16_t>(std::clamp(figures.serialPorts, 0, 7) << 9);
  if (figures.diskettes > 0) {
    word |= static_cast<uint16_t>(0x01 | ((std::min(figures.diskettes, 4) - 1) << 6));
  }
  if (figures.coprocessor) word |= 0x02;
  return word;
}

// ---------------------------------------------------------------- Linux

LinuxMachineProbes::LinuxMachineProbes(const Machine& machine, std::string root)
    : machine_(machine), root_(std::move(root)) {}

const LinuxMachineProbes::Parts& LinuxMachineProbes::Found() {
  // Later calls return the cached parts without touching the tree again, so changes on the host
  // after the first call are not seen.
  if (read_) return parts_;
  const std::string& root = root_;
  const std::string cpuinfo = ReadSmallFile(Join(root, "proc/cpuinfo"));
  parts_.serialPorts = CountSerialPorts(root);
  parts_.parallelPorts = CountParallelPorts(root);
  parts_.diskettes = CountDiskettes(root);
  parts_.disks = CountDisks(root);
  parts_.coprocessor = HasCoprocessor(cpuinfo);
  parts_.processorClass = ProcessorClassOf(cpuinfo);
  parts_.extendedKilobytes = ExtendedKilobytesOf(ReadSmallFile(Join(root, "proc/meminfo")));
  read_ = true;
  return parts_;
}

bool LinuxMachineProbes::ColourDisplay() const {
  // Video bits 3 mean an 80 x 25 monochrome start-up mode; every other value counts as colour.
  return ((machine_.EquipmentWord() >> 4) & 3) != 3;
}

DosDateReading LinuxMachineProbes::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The date is local time. tm_year counts from 1900 and tm_mon from 0, hence the adjustments.
  localtime_r(&now, &local);
  DosDateReading date;
  date.year = static_cast<uint16_t>(local.tm_year + 1900);
  date.month = static_cast<uint8_t>(local.tm_mon + 1);
  date.day = static_cast<uint8_t>(local.tm_mday);
  date.weekday = static_cast<uint8_t>(local.tm_wday);
  return date;
}

void LinuxMachineProbes::DosVersion(uint8_t& major, uint8_t& minor) {
  major = kEmulatedDosMajor;
  minor = kEmulatedDosMinor;
}

uint16_t LinuxMachineProbes::EquipmentWord() {
  const Parts& parts = Found();
  EquipmentFigures figures;
  figures.parallelPorts = parts.parallelPorts;
  figures.serialPorts = parts.serialPorts;
  figures.diskettes = parts.diskettes;
  figures.coprocessor = parts.coprocessor;
  // The display bits come from the Machine, not from the host, so the word matches the screen the
  // program draws on.
  figures.videoBits = machine_.EquipmentWord() & 0x30;
  return EquipmentWordOf(figures);
}

uint16_t LinuxMachineProbes::ConventionalKilobytes() { return kConventionalKb; }

std::string LinuxMachineProbes::BiosDate() {
  std::string date;
  // Falls back to the emulated date when the firmware file is missing or not in "MM/DD/YYYY" form.
  if (RomDateFrom(ReadSmallFile(Join(root_, "sys/class/dmi/id/bios_date")), date)) return date;
  return kEmulatedBiosDate;
}

uint8_t LinuxMachineProbes::Cmos(uint8_t index) {
  const Parts& parts = Found();
  CmosFigures figures;
  figures.diskettes = parts.diskettes;
  figures.disks = parts.disks;
  figures.coprocessor = parts.coprocessor;
  figures.extendedKilobytes = parts.extendedKilobytes;
  // The whole register array is rebuilt on each read. The index is folded into the 64 registers,
  // so 0x50 reads register 0x10.
  return EmulatedCmos(figures)[index & 0x3F];
}

int32_t LinuxMachineProbes::ExtendedKilobytes() { return Found().extendedKilobytes; }

int LinuxMachineProbes::ProcessorClass() { return Found().processorClass; }

VideoBiosAnswers LinuxMachineProbes::VideoBios() { return VgaAnswers(ColourDisplay()); }

// A VGA maps the colour text buffer in colour modes and the monochrome one
// in mode 7, never both.
bool LinuxMachineProbes::VideoMemoryAnswers(uint16_t segment, uint16_t) {
  // The offset does not matter; only the segment of the active display answers.
  return segment == (ColourDisplay() ? kColourSegment : kMonoSegment);
}

// No monochrome adapter: the status port floats high and never changes.
uint8_t LinuxMachineProbes::InPort(uint16_t) { return 0xFF; }

int32_t LinuxMachineProbes::FreeStackBytes() {
  pthread_attr_t attributes;
  // A failure to learn the stack bounds reports no free stack.
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* lowest = nullptr;
  size_t size = 0;
  const int status = pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  if (status != 0) return 0;
  const char here = 0;
  // lowest is the bottom address of the thread's stack. With the stack growing downward, the
  // distance from a local variable to that bottom is what remains below the caller.
  const auto free = reinterpret_cast<uintptr_t>(&here) - reinterpret_cast<uintptr_t>(lowest);
  // Capped so a very large stack still fits the 32-bit answer.
  return static_cast<int32_t>(std::min<uintptr_t>(free, INT32_MAX));
}

}  // namespace quirval::machine
