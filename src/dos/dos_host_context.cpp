/*
 * Maps host errno values to DOS statuses, renames without replacing, and gives DosHostContext its
 * directory opening, failure recording and counted host calls. OpenDirectoryOf and Failure both
 * feed WithRetry: they leave staleSuspect or lastError set for the caller to act on.
 */
#include "dos/dos_host_context.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quirval::dos {

namespace {

// Errors meaning the medium, device or connection went away; MapErrno and ListingError both test
// these first, so they always become "not ready".
bool IsDeviceGone(int error) {
  switch (error) {
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ESHUTDOWN:
    case ECONNABORTED:
    case ECONNRESET:
      return true;
    default:
      return false;
  }
}

}  // namespace

// EIO alone depends on kind; any errno not listed, such as EACCES or EPERM, becomes access denied.
DosStatus MapErrno(int error, IoKind kind) {
  if (IsDeviceGone(error)) return DosStatus::Device(kDeviceNotReady);
  switch (error) {
    case EIO:
      if (kind == IoKind::kRead) return DosStatus::Device(kDeviceReadFault);
      if (kind == IoKind::kWrite) return DosStatus::Device(kDeviceWriteFault);
      return DosStatus::Device(kDeviceGeneralFailure);
    case ENOENT:
      return DosStatus::Error(kDosFileNotFound);
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return DosStatus::Error(kDosPathNotFound);
    case EMFILE:
    case ENFILE:
      return DosStatus::Error(kDosTooManyOpenFiles);
    case EBADF:
      return DosStatus::Error(kDosInvalidHandle);
    case EXDEV:
      return DosStatus::Error(kDosNotSameDevice);
    default:
      return DosStatus::Error(kDosAccessDenied);
  }
}

// Unlike MapErrno, EIO here is "not ready" whatever the operation.
DosStatus ListingError(int error, bool driveRoot) {
  if (IsDeviceGone(error) || error == EIO) return DosStatus::Device(kDeviceNotReady);
  if (driveRoot && (error == ENOENT || error == ENOTDIR)) return DosStatus::Device(kDeviceNotReady);
  return DosStatus::Error(kDosPathNotFound);
}

// When renameat2 or its flag is unsupported (EINVAL, ENOSYS), an existing target is looked for
// with fstatat before a plain renameat.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
  if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

DosHostContext::DosHostContext(const DosConfig& config)
    : drives(config.drives, config.defaultDrive),
      euid(geteuid()),
      egid(getegid()),
      rules{euid, LinkPolicy::kOwnerMatch} {}

int DosHostContext::OpenDirectoryOf(char drive, const std::string& hostDir, DirRef& dir) {
  const int rootFd = drives.RootFd(drive);
  const std::string& root = drives.Root(drive);
  // hostDir must start with root and continue with '/' or end: root "/mnt/c" with hostDir
  // "/mnt/cd" is not beneath it, since the next character is 'd'.
  const bool beneathRoot = rootFd >= 0 && hostDir.compare(0, root.size(), root) == 0 &&
                           (hostDir.size() == root.size() || hostDir[root.size()] == '/' || root == "/");
  // The root is borrowed, not opened, so it is not counted.
  if (beneathRoot && hostDir.size() == root.size()) {
    // The drive's own root, kept open by whoever mapped it.
    dir.Borrow(rootFd);
    return 0;
  }
  ++counters.directoryOpens;
  HostFd opened;
  // Below the root, only the part after root is walked from rootFd; otherwise the full host path
  // is opened.
  const int error = beneathRoot
                        ? OpenDirectoryBeneath(rootFd, std::string_view(hostDir).substr(root.size()), rules, opened)
                        : OpenHostDirectory(hostDir, rules, opened);
  // A directory the tables knew that is not there: they are read again.
  if (error == ENOENT || error == ENOTDIR) staleSuspect = true;
  if (error == 0) dir.Own(std::move(opened));
  return error;
}

DosStatus DosHostContext::Failure(int error, IoKind kind, const std::string& path) {
  lastError = HostErrorInfo{error, path};
  return MapErrno(error, kind);
}

int DosHostContext::Stat(const std::string& path, struct stat& st) {
  ++counters.stats;
  return stat(path.c_str(), &st);
}

int DosHostContext::Close(int fd) {
  ++counters.closes;
  return close(fd);
}

}  // namespace quirval::dos
