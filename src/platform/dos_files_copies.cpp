// Copies that lose nothing: a finished copy put in place in one step, and
// the details of a file (permission bits, DOS attribute record, exact time)
// carried over to its copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_files_impl.h"

namespace quirval::platform {

namespace {

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

DosStatus HostDosFilesImpl::ReplaceFile(std::string_view fromPath, std::string_view toPath) {
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved from;
    DosStatus status = ResolveArgument(fromPath, fresh, from);
    if (status.Ok()) status = Existing(from);
    if (!status.Ok()) return status;
    if (from.type == kHostDirectory) return DosStatus::Error(kDosAccessDenied);
    Resolved to;
    status = ResolveArgument(toPath, fresh, to);
    if (!status.Ok()) return status;
    if (to.drive != from.drive || to.hostDir != from.hostDir) {
      return DosStatus::Error(kDosNotSameDevice);
    }
    if (!to.hasFinal || !IsValid83(to.finalDos)) return DosStatus::Error(kDosAccessDenied);
    const std::string source = JoinHostPath(from.hostDir, from.hostName);
    std::string chosen;
    if (to.exists) {
      // The file the user has keeps its host name; the copy takes its place.
      if (to.type == kHostDirectory) return DosStatus::Error(kDosAccessDenied);
      ++counters.others;
      if (rename(source.c_str(), JoinHostPath(to.hostDir, to.hostName).c_str()) != 0) {
        if (errno == ENOENT) staleSuspect_ = true;
        return MapErrno(errno, IoKind::kOther);
      }
      chosen = to.hostName;
    } else {
      status = RenameToFirstFree(source, to.hostDir, NewHostNames(to, nullptr, nullptr, true), fresh,
                                 chosen);
      if (!status.Ok()) return status;
      tables_[to.hostDir].names.Insert(chosen, to.finalDos, kHostFile);
      Forget(to.hostDir, to.finalDos);
    }
    tables_[from.hostDir].names.Erase(from.hostName);
    DirectoryChanged(to.hostDir);
    EntryChanged(to.hostDir, chosen);
    return DosStatus::Success();
  });
}

DosStatus HostDosFilesImpl::CopyFileDetails(DosHandle from, DosHandle to) {
  OpenFile* source = FileOf(from);
  OpenFile* copy = FileOf(to);
  if (source == nullptr || copy == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(source->fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  char record[256];
  ++counters.xattrReads;
  const ssize_t length = fgetxattr(source->fd, kDosAttribXattr, record, sizeof record);
  if (length > 0) {
    ++counters.xattrWrites;
    // A file system without user attributes keeps the copy plain, as a
    // file created there would be.
    if (fsetxattr(copy->fd, kDosAttribXattr, record, static_cast<size_t>(length), 0) != 0 &&
        errno != ENOTSUP) {
      return MapErrno(errno, IoKind::kWrite);
    }
  }
  // The superuser's copy keeps the file's owner; anyone else's copy is
  // theirs, as a copy made with cp is.
  ++counters.others;
  if (fchown(copy->fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) {
    return MapErrno(errno, IoKind::kWrite);
  }
  ++counters.others;
  if (fchmod(copy->fd, st.st_mode & 0777 & ~CurrentUmask()) != 0) {
    return MapErrno(errno, IoKind::kWrite);
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ++counters.others;
  if (futimens(copy->fd, times) != 0) return MapErrno(errno, IoKind::kWrite);
  EntryChanged(copy->hostDir, copy->hostName);
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::GetExactFileTime(DosHandle handle, HostFileTime& time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(file->fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  time = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::SetExactFileTime(DosHandle handle, HostFileTime time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time.seconds, time.nanoseconds}};
  ++counters.others;
  if (futimens(file->fd, times) != 0) return MapErrno(errno, IoKind::kWrite);
  EntryChanged(file->hostDir, file->hostName);
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::SameFile(std::string_view pathA, std::string_view pathB, bool& same) {
  same = false;
  std::string hostA, hostB;
  DosStatus status = HostPath(pathA, hostA);
  if (status.Ok()) status = HostPath(pathB, hostB);
  if (!status.Ok()) return status;
  struct stat a {}, b {};
  // A file that is not there is no other file's twin.
  if (HostStat(hostA, a) != 0 || HostStat(hostB, b) != 0) return DosStatus::Success();
  same = a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  return DosStatus::Success();
}

}  // namespace quirval::platform
