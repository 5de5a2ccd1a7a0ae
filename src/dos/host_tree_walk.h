// A directory tree walked by descriptors: every directory below the first
// is opened beneath the one it was listed in (openat with O_NOFOLLOW and
// O_DIRECTORY) and listed through its own descriptor, so a rename or a swap
// made while the walk runs can never lead it outside the tree, and no path
// is ever built for a system call (any depth is reached; no PATH_MAX). A
// symbolic link is never followed, to a file or to a directory.
//
// The descriptors open at a time stay bounded: when more directories are
// open than the budget allows, the ones nearest the top are closed, and
// one is opened again when the walk comes back to it, through ".." of the
// child it leaves with a check that it is the very directory it was (same
// device and inode); when that check fails (the tree was rearranged meanwhile)
// it is opened again from the top, name by name, each checked the same way.
// Memory grows with the depth and the subdirectories still to be walked, not
// with the length of the paths.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quirval::dos {

class TreeWalkVisitor {
 public:
  virtual ~TreeWalkVisitor() = default;
  // The regular files of one directory (host names, in byte order; links,
  // pipes, sockets and devices left out), while the directory is open as
  // dirFd. path names the directory for messages ("dist/sub": the root as
  // given, then the names walked); it is never used for a system call and
  // may be longer than any system call takes. Called for every directory
  // reached, before its subdirectories, which follow in byte order.
  virtual void Files(int dirFd, const std::string& path, const std::vector<std::string>& names) = 0;
  // A directory that could not be opened or read, or that changed place
  // while it was walked so that it cannot be reached again safely: its
  // path and the reason ("Permission denied", "moved while it was walked").
  // What was not walked below it is not walked.
  virtual void Unreachable(const std::string& path, const std::string& reason) = 0;
};

struct TreeWalkOptions {
  // The most directories the walk keeps open at once (at least 2); 0: a
  // quarter of the process's descriptor limit (RLIMIT_NOFILE), at most 256.
  size_t maxOpenDirectories = 0;
};

// Opens a directory named by the caller for a walk: the path as given, its
// last component not followed when it is a symbolic link (ELOOP), O_CLOEXEC.
// -1 with errno set when it cannot be opened (ENOTDIR: not a directory).
int OpenWalkRoot(const std::string& path);

// Walks the tree below the directory open as rootFd (which stays the
// caller's: the walk opens its own descriptor of it and leaves rootFd as it
// was), named rootPath in messages: the files of each directory, then its
// subdirectories, depth first. A directory that disappears before it is
// opened (ENOENT), or that became a symbolic link or a file since it was
// listed, is passed over without a word.
void WalkHostTree(int rootFd, const std::string& rootPath, TreeWalkVisitor& visitor,
                  const TreeWalkOptions& options = {});

}  // namespace quirval::dos
