// A directory as find first listed it, and where a search stands in it.
// The search (dos_search.h) makes and reads snapshots; the name cache
// (dos_name_cache.h) marks the live ones stale when this layer changes
// their directory.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos_files.h"
#include "dos/dos_names.h"

namespace quirval::dos {

// One entry of a directory as it was listed at find first. Size, date and
// attributes are looked up the first time the entry is about to be
// delivered (one stat), and again after this layer changed the file. The
// DOS name is kept inline and the host name in the snapshot's one buffer of
// names, so an entry costs no allocation of its own.
struct SnapshotEntry {
  enum State : uint8_t { kPending, kReady, kSkipped };
  static constexpr size_t kMaxDosName = 12;  // "NAME.EXT"
  std::array<char, kMaxDosName + 1> dosName{};  // NUL-terminated
  FcbName fcb{};
  HostEntryType type = kHostUnknown;
  State state = kPending;
  uint8_t attributes = 0;
  uint16_t hostNameLength = 0;
  uint32_t hostNameAt = 0;  // in Snapshot::hostNames
  uint64_t size = 0;
  DosDateTime stamp;
  int64_t seconds = 0;  // the host's modification time

  std::string_view DosName() const { return dosName.data(); }
  void SetDosName(std::string_view name) {
    name = name.substr(0, kMaxDosName);
    std::copy(name.begin(), name.end(), dosName.begin());
    dosName[name.size()] = '\0';
  }
  bool IsDot() const { return DosName() == "." || DosName() == ".."; }
};

// An open directory a snapshot's entries are looked up in, one name deep,
// instead of walking the whole path again for every entry.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  ~DirectoryHandle() { Reset(); }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// One directory being enumerated. A snapshot started on a directory its
// parent enumeration has just delivered (the scanner going down a level)
// keeps a pointer to that parent instead of the path from the drive's root:
// a tree's depth costs one snapshot per level, and nothing of a level is
// copied into the levels below it.
struct Snapshot {
  char drive = 'C';
  bool driveRoot = false;
  // The host path, or empty for a directory deeper than a host path can
  // name: it is reached through its parent's open directory only.
  std::string hostDir;
  std::vector<SnapshotEntry> entries;  // "." and ".." first, then by DOS name
  std::string hostNames;               // the entries' host names, one after the other
  bool hasLabel = false;
  std::string labelName;
  FcbName labelFcb{};
  DosDateTime dirStamp;
  struct timespec dirMtime {};  // the directory's, when it was listed
  dev_t dev = 0;                // the directory's identity
  ino_t ino = 0;
  // The enumeration this one was started from (the scanner's parent level),
  // and the DOS name this directory has there; null for a snapshot found by
  // its path, which keeps the DOS directory names it was asked for instead.
  std::shared_ptr<Snapshot> parent;
  std::string dosName;
  std::vector<std::string> dosComponents;
  // The identities of the directories from the drive's root to this one:
  // the first chainLength of a list the levels of one walk share.
  std::shared_ptr<std::vector<std::pair<dev_t, ino_t>>> chain;
  size_t chainLength = 0;
  bool stale = false;  // this layer changed the directory since the listing
  DirectoryHandle directory;  // the directory listed, while entries may still be looked up

  std::string_view HostName(const SnapshotEntry& entry) const {
    return std::string_view(hostNames).substr(entry.hostNameAt, entry.hostNameLength);
  }
};

struct DosSearchState {
  std::shared_ptr<Snapshot> snapshot;  // null: a single exact-name entry
  FcbName pattern{};
  uint8_t attributes = 0;
  bool labelOnly = false;
  size_t position = 0;  // 0: the label slot; i + 1: entries[i]
  bool ended = false;
};

}  // namespace quirval::dos
