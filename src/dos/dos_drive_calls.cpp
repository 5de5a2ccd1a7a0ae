/*
 * Answers the drive calls over the drive map in host_. Each drive's current directory is kept as a
 * list of DOS name components. A change of directory resolves the chain through the name cache and
 * checks the host entry before storing it. Free space comes from statvfs on the drive's root,
 * converted into DOS cluster figures. The label is derived from the last component of the root's
 * path.
 */
#include "dos/dos_drive_calls.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quirval::dos {

namespace {

constexpr uint16_t kBytesPerSector = 512;
// The largest count a 16-bit register holds; the cluster size doubles until the total fits under
// it.
constexpr uint32_t kMaxClusters = 65535;

}  // namespace

std::string LabelFromRoot(const std::string& root) {
  size_t slash = root.find_last_of('/');
  std::string base = slash == std::string::npos ? root : root.substr(slash + 1);
  std::string label;
  for (size_t i = 0; i < base.size() && label.size() < 11; ++i) {
    unsigned char c = static_cast<unsigned char>(base[i]);
    // A UTF-8 lead byte swallows its continuation bytes, so one multibyte character gives one "_";
    // a stray continuation byte gives its own "_".
    if (c >= 0x80) {
      while (c >= 0xC0 && i + 1 < base.size() &&
             (static_cast<unsigned char>(base[i + 1]) & 0xC0) == 0x80) {
        ++i;
      }
      label += '_';
    } else if (c == ' ' || IsDosNameChar(c)) {
      label += UpperAscii(std::string(1, static_cast<char>(c)));
    } else {
      label += '_';
    }
  }
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

DosStatus DosDriveCalls::GetCurrentDirectory(uint8_t driveNumber, std::string& path) {
  char letter = driveNumber == 0 ? host_.drives.DefaultDrive() : static_cast<char>('A' + driveNumber - 1);
  // Drive 0 is the default drive; numbers above 26 would give letters past Z.
  if (driveNumber > 26 || !host_.drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  path.clear();
  for (const auto& component : host_.drives.CurrentDirectory(letter)) {
    if (!path.empty()) path += '\\';
    path += component;
  }
  return DosStatus::Success();
}

DosStatus DosDriveCalls::ChangeDirectory(std::string_view dosPath) {
  DosPathParts parts;
  DosStatus status = SplitDosPath(dosPath, host_.drives, false, parts);
  if (!status.Ok()) return status;
  std::vector<std::string> chain;
  std::vector<std::string> shown;
  status = names_.ResolveDirectoryChain(parts.drive, parts.components, false, chain, &shown);
  // Every error other than a device error is reported as path not found.
  if (!status.Ok()) return status.IsDeviceError() ? status : DosStatus::Error(kDosPathNotFound);
  struct stat st {};
  if (host_.Stat(chain.back(), st) != 0 || !S_ISDIR(st.st_mode)) {
    return DosStatus::Error(kDosPathNotFound);
  }
  // The shown DOS names are stored, not the host names, so function 47h gives back what DOS sees.
  host_.drives.CurrentDirectory(parts.drive) = shown;
  return DosStatus::Success();
}

DosStatus DosDriveCalls::DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space) {
  char letter = driveNumber == 0 ? host_.drives.DefaultDrive() : static_cast<char>('A' + driveNumber - 1);
  if (driveNumber > 26 || !host_.drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  struct statvfs fs {};
  ++host_.counters.stats;
  if (statvfs(host_.drives.Root(letter).c_str(), &fs) != 0) {
    return ListingError(errno, true);
  }
  uint64_t total = std::min<uint64_t>(static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize, kDosMaxSpaceBytes);
  uint64_t free = std::min<uint64_t>(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, total);
  uint16_t perCluster = 1;
  while (perCluster < 64 && total / (uint64_t{kBytesPerSector} * perCluster) > kMaxClusters) perCluster *= 2;
  uint64_t clusterBytes = uint64_t{kBytesPerSector} * perCluster;
  space.sectorsPerCluster = perCluster;
  space.bytesPerSector = kBytesPerSector;
  // Both casts are in range because each value was capped at kMaxClusters.
  space.totalClusters = static_cast<uint16_t>(std::min<uint64_t>(total / clusterBytes, kMaxClusters));
  space.freeClusters = static_cast<uint16_t>(std::min<uint64_t>(free / clusterBytes, kMaxClusters));
  space.bytesTotal = total;
  space.bytesFree = free;
  return DosStatus::Success();
}

DosStatus DosDriveCalls::VolumeLabel(char letter, std::string& label) {
  if (!host_.drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  label = LabelFromRoot(host_.drives.Root(letter));
  return DosStatus::Success();
}

}  // namespace quirval::dos
