/*
 * Helpers that ask the host about paths: what kind of entry a path or a directory entry is,
 * opening directories, the file size limit, and absolute, resolved and split paths. Each call
 * works on its own and keeps no state between calls. Failures come back as empty strings, -1
 * descriptors, false, or a kind with a reason text.
 */
#include "dos/host_paths.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/drive_map.h"
#include "dos/host_walk.h"

namespace quirval::dos {

HostPathKind ExamineHostPath(const std::string& path, std::string& reason) {
  reason.clear();
  struct stat info {};
  // stat follows links. ENOENT and ENOTDIR mean missing; any other failure, such as EACCES, means
  // unreachable. Both keep the error's text in reason.
  if (stat(path.c_str(), &info) != 0) {
    reason = std::strerror(errno);
    return errno == ENOENT || errno == ENOTDIR ? HostPathKind::kMissing : HostPathKind::kUnreachable;
  }
  if (S_ISREG(info.st_mode)) return HostPathKind::kRegularFile;
  if (S_ISDIR(info.st_mode)) return HostPathKind::kDirectory;
  return HostPathKind::kOther;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

HostPathKind ExamineEntryAt(int dirFd, const std::string& name, bool& isLink, std::string& reason) {
  reason.clear();
  struct stat info {};
  // The first fstatat does not follow links and only sets isLink; the second follows them to
  // classify. A dangling link comes out as isLink true with the kind missing.
  isLink = fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
  if (fstatat(dirFd, name.c_str(), &info, 0) != 0) {
    reason = std::strerror(errno);
    return errno == ENOENT || errno == ENOTDIR ? HostPathKind::kMissing : HostPathKind::kUnreachable;
  }
  if (S_ISREG(info.st_mode)) return HostPathKind::kRegularFile;
  if (S_ISDIR(info.st_mode)) return HostPathKind::kDirectory;
  return HostPathKind::kOther;
}

int OpenNamedDirectory(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Only EACCES gets a second try; any other failure returns the first -1 as it is.
  if (fd >= 0 || errno != EACCES) return fd;
  // A directory the user may search but not read still holds files to name.
  return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool FileSizeLimitBelow(uint64_t bytes) {
  rlimit limit{};
  // True only when the limit can be read, is finite, and is below bytes; an unreadable or
  // unlimited limit gives false.
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes;
}

std::string AbsoluteHostPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string directory(4096, '\0');
  // The buffer doubles on each ERANGE; any other getcwd failure gives an empty string.
  while (getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return "";
    directory.resize(directory.size() * 2);
  }
  // getcwd leaves the buffer padded with NULs after the directory, so it is trimmed to the text.
  directory.resize(std::strlen(directory.c_str()));
  return JoinHostPath(directory, std::string(path));
}

std::string CanonicalHostPath(const std::string& path) {
  // The kernel resolves the path once, in one open, and names what it
  // opened; nothing is resolved here by hand.
  // (No /proc: the path as given, made absolute.)
  const HostFd opened(open(path.c_str(), O_PATH | O_CLOEXEC));
  // A path that cannot be opened gives an empty string.
  if (!opened.Valid()) return "";
  return KernelPathOf(opened.Get(), AbsoluteHostPath(path));
}

void SplitHostPath(std::string_view path, std::string& directory, std::string& name) {
  const size_t slash = path.rfind('/');
  // "name" gives "." and "name"; "/name" gives "/" and "name"; "a/b/c" gives "a/b" and "c"; "dir/"
  // gives "dir" and an empty name.
  if (slash == std::string_view::npos) {
    directory = ".";
    name = std::string(path);
    return;
  }
  directory = slash == 0 ? "/" : std::string(path.substr(0, slash));
  name = std::string(path.substr(slash + 1));
}

}  // namespace quirval::dos
