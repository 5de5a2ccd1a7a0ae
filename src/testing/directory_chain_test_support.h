// A chain of nested directories of one name, made and taken away one name
// deep through directory descriptors: deep enough, its path is longer than
// any call that takes a path accepts, so neither mkdir -p nor
// std::filesystem::remove_all can handle it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quirval::testing_support {

class DirectoryChain {
 public:
  // A file put into the directory at depth (1 = the chain's first).
  struct File {
    int depth;
    std::string name;
    std::string content;
  };

  DirectoryChain(const std::string& top, int depth, const std::string& name, const std::vector<File>& files = {})
      : top_(top), name_(name), depth_(depth) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; fd >= 0 && level <= depth; ++level) {
      const int next = mkdirat(fd, name.c_str(), 0755) == 0
                           ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
      close(fd);
      fd = next;
      if (fd < 0) break;
      made_ = level;
      for (const File& file : files) {
        if (file.depth == level && !PutFile(fd, file)) fileMissing_ = true;
      }
    }
    if (fd >= 0) close(fd);
  }
  ~DirectoryChain() { Remove(); }
  DirectoryChain(const DirectoryChain&) = delete;
  DirectoryChain& operator=(const DirectoryChain&) = delete;

  bool Made() const { return made_ == depth_ && !fileMissing_; }
  // The length of the host path of the directory at depth.
  size_t PathLength(int depth) const { return top_.size() + static_cast<size_t>(depth) * (name_.size() + 1); }

  // Walks down to the bottom, then back up through "..", emptying each
  // level on the way and removing it from the one above.
  void Remove() {
    if (made_ == 0) return;
    int fd = open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    while (fd >= 0) {
      const int next = openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) break;
      close(fd);
      fd = next;
      ++depth;
    }
    for (; fd >= 0 && depth > 0; --depth) {
      EmptyLevel(fd);
      const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = up;
      if (fd >= 0) unlinkat(fd, name_.c_str(), AT_REMOVEDIR);
    }
    if (fd >= 0) close(fd);
    made_ = 0;
  }

 private:
  static bool PutFile(int dirFd, const File& file) {
    const int fd = openat(dirFd, file.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, file.content.data(), file.content.size()) ==
                         static_cast<ssize_t>(file.content.size());
    close(fd);
    return written;
  }

  // Everything in the level but the (already removed) next one: files,
  // links and empty directories.
  static void EmptyLevel(int fd) {
    const int copy = dup(fd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (dir == nullptr) {
      if (copy >= 0) close(copy);
      return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      const std::string entryName = entry->d_name;
      if (entryName != "." && entryName != "..") names.push_back(entryName);
    }
    closedir(dir);
    for (const std::string& entryName : names) {
      if (unlinkat(fd, entryName.c_str(), 0) != 0) unlinkat(fd, entryName.c_str(), AT_REMOVEDIR);
    }
  }

  std::string top_;
  std::string name_;
  int depth_ = 0;
  int made_ = 0;  // levels made
  bool fileMissing_ = false;
};

}  // namespace quirval::testing_support
