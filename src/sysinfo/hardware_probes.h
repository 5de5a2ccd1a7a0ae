// The small hardware probes of the information screen and the names it
// gives their answers. Each probe reads the machine through the probes it
// is given and reports plain integers by reference.
#pragma once

#include <cstdint>
#include <string>

namespace quirval::machine {
class MachineProbes;
}  // namespace quirval::machine

namespace quirval::sysinfo {

// The operating system's date; weekday 0 is Sunday.
void GetDosDate(machine::MachineProbes& probes, int& year, int& month, int& day, int& weekday);
void GetDosVersion(machine::MachineProbes& probes, int& major, int& minor);

// The BIOS equipment word, decoded, and the conventional memory size.
struct Equipment {
  int parallelPorts = 0;
  int gamePorts = 0;
  int serialPorts = 0;
  int diskettes = 0;
  int initialVideoMode = 0;  // 0 EGA or none, 1 40 x 25 colour, 2 80 x 25 colour, 3 mono
  int memoryKilobytes = 0;
  int coprocessor = 0;
};
void GetEquipment(machine::MachineProbes& probes, Equipment& equipment);

// 0 NEC V20, 1 8088, 2 80186, 3 80286, 4 80386, 5 80486 or later.
void DetectProcessor(machine::MachineProbes& probes, int& processorClass);

// Bits of the adapter flags.
enum AdapterBits : int {
  kCgaAdapter = 1,
  kMonoAdapter = 2,
  kEgaColour = 4,
  kEgaMono = 8,
  kVgaColour = 16,
  kVgaMono = 32,
  kHercules = 64,
  kColourActive = 128,
};
// memoryKilobytes is left as it was when no EGA or VGA answers.
void DetectVideoAdapters(machine::MachineProbes& probes, int& mode, int& columns, int& rows,
                         int& memoryKilobytes, int& flags);

// The CMOS setup data; baseKilobytes 0 means the machine has none.
struct CmosInfo {
  int diskette1 = 0;
  int diskette2 = 0;
  int disk1 = 0;
  int disk2 = 0;
  int display = 0;  // 1..4
  int coprocessor = 0;
  int32_t baseKilobytes = 0;
  int32_t extendedKilobytes = 0;
};
void ReadCmosInfo(machine::MachineProbes& probes, CmosInfo& info);

// The texts the screen shows for the readings.
std::string WeekdayName(int weekday);  // 0 Sunday .. 6 Saturday
std::string MonthName(int month);      // 1 January .. 12 December
std::string ModelText(int modelByte);
std::string ProcessorText(int processorClass);  // with its leading space
std::string DisketteTypeText(int type);
std::string DisplayTypeText(int type);

}  // namespace quirval::sysinfo
