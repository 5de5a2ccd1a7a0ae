// Reaching host files through directory descriptors, so that what is
// checked is what is written: a directory is opened component by
// component, and a symbolic link on the way is followed only when the user
// running the command owns it or its owner owns what it points to. Another
// user's link, or a rename between a look and a write, can never steer a
// write onto a file nobody named.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <string_view>

namespace quirval::dos {

// An owned descriptor, closed when it goes.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  ~HostFd() { Reset(); }
  HostFd(HostFd&& other) noexcept : fd_(other.Release()) {}
  HostFd& operator=(HostFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A directory descriptor either owned here or borrowed from whoever keeps
// it open (a drive mapped onto an open directory).
class DirRef {
 public:
  void Own(HostFd fd) {
    owned_ = std::move(fd);
    borrowed_ = -1;
  }
  void Borrow(int fd) {
    owned_.Reset();
    borrowed_ = fd;
  }
  int Get() const { return owned_.Valid() ? owned_.Get() : borrowed_; }
  bool Valid() const { return Get() >= 0; }

 private:
  HostFd owned_;
  int borrowed_ = -1;
};

// Which symbolic links a walk may pass through.
enum class LinkPolicy {
  kOwnerMatch,  // links owned by the user, or by the owner of what they lead to
  kNever,       // none
};

struct WalkRules {
  uid_t user = 0;  // the effective user running the command
  LinkPolicy links = LinkPolicy::kOwnerMatch;
};

// An entry reached through its directory: the directory that holds it
// (after every link on the way was followed), its own name there, and its
// status. A link at the end was followed to the file it points to.
struct ReachedEntry {
  HostFd directory;   // O_PATH descriptor of the directory holding name
  std::string name;   // the entry's name in that directory
  struct stat status {};
  bool viaLink = false;  // a link was followed to get here
};

// Opens the directory an absolute host path names (O_PATH). 0 or errno
// (EACCES for a link the rules refuse, ENOTDIR for a component that is no
// directory). No PATH_MAX limit: the path is walked a component at a time
// when it is long or holds links.
int OpenHostDirectory(const std::string& absolutePath, const WalkRules& rules, HostFd& directory);

// The same for a path relative to an open directory (an empty path: the
// directory itself, duplicated).
int OpenDirectoryBeneath(int rootFd, std::string_view relativePath, const WalkRules& rules,
                         HostFd& directory);

// Follows name in dirFd to what it names, links followed under the rules
// (a chain of links each by the rules, at most 40). ENOENT for a missing
// name or a dangling link.
int ReachEntry(int dirFd, const std::string& name, const WalkRules& rules, ReachedEntry& entry);

// Opens name in dirFd with flags (O_CREAT is not allowed here: a new file
// is made with openat and O_EXCL). The name is opened with O_NOFOLLOW; a
// link there is followed under the rules. status receives the opened
// file's status. 0 or errno.
int OpenEntry(int dirFd, const std::string& name, int flags, const WalkRules& rules, HostFd& file,
              struct stat& status, bool* viaLink = nullptr);

// "/proc/self/fd/N": the way to reach an O_PATH descriptor for a call that
// has no descriptor form taking one (chmod, setxattr).
std::string DescriptorPath(int fd);

// The path the kernel gives an open file or directory now (read from
// /proc/self/fd), or fallback where it gives none.
std::string KernelPathOf(int fd, const std::string& fallback);

}  // namespace quirval::dos
