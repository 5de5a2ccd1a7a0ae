// Drive information: a drive's current directory, volume label, free and
// total space, read into the settings; and DosCall, the register-level
// door to the operating system the free-space query goes through.
#pragma once

#include <cstdint>
#include <string>

#include "core/settings.h"
#include "machine/platform.h"
#include "dos/dos_files.h"

namespace quirval {

// The registers DosCall takes and gives back.
struct DosRegisters {
  uint16_t es = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  uint8_t ah = 0, al = 0;
  uint8_t bh = 0, bl = 0;
  uint8_t ch = 0, cl = 0;
  uint8_t dh = 0, dl = 0;

  uint16_t AX() const { return static_cast<uint16_t>(ah << 8 | al); }
  uint16_t BX() const { return static_cast<uint16_t>(bh << 8 | bl); }
  uint16_t CX() const { return static_cast<uint16_t>(ch << 8 | cl); }
  uint16_t DX() const { return static_cast<uint16_t>(dh << 8 | dl); }
  void SetAX(uint16_t v) { ah = static_cast<uint8_t>(v >> 8); al = static_cast<uint8_t>(v); }
  void SetBX(uint16_t v) { bh = static_cast<uint8_t>(v >> 8); bl = static_cast<uint8_t>(v); }
  void SetCX(uint16_t v) { ch = static_cast<uint8_t>(v >> 8); cl = static_cast<uint8_t>(v); }
  void SetDX(uint16_t v) { dh = static_cast<uint8_t>(v >> 8); dl = static_cast<uint8_t>(v); }
};

// An ES of FFFFh stands for the program's own data segment.
constexpr uint16_t kProgramDataSegment = 0xFFFF;
constexpr uint8_t kDosInterrupt = 0x21;
constexpr uint8_t kDosGetDefaultDrive = 0x19;
constexpr uint8_t kDosGetFreeSpace = 0x36;

// Raises the software interrupt on the DOS services with the registers and
// gives them back as the service left them. status: 0; 256 + AL when the service reports
// failure (the carry flag); the device code after a device error.
// Interrupt 21h functions 19h (default drive in AL, 0 = A) and 36h (free
// space: AX sectors per cluster, BX free clusters, CX bytes per sector, DX
// total clusters, DL the drive, 0 default, 1 = A; an invalid drive gives
// AX = FFFFh and status 256 + 15) are served; anything else fails with
// AL = 1 (invalid function), status 257.
void DosCall(platform::DosFiles& dos, int& status, uint8_t interrupt, DosRegisters& registers);

// Reads the drive's figures from the DOS services while a box says so. drive: in, a text whose
// first character is the drive letter (empty: the default drive); out, the
// drive's current directory with a trailing "\" ("C:\WORK\", "C:\"), or
// "-1" when the drive could not be read (the error is shown in a box and
// a key waited for). Sets CurrentDirectory to that directory, VolumeLabel
// (at most 11 characters, "None" when the drive has none), BytesFree and
// BytesTotal (never above 2,147,483,647). A failing free-space query is
// shown the same way and leaves the two figures 0.
void ReadDriveInfo(platform::Machine& pc, platform::DosFiles& dos, Settings& settings, std::string& drive, uint8_t boxAttr,
                   uint8_t textAttr, uint8_t errorAttr);

}  // namespace quirval
