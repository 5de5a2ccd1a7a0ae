#include "dos/host_tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace quirval::dos {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr const char* kMoved = "moved while it was walked";

size_t DefaultBudget() {
  rlimit limit{};
  size_t descriptors = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    descriptors = static_cast<size_t>(limit.rlim_cur);
  }
  return std::clamp<size_t>(descriptors / 4, 2, 256);
}

// One directory on the way from the top to where the walk stands.
struct Level {
  int fd = -1;  // -1: closed to keep within the budget (or lost)
  dev_t dev = 0;
  ino_t ino = 0;
  size_t nameStart = 0;  // its name in the walker's path: [nameStart, pathEnd)
  size_t pathEnd = 0;
  std::vector<std::string> pending;  // subdirectories still to walk, the next one last
};

class Walker {
 public:
  Walker(TreeWalkVisitor& visitor, size_t budget) : visitor_(visitor), budget_(std::max<size_t>(budget, 2)) {}
  ~Walker() {
    for (Level& level : levels_) CloseLevel(level);
  }

  void Run(int rootFd, const std::string& rootPath) {
    // A descriptor of its own: listing through the caller's would move its offset.
    const int fd = openat(rootFd, ".", kDirectoryFlags);
    path_ = rootPath;
    if (fd < 0) {
      visitor_.Unreachable(path_, std::strerror(errno));
      return;
    }
    if (!Enter(fd, 0, path_.size())) return;
    while (!levels_.empty()) {
      Level& top = levels_.back();
      if (top.pending.empty()) {
        Leave();
        continue;
      }
      const std::string name = std::move(top.pending.back());
      top.pending.pop_back();
      Descend(name);
    }
  }

 private:
  void CloseLevel(Level& level) {
    if (level.fd < 0) return;
    close(level.fd);
    level.fd = -1;
    --open_;
  }

  std::string_view NameOf(const Level& level) const {
    return std::string_view(path_).substr(level.nameStart, level.pathEnd - level.nameStart);
  }

  // Closes the open directory nearest the top, never the top itself nor
  // the one the walk stands in; false when there is none.
  bool CloseOldest() {
    for (size_t i = std::max<size_t>(firstOpen_, 1); i + 1 < levels_.size(); ++i) {
      if (levels_[i].fd < 0) continue;
      CloseLevel(levels_[i]);
      firstOpen_ = i + 1;
      return true;
    }
    return false;
  }

