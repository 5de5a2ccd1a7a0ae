/*
 * Answers the drive-level DOS queries against a host directory tree: each drive's current
 * directory, changing it, free space, volume label, and the host path a DOS path maps to. Drive
 * number 0 means the default drive and 1 upward means A onward. A letter must pass drives.Valid
 * before its root or current directory is used. The current directory is kept as a list of
 * DOS-visible components, which ChangeDirectory replaces only once the host directory is
 * confirmed.
 */
#include "dos/dos_files_impl.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <unordered_map>

namespace quirval::platform {

namespace dos_files_detail {

// The label a drive shows: its root directory's name, upper-cased, other
// characters as "_", cut to 11. The host root "/" has none.
std::string LabelFromRoot(const std::string& root) {
  // Only the root's last component counts; for "/" that is empty, so the label is empty.
  size_t slash = root.find_last_of('/');
  std::string base = slash == std::string::npos ? root : root.substr(slash + 1);
  std::string label;
  for (size_t i = 0; i < base.size() && label.size() < 11; ++i) {
    unsigned char c = static_cast<unsigned char>(base[i]);
    // A non-ASCII UTF-8 sequence becomes one "_": after a lead byte (0xC0 and up) the continuation
    // bytes are skipped, so a two-byte "é" uses one label character.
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

}  // namespace dos_files_detail

// --- Drives ---------------------------------------------------------------------

DosStatus HostDosFiles::GetCurrentDirectory(uint8_t driveNumber, std::string& path) {
  // Drive 0 is the default; 3 gives 'C'. A number over 26 is refused on the next line.
  char letter = driveNumber == 0 ? drives.DefaultDrive() : static_cast<char>('A' + driveNumber - 1);
  if (driveNumber > 26 || !drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  path.clear();
  // Components are joined with backslashes, with no drive or leading backslash: {"GAMES","DOOM"}
  // gives "GAMES\DOOM", and the root gives "".
  for (const auto& component : drives.CurrentDirectory(letter)) {
    if (!path.empty()) path += '\\';
    path += component;
  }
  return DosStatus::Success();
}

DosStatus HostDosFiles::ChangeDirectory(std::string_view dosPath) {
  DosPathParts parts;
  DosStatus status = SplitDosPath(dosPath, drives, false, parts);
  if (!status.Ok()) return status;
  std::vector<std::string> chain;
  std::vector<std::string> shown;
  status = ResolveDirectoryChain(parts.drive, parts.components, false, chain, &shown);
  // Any failure except a device error is reported as path not found, and the current directory is
  // left as it was.
  if (!status.Ok()) return status.IsDeviceError() ? status : DosStatus::Error(kDosPathNotFound);
  struct stat st {};
  if (HostStat(chain.back(), st) != 0 || !S_ISDIR(st.st_mode)) {
    return DosStatus::Error(kDosPathNotFound);
  }
  drives.CurrentDirectory(parts.drive) = shown;
  return DosStatus::Success();
}

DosStatus HostDosFiles::DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space) {
  char letter = driveNumber == 0 ? drives.DefaultDrive() : static_cast<char>('A' + driveNumber - 1);
  if (driveNumber > 26 || !drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  struct statvfs fs {};
  ++counters.stats;
  if (statvfs(drives.Root(letter).c_str(), &fs) != 0) {
    return ListingError(errno, true);
  }
  uint64_t total = std::min<uint64_t>(static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize, kDosMaxSpaceBytes);
  uint64_t free = std::min<uint64_t>(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, total);
  uint16_t perCluster = 1;
  while (perCluster < 64 && total / (uint64_t{kBytesPerSector} * perCluster) > kMaxClusters) perCluster *= 2;
  uint64_t clusterBytes = uint64_t{kBytesPerSector} * perCluster;
  space.sectorsPerCluster = perCluster;
  space.bytesPerSector = kBytesPerSector;
  space.totalClusters = static_cast<uint16_t>(std::min<uint64_t>(total / clusterBytes, kMaxClusters));
  space.freeClusters = static_cast<uint16_t>(std::min<uint64_t>(free / clusterBytes, kMaxClusters));
  space.bytesTotal = total;
  space.bytesFree = free;
  return DosStatus::Success();
}

DosStatus HostDosFiles::VolumeLabel(char letter, std::string& label) {
  if (!drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  label = LabelFromRoot(drives.Root(letter));
  return DosStatus::Success();
}

DosStatus HostDosFiles::HostPath(std::string_view dosPath, std::string& hostPath) {
  Resolved r;
  DosStatus status = Resolve(dosPath, false, r);
  if (!status.Ok()) return status;
  // With no final component the result is the directory itself; an existing entry gives its host
  // file; otherwise it gives the name a new file there would get.
  if (!r.hasFinal) {
    hostPath = r.hostDir;
  } else if (r.exists) {
    hostPath = JoinHostPath(r.hostDir, r.hostName);
  } else {
    hostPath = JoinHostPath(r.hostDir, NewHostName(r, nullptr));
  }
  return DosStatus::Success();
}

DosStatus HostDosFiles::HostName(std::string_view dosPath, std::string& hostName) {
  std::string hostPath;
  const DosStatus status = HostPath(dosPath, hostPath);
  if (!status.Ok()) return status;
  // Takes the text after the last '/'; with no '/', npos + 1 wraps to 0 and the whole path is
  // kept.
  hostName = hostPath.substr(hostPath.find_last_of('/') + 1);
  return DosStatus::Success();
}

}  // namespace quirval::platform
