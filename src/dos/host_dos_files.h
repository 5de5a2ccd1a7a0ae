// The DOS file services on the Linux file system: the implementation of
// DosFiles (see dos_files.h for what every call does). Tests and benchmarks
// that hold the concrete object also reach the host paths behind DOS names
// and count the host calls made.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/dos_files.h"
#include "dos/dos_names.h"
#include "dos/drive_map.h"
#include "dos/host_walk.h"

namespace quirval::platform {

// Host system calls made so far, by kind, so a benchmark can report what a
// scan costs per file.
struct HostCallCounters {
  uint64_t directoryReads = 0;    // directories listed (open, read all, close)
  uint64_t directoryEntries = 0;  // entries those listings returned
  uint64_t stats = 0;             // stat, fstat, fstatat, statfs, statvfs
  uint64_t xattrReads = 0;
  uint64_t xattrWrites = 0;
  uint64_t opens = 0;             // files opened (directories count as reads)
  uint64_t reads = 0;             // read() calls on files
  uint64_t writes = 0;            // write() calls on files
  uint64_t seeks = 0;
  uint64_t closes = 0;            // files closed
  uint64_t others = 0;            // rename, unlink, chmod, utimens, truncate
  uint64_t directoryOpens = 0;    // directories reached to act on a file in them (open and close)
  uint64_t Total() const {
    return directoryReads + stats + xattrReads + xattrWrites + opens + reads + writes + seeks +
           closes + others + 2 * directoryOpens;
  }
};

struct Snapshot;
struct SnapshotEntry;

class HostDosFiles : public DosFiles {
 public:
  explicit HostDosFiles(DosConfig config);
  ~HostDosFiles() override;
  HostDosFiles(const HostDosFiles&) = delete;
  HostDosFiles& operator=(const HostDosFiles&) = delete;