  // Lists the directory just opened as fd, hands its files over and keeps
  // its subdirectories for later. False when nothing could be entered.
  bool Enter(int fd, size_t nameStart, size_t pathEnd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      const int error = errno;
      close(fd);
      visitor_.Unreachable(path_, std::strerror(error));
      return false;
    }
    Level level;
    level.fd = fd;
    level.dev = st.st_dev;
    level.ino = st.st_ino;
    level.nameStart = nameStart;
    level.pathEnd = pathEnd;
    ++open_;
    levels_.push_back(std::move(level));
    while (open_ > budget_ && CloseOldest()) {
    }
    std::vector<std::string> files, directories;
    const int error = List(levels_.back().fd, files, directories);
    if (error != 0) {
      visitor_.Unreachable(path_, std::strerror(error));
      return true;  // entered, with nothing to walk below it
    }
    visitor_.Files(levels_.back().fd, path_, files);
    std::reverse(directories.begin(), directories.end());
    levels_.back().pending = std::move(directories);
    return true;
  }

  // The directory's entries through its own descriptor, sorted by name.
  // 0, or the error that stopped the listing.
  static int List(int fd, std::vector<std::string>& files, std::vector<std::string>& directories) {
    alignas(8) char buffer[32768];
    for (;;) {
      const ssize_t got = getdents64(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errno;
      if (got == 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* item = reinterpret_cast<const dirent64*>(buffer + at);
        at += item->d_reclen;
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = item->d_type;
        if (type == DT_UNKNOWN) {
          // Some file systems do not say: asked of the entry itself, not followed.
          struct stat st {};
          if (fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        if (type == DT_REG) files.emplace_back(name);
        if (type == DT_DIR) directories.emplace_back(name);
      }
    }
    std::sort(files.begin(), files.end());
    std::sort(directories.begin(), directories.end());
    return 0;
  }

  void Descend(const std::string& name) {
    const Level& parent = levels_.back();
    const size_t parentEnd = parent.pathEnd;
    int fd = openat(parent.fd, name.c_str(), kDirectoryFlags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && CloseOldest()) {
      fd = openat(levels_.back().fd, name.c_str(), kDirectoryFlags);
    }
    const int error = errno;
    path_.resize(parentEnd);
    if (path_.empty() || path_.back() != '/') path_ += '/';
    const size_t nameStart = path_.size();
    path_ += name;
    if (fd < 0) {
      // Gone since the listing, or no longer a directory (a link put in its
      // place): passed over, as a link found in the listing is.
      if (error != ENOENT && error != ELOOP && error != ENOTDIR) visitor_.Unreachable(path_, std::strerror(error));
      return;
    }
    Enter(fd, nameStart, path_.size());
  }

  // Leaves the directory at the top for its parent, which is opened again
  // when it was closed.
  void Leave() {
    Level leaving = std::move(levels_.back());
    levels_.pop_back();
    if (!levels_.empty() && levels_.back().fd < 0) Reopen(levels_.size() - 1, leaving.fd);
    CloseLevel(leaving);
    if (firstOpen_ > levels_.size()) firstOpen_ = levels_.size();
  }

  // Opens the closed level again: through ".." of its child when that is
  // still the same directory, else from the nearest open level above it,
  // name by name. A level that cannot be reached so with subdirectories
  // still to walk is reported.
  void Reopen(size_t index, int childFd) {
    Level& level = levels_[index];
    int fd = childFd >= 0 ? openat(childFd, "..", kDirectoryFlags) : -1;
    if (fd >= 0 && !SameDirectory(fd, level)) {
      close(fd);
      fd = -1;
    }
    if (fd < 0) fd = OpenFromAbove(index);
    if (fd < 0) {
      if (!level.pending.empty()) {
        path_.resize(level.pathEnd);
        visitor_.Unreachable(path_, kMoved);
      }
      level.pending.clear();
      return;
    }
    level.fd = fd;
    ++open_;
    firstOpen_ = std::min(firstOpen_, index);
    while (open_ > budget_ && CloseOldest()) {
    }
  }

  static bool SameDirectory(int fd, const Level& level) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_dev == level.dev && st.st_ino == level.ino;
  }

  // The level reached from the nearest open one above it (the top always
  // is), one name at a time, each the directory it was; -1 when one is not.
  int OpenFromAbove(size_t index) {
    size_t from = index;
    while (from > 0 && levels_[from - 1].fd < 0) --from;
    if (from == 0) return -1;  // the top itself is always open
    int fd = levels_[from - 1].fd;
    for (size_t i = from; i <= index; ++i) {
      const std::string name(NameOf(levels_[i]));
      const int next = openat(fd, name.c_str(), kDirectoryFlags);
      if (i > from) close(fd);
      if (next < 0) return -1;
      if (!SameDirectory(next, levels_[i])) {
        close(next);
        return -1;
      }
      fd = next;
    }
    return fd;
  }

  TreeWalkVisitor& visitor_;
  const size_t budget_;
  size_t open_ = 0;
  size_t firstOpen_ = 0;  // levels from here to the end are open (and the top always)
  std::vector<Level> levels_;
  std::string path_;  // the current directory's path for messages
};

}  // namespace

int OpenWalkRoot(const std::string& path) { return open(path.c_str(), kDirectoryFlags); }

void WalkHostTree(int rootFd, const std::string& rootPath, TreeWalkVisitor& visitor, const TreeWalkOptions& options) {
  Walker walker(visitor, options.maxOpenDirectories > 0 ? options.maxOpenDirectories : DefaultBudget());
  walker.Run(rootFd, rootPath);
}

}  // namespace quirval::dos
