// The small types the DOS services and their neighbours share: the status
// every call answers, the error and device codes in it, the attribute bits,
// the DOS date and time words, an exact host file time and a drive letter's
// mapping. Kept apart so the date conversions and the drive table need not
// see the whole file-services interface.
#pragma once

#include <cstdint>
#include <string>

namespace quirval::dos {

// DOS error numbers these services answer.
enum DosErrorCode : uint16_t {
  kDosNoError = 0,
  kDosInvalidFunction = 1,     // bad seek origin, bad function code
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,        // a directory of the path is missing, bad name
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,        // read-only, directory, exists (rename), refused
  kDosInvalidHandle = 6,
  kDosInvalidAccessCode = 12,  // open mode other than 0, 1, 2
  kDosInvalidDrive = 15,       // letter not mapped
  kDosNotSameDevice = 17,      // rename across drives or host file systems
  kDosNoMoreFiles = 18,        // find first/next: nothing (more) matches
  kDosCriticalErrorBase = 19,  // 19 + device code for a device error
};

// Critical-error device codes (the low byte of DI in an interrupt 24h).
enum DosDeviceCode : int8_t {
  kDeviceNone = -1,
  kDeviceUnknownUnit = 1,
  kDeviceNotReady = 2,
  kDeviceWriteFault = 10,
  kDeviceReadFault = 11,
  kDeviceGeneralFailure = 12,
};

struct DosStatus {
  uint16_t error = kDosNoError;  // DOS error number; 19 + device for device errors
  int8_t device = kDeviceNone;   // device code, or kDeviceNone

  bool Ok() const { return error == kDosNoError; }
  bool IsDeviceError() const { return device > 0; }
  // The file primitives' status: 0, the device code, or 256 + error.
  int PrimitiveCode() const {
    if (Ok()) return 0;
    return IsDeviceError() ? device : 256 + error;
  }
  static DosStatus Success() { return {}; }
  static DosStatus Error(uint16_t dosError) { return {dosError, kDeviceNone}; }
  static DosStatus Device(int8_t code) {
    return {static_cast<uint16_t>(kDosCriticalErrorBase + code), code};
  }
  bool operator==(const DosStatus&) const = default;
};

// Attribute byte bits.
enum DosAttributeBits : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolumeLabel = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};
// The search attribute the scanner uses: every kind of entry.
constexpr uint8_t kAttrAllEntries = 0x3F;

// DOS date and time words. date: bits 9-15 year - 1980, 5-8 month, 0-4
// day. time: bits 11-15 hours, 5-10 minutes, 0-4 seconds / 2.
struct DosDateTime {
  uint16_t date = 0x0021;  // 01/01/1980
  uint16_t time = 0;
  bool operator==(const DosDateTime&) const = default;
};

// A host modification time, exact.
struct HostFileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const HostFileTime&) const = default;
};

// A symbolic link as the listing may describe it.
struct HostLinkInfo {
  bool isLink = false;
  std::string target;  // the link's own text, as readlink gives it
  enum class Leads { kRegularFile, kDirectory, kOther, kMissing } leads = Leads::kMissing;
};

// A host call that failed: its errno and the host path it was about.
struct HostErrorInfo {
  int errnoValue = 0;
  std::string hostPath;
};

// Drive letter and the host directory that is its root.
struct DriveMapping {
  char letter = 'C';
  std::string hostRoot;
  // An open directory that is the drive's root, borrowed for the services'
  // lifetime (-1: the root is looked up by hostRoot). Every path on the
  // drive is then resolved beneath it and hostRoot only names it, so a
  // caller that walked to the directory by descriptors keeps what it found
  // whatever is renamed meanwhile.
  int rootFd = -1;
};

}  // namespace quirval::dos
