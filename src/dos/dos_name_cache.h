// The names this layer knows: one table of DOS names and aliases per host
// directory, the resolution of DOS paths through them, and the one place
// where they are told what changed. A change this layer makes updates the
// table in step; a change by another program shows in the directory's time
// and has the table read again at its next lookup. The live search
// snapshots are told here too, so a listing in progress never shows a file
// as it was before this layer changed it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos/dos_files.h"
#include "dos/dos_host_context.h"
#include "dos/dos_names.h"
#include "dos/dos_snapshot.h"
#include "dos/host_walk.h"

namespace quirval::dos {

// What this layer knows of one host directory.
struct DirTable {
  DirectoryNames names;
  bool listed = false;
  // The directory's modification time as last seen: at the listing, or
  // right after a change this layer made to it. Another time means
  // another program changed it.
  struct timespec mtime {};
  // The listing held every name there was at that time (see kSettledSeconds).
  bool settled = false;
  bool identityKnown = false;
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t lastUse = 0;
};

// A DOS path looked up on the host.
struct Resolved {
  char drive = 'C';
  // Root .. the directory holding the last component (find first only).
  std::vector<std::string> hostChain;
  std::string hostDir;
  bool hasFinal = false;   // false: the path names a directory ("C:\", "C:\DIR\")
  std::string finalRaw;
  std::string finalDos;    // upper case, trailing dot dropped
  bool exists = false;
  std::string hostName;
  std::string shownDos;    // the DOS name the existing entry shows
  HostEntryType type = kHostUnknown;

  bool IsDriveRoot() const { return hostChain.size() == 1; }
};

bool IsDotName(const std::string& name);

class DosNameCache {
 public:
  explicit DosNameCache(DosHostContext& host) : host_(host) {}
  DosNameCache(const DosNameCache&) = delete;
  DosNameCache& operator=(const DosNameCache&) = delete;

  // --- Resolution ---------------------------------------------------------
  // lookUpFinal false: the last name is taken apart (finalRaw, finalDos)
  // but not looked up, for a caller whose own host call settles whether it
  // is there (a rename that never replaces, a copy that checks its target).
  DosStatus Resolve(std::string_view dosPath, bool fresh, Resolved& r, bool lookUpFinal = true);
  // Resolve as a path argument of a call: a missing directory on the way is
  // "path not found".
  DosStatus ResolveArgument(std::string_view dosPath, bool fresh, Resolved& r, bool lookUpFinal = true);
  DosStatus ResolveDirectoryChain(char drive, const std::vector<std::string>& components, bool fresh,
                                  std::vector<std::string>& chain, std::vector<std::string>* shownNames);
  // The path names an entry that exists.
  static DosStatus Existing(const Resolved& r);
  // Resolves a path argument naming an existing entry and opens the
  // directory holding it under the link rules.
  DosStatus ReachExistingEntry(std::string_view dosPath, bool fresh, Resolved& r, DirRef& dir);
  // The host name a new entry under the target's DOS name gets: the source's
  // own when a rename keeps the DOS name, else the DOS name in lower case.
  static std::string NewHostName(const Resolved& target, const Resolved* renameSource);
  // The host path a DOS path names (existing or not, as a file created
  // under it would be named: the host directory must exist).
  DosStatus HostPath(std::string_view dosPath, std::string& hostPath);
  // Both paths name one existing host file (see DosFiles::SameFile).
  DosStatus SameFile(std::string_view pathA, std::string_view pathB, bool& same);
  // Before a change to a directory whose names were not looked at: a table
  // another program's change made stale is read again at its next lookup,
  // so the time taken after the change cannot hide that change.
  // Answers whether the directory could be looked at, and its status.
  bool CheckTableCurrent(const std::string& hostDir, struct stat* dirStat = nullptr);
  // One file of the directory dosDirectory names by its trailing "\",
  // known by its host name without listing the directory: it gets a DOS
  // name of its own (itself when a valid 8.3 name no other known name
  // shows, else an alias; a name already known keeps its own).
  DosStatus NameSingleFile(std::string_view dosDirectory, const std::string& hostName, std::string& dosName);

