// The raw readings of the PC behind the information screen: the date and
// version services of DOS, the BIOS equipment word and memory size, the ROM
// model byte and BIOS date, the CMOS setup registers, the processor class,
// the video BIOS answers, the video memory and Hercules port probes, and
// the free stack. Decoding them is the information screen's business; this
// seam only answers what the machine would answer.
//
// LinuxMachineProbes takes real figures from the running system where it
// has them (the date, the firmware's BIOS date, memory, processor, serial
// and parallel ports, diskette drives and disks) and answers as an emulated
// PC elsewhere (DOS 5.0, a PC/AT model byte, a VGA with 256 KB).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace quirval::machine {

struct DosDateReading {
  uint16_t year = 0;
  uint8_t month = 1;    // 1..12
  uint8_t day = 1;      // 1..31
  uint8_t weekday = 0;  // 0 = Sunday
};

// What the video BIOS answers to the calls the adapter detection makes.
struct VideoBiosAnswers {
  // Display combination (AX = 1A00h): AL comes back 1Ah when the service
  // exists; BL is the active display code (7 VGA mono, 8 VGA colour).
  uint8_t combinationAl = 0;
  uint8_t activeDisplay = 0;
  // EGA information (AH = 12h, BL = 10h): BL unchanged (10h) means no EGA
  // or VGA; otherwise BL is the memory code (0..3, 64 KB steps) and BH is
  // 0 for a colour display, 1 for a monochrome one.
  uint8_t egaBl = 0x10;
  uint8_t egaBh = 0;
  // Character generator information (AX = 1130h): rows on screen minus one.
  uint8_t fontRowsMinusOne = 0;
  // Video state (AH = 0Fh).
  uint8_t mode = 3;
  uint8_t columns = 80;
};

// The 64 registers of the CMOS setup memory.
using CmosRegisters = std::array<uint8_t, 64>;

constexpr uint16_t kMonochromeStatusPort = 0x3BA;
constexpr uint16_t kHerculesConfigPort = 0x3BF;

class MachineProbes {
 public:
  virtual ~MachineProbes() = default;

  virtual DosDateReading Today() = 0;                       // int 21h, 2Ah
  virtual void DosVersion(uint8_t& major, uint8_t& minor) = 0;  // int 21h, 30h
  virtual uint16_t EquipmentWord() = 0;                      // int 11h
  virtual uint16_t ConventionalKilobytes() = 0;              // 0040:0013
  virtual uint8_t ModelByte() = 0;                           // F000:FFFE
  virtual std::string BiosDate() = 0;                        // F000:FFF5, 8 bytes
  virtual uint8_t Cmos(uint8_t index) = 0;                   // ports 70h/71h
  // The whole extended memory in KB. The CMOS register pair stops at
  // 65535; the information screen asks here when it finds it full.
  virtual int32_t ExtendedKilobytes() = 0;
  // 0 NEC V20, 1 8088, 2 80186, 3 80286, 4 80386, 5 80486 or later; any
  // other value: not a processor of that family.
  virtual int ProcessorClass() = 0;
  virtual VideoBiosAnswers VideoBios() = 0;
  // True when the video memory word at segment:offset reads back 55AAh
  // after it was written (its old contents are put back).
  virtual bool VideoMemoryAnswers(uint16_t segment, uint16_t offset) = 0;
  virtual uint8_t InPort(uint16_t port) = 0;
  virtual void OutPort(uint16_t port, uint8_t value) = 0;
  // Bytes of stack still free below the caller.
  virtual int32_t FreeStackBytes() = 0;
};

// Emulated answers shared by both implementations.
constexpr uint8_t kEmulatedDosMajor = 5;
constexpr uint8_t kEmulatedDosMinor = 0;
constexpr uint8_t kEmulatedModelByte = 0xFC;  // an AT-class machine
constexpr const char* kEmulatedBiosDate = "01/01/90";
constexpr uint8_t kVgaMemoryCode = 3;         // (3 + 1) x 64 = 256 KB
// A disk the CMOS drive table does not list: type Fh in register 12h and
// the real type in 19h or 1Ah, as AT-class BIOSes did.
constexpr uint8_t kUserDiskType = 47;
constexpr uint8_t kDisketteType144 = 4;       // 3.5 inch, 1.44 MB

// The video BIOS answers of a VGA on a colour or monochrome display in
// 80 x 25 text mode.
VideoBiosAnswers VgaAnswers(bool colour);

// The CMOS registers of an AT-class machine with these parts.
struct CmosFigures {
  int diskettes = 0;
  int disks = 0;
  bool coprocessor = false;
  int32_t extendedKilobytes = 0;
};
CmosRegisters EmulatedCmos(const CmosFigures& figures);

// The equipment word of a machine with these parts; videoBits is the
// initial video mode already in place (bits 4-5).
struct EquipmentFigures {
  int parallelPorts = 0;
  int serialPorts = 0;
  int diskettes = 0;
  bool coprocessor = false;
  uint16_t videoBits = 2 << 4;
};
uint16_t EquipmentWordOf(const EquipmentFigures& figures);

// The display answers (equipment word video bits, VGA colour or mono)
// follow the display of the machine the probes are given.
class LinuxMachineProbes : public MachineProbes {
 public:
  // root: where /proc and /sys are found ("/" on a running system; tests
  // hand in a prepared tree).
  explicit LinuxMachineProbes(const Machine& machine, std::string root = "/");

  DosDateReading Today() override;
  void DosVersion(uint8_t& major, uint8_t& minor) override;
  uint16_t EquipmentWord() override;
  uint16_t ConventionalKilobytes() override;
  uint8_t ModelByte() override { return kEmulatedModelByte; }
  std::string BiosDate() override;
  uint8_t Cmos(uint8_t index) override;
  int32_t ExtendedKilobytes() override;
  int ProcessorClass() override;
  VideoBiosAnswers VideoBios() override;
  bool VideoMemoryAnswers(uint16_t segment, uint16_t offset) override;
  uint8_t InPort(uint16_t port) override;
  void OutPort(uint16_t, uint8_t) override {}
  int32_t FreeStackBytes() override;

  // The parts counted from /proc and /sys (read once, on first use).
  struct Parts {
    int serialPorts = 0;
    int parallelPorts = 0;
    int diskettes = 0;
    int disks = 0;
    bool coprocessor = false;
    int processorClass = 0;
    int32_t extendedKilobytes = 0;
  };
  const Parts& Found();

 private:
  bool ColourDisplay() const;

  const Machine& machine_;
  std::string root_;
  bool read_ = false;
  Parts parts_;
};

}  // namespace quirval::machine
