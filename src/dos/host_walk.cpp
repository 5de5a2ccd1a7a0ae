/*
 * Opens host directories and entries through descriptors so that symbolic links are followed only
 * under WalkRules. A look-up first tries one openat2 call that refuses every link; when that fails
 * with an error WalkNeeded accepts, it walks the path one component at a time from "/" or the
 * given root. StepInto and ReachEntryAt call each other: a link is read through its own O_PATH
 * descriptor, its text is walked from "/" or from the link's directory, and each nested link adds
 * one to a depth bounded by kMaxLinks. OpenEntry resolves a link through ReachEntry and then
 * checks that what it opened has the device and inode that were judged.
 */
#include "dos/host_walk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quirval::dos {

namespace {

// More links than this in one look-up is a loop, as the kernel counts.
constexpr int kMaxLinks = 40;

// The copy is close-on-exec and closes independently, so a HostFd can own it without closing the
// caller's descriptor.
int Dup(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// Empty components are dropped and "." and ".." are kept: "/a//b/" gives "a", "b", while "" and
// "/" give none.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at < path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// One call when no link is on the way (the usual case); -1 with errno
// ELOOP, ENOSYS or ENAMETOOLONG sends the caller to the walk.
int OpenWithoutLinks(int startFd, const std::string& path) {
  struct open_how how {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, startFd, path.c_str(), &how, sizeof how));
}

// Only these errors lead to the component walk; any other errno, such as ENOENT or EACCES, is
// returned to the caller as it is.
bool WalkNeeded(int error) {
  return error == ELOOP || error == ENOSYS || error == ENAMETOOLONG || error == EAGAIN || error == EXDEV ||
         error == E2BIG || error == EPERM;
}

// Declared ahead because StepInto and ReachEntryAt call each other.
int ReachEntryAt(int dirFd, const std::string& name, const WalkRules& rules, int depth, ReachedEntry& entry);

// From the directory cur into its entry component, which must be a
// directory (or a link the rules let lead to one).
int StepInto(HostFd& cur, std::string_view component, const WalkRules& rules, int depth) {
  if (component == ".") return 0;
  const std::string name(component);
  // With O_NOFOLLOW and O_DIRECTORY, a link as the name fails with ENOTDIR, just as a plain file
  // does. Only that error goes on to ReachEntryAt, which tells the two apart; a file then gives
  // ENOTDIR at 769.
  const int fd = openat(cur.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    cur.Reset(fd);
    return 0;
  }
  if (errno != ENOTDIR) return errno;
  ReachedEntry reached;
  const int error = ReachEntryAt(cur.Get(), name, rules, depth, reached);
  if (error != 0) return error;
  if (!S_ISDIR(reached.status.st_mode)) return ENOTDIR;
  cur = std::move(reached.directory);
  // The directory itself, as reached: its own descriptor.
  return 0;
}

int WalkPath(HostFd& cur, std::string_view path, const WalkRules& rules, int depth) {
  for (std::string_view component : Components(path)) {
    const int error = StepInto(cur, component, rules, depth);
    if (error != 0) return error;
  }
  return 0;
}

int ReachEntryAt(int dirFd, const std::string& name, const WalkRules& rules, int depth, ReachedEntry& entry) {
  // This opens the link itself when the name is one, so st below is the link's own status, and its
  // st_uid is the owner judged at the end.
  HostFd object(openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!object.Valid()) return errno;
  struct stat st {};
  if (fstat(object.Get(), &st) != 0) return errno;
  if (!S_ISLNK(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      // A directory is its own holder here: callers step into it.
      entry.directory = std::move(object);
      entry.name = ".";
    } else {
      entry.directory.Reset(Dup(dirFd));
      if (!entry.directory.Valid()) return errno;
      entry.name = name;
    }
    entry.status = st;
    return 0;
  }
  // A link refused by the rules gives EACCES, not ELOOP.
  if (rules.links == LinkPolicy::kNever) return EACCES;
  if (depth >= kMaxLinks) return ELOOP;
  // The text is read from the very link whose owner is judged below.
  std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
  const ssize_t length = readlinkat(object.Get(), "", text.data(), text.size());
  if (length < 0) return errno;
  if (static_cast<size_t>(length) >= text.size()) return ENAMETOOLONG;
  text.resize(static_cast<size_t>(length));
  if (text.empty()) return ENOENT;
  // An absolute target is resolved from "/" and a relative one from the directory holding the
  // link. Duplicating dirFd keeps StepInto's Reset from closing the caller's descriptor.
  HostFd cur(text[0] == '/' ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : Dup(dirFd));
  if (!cur.Valid()) return errno;
  std::vector<std::string_view> parts = Components(text);
  // For "sub/" or "a/..", every part is stepped into and the result is the directory itself, named
  // "." ("/" gives no parts and stays at "/"). For "a/b", only "a" is stepped into, and "b" is
  // reached by recursion, which may meet another link.
  const bool endsAsDirectory = text.back() == '/' || parts.empty() || parts.back() == "." || parts.back() == "..";
  const size_t steps = endsAsDirectory ? parts.size() : parts.size() - 1;
  for (size_t i = 0; i < steps; ++i) {
    const int error = StepInto(cur, parts[i], rules, depth + 1);
    if (error != 0) return error;
  }
  ReachedEntry target;
  if (endsAsDirectory) {
    if (fstat(cur.Get(), &target.status) != 0) return errno;
    target.directory = std::move(cur);
    target.name = ".";
  } else {
    const int error = ReachEntryAt(cur.Get(), std::string(parts.back()), rules, depth + 1, target);
    if (error != 0) return error;
  }
  // Followed only for the user's own link, or one whose owner owns the
  // file it leads to: another user's link to a file of yours is refused.
  if (st.st_uid != rules.user && st.st_uid != target.status.st_uid) return EACCES;
  entry = std::move(target);
  entry.viaLink = true;
  return 0;
}

}  // namespace

void HostFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

// A relative path is refused with EINVAL before anything is opened.
int OpenHostDirectory(const std::string& absolutePath, const WalkRules& rules, HostFd& directory) {
  if (absolutePath.empty() || absolutePath[0] != '/') return EINVAL;
  const int fd = OpenWithoutLinks(AT_FDCWD, absolutePath);
  if (fd >= 0) {
    directory.Reset(fd);
    return 0;
  }
  if (!WalkNeeded(errno)) return errno;
  HostFd cur(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!cur.Valid()) return errno;
  const int error = WalkPath(cur, absolutePath, rules, 0);
  if (error != 0) return error;
  directory = std::move(cur);
  return 0;
}

int OpenDirectoryBeneath(int rootFd, std::string_view relativePath, const WalkRules& rules,
                         HostFd& directory) {
  HostFd cur(Dup(rootFd));
  if (!cur.Valid()) return errno;
  // An empty or slash-only path returns a copy of rootFd itself, opened however the caller opened
  // it.
  if (Components(relativePath).empty()) {
    directory = std::move(cur);
    return 0;
  }
  const int fd = OpenWithoutLinks(rootFd, std::string(relativePath));
  if (fd >= 0) {
    directory.Reset(fd);
    return 0;
  }
  if (!WalkNeeded(errno)) return errno;
  const int error = WalkPath(cur, relativePath, rules, 0);
  if (error != 0) return error;
  directory = std::move(cur);
  return 0;
}

int ReachEntry(int dirFd, const std::string& name, const WalkRules& rules, ReachedEntry& entry) {
  return ReachEntryAt(dirFd, name, rules, 0, entry);
}

int OpenEntry(int dirFd, const std::string& name, int flags, const WalkRules& rules, HostFd& file,
              struct stat& status, bool* viaLink) {
  // Creation is refused with EINVAL, since this path opens only existing entries.
  if ((flags & O_CREAT) != 0) return EINVAL;
  if (viaLink != nullptr) *viaLink = false;
  const int common = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  HostFd fd(openat(dirFd, name.c_str(), flags | common));
  if (!fd.Valid()) {
    // O_PATH opens a link itself; anything else says ELOOP for one.
    if (errno != ELOOP) return errno;
    ReachedEntry reached;
    const int error = ReachEntry(dirFd, name, rules, reached);
    if (error != 0) return error;
    // The second open still refuses links, so a link put in place after resolution gives ELOOP,
    // which is reported as EACCES.
    fd.Reset(openat(reached.directory.Get(), reached.name.c_str(), flags | common));
    if (!fd.Valid()) return errno == ELOOP ? EACCES : errno;
    struct stat opened {};
    if (fstat(fd.Get(), &opened) != 0) return errno;
    // Renamed meanwhile: not the file the rules judged.
    if (opened.st_dev != reached.status.st_dev || opened.st_ino != reached.status.st_ino) return EACCES;
    if (viaLink != nullptr) *viaLink = true;
    status = opened;
    file = std::move(fd);
    return 0;
  }
  if (fstat(fd.Get(), &status) != 0) return errno;
  // With O_PATH and O_NOFOLLOW the first open succeeds on the link itself, so the link is found by
  // fstat here and resolved as in the ELOOP case; a directory target ("." name) hands over its own
  // descriptor.
  if ((flags & O_PATH) != 0 && S_ISLNK(status.st_mode)) {
    ReachedEntry reached;
    const int error = ReachEntry(dirFd, name, rules, reached);
    if (error != 0) return error;
    if (viaLink != nullptr) *viaLink = true;
    fd.Reset(reached.name == "." ? reached.directory.Release()
                                 : openat(reached.directory.Get(), reached.name.c_str(), O_PATH | common));
    if (!fd.Valid()) return errno;
    if (fstat(fd.Get(), &status) != 0) return errno;
    if (status.st_dev != reached.status.st_dev || status.st_ino != reached.status.st_ino) return EACCES;
  }
  file = std::move(fd);
  return 0;
}

// For fd 7 this gives "/proc/self/fd/7".
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The fallback is used when readlink fails, returns nothing, may have been cut at 4096 bytes, or
// returns text without a leading "/", as the kernel gives for pipes and sockets.
std::string KernelPathOf(int fd, const std::string& fallback) {
  char buffer[4096];
  const ssize_t length = readlink(DescriptorPath(fd).c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer || buffer[0] != '/') return fallback;
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace quirval::dos
