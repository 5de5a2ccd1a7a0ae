#include "dos/dos_link_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quirval::dos {

namespace {

// An open directory, closed again whatever happens.
class OpenDirectory {
 public:
  explicit OpenDirectory(const std::string& path)
      : fd_(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenDirectory() {
    if (fd_ >= 0) close(fd_);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// The link's own text, however long (the size lstat gives may be 0 or out of
// date by the time it is read).
bool ReadLinkText(int dirFd, const std::string& name, size_t sizeHint, std::string& text) {
  std::string buffer(sizeHint + 1 > 256 ? sizeHint + 1 : 256, '\0');
  for (;;) {
    const ssize_t got = readlinkat(dirFd, name.c_str(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (static_cast<size_t>(got) < buffer.size()) {
      buffer.resize(static_cast<size_t>(got));
      text = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

// The entry is looked at in its own directory, one name deep, and never
// opened: the link is read and its target's kind asked for, nothing more.
DosStatus ReadLinkInfo(DosHostContext& host, DosNameCache& names, std::string_view dosPath, HostLinkInfo& info) {
  info = HostLinkInfo{};
  return host.WithRetry([&](bool fresh) -> DosStatus {
    info = HostLinkInfo{};
    Resolved r;
    DosStatus status = names.ResolveArgument(dosPath, fresh, r);
    if (status.Ok()) status = DosNameCache::Existing(r);
    if (!status.Ok()) return status;
    ++host.counters.opens;
    const OpenDirectory directory(r.hostDir);
    if (directory.Fd() < 0) return MapErrno(errno, IoKind::kOther);
    struct stat st {};
    ++host.counters.stats;
    if (fstatat(directory.Fd(), r.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) host.staleSuspect = true;
      return MapErrno(errno, IoKind::kOther);
    }
    if (!S_ISLNK(st.st_mode)) return DosStatus::Success();
    info.isLink = true;
    ++host.counters.others;
    if (!ReadLinkText(directory.Fd(), r.hostName, static_cast<size_t>(st.st_size), info.target)) {
      return MapErrno(errno, IoKind::kOther);
    }
    struct stat target {};
    ++host.counters.stats;
    if (fstatat(directory.Fd(), r.hostName.c_str(), &target, 0) != 0) {
      // Nothing there, or a path that cannot lead anywhere (a loop, a
      // file where a directory should be, a name too long): missing. Anything else (a
      // directory on the way that may not be searched): it is not known.
      const bool missing = errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG;
      info.leads = missing ? HostLinkInfo::Leads::kMissing : HostLinkInfo::Leads::kOther;
      return DosStatus::Success();
    }
    info.leads = S_ISREG(target.st_mode)   ? HostLinkInfo::Leads::kRegularFile
                 : S_ISDIR(target.st_mode) ? HostLinkInfo::Leads::kDirectory
                                           : HostLinkInfo::Leads::kOther;
    return DosStatus::Success();
  });
}

}  // namespace quirval::dos
