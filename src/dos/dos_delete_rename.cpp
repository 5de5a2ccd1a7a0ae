#include "dos/dos_delete_rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quirval::dos {

DosStatus DeleteEntry(DosHostContext& host, DosNameCache& names, std::string_view dosPath) {
  return host.WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DirRef dir;
    DosStatus status = names.ReachExistingEntry(dosPath, fresh, r, dir);
    if (!status.Ok()) return status;
    const std::string path = JoinHostPath(r.hostDir, r.hostName);
    struct stat st {};
    ++host.counters.stats;
    if (fstatat(dir.Get(), r.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) host.staleSuspect = true;
      return host.Failure(errno, IoKind::kOther, path);
    }
    // A link is removed itself: the file it points to is not the one named.
    // Anything else is what was looked at; the name goes from the very
    // directory looked in.
    if (!S_ISLNK(st.st_mode) && (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) {
      return DosStatus::Error(kDosAccessDenied);
    }
    ++host.counters.others;
    if (unlinkat(dir.Get(), r.hostName.c_str(), 0) != 0) {
      if (errno == ENOENT) host.staleSuspect = true;
      return host.Failure(errno, IoKind::kOther, path);
    }
    names.EntryRemoved(r.hostDir, r.hostName);
    return DosStatus::Success();
  });
}

DosStatus CanRemoveEntry(DosHostContext& host, DosNameCache& names, std::string_view dosPath) {
  return host.WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DirRef dir;
    DosStatus status = names.ReachExistingEntry(dosPath, fresh, r, dir);
    if (!status.Ok()) return status;
    const std::string path = JoinHostPath(r.hostDir, r.hostName);
    struct statx entry {}, holder {};
    ++host.counters.stats;
    ++host.counters.stats;
    if (statx(dir.Get(), r.hostName.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &entry) != 0 ||
        statx(dir.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &holder) != 0) {
      if (errno == ENOENT) host.staleSuspect = true;
      return host.Failure(errno, IoKind::kOther, path);
    }
    constexpr uint64_t kFixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((entry.stx_attributes & kFixed) != 0 || (holder.stx_attributes & kFixed) != 0) {
      host.lastError = HostErrorInfo{EPERM, path};
      return DosStatus::Error(kDosAccessDenied);
    }
    const bool keptForOwner = (holder.stx_mode & S_ISVTX) != 0 && host.euid != 0 && host.euid != entry.stx_uid &&
                              host.euid != holder.stx_uid;
    ++host.counters.stats;
    if (keptForOwner || faccessat(dir.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
      host.lastError = HostErrorInfo{keptForOwner ? EPERM : errno, path};
      return DosStatus::Error(kDosAccessDenied);
    }
    return DosStatus::Success();
  });
}

namespace {

// Renames source to name in hostDir; an existing file is never replaced.
DosStatus RenameNoReplaceTo(DosHostContext& host, int fromDir, const std::string& fromName, int toDir,
                            const std::string& hostDir, const std::string& name, bool fresh) {
  ++host.counters.others;
  const int error = RenameNoReplaceAt(fromDir, fromName, toDir, name);
  if (error == 0) return DosStatus::Success();
  if (error == EEXIST || error == ENOTEMPTY) {
    // A host file of that name that the table did not show: never replaced.
    if (!fresh) host.staleSuspect = true;
    return DosStatus::Error(kDosAccessDenied);
  }
  if (error == ENOENT) host.staleSuspect = true;
  return host.Failure(error, IoKind::kOther, JoinHostPath(hostDir, name));
}

}  // namespace

DosStatus RenameEntry(DosHostContext& host, DosNameCache& names, std::string_view fromPath,
                      std::string_view toPath) {
  return host.WithRetry([&](bool fresh) -> DosStatus {
    Resolved from;
    DosStatus status = names.ResolveArgument(fromPath, fresh, from);
    if (status.Ok()) status = DosNameCache::Existing(from);
    if (!status.Ok()) return status;
    Resolved to;
    status = names.ResolveArgument(toPath, fresh, to, /*lookUpFinal=*/false);
    if (!status.Ok()) return status;
    if (to.drive != from.drive) return DosStatus::Error(kDosNotSameDevice);
    if (!to.hasFinal || !IsValid83(to.finalDos)) return DosStatus::Error(kDosAccessDenied);
    const std::string chosen = DosNameCache::NewHostName(to, &from);
    // A move keeps the file's host name: only a file of that very name is
    // in its way, not one that merely shows the same DOS name there, and
    // the rename itself refuses that one. A new name is refused when any
    // name there shows it.
    const bool keepsHostName = chosen == from.hostName && from.shownDos == to.finalDos;
    if (keepsHostName) {
      names.CheckTableCurrent(to.hostDir);
    } else {
      status = names.ResolveArgument(toPath, fresh, to);
      if (!status.Ok()) return status;
      if (to.exists) return DosStatus::Error(kDosAccessDenied);
    }
    DirRef fromDir, toDir;
    if (const int error = host.OpenDirectoryOf(from.drive, from.hostDir, fromDir); error != 0) {
      return host.Failure(error, IoKind::kOther, from.hostDir);
    }
    if (const int error = host.OpenDirectoryOf(to.drive, to.hostDir, toDir); error != 0) {
      return host.Failure(error, IoKind::kOther, to.hostDir);
    }
    status = RenameNoReplaceTo(host, fromDir.Get(), from.hostName, toDir.Get(), to.hostDir, chosen, fresh);
    if (!status.Ok()) return status;
    names.EntryRenamed(from, to, chosen, keepsHostName);
    return DosStatus::Success();
  });
}

}  // namespace quirval::dos
