/*
 * Reads a drive's current directory, volume label and free and total space from a DosReader, and
 * emulates the two interrupt 21h services the space query needs. ReadDriveInfo asks DirService for
 * the directory first; a failure there ends the reading. It then searches the root for a
 * volume-label entry, issues function 36h through DosCall, and turns the cluster figures into byte
 * counts. Each failure is passed to the DriveInfoStatus by Failure and also comes back in the
 * outcome.
 */
#include "catalogue/drive_info.h"

#include <algorithm>

#include "catalogue/directory_scanner.h"
#include "dos/dos_files.h"

namespace quirval::catalogue {

namespace {

constexpr int kStatusDosBase = 256;
// 256 + 15 = 271, the status the header promises for an invalid drive.
constexpr int kInvalidDriveStatus = kStatusDosBase + dos::kDosInvalidDrive;
constexpr uint16_t kNoSuchDrive = 0xFFFF;  // AX of function 36h for an invalid drive
constexpr int kPathBufferLength = 65;
constexpr int kNameBufferLength = 13;
constexpr size_t kLabelLength = 11;
constexpr int64_t kMaxReportedBytes = 2147483647;

// Carry set: AL carries the error number.
void Fail(int& status, DosRegisters& registers, uint16_t error) {
  registers.SetAX(error);
  // SetAX leaves the error in AL, so an invalid function (error 1) gives status 257.
  status = kStatusDosBase + registers.al;
}

void FreeSpace(dos::DosReader& dos, int& status, DosRegisters& registers) {
  dos::DosDiskSpace space;
  const dos::DosStatus result = dos.DiskFreeSpace(registers.dl, space);
  // A device error reports the raw device code, not 256 + code, but still sets AX to FFFFh.
  if (result.IsDeviceError()) {
    registers.SetAX(kNoSuchDrive);
    status = result.device;
    return;
  }
  if (!result.Ok()) {
    // DOS answers an unknown drive with AX = FFFFh; the status says why.
    registers.SetAX(kNoSuchDrive);
    status = kStatusDosBase + result.error;
    return;
  }
  registers.SetAX(space.sectorsPerCluster);
  registers.SetBX(space.freeClusters);
  registers.SetCX(space.bytesPerSector);
  registers.SetDX(space.totalClusters);
  status = 0;
}

// Bytes from clusters, as DOS figures never exceed a signed 32-bit count.
int32_t SpaceBytes(uint16_t sectorsPerCluster, uint16_t clusters, uint16_t bytesPerSector) {
  // Widened before multiplying: 128 × 65535 × 512 = 4,294,901,760 would wrap in 32 bits; min then
  // caps it at 2,147,483,647.
  const uint64_t bytes = uint64_t{sectorsPerCluster} * clusters * bytesPerSector;
  return static_cast<int32_t>(std::min<uint64_t>(bytes, kMaxReportedBytes));
}

std::string CutAtZero(const std::string& text) { return text.substr(0, text.find('\0')); }

// The label find first shows in the drive's root: its name without the
// point DOS puts after the eighth character. Empty when there is none.
std::string ReadVolumeLabel(dos::DosReader& dos, char letter) {
  const std::string searchPath = std::string(1, letter) + ":\\*.*";
  // Declared outside the loop so each find-next continues the search find-first began.
  dos::DosSearch transfer;
  int mode = kFindFirst;
  for (;;) {
    int attributes = dos::kAttrVolumeLabel;
    std::string timeText = "00:00:00";
    std::string dateText = "00/00/00";
    uint64_t size = 0;
    std::string name(kNameBufferLength, ' ');
    int status = 0;
    FindEntry(dos, attributes, timeText, dateText, size, searchPath, name, mode, status, transfer);
    // Any nonzero status, including running out of entries, means the drive has no label.
    if (status != 0) return {};
    mode = kFindNext;
    // Entries returned without the label bit are skipped.
    if ((attributes & dos::kAttrVolumeLabel) == 0) continue;
    std::string label = CutAtZero(name);
    const size_t point = label.find('.');
    // Only the first point is removed, so "LONGLABE.LNA" becomes "LONGLABELNA".
    if (point != std::string::npos) label.erase(point, 1);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label.substr(0, kLabelLength);
  }
}

bool IsDriveLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The letter the text starts with, upper case; empty for an empty text.
std::string DriveLetterOf(const std::string& drive) {
  std::string letter = drive.substr(0, 1);
  if (!letter.empty() && letter[0] >= 'a' && letter[0] <= 'z') letter[0] = static_cast<char>(letter[0] - 'a' + 'A');
  return letter;
}

DriveInfoOutcome Failure(DriveInfoStatus& status, DriveInfoStep step, int code) {
  status.Failed(step, code);
  return {step, code};
}

}  // namespace

void DosCall(dos::DosReader& dos, int& status, uint8_t interrupt, DosRegisters& registers) {
  if (interrupt == kDosInterrupt && registers.ah == kDosGetFreeSpace) {
    FreeSpace(dos, status, registers);
    return;
  }
  if (interrupt == kDosInterrupt && registers.ah == kDosGetDefaultDrive) {
    // Letters count from 'A' = 0, so C gives 2.
    registers.al = static_cast<uint8_t>(dos.DefaultDrive() - 'A');
    status = 0;
    return;
  }
  Fail(status, registers, dos::kDosInvalidFunction);
}

DriveInfoOutcome ReadDriveInfo(dos::DosReader& dos, std::string& drive, DriveInfoStatus& status) {
  std::string letter = DriveLetterOf(drive);
  status.Reading(letter);

  // DOS drive numbers start at 1 = A, so 'C' (67) gives 3, and 0 means the default drive. A
  // non-letter gives a meaningless number, but it is rejected below before use.
  const int driveNumber = letter.empty() ? 0 : static_cast<uint8_t>(letter[0]) - 64;
  int reportedDrive = driveNumber;
  std::string directory(kPathBufferLength, '\0');
  int code = 0;
  if (!letter.empty() && !IsDriveLetter(letter[0])) {
    code = kInvalidDriveStatus;
  } else {
    // reportedDrive comes back from DirService and supplies the letter when none was asked for.
    DirService(dos, 1, reportedDrive, directory, code);
  }
  if (code != 0) {
    // "-1" tells the caller the drive could not be read; no figures are returned.
    drive = "-1";
    return Failure(status, DriveInfoStep::kCurrentDirectory, code);
  }
  // No letter asked for: the default drive's.
  if (letter.empty()) letter = std::string(1, static_cast<char>(reportedDrive + 64));

  const std::string name = CutAtZero(directory);
  // Directory "WORK\SUB" gives "C:\WORK\SUB\"; an empty name (the root) gives "C:\".
  const std::string path = letter + ":\\" + (name.empty() ? "" : name + "\\");
  drive = path;
  DriveFigures figures;
  figures.currentDirectory = path;
  figures.volumeLabel = ReadVolumeLabel(dos, letter[0]);
  if (figures.volumeLabel.empty()) figures.volumeLabel = "None";

  DosRegisters registers;
  registers.ah = kDosGetFreeSpace;
  // driveNumber, not reportedDrive: an empty letter sends 0, which function 36h takes as the
  // default drive.
  registers.dl = static_cast<uint8_t>(driveNumber);
  DosCall(dos, code, kDosInterrupt, registers);
  // FFFFh in AX with status 0 is still treated as an invalid drive.
  if (code == 0 && registers.AX() == kNoSuchDrive) code = kInvalidDriveStatus;
  if (code != 0) {
    DriveInfoOutcome failed = Failure(status, DriveInfoStep::kFreeSpace, code);
    // The partial result keeps the directory and label already read; both space figures stay 0.
    failed.figures = figures;
    return failed;
  }
  // Free bytes are AX × BX × CX; for example, 8 × 1000 × 512 = 4,096,000.
  figures.bytesFree = SpaceBytes(registers.AX(), registers.BX(), registers.CX());
  figures.bytesTotal = SpaceBytes(registers.AX(), registers.DX(), registers.CX());
  return {DriveInfoStep::kNone, 0, figures};
}

}  // namespace quirval::catalogue