  bool DriveValid(char letter) const override;
  bool DriveRemovable(char letter) const override;
  char DefaultDrive() const override;
  DosStatus SetDefaultDrive(char letter) override;
  DosStatus GetCurrentDirectory(uint8_t driveNumber, std::string& path) override;
  DosStatus ChangeDirectory(std::string_view dosPath) override;
  DosStatus FindFirst(std::string_view pattern, uint8_t attributes, DosSearch& search) override;
  DosStatus FindNext(DosSearch& search) override;
  DosStatus Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) override;
  DosStatus Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) override;
  DosStatus Read(DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred) override;
  DosStatus ReadAt(DosHandle handle, uint64_t position, void* buffer, uint32_t count,
                   uint32_t& transferred) override;
  DosStatus Write(DosHandle handle, const void* buffer, uint32_t count,
                  uint32_t& transferred) override;
  DosStatus WriteAt(DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                    uint32_t& transferred) override;
  DosStatus Seek(DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) override;
  DosStatus Close(DosHandle handle) override;
  DosStatus GetFileTime(DosHandle handle, DosDateTime& stamp) override;
  DosStatus SetFileTime(DosHandle handle, DosDateTime stamp) override;
  DosStatus Delete(std::string_view dosPath) override;
  DosStatus Rename(std::string_view fromPath, std::string_view toPath) override;
  DosStatus CanRemove(std::string_view dosPath) override;
  DosStatus GetAttributes(std::string_view dosPath, uint8_t& attributes) override;
  DosStatus SetAttributes(std::string_view dosPath, uint8_t attributes) override;
  DosStatus CreateCopy(DosHandle source, std::string_view destinationPath, DosHandle& copy) override;
  DosStatus CopyBytes(DosHandle source, DosHandle copy, uint32_t count, uint32_t& read,
                      uint32_t& written) override;
  DosStatus CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) override;
  DosStatus AbandonCopy(DosHandle copy) override;
  DosStatus GetExactFileTime(DosHandle handle, HostFileTime& time) override;
  DosStatus SetExactFileTime(DosHandle handle, HostFileTime time) override;
  DosStatus GetLengthAndTime(DosHandle handle, uint64_t& length, HostFileTime& time) override;
  DosStatus SameFile(std::string_view pathA, std::string_view pathB, bool& same) override;
  DosStatus DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space) override;
  DosStatus VolumeLabel(char letter, std::string& label) override;
  DosStatus HostName(std::string_view dosPath, std::string& hostName) override;
  DosStatus LinkInfo(std::string_view dosPath, HostLinkInfo& info) override;
  HostErrorInfo LastHostError() const override { return lastError_; }

  // The host path a DOS path names (existing or not, as the rules of
  // dos_files.h would create it: the host directory must exist).
  DosStatus HostPath(std::string_view dosPath, std::string& hostPath);
  // One file of a directory named by its host name, without listing the
  // directory (dos_files_single.cpp): the name gets a DOS name of its own
  // (itself when a valid 8.3 name no other known name shows, else an alias;
  // no other entry is read) and is opened as Open opens that path.
  DosStatus OpenByHostName(std::string_view dosDirectory, const std::string& hostName, uint8_t mode,
                           DosHandle& handle, std::string& dosName);
  // What find first would show for the file open in handle, read from the
  // open file (one fstat and its attribute record), with its exact time.
  DosStatus DescribeOpenFile(DosHandle handle, DosDirEntry& entry, HostFileTime& time);
  // The host calls made since the services started or the last reset.
  HostCallCounters Counters() const { return counters; }
  void ResetCounters() { counters = HostCallCounters{}; }

 private:
  // Reads and writes at the position given, or at the handle's own when null.
  DosStatus ReadBytes(DosHandle handle, const uint64_t* position, void* buffer, uint32_t count,
                      uint32_t& transferred);
  DosStatus WriteBytes(DosHandle handle, const uint64_t* position, const void* buffer, uint32_t count,
                       uint32_t& transferred);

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
  };

  struct OpenFile {
    int fd = -1;
    // The directory holding the file as it was opened (for a copy: the one
    // it is put into), so every later change is made beside that file.
    DirRef dir;
    // The permission bits when opened: a write by anyone but the superuser
    // makes the kernel drop setuid and setgid, and they are given back.
    mode_t modeAtOpen = 0;
    // The status read at the open, good while nothing was written through
    // this handle; and whether the file had an attribute record then
    // (-1: not looked at), so a close after a write knows whether there
    // is an archive bit to set.
    struct stat openStatus {};
    bool openStatusKnown = false;
    int hadRecord = -1;
    // A copy written as an unnamed file: it gets a name only when complete.
    bool unnamed = false;
    std::string hostDir;
    std::string hostName;
    std::string dosName;
    uint8_t access = kOpenRead;
    bool written = false;
    bool readOnlyOnClose = false;
    dev_t dev = 0;
    // A copy in progress: its temporary host path, and the path it takes
    // when committed (replacing a file there only when replaces).
    std::string pendingPath;
    // The name the copy takes in dir when complete.
    std::string finalName;
    bool replaces = false;
    bool copy = false;
    dev_t targetDev = 0;  // a copy: the device it is written on
    // The handle's position while the descriptor's own offset lags behind
    // it (a copy moves bytes by explicit offsets); -1: the offset is the
    // position.
    off_t position = -1;
    // A run of data the source holds, [dataFrom, dataEnd), as the last look
    // for holes found it: later copy steps within it need no new look.
    off_t dataFrom = -1;
    off_t dataEnd = -1;
    // The descriptor's offset is still 0: nothing read, written or moved
    // through it since the open.
    bool offsetAtStart = true;
    // The open found fewer blocks than the length needs: holes are looked
    // for. A file with all its blocks is data from end to end.
    bool mayHaveHoles = true;
    // A copy: the owner and group it was created with, so the commit gives
    // it the source's only when they differ (-1: not known).
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
  };


  // The directory a resolved host directory is, reached through
  // descriptors from the drive's root (see host_walk.h). 0 or errno.
  int OpenDirectoryOf(char drive, const std::string& hostDir, DirRef& dir);
  // The open directory of the listing whose entries are being delivered,
  // when it is hostDir (-1 otherwise).
  int ListingDirectoryFd(const std::string& hostDir) const;
  // Resolves a path argument naming an existing entry and opens the
  // directory holding it under the link rules.
  DosStatus ReachExistingEntry(std::string_view dosPath, bool fresh, Resolved& r, DirRef& dir);
  // A host call failed on path: kept for LastHostError, then mapped.
  DosStatus HostFailure(int error, int ioKind, const std::string& path);
  // The setuid and setgid bits a write by the file's owner made the kernel
  // drop, given back. false: they could not be.
  bool KeepSetIdBits(OpenFile& file);

  // Host calls, counted.
  int HostStat(const std::string& path, struct stat& st);
  int HostClose(int fd);

  // /proc, /sys and /dev as reached from a drive on the host's root.
  bool KernelTreeFromHostRoot(const std::string& hostDir) const;
  bool IsDriveRoot(const Resolved& r) const { return r.hostChain.size() == 1; }

  // Directory tables.
  // keptFd, when given, receives the open directory instead of it being closed.
  int ListDirectory(const std::string& hostDir, DirTable& table, struct stat* dirStat, int* keptFd = nullptr);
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

  // Path resolution. keepLastRaw: the last component is looked up as a
  // name in its directory (files); otherwise every component is a directory.
  // lookUpFinal false: the last name is taken apart (finalRaw, finalDos)
  // but not looked up, for a caller whose own host call settles whether it
  // is there (a rename that never replaces, a copy that checks its target).
  DosStatus Resolve(std::string_view dosPath, bool fresh, Resolved& r, bool lookUpFinal = true);
  // The directory the last path of that directory part led to, while no
  // table changed since.
  bool DirectoryFromMemo(std::string_view directoryPart, Resolved& r, bool& driveRoot) const;
  // Resolve as a path argument of a call: a missing directory on the way is
  // "path not found".
  DosStatus ResolveArgument(std::string_view dosPath, bool fresh, Resolved& r, bool lookUpFinal = true);
  // Before a change to a directory whose names were not looked at: a table
  // another program's change made stale is read again at its next lookup,
  // so the time taken after the change cannot hide that change.
  // Answers whether the directory could be looked at, and its status.
  bool CheckTableCurrent(const std::string& hostDir, struct stat* dirStat = nullptr);
  // Both host directories are one: the same path, or the same identity as
  // their tables know it (two drives on one directory, a linked directory).
  bool SameHostDirectory(const std::string& a, const std::string& b);
  // The path names an entry that exists.
  static DosStatus Existing(const Resolved& r);
  DosStatus ResolveDirectoryChain(char drive, const std::vector<std::string>& components,
                                  bool fresh, std::vector<std::string>& chain,
                                  std::vector<std::string>* shownNames);
  // Renames source to name in hostDir; an existing file is never replaced.
  DosStatus RenameNoReplaceTo(int fromDir, const std::string& fromName, int toDir, const std::string& hostDir,
                              const std::string& name, bool fresh);
  // The host name a new entry under the target's DOS name gets: the source's
  // own when a rename keeps the DOS name, else the DOS name in lower case.
  static std::string NewHostName(const Resolved& target, const Resolved* renameSource);
  // Where a copy of the open file lands in hostDir (see CreateCopy).
  // Sets copy's directory, final name and replaces.
  DosStatus CopyTarget(const OpenFile& source, char drive, const std::string& hostDir, OpenFile& copy);
  // Gives an unnamed copy a temporary name beside its target.
  DosStatus NameUnnamedCopy(OpenFile& out);
  // Removes a copy's temporary name, if it has one.
  void DropTemporaryName(OpenFile& out);

  // Runs an operation, and once more with freshly listed directories when
  // the host said a name the tables knew is not there.
  template <typename Operation>
  DosStatus WithRetry(Operation operation) {
    staleSuspect_ = false;
    DosStatus status = operation(false);
    if (staleSuspect_) {
      staleSuspect_ = false;
      status = operation(true);
    }
    return status;
  }

  // Attributes.
  bool ReadDosAttrib(const std::string& path, int fd, dev_t dev, unsigned& value);
  // The stored user.DOSATTRIB bytes (see dos_attribute_record.h).
  bool ReadDosAttribBytes(const std::string& path, int fd, dev_t dev, std::string& bytes);
  // The attribute record as `read(buffer, size)` gets it (getxattr's
  // answer), counted, and not asked of a device that keeps none.
  template <typename RecordRead>
  bool ReadDosAttribWith(dev_t dev, std::string& bytes, RecordRead&& read);
  uint8_t AttributesOf(const std::string& path, std::string_view hostName, const struct stat& st);
  // The same for an entry of an open directory, looked up by its name there.
  // hostDir is the open directory's path, for a kernel that cannot look an
  // attribute record up by directory and name.
  uint8_t AttributesAt(int dirFd, const std::string& hostDir, const std::string& hostName, const struct stat& st);
  DosStatus WriteDosAttrib(const std::string& path, dev_t dev, unsigned value);
  // H, S and A into the extended attribute (with R, as Samba keeps it).
  DosStatus StoreKeptAttributes(const std::string& path, const std::string& hostName,
                                const struct stat& st, uint8_t attributes);

  // Find first/next.
  DosStatus BuildSnapshot(char drive, const std::string& hostDir, bool driveRoot,
                          std::shared_ptr<Snapshot>& snapshot);
  // The subdirectory parent delivered as its entry index, opened through
  // the parent where its path is too long for the host.
  DosStatus BuildNestedSnapshot(const std::shared_ptr<Snapshot>& parent, size_t index,
                                std::shared_ptr<Snapshot>& snapshot);
  DosStatus SnapshotByPath(const DosPathParts& parts, bool labelOnly, const std::shared_ptr<Snapshot>& deliveredFrom,
                           const std::shared_ptr<Snapshot>& reusable, std::shared_ptr<Snapshot>& snapshot);
  int ReadOpenDirectory(int fd, const std::string& hostDir, const struct stat& dirStat,
                        std::vector<HostListingEntry>& entries);
  DirTable& NoteListing(const std::string& hostDir, const std::vector<HostListingEntry>& listing,
                        const struct stat& dirStat);
  void ReopenParent(const Snapshot& ending);
  std::shared_ptr<std::vector<std::pair<dev_t, ino_t>>> AncestryOf(const std::vector<std::string>& chain);
  int ReadEntries(int fd, std::vector<HostListingEntry>& entries);
  // A search for the volume label alone: the label comes from the drive's
  // name, so the directory is looked at but not read.
  DosStatus BuildLabelSnapshot(const Resolved& dir, std::shared_ptr<Snapshot>& snapshot);
  void SetLabel(char drive, bool driveRoot, Snapshot& snapshot) const;
  void EnsureEntryDetails(Snapshot& snapshot, SnapshotEntry& entry);
  bool IsLoop(const Snapshot& snapshot, dev_t dev, ino_t ino);
  bool LabelMatches(char drive, const FcbName& pattern) const;
  // Nobody changed the directory's entries since the listing.
  bool StillAsListed(const Snapshot& snapshot);
  DosStatus Deliver(DosSearchState& state, DosDirEntry& out);
  DosStatus FindExact(const Resolved& r, uint8_t attributes, DosSearch& search);

  // What this layer changed.
  void DirectoryChanged(const std::string& hostDir);
  void EntryChanged(const std::string& hostDir, const std::string& hostName);
  void SubtreeGone(const std::string& hostPath);
  // A host file that appeared in hostDir: the table shows it under a DOS
  // name of its own, as a new listing would.
  void EntryAdded(const std::string& hostDir, const std::string& hostName);

  // Handles.
  OpenFile* FileOf(DosHandle handle);
  // The open file behind handle when it may be written (null with refusal
  // set otherwise); its directory entry counts as changed from now on.
  OpenFile* FileToWrite(DosHandle handle, DosStatus& refusal);
  // Brings the descriptor's offset to the handle's position.
  bool SyncPosition(OpenFile& file);
  // Where the handle stands, without moving anything.
  off_t PositionOf(OpenFile& file);
  DosStatus EmptyExisting(const Resolved& r, OpenFile& file);
  DosStatus CreateNew(const Resolved& r, bool fresh, OpenFile& file);
  bool FreeHandle(DosHandle& handle);

  DriveMap drives;
  HostCallCounters counters;
  // The process's own owner and group: what a file it creates gets.
  uid_t euid_ = 0;
  gid_t egid_ = 0;
  // Which links a command may be steered through (see host_walk.h).
  WalkRules rules_;
  std::unordered_map<std::string, DirTable> tables_;
  uint64_t useCounter_ = 0;
  std::unordered_map<dev_t, bool> kernelDevices_;
  std::unordered_map<dev_t, bool> noXattrDevices_;
  // Devices whose renames were seen to keep a file's time (most do; FAT
  // through FUSE gives a renamed file the time of the rename).
  std::unordered_set<dev_t> renameKeepsTime_;
  bool xattrByDirectory_ = true;  // the kernel looks attribute records up by directory and name
  std::vector<OpenFile> files_;
  std::vector<std::weak_ptr<Snapshot>> liveSnapshots_;
  // The enumeration a directory entry was last delivered from, and that
  // entry's place in it: a find first on it is a nested enumeration.
  std::shared_ptr<Snapshot> deliveredFrom_;
  // The enumeration any entry was last delivered from, while it lives.
  std::weak_ptr<Snapshot> lastListing_;
  size_t deliveredEntry_ = 0;
  // The enumeration whose nested one has just ended: a find first on its
  // directory re-establishes it without a new listing.
  std::shared_ptr<Snapshot> reusable_;
  bool staleSuspect_ = false;
  // The host path of the entry being looked at, its room kept from one
  // entry to the next.
  std::string entryPath_;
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
  // The last host call that failed (see LastHostError).
  HostErrorInfo lastError_;
};

}  // namespace quirval::platform