  // --- Listings, for find first ------------------------------------------
  // Lists hostDir into its table (the table then holds exactly the names
  // listed), keeping the open directory in keptFd. A DOS status on failure.
  DosStatus ListForSearch(const std::string& hostDir, bool driveRoot, DirTable*& table, struct stat& dirStat,
                          int& keptFd);
  // The table of a directory just listed through a descriptor, brought to
  // that listing as a listing by path brings it.
  DirTable& NoteListing(const std::string& hostDir, const std::vector<HostListingEntry>& listing,
                        const struct stat& dirStat);
  // The entries of a directory open as fd (dirStat its status), as a
  // listing by path reads them: none in a kernel file system.
  int ReadOpenDirectory(int fd, const std::string& hostDir, const struct stat& dirStat,
                        std::vector<HostListingEntry>& entries);
  // Whether the kind of file system on dev is known already.
  bool DeviceKindKnown(dev_t dev) const { return kernelDevices_.count(dev) != 0; }
  // The identities of the directories from the drive's root down to the one
  // above the last of chain, as their tables know them or the host tells.
  std::shared_ptr<std::vector<std::pair<dev_t, ino_t>>> AncestryOf(const std::vector<std::string>& chain);
  // A snapshot to tell of changes to its directory while it lives.
  void Track(const std::shared_ptr<Snapshot>& snapshot);

  // --- What this layer changed -------------------------------------------
  // The directory's entries changed (a name came or went).
  void DirectoryChanged(const std::string& hostDir);
  // One entry's size, time or attributes changed.
  void EntryChanged(const std::string& hostDir, const std::string& hostName);
  // A host file that appeared in hostDir: the table shows it under a DOS
  // name of its own, as a new listing would.
  void EntryAdded(const std::string& hostDir, const std::string& hostName);
  // A file this layer created under the DOS name it was asked for.
  void EntryCreated(const std::string& hostDir, const std::string& hostName, const std::string& dosName);
  void EntryRemoved(const std::string& hostDir, const std::string& hostName);
  // from renamed to hostName in to: under the DOS name asked for, or, when
  // it kept its host name, under whatever DOS name that shows there.
  void EntryRenamed(const Resolved& from, const Resolved& to, const std::string& hostName, bool keptHostName);

 private:
  // keptFd, when given, receives the open directory instead of it being closed.
  int ListDirectory(const std::string& hostDir, DirTable& table, struct stat* dirStat, int* keptFd = nullptr);
  int ReadEntries(int fd, std::vector<HostListingEntry>& entries);
  // /proc, /sys and /dev as reached from a drive on the host's root.
  bool KernelTreeFromHostRoot(const std::string& hostDir) const;
  DirTable& TableEntry(const std::string& hostDir);
  void RecordListing(DirTable& table, const std::vector<HostListingEntry>& listing, const struct stat& dirStat);
  DosStatus TableFor(const std::string& hostDir, bool driveRoot, bool relist, DirTable*& table);
  // The name in the table: its DOS name, its host name or one that equals
  // it ignoring case.
  static bool FindKnown(const DirTable& table, const std::string& dos, const std::string& raw,
                        std::string& hostName, const DirectoryNames::Entry*& entry);
  // A name the table does not show, asked of the host itself: as given, in
  // lower and in upper case. One found joins the table.
  bool Probe(const std::string& hostDir, DirTable& table, const std::string& raw, std::string& hostName);
  // entry, when given, is set to the name's entry in the table (valid
  // until the table changes), or nullptr.
  DosStatus Lookup(const std::string& hostDir, bool driveRoot, const std::string& raw, bool fresh,
                   std::string& hostName, const DirectoryNames::Entry** entry = nullptr);
  void TrimTables();
  // The directory the last path of that directory part led to, while no
  // table changed since.
  bool DirectoryFromMemo(std::string_view directoryPart, Resolved& r, bool& driveRoot) const;
  // Both host directories are one: the same path, or the same identity as
  // their tables know it (two drives on one directory, a linked directory).
  bool SameHostDirectory(const std::string& a, const std::string& b);
  void SubtreeGone(const std::string& hostPath);

  DosHostContext& host_;
  std::unordered_map<std::string, DirTable> tables_;
  uint64_t useCounter_ = 0;
  std::unordered_map<dev_t, bool> kernelDevices_;
  std::vector<std::weak_ptr<Snapshot>> liveSnapshots_;
  // Counts the changes of the name tables: a directory resolved under one
  // count is resolved the same while it stands.
  uint64_t namesGeneration_ = 0;
  struct DirectoryMemo {
    std::string dosDirectory;  // "C:\DIR\" as the path gave it
    char drive = 'C';
    std::string hostDir;
    bool driveRoot = false;
    uint64_t generation = 0;
  };
  DirectoryMemo memo_;
};

}  // namespace quirval::dos
