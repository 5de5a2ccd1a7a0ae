// One named file without its directory's listing: a command-line tool that
// names a file by its host name needs that file's DOS name, attributes,
// size and time, not the thousands of other entries its directory may hold.
#include "dos/dos_files_impl.h"

#include "dos/dos_attribute_record.h"

#include <sys/stat.h>

#include <cerrno>

namespace quirval::platform {

namespace {

// The time a table of names looked up one by one holds: no directory has
// it, so a name the table lacks has the directory listed after all
// (Lookup reads the directory again when its time differs).
constexpr struct timespec kNoListingTime = {0, -1};

bool IsPlainHostName(const std::string& hostName) {
  return !hostName.empty() && !IsDotName(hostName) &&
         hostName.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

DosStatus HostDosFiles::OpenByHostName(std::string_view dosDirectory, const std::string& hostName, uint8_t mode,
                                       DosHandle& handle, std::string& dosName) {
  handle = 0;
  dosName.clear();
  if (!IsPlainHostName(hostName)) return DosStatus::Error(kDosFileNotFound);
  Resolved directory;
  DosStatus status = ResolveArgument(dosDirectory, false, directory);
  if (!status.Ok()) return status;
  // The directory is named by its trailing "\" ("C:\", "C:\DIR\").
  if (directory.hasFinal) return DosStatus::Error(kDosPathNotFound);
  auto it = tables_.find(directory.hostDir);
  if (it == tables_.end()) {
    TrimTables();
    it = tables_.emplace(directory.hostDir, DirTable{}).first;
  }
  DirTable& table = it->second;
  table.lastUse = ++useCounter_;
  if (!table.listed) {
    // Names looked up one at a time: the table counts as read, at a time no
    // directory has, so any other name asked for lists the directory.
    table.listed = true;
    table.settled = false;
    table.identityKnown = false;
    table.mtime = kNoListingTime;
  }
  // Shown as itself when it is a valid 8.3 name no name known here shows,
  // else under an alias no name known here shows; a name already known
  // keeps its own.
  table.names.Add(hostName, kHostUnknown);
  ++namesGeneration_;
  const DirectoryNames::Entry* entry = table.names.ByHost(hostName);
  if (entry == nullptr) return DosStatus::Error(kDosFileNotFound);
  dosName = entry->dosName;
  std::string path(dosDirectory);
  path += dosName;
  return Open(path, mode, handle);
}

DosStatus HostDosFiles::DescribeOpenFile(DosHandle handle, DosDirEntry& entry, HostFileTime& time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  // What the open read still holds while nothing was written.
  struct stat st = file->openStatus;
  if (file->written || !file->openStatusKnown) {
    ++counters.stats;
    if (fstat(file->fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  }
  unsigned stored = 0;
  std::string bytes;
  const bool recordThere = ReadDosAttribBytes({}, file->fd, st.st_dev, bytes);
  if (!file->written) file->hadRecord = recordThere ? 1 : 0;
  const bool hasRecord = recordThere && ParseDosAttributeRecord(bytes, stored);
  entry.name = file->dosName;
  entry.attributes = AttributesFrom(hasRecord, stored, file->hostName, st);
  entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  entry.stamp = DosStampFromUnix(st.st_mtim.tv_sec);
  time = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return DosStatus::Success();
}

}  // namespace quirval::platform
