// Drive information: a drive's current directory, volume label, free and
// total space, handed back as the drive's figures; and DosCall, the register-level
// door to the operating system the free-space query goes through.
//
// The reading tells a DriveInfoStatus what it does (the drive it starts on,
// a step that failed and its code); it chooses no words, colours or waits:
// the browser draws the events in boxes, a test writes them down.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dos/dos_files.h"

namespace quirval::catalogue {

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
void DosCall(dos::DosReader& dos, int& status, uint8_t interrupt, DosRegisters& registers);

// The steps of a drive's reading that can fail.
enum class DriveInfoStep {
  kNone,
  kCurrentDirectory,  // the drive's current directory (DirService)
  kFreeSpace,         // the free-space query (DosCall 36h)
};

// What a drive's reading tells as it runs.
class DriveInfoStatus {
 public:
  virtual ~DriveInfoStatus() = default;
  // The reading starts on the drive letter, upper case ("" for the default
  // drive).
  virtual void Reading(const std::string& letter) = 0;
  // A step failed with the DOS status code (256 + the error number, or the
  // device code). kCurrentDirectory ends the reading; after kFreeSpace the
  // directory and the label are read and the two space figures stay 0.
  virtual void Failed(DriveInfoStep step, int code) = 0;
};

// What a reading found of a drive.
struct DriveFigures {
  std::string currentDirectory;  // "C:\WORK\", "C:\": with a trailing "\"
  std::string volumeLabel;       // at most 11 characters, "None" when the drive has none
  int32_t bytesFree = 0;         // never above 2,147,483,647
  int32_t bytesTotal = 0;
};

// How a reading ended: step kNone when every figure was read. figures:
// none when the drive could not be read (kCurrentDirectory); after a
// failed free-space query the directory and the label, both space figures
// 0.
struct DriveInfoOutcome {
  DriveInfoStep step = DriveInfoStep::kNone;
  int code = 0;
  std::optional<DriveFigures> figures;
  bool Failed() const { return step != DriveInfoStep::kNone; }
};

// Reads the drive's figures from the DOS services. drive: in, a text whose
// first character is the drive letter (empty: the default drive); out, the
// drive's current directory with a trailing "\" ("C:\WORK\", "C:\"), or
// "-1" when the drive could not be read. Every failure is told to status
// before this returns.
DriveInfoOutcome ReadDriveInfo(dos::DosReader& dos, std::string& drive, DriveInfoStatus& status);

}  // namespace quirval::catalogue
