#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <unordered_map>

#include "platform/dos_names.h"
#include "platform/dos_time.h"
#include "platform/drive_map.h"
#include "platform/environment.h"

namespace quirval::platform {

// ---------------------------------------------------------------------------
// Search state and directory snapshots.

// One entry of a directory as it was listed at find first. Size, date and
// attributes are looked up the first time the entry is about to be
// delivered (one stat), and again after this layer changed the file.
struct SnapshotEntry {
  enum State : uint8_t { kPending, kReady, kSkipped };
  std::string dosName;
  std::string hostName;
  FcbName fcb{};
  HostEntryType type = kHostUnknown;
  State state = kPending;
  uint8_t attributes = 0;
  uint64_t size = 0;
  DosDateTime stamp;
};

struct Snapshot {
  char drive = 'C';
  std::string hostDir;
  std::vector<std::string> hostChain;  // the drive's root .. hostDir
  std::vector<SnapshotEntry> entries;  // "." and ".." first, then by DOS name
  bool hasLabel = false;
  std::string labelName;
  FcbName labelFcb{};
  DosDateTime dirStamp;
  struct timespec dirMtime {};  // the directory's, when it was listed
  std::vector<std::pair<dev_t, ino_t>> ancestry;  // identities along hostChain
  bool ancestryKnown = false;
  // The enumeration this one was started from (the scanner's parent level).
  std::shared_ptr<Snapshot> parent;
  bool stale = false;  // this layer changed the directory since the listing
};

struct DosSearchState {
  std::shared_ptr<Snapshot> snapshot;  // null: a single exact-name entry
  FcbName pattern{};
  uint8_t attributes = 0;
  bool labelOnly = false;
  size_t position = 0;  // 0: the label slot; i + 1: entries[i]
  bool ended = false;
};

namespace {

constexpr DosHandle kFirstHandle = 5;
constexpr size_t kMaxHandles = 250;
constexpr size_t kMaxTables = 4096;
constexpr size_t kMaxRecentReads = 32;
constexpr const char* kDosAttribXattr = "user.DOSATTRIB";
constexpr uint8_t kAttrSettable = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
constexpr uint8_t kAttrKeptInXattr = kAttrHidden | kAttrSystem | kAttrArchive;
constexpr uint16_t kBytesPerSector = 512;
constexpr uint32_t kMaxClusters = 65535;
// A listing is trusted to be complete while the directory's modification
// time is unchanged, once that time lies this long before the listing (a
// change within the same clock tick would not move it).
constexpr int64_t kSettledSeconds = 2;

enum class IoKind { kRead, kWrite, kOther };

// File systems of the kernel that are not entered.
bool IsKernelFileSystem(uint64_t magic) {
  switch (magic) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x1cd1:      // devpts
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
    case 0xcafe4a11:  // bpf
    case 0x6165676c:  // pstore
    case 0x62656570:  // configfs
    case 0xf97cff8c:  // selinuxfs
    case 0xde5e81e4:  // efivarfs
    case 0x65735543:  // fusectl
    case 0x42494e4d:  // binfmt_misc
    case 0x19800202:  // mqueue
    case 0x6e736673:  // nsfs
      return true;
    default:
      return false;
  }
}

bool UnderKernelTree(const std::string& hostPath) {
  for (const char* top : {"/proc", "/sys", "/dev"}) {
    size_t length = std::char_traits<char>::length(top);
    if (hostPath.compare(0, length, top) == 0 &&
        (hostPath.size() == length || hostPath[length] == '/')) {
      return true;
    }
  }
  return false;
}

bool IsDeviceGone(int error) {
  switch (error) {
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ESHUTDOWN:
    case ECONNABORTED:
    case ECONNRESET:
      return true;
    default:
      return false;
  }
}

DosStatus MapErrno(int error, IoKind kind) {
  if (IsDeviceGone(error)) return DosStatus::Device(kDeviceNotReady);
  switch (error) {
    case EIO:
      if (kind == IoKind::kRead) return DosStatus::Device(kDeviceReadFault);
      if (kind == IoKind::kWrite) return DosStatus::Device(kDeviceWriteFault);
      return DosStatus::Device(kDeviceGeneralFailure);
    case ENOENT:
      return DosStatus::Error(kDosFileNotFound);
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return DosStatus::Error(kDosPathNotFound);
    case EMFILE:
    case ENFILE:
      return DosStatus::Error(kDosTooManyOpenFiles);
    case EBADF:
      return DosStatus::Error(kDosInvalidHandle);
    case EXDEV:
      return DosStatus::Error(kDosNotSameDevice);
    default:
      return DosStatus::Error(kDosAccessDenied);
  }
}

// A listing that failed: the drive's own root missing means the drive is
// not ready (an empty drive); a directory below it is a path not found.
DosStatus ListingError(int error, bool driveRoot) {
  if (IsDeviceGone(error) || error == EIO) return DosStatus::Device(kDeviceNotReady);
  if (driveRoot && (error == ENOENT || error == ENOTDIR)) return DosStatus::Device(kDeviceNotReady);
  return DosStatus::Error(kDosPathNotFound);
}

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

// "FOO." names FOO, as in DOS.
std::string DosComponent(std::string_view raw) {
  std::string upper = UpperAscii(raw);
  if (upper.size() > 1 && upper.back() == '.' && !IsDotName(upper)) upper.pop_back();
  return upper;
}

uint64_t DefaultMonotonicMillis() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

int64_t WallSeconds() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// The label a drive shows: its root directory's name, upper-cased, other
// characters as "_", cut to 11. The host root "/" has none.
std::string LabelFromRoot(const std::string& root) {
  size_t slash = root.find_last_of('/');
  std::string base = slash == std::string::npos ? root : root.substr(slash + 1);
  std::string label;
  for (size_t i = 0; i < base.size() && label.size() < 11; ++i) {
    unsigned char c = static_cast<unsigned char>(base[i]);
    if (c >= 0x80) {
      while (c >= 0xC0 && i + 1 < base.size() &&
             (static_cast<unsigned char>(base[i + 1]) & 0xC0) == 0x80) {
        ++i;
      }
      label += '_';
    } else if (c == ' ' || IsDosNameChar(c)) {
      label += UpperAscii(std::string(1, static_cast<char>(c)));
    } else {
      label += '_';
    }
  }
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

}  // namespace

// ---------------------------------------------------------------------------

class HostDosFilesImpl {
 public:
  explicit HostDosFilesImpl(DosConfig config);
  ~HostDosFilesImpl();

  DriveMap drives;
  HostCallCounters counters;

  DosStatus GetCurrentDirectory(uint8_t driveNumber, std::string& path);
  DosStatus ChangeDirectory(std::string_view dosPath);
  DosStatus FindFirst(std::string_view pattern, uint8_t attributes, DosSearch& search);
  DosStatus FindNext(DosSearch& search);
  DosStatus Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle);
  DosStatus Open(std::string_view dosPath, uint8_t mode, DosHandle& handle);
  DosStatus Read(DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred);
  DosStatus Write(DosHandle handle, const void* buffer, uint32_t count, uint32_t& transferred);
  DosStatus Seek(DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position);
  DosStatus Close(DosHandle handle);
  DosStatus GetFileTime(DosHandle handle, DosDateTime& stamp);
  DosStatus SetFileTime(DosHandle handle, DosDateTime stamp);
  DosStatus Delete(std::string_view dosPath);
  DosStatus Rename(std::string_view fromPath, std::string_view toPath);
  DosStatus GetAttributes(std::string_view dosPath, uint8_t& attributes);
  DosStatus SetAttributes(std::string_view dosPath, uint8_t attributes);
  DosStatus ReplaceFile(std::string_view fromPath, std::string_view toPath);
  DosStatus CopyFileDetails(DosHandle from, DosHandle to);
  DosStatus GetExactFileTime(DosHandle handle, HostFileTime& time);
  DosStatus SetExactFileTime(DosHandle handle, HostFileTime time);
  DosStatus DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space);
  DosStatus VolumeLabel(char letter, std::string& label);
  DosStatus HostPath(std::string_view dosPath, std::string& hostPath);

 private:
  // What this layer knows of one host directory.
  struct DirTable {
    DirectoryNames names;
    bool listed = false;
    bool mtimeTrusted = false;
    struct timespec mtime {};
    int64_t listedAtWall = 0;
    bool identityKnown = false;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t lastUse = 0;
  };

  // A DOS path looked up on the host.
  struct Resolved {
    char drive = 'C';
    std::vector<std::string> hostChain;  // root .. the directory holding the last component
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
    std::string hostDir;
    std::string hostName;
    std::string dosName;
    uint8_t access = kOpenRead;
    bool written = false;
    bool readOnlyOnClose = false;
    dev_t dev = 0;
  };

  struct RememberedName {
    std::string hostDir;
    std::string dosName;
    std::string hostName;
    uint64_t at = 0;
  };

  struct RecentRead {
    std::string hostDir;
    std::string hostName;
    std::string dosName;
    uint64_t at = 0;
    int openCount = 0;
  };

  // Host calls, counted.
  int HostStat(const std::string& path, struct stat& st);
  int HostOpen(const std::string& path, int flags, mode_t mode = 0);
  int HostClose(int fd);

  uint64_t Now() const { return clock_(); }
  // /proc, /sys and /dev as reached from a drive on the host's root.
  bool KernelTreeFromHostRoot(const std::string& hostDir) const;
  bool IsDriveRoot(const Resolved& r) const { return r.hostChain.size() == 1; }

  // Directory tables.
  int ListDirectory(const std::string& hostDir, DirTable& table,
                    std::vector<HostListingEntry>* listing, struct stat* dirStat);
  DosStatus TableFor(const std::string& hostDir, bool driveRoot, bool relist, DirTable*& table);
  bool TableStillCurrent(const std::string& hostDir, DirTable& table);
  DosStatus Lookup(const std::string& hostDir, bool driveRoot, const std::string& raw, bool fresh,
                   std::string& hostName);
  void TrimTables();

  // Path resolution. keepLastRaw: the last component is looked up as a
  // name in its directory (files); otherwise every component is a directory.
  DosStatus Resolve(std::string_view dosPath, bool fresh, Resolved& r);
  // Resolve as a path argument of a call: a missing directory on the way is
  // "path not found".
  DosStatus ResolveArgument(std::string_view dosPath, bool fresh, Resolved& r);
  // The path names an entry that exists.
  static DosStatus Existing(const Resolved& r);
  // Resolves a path argument naming an existing entry and reads its status.
  DosStatus StatExisting(std::string_view dosPath, bool fresh, Resolved& r, std::string& path,
                         struct stat& st);
  DosStatus ResolveDirectoryChain(char drive, const std::vector<std::string>& components,
                                  bool fresh, std::vector<std::string>& chain,
                                  std::vector<std::string>* shownNames);
  std::vector<std::string> NewHostNames(const Resolved& target, const std::string* renameSourceDos,
                                        const std::string* renameSourceHost, bool forCreate);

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
  uint8_t AttributesOf(const std::string& path, const std::string& hostName, const struct stat& st);
  DosStatus WriteDosAttrib(const std::string& path, dev_t dev, unsigned value);
  // H, S and A into the extended attribute (with R, as Samba keeps it).
  DosStatus StoreKeptAttributes(const std::string& path, const std::string& hostName,
                                const struct stat& st, uint8_t attributes);

  // Find first/next.
  DosStatus BuildSnapshot(const Resolved& dir, std::shared_ptr<Snapshot>& snapshot);
  void EnsureEntryDetails(Snapshot& snapshot, SnapshotEntry& entry);
  bool IsLoop(Snapshot& snapshot, dev_t dev, ino_t ino);
  bool LabelMatches(char drive, const FcbName& pattern) const;
  // Nobody changed the directory's entries since the listing.
  bool StillAsListed(const Snapshot& snapshot);
  DosStatus Deliver(DosSearchState& state, DosDirEntry& out);
  DosStatus FindExact(const Resolved& r, uint8_t attributes, DosSearch& search);

  // What this layer changed.
  void DirectoryChanged(const std::string& hostDir);
  void EntryChanged(const std::string& hostDir, const std::string& hostName);
  void SubtreeGone(const std::string& hostPath);
  void Remember(const std::string& hostDir, const std::string& dosName, const std::string& hostName);
  // A remembered name that has been given back.
  void Forget(const std::string& hostDir, const std::string& dosName);

  // Handles.
  OpenFile* FileOf(DosHandle handle);
  DosStatus EmptyExisting(const Resolved& r, OpenFile& file);
  DosStatus CreateNew(const Resolved& r, bool fresh, OpenFile& file);
  bool FreeHandle(DosHandle& handle);
  void NoteRead(const OpenFile& file);
  void NoteReadClosed(const OpenFile& file);

  std::function<uint64_t()> clock_;
  uint32_t memoryMillis_;
  bool root_ = false;
  std::unordered_map<std::string, DirTable> tables_;
  uint64_t useCounter_ = 0;
  std::unordered_map<dev_t, bool> kernelDevices_;
  std::unordered_map<dev_t, bool> noXattrDevices_;
  std::vector<OpenFile> files_;
  std::vector<RememberedName> removed_;
  std::vector<RecentRead> recentReads_;
  std::vector<std::weak_ptr<Snapshot>> liveSnapshots_;
  // The enumeration a directory entry was last delivered from, and that
  // entry's host path: a find first on it is a nested enumeration.
  std::shared_ptr<Snapshot> deliveredFrom_;
  std::string deliveredDirectory_;
  // The enumeration whose nested one has just ended: a find first on its
  // directory re-establishes it without a new listing.
  std::shared_ptr<Snapshot> reusable_;
  bool staleSuspect_ = false;
};

HostDosFilesImpl::HostDosFilesImpl(DosConfig config)
    : drives(config.drives, config.defaultDrive),
      clock_(config.clockMillis ? config.clockMillis : DefaultMonotonicMillis),
      memoryMillis_(config.nameMemoryMillis),
      root_(geteuid() == 0) {}

HostDosFilesImpl::~HostDosFilesImpl() {
  for (auto& file : files_) {
    if (file.fd >= 0) close(file.fd);
  }
}

// --- Counted host calls ------------------------------------------------------

int HostDosFilesImpl::HostStat(const std::string& path, struct stat& st) {
  ++counters.stats;
  return stat(path.c_str(), &st);
}

int HostDosFilesImpl::HostOpen(const std::string& path, int flags, mode_t mode) {
  ++counters.opens;
  return open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
}

int HostDosFilesImpl::HostClose(int fd) {
  ++counters.closes;
  return close(fd);
}

bool HostDosFilesImpl::KernelTreeFromHostRoot(const std::string& hostDir) const {
  if (!UnderKernelTree(hostDir)) return false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& root = drives.Root(letter);
    if (root.empty() || root == "/") continue;
    if (hostDir.compare(0, root.size(), root) == 0 &&
        (hostDir.size() == root.size() || hostDir[root.size()] == '/')) {
      return false;  // inside a drive of its own: the user chose it
    }
  }
  return true;
}

// --- Directory tables ---------------------------------------------------------

int HostDosFilesImpl::ListDirectory(const std::string& hostDir, DirTable& table,
                                    std::vector<HostListingEntry>* listing, struct stat* dirStat) {
  ++counters.directoryReads;
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  ++counters.stats;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    return error;
  }
  bool kernel = KernelTreeFromHostRoot(hostDir);
  if (!kernel) {
    auto known = kernelDevices_.find(st.st_dev);
    if (known == kernelDevices_.end()) {
      struct statfs fs {};
      ++counters.stats;
      bool isKernel = fstatfs(fd, &fs) == 0 && IsKernelFileSystem(static_cast<uint64_t>(fs.f_type));
      known = kernelDevices_.emplace(st.st_dev, isKernel).first;
    }
    kernel = known->second;
  }
  std::vector<HostListingEntry> entries;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
    close(fd);
    return error;
  }
  int error = 0;
  while (!kernel) {
    errno = 0;
    struct dirent* item = readdir(dir);
    if (item == nullptr) {
      error = errno;
      break;
    }
    ++counters.directoryEntries;
    std::string name = item->d_name;
    if (IsDotName(name)) continue;
    HostEntryType type = kHostUnknown;
    switch (item->d_type) {
      case DT_REG: type = kHostFile; break;
      case DT_DIR: type = kHostDirectory; break;
      case DT_LNK: type = kHostLink; break;
      case DT_UNKNOWN: type = kHostUnknown; break;
      default: continue;  // pipes, sockets and devices are no DOS files
    }
    entries.push_back(HostListingEntry{std::move(name), type});
  }
  closedir(dir);
  if (error != 0) return error;
  table.names.Merge(entries);
  table.listed = true;
  table.mtime = st.st_mtim;
  table.mtimeTrusted = true;
  table.listedAtWall = WallSeconds();
  table.identityKnown = true;
  table.dev = st.st_dev;
  table.ino = st.st_ino;
  if (listing != nullptr) *listing = std::move(entries);
  if (dirStat != nullptr) *dirStat = st;
  return 0;
}

DosStatus HostDosFilesImpl::TableFor(const std::string& hostDir, bool driveRoot, bool relist,
                                     DirTable*& table) {
  auto it = tables_.find(hostDir);
  if (it == tables_.end()) {
    TrimTables();
    it = tables_.emplace(hostDir, DirTable{}).first;
  }
  table = &it->second;
  table->lastUse = ++useCounter_;
  if (table->listed && !relist) return DosStatus::Success();
  int error = ListDirectory(hostDir, *table, nullptr, nullptr);
  if (error != 0) {
    tables_.erase(it);
    table = nullptr;
    return ListingError(error, driveRoot);
  }
  return DosStatus::Success();
}

void HostDosFilesImpl::TrimTables() {
  if (tables_.size() < kMaxTables) return;
  std::vector<std::pair<uint64_t, std::string>> byUse;
  byUse.reserve(tables_.size());
  for (const auto& [path, table] : tables_) byUse.emplace_back(table.lastUse, path);
  std::sort(byUse.begin(), byUse.end());
  for (size_t i = 0; i < byUse.size() / 4; ++i) tables_.erase(byUse[i].second);
}

bool HostDosFilesImpl::TableStillCurrent(const std::string& hostDir, DirTable& table) {
  if (!table.mtimeTrusted) return false;
  if (table.mtime.tv_sec + kSettledSeconds > table.listedAtWall) return false;
  struct stat st {};
  if (HostStat(hostDir, st) != 0) return false;
  return st.st_mtim.tv_sec == table.mtime.tv_sec && st.st_mtim.tv_nsec == table.mtime.tv_nsec;
}

DosStatus HostDosFilesImpl::Lookup(const std::string& hostDir, bool driveRoot,
                                   const std::string& raw, bool fresh, std::string& hostName) {
  hostName.clear();
  DirTable* table = nullptr;
  bool alreadyListed = tables_.count(hostDir) != 0 && tables_[hostDir].listed;
  DosStatus status = TableFor(hostDir, driveRoot, fresh, table);
  if (!status.Ok()) return status;
  bool listedNow = fresh || !alreadyListed;
  std::string dos = DosComponent(raw);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const std::string* host = table->names.ByDos(dos)) {
      hostName = *host;
      return DosStatus::Success();
    }
    if (table->names.ByHost(raw) != nullptr) {
      hostName = raw;
      return DosStatus::Success();
    }
    if (const std::string* host = table->names.ByHostIgnoringCase(raw)) {
      hostName = *host;
      return DosStatus::Success();
    }
    // Not there: maybe the directory changed since it was listed.
    if (listedNow || TableStillCurrent(hostDir, *table)) break;
    status = TableFor(hostDir, driveRoot, true, table);
    if (!status.Ok()) return status;
    listedNow = true;
  }
  return DosStatus::Success();
}

// --- Resolution ----------------------------------------------------------------

DosStatus HostDosFilesImpl::ResolveDirectoryChain(char drive,
                                                  const std::vector<std::string>& components,
                                                  bool fresh, std::vector<std::string>& chain,
                                                  std::vector<std::string>* shownNames) {
  chain.clear();
  chain.push_back(drives.Root(drive));
  for (const auto& component : components) {
    std::string host;
    DosStatus status = Lookup(chain.back(), chain.size() == 1, component, fresh, host);
    if (!status.Ok()) return status;
    if (host.empty()) return DosStatus::Error(kDosPathNotFound);
    const DirTable& table = tables_[chain.back()];
    const DirectoryNames::Entry* entry = table.names.ByHost(host);
    if (entry != nullptr && entry->type == kHostFile) return DosStatus::Error(kDosPathNotFound);
    if (shownNames != nullptr) shownNames->push_back(entry != nullptr ? entry->dosName : component);
    chain.push_back(JoinHostPath(chain.back(), host));
  }
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::ResolveArgument(std::string_view dosPath, bool fresh, Resolved& r) {
  const DosStatus status = Resolve(dosPath, fresh, r);
  return status.error == kDosFileNotFound ? DosStatus::Error(kDosPathNotFound) : status;
}

DosStatus HostDosFilesImpl::Existing(const Resolved& r) {
  if (r.hasFinal && r.exists) return DosStatus::Success();
  return DosStatus::Error(r.hasFinal ? kDosFileNotFound : kDosPathNotFound);
}

DosStatus HostDosFilesImpl::StatExisting(std::string_view dosPath, bool fresh, Resolved& r,
                                         std::string& path, struct stat& st) {
  DosStatus status = ResolveArgument(dosPath, fresh, r);
  if (status.Ok()) status = Existing(r);
  if (!status.Ok()) return status;
  path = JoinHostPath(r.hostDir, r.hostName);
  if (HostStat(path, st) != 0) {
    if (errno == ENOENT) staleSuspect_ = true;
    return MapErrno(errno, IoKind::kOther);
  }
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::Resolve(std::string_view dosPath, bool fresh, Resolved& r) {
  r = Resolved{};
  DosPathParts parts;
  DosStatus status = SplitDosPath(dosPath, drives, true, parts);
  if (!status.Ok()) return status;
  r.drive = parts.drive;
  if (parts.last == "." || parts.last == "..") {
    // "C:\DIR\.." names a directory: follow it like the others.
    status = SplitDosPath(dosPath, drives, false, parts);
    if (!status.Ok()) return status;
  }
  status = ResolveDirectoryChain(r.drive, parts.components, fresh, r.hostChain, nullptr);
  if (!status.Ok()) return status;
  r.hostDir = r.hostChain.back();
  if (parts.last.empty() || IsDotName(parts.last)) return DosStatus::Success();
  if (HasWildcards(parts.last)) return DosStatus::Error(kDosFileNotFound);
  r.hasFinal = true;
  r.finalRaw = parts.last;
  r.finalDos = DosComponent(parts.last);
  status = Lookup(r.hostDir, IsDriveRoot(r), parts.last, fresh, r.hostName);
  if (!status.Ok()) return status;
  if (!r.hostName.empty()) {
    r.exists = true;
    const DirectoryNames::Entry* entry = tables_[r.hostDir].names.ByHost(r.hostName);
    r.shownDos = entry != nullptr ? entry->dosName : r.finalDos;
    r.type = entry != nullptr ? entry->type : kHostUnknown;
  }
  return DosStatus::Success();
}

std::vector<std::string> HostDosFilesImpl::NewHostNames(const Resolved& target,
                                                        const std::string* renameSourceDos,
                                                        const std::string* renameSourceHost,
                                                        bool forCreate) {
  std::vector<std::string> names;
  auto add = [&names](const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  };
  uint64_t now = Now();
  for (auto it = removed_.rbegin(); it != removed_.rend(); ++it) {
    if (now - it->at <= memoryMillis_ && it->hostDir == target.hostDir &&
        it->dosName == target.finalDos) {
      add(it->hostName);
      break;
    }
  }
  if (renameSourceDos != nullptr && *renameSourceDos == target.finalDos) add(*renameSourceHost);
  if (forCreate) {
    const RecentRead* best = nullptr;
    for (const auto& read : recentReads_) {
      if (read.dosName != target.finalDos) continue;
      if (read.openCount == 0 && now - read.at > memoryMillis_) continue;
      if (best == nullptr || (read.openCount > 0) > (best->openCount > 0) ||
          ((read.openCount > 0) == (best->openCount > 0) && read.at >= best->at)) {
        best = &read;
      }
    }
    if (best != nullptr) add(best->hostName);
  }
  add(LowerAscii(target.finalDos));
  return names;
}

// --- Attributes -----------------------------------------------------------------

bool HostDosFilesImpl::ReadDosAttrib(const std::string& path, int fd, dev_t dev, unsigned& value) {
  if (noXattrDevices_.count(dev) != 0) return false;
  char buffer[256];
  ++counters.xattrReads;
  ssize_t length = fd >= 0 ? fgetxattr(fd, kDosAttribXattr, buffer, sizeof(buffer) - 1)
                           : getxattr(path.c_str(), kDosAttribXattr, buffer, sizeof(buffer) - 1);
  if (length < 0) {
    if (errno == ENOTSUP) noXattrDevices_[dev] = true;
    return false;
  }
  buffer[length] = '\0';
  // The text form "0x20"; a binary record may follow its terminating zero.
  if (length < 3 || buffer[0] != '0' || (buffer[1] != 'x' && buffer[1] != 'X')) return false;
  char* end = nullptr;
  unsigned long parsed = std::strtoul(buffer + 2, &end, 16);
  if (end == buffer + 2) return false;
  value = static_cast<unsigned>(parsed);
  return true;
}

DosStatus HostDosFilesImpl::WriteDosAttrib(const std::string& path, dev_t dev, unsigned value) {
  if (noXattrDevices_.count(dev) != 0) return DosStatus::Error(kDosAccessDenied);
  char text[16];
  int length = std::snprintf(text, sizeof(text), "0x%x", value);
  ++counters.xattrWrites;
  if (setxattr(path.c_str(), kDosAttribXattr, text, static_cast<size_t>(length), 0) != 0) {
    if (errno == ENOTSUP) noXattrDevices_[dev] = true;
    return MapErrno(errno, IoKind::kWrite);
  }
  return DosStatus::Success();
}

uint8_t HostDosFilesImpl::AttributesOf(const std::string& path, const std::string& hostName,
                                       const struct stat& st) {
  uint8_t attributes = 0;
  bool directory = S_ISDIR(st.st_mode);
  if (directory) attributes |= kAttrDirectory;
  if ((st.st_mode & 0222) == 0) attributes |= kAttrReadOnly;
  unsigned stored = 0;
  if (ReadDosAttrib(path, -1, st.st_dev, stored)) {
    attributes |= static_cast<uint8_t>(stored & kAttrKeptInXattr);
  } else if (!directory) {
    attributes |= kAttrArchive;  // DOS sets it on every write
  }
  if (!hostName.empty() && hostName[0] == '.') attributes |= kAttrHidden;
  return attributes;
}

// --- Find first / next -------------------------------------------------------------

DosStatus HostDosFilesImpl::BuildSnapshot(const Resolved& dir, std::shared_ptr<Snapshot>& snapshot) {
  auto it = tables_.find(dir.hostDir);
  if (it == tables_.end()) it = tables_.emplace(dir.hostDir, DirTable{}).first;
  DirTable& table = it->second;
  table.lastUse = ++useCounter_;
  std::vector<HostListingEntry> listing;
  struct stat dirStat {};
  int error = ListDirectory(dir.hostDir, table, &listing, &dirStat);
  if (error != 0) {
    tables_.erase(it);
    return ListingError(error, IsDriveRoot(dir));
  }
  snapshot = std::make_shared<Snapshot>();
  snapshot->drive = dir.drive;
  snapshot->hostDir = dir.hostDir;
  snapshot->hostChain = dir.hostChain;
  snapshot->dirStamp = DosStampFromUnix(dirStat.st_mtim.tv_sec);
  snapshot->dirMtime = dirStat.st_mtim;
  auto& entries = snapshot->entries;
  entries.reserve(listing.size() + 2);
  for (auto& item : listing) {
    SnapshotEntry entry;
    const DirectoryNames::Entry* names = table.names.ByHost(item.hostName);
    entry.dosName = names != nullptr ? names->dosName : UpperAscii(item.hostName);
    entry.fcb = FcbForm(entry.dosName);
    entry.hostName = std::move(item.hostName);
    entry.type = item.type;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const SnapshotEntry& a, const SnapshotEntry& b) { return a.dosName < b.dosName; });
  if (!IsDriveRoot(dir)) {
    for (const char* dot : {"..", "."}) {
      SnapshotEntry entry;
      entry.dosName = dot;
      entry.fcb = FcbForm(dot);
      entry.type = kHostDirectory;
      entry.state = SnapshotEntry::kReady;
      entry.attributes = kAttrDirectory;
      entry.stamp = snapshot->dirStamp;
      entries.insert(entries.begin(), std::move(entry));
    }
  } else {
    std::string label = LabelFromRoot(drives.Root(dir.drive));
    if (!label.empty()) {
      snapshot->hasLabel = true;
      snapshot->labelName = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
      snapshot->labelFcb.fill(' ');
      std::copy(label.begin(), label.end(), snapshot->labelFcb.begin());
    }
  }
  liveSnapshots_.erase(std::remove_if(liveSnapshots_.begin(), liveSnapshots_.end(),
                                      [](const std::weak_ptr<Snapshot>& s) { return s.expired(); }),
                       liveSnapshots_.end());
  liveSnapshots_.push_back(snapshot);
  return DosStatus::Success();
}

bool HostDosFilesImpl::LabelMatches(char drive, const FcbName& pattern) const {
  std::string label = LabelFromRoot(drives.Root(drive));
  if (label.empty()) return false;
  FcbName fcb;
  fcb.fill(' ');
  std::copy(label.begin(), label.end(), fcb.begin());
  return FcbMatches(pattern, fcb);
}

bool HostDosFilesImpl::StillAsListed(const Snapshot& snapshot) {
  if (snapshot.stale) return false;
  struct stat st {};
  if (HostStat(snapshot.hostDir, st) != 0) return false;
  return st.st_mtim.tv_sec == snapshot.dirMtime.tv_sec && st.st_mtim.tv_nsec == snapshot.dirMtime.tv_nsec;
}

bool HostDosFilesImpl::IsLoop(Snapshot& snapshot, dev_t dev, ino_t ino) {
  if (!snapshot.ancestryKnown) {
    snapshot.ancestryKnown = true;
    for (const auto& path : snapshot.hostChain) {
      auto it = tables_.find(path);
      if (it != tables_.end() && it->second.identityKnown) {
        snapshot.ancestry.emplace_back(it->second.dev, it->second.ino);
        continue;
      }
      struct stat st {};
      if (HostStat(path, st) == 0) snapshot.ancestry.emplace_back(st.st_dev, st.st_ino);
    }
  }
  return std::find(snapshot.ancestry.begin(), snapshot.ancestry.end(), std::make_pair(dev, ino)) !=
         snapshot.ancestry.end();
}

void HostDosFilesImpl::EnsureEntryDetails(Snapshot& snapshot, SnapshotEntry& entry) {
  if (entry.state != SnapshotEntry::kPending) return;
  std::string path = JoinHostPath(snapshot.hostDir, entry.hostName);
  struct stat st {};
  // A file that went away since the listing is left out quietly.
  if (HostStat(path, st) != 0) {
    entry.state = SnapshotEntry::kSkipped;
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    // A directory that leads back to one on the way here would never end.
    if (IsLoop(snapshot, st.st_dev, st.st_ino)) {
      entry.state = SnapshotEntry::kSkipped;
      return;
    }
    entry.size = 0;
  } else if (S_ISREG(st.st_mode)) {
    entry.size = static_cast<uint64_t>(st.st_size);
  } else {
    entry.state = SnapshotEntry::kSkipped;
    return;
  }
  entry.attributes = AttributesOf(path, entry.hostName, st);
  entry.stamp = DosStampFromUnix(st.st_mtim.tv_sec);
  entry.state = SnapshotEntry::kReady;
}

DosStatus HostDosFilesImpl::Deliver(DosSearchState& state, DosDirEntry& out) {
  if (state.ended || state.snapshot == nullptr) {
    state.ended = true;
    return DosStatus::Error(kDosNoMoreFiles);
  }
  Snapshot& snapshot = *state.snapshot;
  bool wantsLabel = (state.attributes & kAttrVolumeLabel) != 0;
  while (true) {
    if (state.position == 0) {
      state.position = 1;
      if (wantsLabel && snapshot.hasLabel && FcbMatches(state.pattern, snapshot.labelFcb)) {
        out = DosDirEntry{snapshot.labelName, kAttrVolumeLabel, 0, snapshot.dirStamp};
        return DosStatus::Success();
      }
      continue;
    }
    size_t index = state.position - 1;
    if (state.labelOnly || index >= snapshot.entries.size()) break;
    ++state.position;
    SnapshotEntry& entry = snapshot.entries[index];
    if (!FcbMatches(state.pattern, entry.fcb)) continue;
    EnsureEntryDetails(snapshot, entry);
    if (entry.state != SnapshotEntry::kReady) continue;
    uint8_t special = entry.attributes & (kAttrHidden | kAttrSystem | kAttrDirectory);
    if ((special & ~state.attributes) != 0) continue;
    out = DosDirEntry{entry.dosName, entry.attributes, entry.size, entry.stamp};
    if ((entry.attributes & kAttrDirectory) != 0 && !IsDotName(entry.dosName)) {
      deliveredFrom_ = state.snapshot;
      deliveredDirectory_ = JoinHostPath(snapshot.hostDir, entry.hostName);
    }
    return DosStatus::Success();
  }
  state.ended = true;
  // The enumeration that started this one can now be taken up again as it was.
  if (snapshot.parent != nullptr) reusable_ = snapshot.parent;
  return DosStatus::Error(kDosNoMoreFiles);
}

DosStatus HostDosFilesImpl::FindExact(const Resolved& r, uint8_t attributes, DosSearch& search) {
  auto state = std::make_shared<DosSearchState>();
  state->ended = true;
  search.state = state;
  if (!r.exists) return DosStatus::Error(kDosFileNotFound);
  std::string path = JoinHostPath(r.hostDir, r.hostName);
  struct stat st {};
  if (HostStat(path, st) != 0) {
    if (errno == ENOENT) staleSuspect_ = true;
    return DosStatus::Error(kDosFileNotFound);
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return DosStatus::Error(kDosFileNotFound);
  uint8_t found = AttributesOf(path, r.hostName, st);
  if ((found & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~attributes) != 0) {
    return DosStatus::Error(kDosFileNotFound);
  }
  search.entry = DosDirEntry{r.shownDos, found, S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0,
                             DosStampFromUnix(st.st_mtim.tv_sec)};
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::FindFirst(std::string_view pattern, uint8_t attributes,
                                      DosSearch& search) {
  std::shared_ptr<Snapshot> deliveredFrom = std::move(deliveredFrom_);
  std::string deliveredDirectory = std::move(deliveredDirectory_);
  std::shared_ptr<Snapshot> reusable = std::move(reusable_);
  deliveredFrom_.reset();
  deliveredDirectory_.clear();
  reusable_.reset();
  search.state.reset();

  DosPathParts parts;
  DosStatus status = SplitDosPath(pattern, drives, true, parts);
  if (!status.Ok()) return status.error == kDosInvalidDrive ? DosStatus::Error(kDosPathNotFound) : status;
  if (parts.last.empty()) return DosStatus::Error(kDosPathNotFound);
  for (const auto& component : parts.components) {
    if (HasWildcards(component)) return DosStatus::Error(kDosPathNotFound);
  }

  // A plain name is looked up directly (the brand command's length check),
  // unless the root's label could be what is asked for.
  bool labelCouldMatch = (attributes & kAttrVolumeLabel) != 0 && parts.components.empty() &&
                         LabelMatches(parts.drive, FcbPattern(parts.last));
  if (!HasWildcards(parts.last) && !IsDotName(parts.last) && attributes != kAttrVolumeLabel &&
      !labelCouldMatch) {
    return WithRetry([&](bool fresh) {
      Resolved r;
      const DosStatus resolved = ResolveArgument(pattern, fresh, r);
      if (!resolved.Ok()) return resolved;
      return FindExact(r, attributes, search);
    });
  }

  Resolved dir;
  dir.drive = parts.drive;
  status = ResolveDirectoryChain(parts.drive, parts.components, false, dir.hostChain, nullptr);
  if (!status.Ok()) return status;
  dir.hostDir = dir.hostChain.back();
  bool nested = deliveredFrom != nullptr && deliveredDirectory == dir.hostDir;

  std::shared_ptr<Snapshot> snapshot;
  if (reusable != nullptr && reusable->hostDir == dir.hostDir && StillAsListed(*reusable)) {
    snapshot = reusable;  // going on after a subdirectory: no new listing
  } else {
    status = BuildSnapshot(dir, snapshot);
    if (status.error == kDosPathNotFound) {
      // The directory may have been renamed or replaced since its parent was listed.
      Resolved again;
      again.drive = parts.drive;
      if (ResolveDirectoryChain(parts.drive, parts.components, true, again.hostChain, nullptr).Ok()) {
        again.hostDir = again.hostChain.back();
        dir = again;
        status = BuildSnapshot(dir, snapshot);
      }
    }
    if (!status.Ok()) {
      // The scanner goes on with the parent level after a failed subdirectory too.
      if (nested) reusable_ = deliveredFrom;
      return status;
    }
    if (nested) snapshot->parent = deliveredFrom;
  }
  auto state = std::make_shared<DosSearchState>();
  state->snapshot = snapshot;
  state->pattern = FcbPattern(parts.last);
  state->attributes = attributes;
  state->labelOnly = attributes == kAttrVolumeLabel;
  search.state = state;
  status = Deliver(*state, search.entry);
  if (status.error == kDosNoMoreFiles && !HasWildcards(parts.last)) return DosStatus::Error(kDosFileNotFound);
  return status;
}

DosStatus HostDosFilesImpl::FindNext(DosSearch& search) {
  deliveredFrom_.reset();
  deliveredDirectory_.clear();
  reusable_.reset();
  if (search.state == nullptr) return DosStatus::Error(kDosNoMoreFiles);
  return Deliver(*search.state, search.entry);
}

// --- What this layer changed ---------------------------------------------------------

void HostDosFilesImpl::DirectoryChanged(const std::string& hostDir) {
  auto it = tables_.find(hostDir);
  if (it != tables_.end()) it->second.mtimeTrusted = false;
  for (const auto& weak : liveSnapshots_) {
    if (auto snapshot = weak.lock(); snapshot != nullptr && snapshot->hostDir == hostDir) {
      snapshot->stale = true;
    }
  }
}

void HostDosFilesImpl::EntryChanged(const std::string& hostDir, const std::string& hostName) {
  for (const auto& weak : liveSnapshots_) {
    auto snapshot = weak.lock();
    if (snapshot == nullptr || snapshot->hostDir != hostDir) continue;
    for (auto& entry : snapshot->entries) {
      if (entry.hostName == hostName && !IsDotName(entry.dosName)) entry.state = SnapshotEntry::kPending;
    }
  }
}

void HostDosFilesImpl::SubtreeGone(const std::string& hostPath) {
  auto inside = [&hostPath](const std::string& path) {
    return path == hostPath ||
           (path.size() > hostPath.size() && path.compare(0, hostPath.size(), hostPath) == 0 &&
            path[hostPath.size()] == '/');
  };
  for (auto it = tables_.begin(); it != tables_.end();) {
    it = inside(it->first) ? tables_.erase(it) : std::next(it);
  }
  for (const auto& weak : liveSnapshots_) {
    if (auto snapshot = weak.lock(); snapshot != nullptr && inside(snapshot->hostDir)) {
      snapshot->stale = true;
    }
  }
}

void HostDosFilesImpl::Remember(const std::string& hostDir, const std::string& dosName,
                                const std::string& hostName) {
  uint64_t now = Now();
  removed_.erase(std::remove_if(removed_.begin(), removed_.end(),
                                [&](const RememberedName& r) {
                                  return now - r.at > memoryMillis_ ||
                                         (r.hostDir == hostDir && r.dosName == dosName);
                                }),
                 removed_.end());
  removed_.push_back(RememberedName{hostDir, dosName, hostName, now});
}

void HostDosFilesImpl::Forget(const std::string& hostDir, const std::string& dosName) {
  removed_.erase(std::remove_if(removed_.begin(), removed_.end(),
                                [&](const RememberedName& m) {
                                  return m.hostDir == hostDir && m.dosName == dosName;
                                }),
                 removed_.end());
}

// --- Drives ---------------------------------------------------------------------

DosStatus HostDosFilesImpl::GetCurrentDirectory(uint8_t driveNumber, std::string& path) {
  char letter = driveNumber == 0 ? drives.DefaultDrive() : static_cast<char>('A' + driveNumber - 1);
  if (driveNumber > 26 || !drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  path.clear();
  for (const auto& component : drives.CurrentDirectory(letter)) {
    if (!path.empty()) path += '\\';
    path += component;
  }
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::ChangeDirectory(std::string_view dosPath) {
  DosPathParts parts;
  DosStatus status = SplitDosPath(dosPath, drives, false, parts);
  if (!status.Ok()) return status;
  std::vector<std::string> chain;
  std::vector<std::string> shown;
  status = ResolveDirectoryChain(parts.drive, parts.components, false, chain, &shown);
  if (!status.Ok()) return status.IsDeviceError() ? status : DosStatus::Error(kDosPathNotFound);
  struct stat st {};
  if (HostStat(chain.back(), st) != 0 || !S_ISDIR(st.st_mode)) {
    return DosStatus::Error(kDosPathNotFound);
  }
  drives.CurrentDirectory(parts.drive) = shown;
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space) {
  char letter = driveNumber == 0 ? drives.DefaultDrive() : static_cast<char>('A' + driveNumber - 1);
  if (driveNumber > 26 || !drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  struct statvfs fs {};
  ++counters.stats;
  if (statvfs(drives.Root(letter).c_str(), &fs) != 0) {
    return ListingError(errno, true);
  }
  uint64_t total = std::min<uint64_t>(static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize, kDosMaxSpaceBytes);
  uint64_t free = std::min<uint64_t>(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, total);
  uint16_t perCluster = 1;
  while (perCluster < 64 && total / (uint64_t{kBytesPerSector} * perCluster) > kMaxClusters) perCluster *= 2;
  uint64_t clusterBytes = uint64_t{kBytesPerSector} * perCluster;
  space.sectorsPerCluster = perCluster;
  space.bytesPerSector = kBytesPerSector;
  space.totalClusters = static_cast<uint16_t>(std::min<uint64_t>(total / clusterBytes, kMaxClusters));
  space.freeClusters = static_cast<uint16_t>(std::min<uint64_t>(free / clusterBytes, kMaxClusters));
  space.bytesTotal = total;
  space.bytesFree = free;
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::VolumeLabel(char letter, std::string& label) {
  if (!drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  label = LabelFromRoot(drives.Root(letter));
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::HostPath(std::string_view dosPath, std::string& hostPath) {
  Resolved r;
  DosStatus status = Resolve(dosPath, false, r);
  if (!status.Ok()) return status;
  if (!r.hasFinal) {
    hostPath = r.hostDir;
  } else if (r.exists) {
    hostPath = JoinHostPath(r.hostDir, r.hostName);
  } else {
    hostPath = JoinHostPath(r.hostDir, NewHostNames(r, nullptr, nullptr, true).front());
  }
  return DosStatus::Success();
}

// --- Handles -------------------------------------------------------------------------

HostDosFilesImpl::OpenFile* HostDosFilesImpl::FileOf(DosHandle handle) {
  if (handle < kFirstHandle || static_cast<size_t>(handle - kFirstHandle) >= files_.size()) return nullptr;
  OpenFile& file = files_[handle - kFirstHandle];
  return file.fd >= 0 ? &file : nullptr;
}

bool HostDosFilesImpl::FreeHandle(DosHandle& handle) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].fd < 0) {
      handle = static_cast<DosHandle>(kFirstHandle + i);
      return true;
    }
  }
  if (files_.size() >= kMaxHandles) return false;
  files_.emplace_back();
  handle = static_cast<DosHandle>(kFirstHandle + files_.size() - 1);
  return true;
}

void HostDosFilesImpl::NoteRead(const OpenFile& file) {
  uint64_t now = Now();
  recentReads_.erase(std::remove_if(recentReads_.begin(), recentReads_.end(),
                                    [&](const RecentRead& r) {
                                      return r.openCount == 0 && now - r.at > memoryMillis_;
                                    }),
                     recentReads_.end());
  for (auto& read : recentReads_) {
    if (read.hostDir == file.hostDir && read.hostName == file.hostName) {
      read.at = now;
      read.dosName = file.dosName;
      ++read.openCount;
      return;
    }
  }
  recentReads_.push_back(RecentRead{file.hostDir, file.hostName, file.dosName, now, 1});
  // Only the latest reads can name a copy; a scan opens thousands of files.
  if (recentReads_.size() > kMaxRecentReads) {
    auto closed = std::find_if(recentReads_.begin(), recentReads_.end(),
                               [](const RecentRead& r) { return r.openCount == 0; });
    if (closed != recentReads_.end()) recentReads_.erase(closed);
  }
}

void HostDosFilesImpl::NoteReadClosed(const OpenFile& file) {
  for (auto& read : recentReads_) {
    if (read.hostDir == file.hostDir && read.hostName == file.hostName && read.openCount > 0) {
      --read.openCount;
      read.at = Now();
      return;
    }
  }
}

DosStatus HostDosFilesImpl::EmptyExisting(const Resolved& r, OpenFile& file) {
  // The file the path names is emptied, unless DOS would refuse it.
  std::string path = JoinHostPath(r.hostDir, r.hostName);
  struct stat st {};
  if (HostStat(path, st) != 0) {
    if (errno == ENOENT) staleSuspect_ = true;
    return MapErrno(errno, IoKind::kOther);
  }
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return DosStatus::Error(kDosAccessDenied);
  file.fd = HostOpen(path, O_RDWR | O_TRUNC);
  if (file.fd < 0) {
    if (errno == ENOENT) staleSuspect_ = true;
    return MapErrno(errno, IoKind::kWrite);
  }
  file.hostName = r.hostName;
  file.dosName = r.shownDos;
  file.dev = st.st_dev;
  EntryChanged(r.hostDir, r.hostName);
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::CreateNew(const Resolved& r, bool fresh, OpenFile& file) {
  if (!IsValid83(r.finalDos)) return DosStatus::Error(kDosPathNotFound);
  for (const auto& candidate : NewHostNames(r, nullptr, nullptr, true)) {
    file.fd = HostOpen(JoinHostPath(r.hostDir, candidate), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (file.fd >= 0) {
      file.hostName = candidate;
      break;
    }
    if (errno == EEXIST) continue;  // never replace a file the path did not name
    if (errno == ENOENT) staleSuspect_ = true;
    return MapErrno(errno, IoKind::kWrite);
  }
  if (file.fd < 0) {
    // Every candidate exists: the listing was out of date.
    if (!fresh) staleSuspect_ = true;
    return DosStatus::Error(kDosAccessDenied);
  }
  file.dosName = r.finalDos;
  tables_[r.hostDir].names.Insert(file.hostName, r.finalDos, kHostFile);
  Forget(r.hostDir, r.finalDos);
  DirectoryChanged(r.hostDir);
  struct stat st {};
  ++counters.stats;
  if (fstat(file.fd, &st) == 0) file.dev = st.st_dev;
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) {
  handle = 0;
  DosHandle slot = 0;
  if (!FreeHandle(slot)) return DosStatus::Error(kDosTooManyOpenFiles);
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DosStatus status = ResolveArgument(dosPath, fresh, r);
    if (!status.Ok()) return status;
    if (!r.hasFinal) return DosStatus::Error(kDosPathNotFound);
    OpenFile file;
    file.hostDir = r.hostDir;
    file.access = kOpenReadWrite;
    file.written = true;
    status = r.exists ? EmptyExisting(r, file) : CreateNew(r, fresh, file);
    if (!status.Ok()) return status;
    if ((attributes & (kAttrHidden | kAttrSystem)) != 0) {
      // Kept where the file system can; a plain file otherwise.
      WriteDosAttrib(JoinHostPath(r.hostDir, file.hostName), file.dev,
                     attributes & (kAttrHidden | kAttrSystem | kAttrArchive | kAttrReadOnly));
    }
    file.readOnlyOnClose = (attributes & kAttrReadOnly) != 0;
    files_[slot - kFirstHandle] = std::move(file);
    handle = slot;
    return DosStatus::Success();
  });
}

DosStatus HostDosFilesImpl::Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) {
  handle = 0;
  uint8_t access = mode & 0x07;
  if (access > kOpenReadWrite) return DosStatus::Error(kDosInvalidAccessCode);
  DosHandle slot = 0;
  if (!FreeHandle(slot)) return DosStatus::Error(kDosTooManyOpenFiles);
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DosStatus status = ResolveArgument(dosPath, fresh, r);
    if (status.Ok()) status = Existing(r);
    if (!status.Ok()) return status;
    if (r.type == kHostDirectory) return DosStatus::Error(kDosAccessDenied);
    int flags = access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR;
    OpenFile file;
    file.fd = HostOpen(JoinHostPath(r.hostDir, r.hostName), flags);
    if (file.fd < 0) {
      if (errno == ENOENT) staleSuspect_ = true;
      return MapErrno(errno, access == kOpenRead ? IoKind::kRead : IoKind::kWrite);
    }
    if (access != kOpenRead && root_) {
      // The superuser may write anything; DOS still refuses a read-only file.
      struct stat st {};
      ++counters.stats;
      if (fstat(file.fd, &st) == 0 && (st.st_mode & 0222) == 0) {
        HostClose(file.fd);
        return DosStatus::Error(kDosAccessDenied);
      }
    }
    file.hostDir = r.hostDir;
    file.hostName = r.hostName;
    file.dosName = r.shownDos;
    file.access = access;
    if (access == kOpenRead) NoteRead(file);
    files_[slot - kFirstHandle] = std::move(file);
    handle = slot;
    return DosStatus::Success();
  });
}

DosStatus HostDosFilesImpl::Read(DosHandle handle, void* buffer, uint32_t count,
                                 uint32_t& transferred) {
  transferred = 0;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  if (file->access == kOpenWrite) return DosStatus::Error(kDosAccessDenied);
  auto* bytes = static_cast<char*>(buffer);
  while (transferred < count) {
    ++counters.reads;
    ssize_t got = read(file->fd, bytes + transferred, count - transferred);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      return MapErrno(errno, IoKind::kRead);
    }
    if (got == 0) break;
    transferred += static_cast<uint32_t>(got);
  }
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::Write(DosHandle handle, const void* buffer, uint32_t count,
                                  uint32_t& transferred) {
  transferred = 0;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  if (file->access == kOpenRead) return DosStatus::Error(kDosAccessDenied);
  if (!file->written) EntryChanged(file->hostDir, file->hostName);
  file->written = true;
  if (count == 0) {
    // DOS: a write of nothing cuts (or extends) the file at the position.
    ++counters.seeks;
    off_t position = lseek(file->fd, 0, SEEK_CUR);
    ++counters.others;
    if (position < 0 || ftruncate(file->fd, position) != 0) return MapErrno(errno, IoKind::kWrite);
    return DosStatus::Success();
  }
  const auto* bytes = static_cast<const char*>(buffer);
  while (transferred < count) {
    ++counters.writes;
    ssize_t put = write(file->fd, bytes + transferred, count - transferred);
    if (put < 0) {
      if (errno == EINTR) continue;
      // A full disk is a short write, which the caller checks.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return MapErrno(errno, IoKind::kWrite);
    }
    if (put == 0) break;
    transferred += static_cast<uint32_t>(put);
  }
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::Seek(DosHandle handle, int64_t offset, uint8_t origin,
                                 uint64_t& position) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  if (origin > kSeekFromEnd) return DosStatus::Error(kDosInvalidFunction);
  int whence = origin == kSeekFromStart ? SEEK_SET : origin == kSeekFromCurrent ? SEEK_CUR : SEEK_END;
  ++counters.seeks;
  off_t result = lseek(file->fd, static_cast<off_t>(offset), whence);
  if (result < 0) return DosStatus::Error(errno == EINVAL ? kDosInvalidFunction : kDosAccessDenied);
  position = static_cast<uint64_t>(result);
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::Close(DosHandle handle) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  if (file->written) {
    // A stored attribute record gets its archive bit back, as every DOS write sets it.
    unsigned stored = 0;
    if (ReadDosAttrib({}, file->fd, file->dev, stored) && (stored & kAttrArchive) == 0) {
      char text[16];
      int length = std::snprintf(text, sizeof(text), "0x%x", stored | kAttrArchive);
      ++counters.xattrWrites;
      fsetxattr(file->fd, kDosAttribXattr, text, static_cast<size_t>(length), 0);
    }
  }
  if (file->readOnlyOnClose) {
    struct stat st {};
    ++counters.stats;
    ++counters.others;
    if (fstat(file->fd, &st) == 0) fchmod(file->fd, st.st_mode & 07555);
  }
  int result = HostClose(file->fd);
  int error = errno;
  if (file->access == kOpenRead) NoteReadClosed(*file);
  if (file->written) EntryChanged(file->hostDir, file->hostName);
  *file = OpenFile{};
  if (result != 0 && error != EINTR) return MapErrno(error, IoKind::kWrite);
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::GetFileTime(DosHandle handle, DosDateTime& stamp) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(file->fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  stamp = DosStampFromUnix(st.st_mtim.tv_sec);
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::SetFileTime(DosHandle handle, DosDateTime stamp) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(file->fd, &st) != 0) return MapErrno(errno, IoKind::kOther);
  // The finer time the file has stays when the words still describe it.
  if (DosStampFromUnix(st.st_mtim.tv_sec) == stamp) return DosStatus::Success();
  int64_t seconds = 0;
  if (!UnixFromDosStamp(stamp, seconds)) return DosStatus::Error(kDosAccessDenied);
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ++counters.others;
  if (futimens(file->fd, times) != 0) return MapErrno(errno, IoKind::kOther);
  EntryChanged(file->hostDir, file->hostName);
  return DosStatus::Success();
}

// --- Names ---------------------------------------------------------------------------

DosStatus HostDosFilesImpl::Delete(std::string_view dosPath) {
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    std::string path;
    struct stat st {};
    DosStatus status = StatExisting(dosPath, fresh, r, path, st);
    if (!status.Ok()) return status;
    if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0) return DosStatus::Error(kDosAccessDenied);
    ++counters.others;
    if (unlink(path.c_str()) != 0) {
      if (errno == ENOENT) staleSuspect_ = true;
      return MapErrno(errno, IoKind::kOther);
    }
    tables_[r.hostDir].names.Erase(r.hostName);
    Remember(r.hostDir, r.shownDos, r.hostName);
    DirectoryChanged(r.hostDir);
    return DosStatus::Success();
  });
}

namespace {

// rename() that never replaces: EEXIST when the target is there.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

DosStatus HostDosFilesImpl::Rename(std::string_view fromPath, std::string_view toPath) {
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved from;
    DosStatus status = ResolveArgument(fromPath, fresh, from);
    if (status.Ok()) status = Existing(from);
    if (!status.Ok()) return status;
    Resolved to;
    status = ResolveArgument(toPath, fresh, to);
    if (!status.Ok()) return status;
    if (to.drive != from.drive) return DosStatus::Error(kDosNotSameDevice);
    if (!to.hasFinal || to.exists || !IsValid83(to.finalDos)) return DosStatus::Error(kDosAccessDenied);
    std::string source = JoinHostPath(from.hostDir, from.hostName);
    std::string chosen;
    for (const auto& candidate : NewHostNames(to, &from.shownDos, &from.hostName, false)) {
      ++counters.others;
      int error = RenameNoReplace(source, JoinHostPath(to.hostDir, candidate));
      if (error == 0) {
        chosen = candidate;
        break;
      }
      if (error == EEXIST || error == ENOTEMPTY) continue;
      if (error == ENOENT) staleSuspect_ = true;
      return MapErrno(error, IoKind::kOther);
    }
    if (chosen.empty()) {
      if (!fresh) staleSuspect_ = true;
      return DosStatus::Error(kDosAccessDenied);
    }
    HostEntryType type = from.type;
    tables_[from.hostDir].names.Erase(from.hostName);
    tables_[to.hostDir].names.Insert(chosen, to.finalDos, type);
    Remember(from.hostDir, from.shownDos, from.hostName);
    Forget(to.hostDir, to.finalDos);
    DirectoryChanged(from.hostDir);
    DirectoryChanged(to.hostDir);
    if (type != kHostFile) SubtreeGone(source);
    return DosStatus::Success();
  });
}

DosStatus HostDosFilesImpl::GetAttributes(std::string_view dosPath, uint8_t& attributes) {
  attributes = 0;
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DosStatus status = ResolveArgument(dosPath, fresh, r);
    if (!status.Ok()) return status;
    if (r.hasFinal && !r.exists) return DosStatus::Error(kDosFileNotFound);
    std::string path = r.hasFinal ? JoinHostPath(r.hostDir, r.hostName) : r.hostDir;
    struct stat st {};
    if (HostStat(path, st) != 0) {
      if (errno == ENOENT) staleSuspect_ = true;
      return MapErrno(errno, IoKind::kOther);
    }
    attributes = AttributesOf(path, r.hasFinal ? r.hostName : std::string{}, st);
    return DosStatus::Success();
  });
}

DosStatus HostDosFilesImpl::StoreKeptAttributes(const std::string& path, const std::string& hostName,
                                               const struct stat& st, uint8_t attributes) {
  unsigned stored = 0;
  bool had = ReadDosAttrib(path, -1, st.st_dev, stored);
  // Bits this layer does not own stay as another program stored them.
  unsigned value = (had ? stored & ~0x37u : 0u) | (attributes & (kAttrKeptInXattr | kAttrReadOnly)) |
                   (S_ISDIR(st.st_mode) ? kAttrDirectory : 0);
  DosStatus written = WriteDosAttrib(path, st.st_dev, value);
  if (written.Ok() || noXattrDevices_.count(st.st_dev) == 0) return written;
  // Without a record only what shows anyway can be asked for: A, and H on a
  // name starting with ".".
  bool showsAnyway = (attributes & kAttrSystem) == 0 &&
                     ((attributes & kAttrHidden) == 0 || hostName[0] == '.');
  return showsAnyway ? DosStatus::Success() : DosStatus::Error(kDosAccessDenied);
}

DosStatus HostDosFilesImpl::SetAttributes(std::string_view dosPath, uint8_t attributes) {
  if ((attributes & ~(kAttrSettable | kAttrDirectory)) != 0) return DosStatus::Error(kDosAccessDenied);
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    std::string path;
    struct stat st {};
    DosStatus status = StatExisting(dosPath, fresh, r, path, st);
    if (!status.Ok()) return status;
    bool directory = S_ISDIR(st.st_mode);
    if ((attributes & kAttrDirectory) != 0 && !directory) return DosStatus::Error(kDosAccessDenied);
    uint8_t current = AttributesOf(path, r.hostName, st);
    bool wantReadOnly = (attributes & kAttrReadOnly) != 0;
    bool isReadOnly = (current & kAttrReadOnly) != 0;
    auto setMode = [&](mode_t mode) -> DosStatus {
      ++counters.others;
      if (chmod(path.c_str(), mode) != 0) return MapErrno(errno, IoKind::kOther);
      return DosStatus::Success();
    };
    // Write permission first when it is being given back, so the record can be written.
    if (!wantReadOnly && isReadOnly) {
      status = setMode(st.st_mode | S_IWUSR);
      if (!status.Ok()) return status;
    }
    if ((attributes & kAttrKeptInXattr) != (current & kAttrKeptInXattr)) {
      status = StoreKeptAttributes(path, r.hostName, st, attributes);
      if (!status.Ok()) {
        if (!wantReadOnly && isReadOnly) setMode(st.st_mode);
        return status;
      }
    }
    if (wantReadOnly && !isReadOnly) {
      status = setMode(st.st_mode & 07555);
      if (!status.Ok()) return status;
    }
    EntryChanged(r.hostDir, r.hostName);
    return DosStatus::Success();
  });
}

namespace {

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

DosStatus HostDosFilesImpl::ReplaceFile(std::string_view fromPath, std::string_view toPath) {
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved from;
    DosStatus status = ResolveArgument(fromPath, fresh, from);
    if (status.Ok()) status = Existing(from);
    if (!status.Ok()) return status;
    if (from.type == kHostDirectory) return DosStatus::Error(kDosAccessDenied);
    Resolved to;
    status = ResolveArgument(toPath, fresh, to);
    if (!status.Ok()) return status;
    if (to.drive != from.drive || to.hostDir != from.hostDir) {
      return DosStatus::Error(kDosNotSameDevice);
    }
    if (!to.hasFinal || !IsValid83(to.finalDos)) return DosStatus::Error(kDosAccessDenied);
    const std::string source = JoinHostPath(from.hostDir, from.hostName);
    std::string chosen;
    if (to.exists) {
      // The file the user has keeps its host name; the copy takes its place.
      if (to.type == kHostDirectory) return DosStatus::Error(kDosAccessDenied);
      ++counters.others;
      if (rename(source.c_str(), JoinHostPath(to.hostDir, to.hostName).c_str()) != 0) {
        if (errno == ENOENT) staleSuspect_ = true;
        return MapErrno(errno, IoKind::kOther);
      }
      chosen = to.hostName;
    } else {
      for (const auto& candidate : NewHostNames(to, nullptr, nullptr, true)) {
        ++counters.others;
        const int error = RenameNoReplace(source, JoinHostPath(to.hostDir, candidate));
        if (error == 0) {
          chosen = candidate;
          break;
        }
        if (error == EEXIST || error == ENOTEMPTY) continue;
        if (error == ENOENT) staleSuspect_ = true;
        return MapErrno(error, IoKind::kOther);
      }
      if (chosen.empty()) {
        if (!fresh) staleSuspect_ = true;
        return DosStatus::Error(kDosAccessDenied);
      }
      tables_[to.hostDir].names.Insert(chosen, to.finalDos, kHostFile);
      Forget(to.hostDir, to.finalDos);
    }
    tables_[from.hostDir].names.Erase(from.hostName);
    DirectoryChanged(to.hostDir);
    EntryChanged(to.hostDir, chosen);
    return DosStatus::Success();
  });
}

DosStatus HostDosFilesImpl::CopyFileDetails(DosHandle from, DosHandle to) {
  OpenFile* source = FileOf(from);
  OpenFile* copy = FileOf(to);
  if (source == nullptr || copy == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(source->fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  char record[256];
  ++counters.xattrReads;
  const ssize_t length = fgetxattr(source->fd, kDosAttribXattr, record, sizeof record);
  if (length > 0) {
    ++counters.xattrWrites;
    // A file system without user attributes keeps the copy plain, as a
    // file created there would be.
    if (fsetxattr(copy->fd, kDosAttribXattr, record, static_cast<size_t>(length), 0) != 0 &&
        errno != ENOTSUP) {
      return MapErrno(errno, IoKind::kWrite);
    }
  }
  ++counters.others;
  if (fchmod(copy->fd, st.st_mode & 0777 & ~CurrentUmask()) != 0) {
    return MapErrno(errno, IoKind::kWrite);
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ++counters.others;
  if (futimens(copy->fd, times) != 0) return MapErrno(errno, IoKind::kWrite);
  EntryChanged(copy->hostDir, copy->hostName);
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::GetExactFileTime(DosHandle handle, HostFileTime& time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(file->fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  time = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return DosStatus::Success();
}

DosStatus HostDosFilesImpl::SetExactFileTime(DosHandle handle, HostFileTime time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time.seconds, time.nanoseconds}};
  ++counters.others;
  if (futimens(file->fd, times) != 0) return MapErrno(errno, IoKind::kWrite);
  EntryChanged(file->hostDir, file->hostName);
  return DosStatus::Success();
}


// ---------------------------------------------------------------------------
// The public face.

HostDosFiles::HostDosFiles(DosConfig config)
    : impl_(std::make_unique<HostDosFilesImpl>(std::move(config))) {}
HostDosFiles::~HostDosFiles() = default;

bool HostDosFiles::DriveValid(char letter) const { return impl_->drives.Valid(letter); }
bool HostDosFiles::DriveRemovable(char letter) const { return DriveMap::Removable(letter); }
char HostDosFiles::DefaultDrive() const { return impl_->drives.DefaultDrive(); }
DosStatus HostDosFiles::SetDefaultDrive(char letter) {
  if (!impl_->drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  impl_->drives.SetDefaultDrive(letter);
  return DosStatus::Success();
}
DosStatus HostDosFiles::GetCurrentDirectory(uint8_t driveNumber, std::string& path) {
  return impl_->GetCurrentDirectory(driveNumber, path);
}
DosStatus HostDosFiles::ChangeDirectory(std::string_view dosPath) { return impl_->ChangeDirectory(dosPath); }
DosStatus HostDosFiles::FindFirst(std::string_view pattern, uint8_t attributes, DosSearch& search) {
  return impl_->FindFirst(pattern, attributes, search);
}
DosStatus HostDosFiles::FindNext(DosSearch& search) { return impl_->FindNext(search); }
DosStatus HostDosFiles::Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) {
  return impl_->Create(dosPath, attributes, handle);
}
DosStatus HostDosFiles::Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) {
  return impl_->Open(dosPath, mode, handle);
}
DosStatus HostDosFiles::Read(DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred) {
  return impl_->Read(handle, buffer, count, transferred);
}
DosStatus HostDosFiles::Write(DosHandle handle, const void* buffer, uint32_t count,
                              uint32_t& transferred) {
  return impl_->Write(handle, buffer, count, transferred);
}
DosStatus HostDosFiles::Seek(DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) {
  return impl_->Seek(handle, offset, origin, position);
}
DosStatus HostDosFiles::Close(DosHandle handle) { return impl_->Close(handle); }
DosStatus HostDosFiles::GetFileTime(DosHandle handle, DosDateTime& stamp) {
  return impl_->GetFileTime(handle, stamp);
}
DosStatus HostDosFiles::SetFileTime(DosHandle handle, DosDateTime stamp) {
  return impl_->SetFileTime(handle, stamp);
}
DosStatus HostDosFiles::Delete(std::string_view dosPath) { return impl_->Delete(dosPath); }
DosStatus HostDosFiles::Rename(std::string_view fromPath, std::string_view toPath) {
  return impl_->Rename(fromPath, toPath);
}
DosStatus HostDosFiles::GetAttributes(std::string_view dosPath, uint8_t& attributes) {
  return impl_->GetAttributes(dosPath, attributes);
}
DosStatus HostDosFiles::SetAttributes(std::string_view dosPath, uint8_t attributes) {
  return impl_->SetAttributes(dosPath, attributes);
}
DosStatus HostDosFiles::DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space) {
  return impl_->DiskFreeSpace(driveNumber, space);
}
DosStatus HostDosFiles::VolumeLabel(char letter, std::string& label) {
  return impl_->VolumeLabel(letter, label);
}
DosStatus HostDosFiles::HostPath(std::string_view dosPath, std::string& hostPath) {
  return impl_->HostPath(dosPath, hostPath);
}
DosStatus HostDosFiles::ReplaceFile(std::string_view fromPath, std::string_view toPath) {
  return impl_->ReplaceFile(fromPath, toPath);
}
DosStatus HostDosFiles::CopyFileDetails(DosHandle from, DosHandle to) {
  return impl_->CopyFileDetails(from, to);
}
DosStatus HostDosFiles::GetExactFileTime(DosHandle handle, HostFileTime& time) {
  return impl_->GetExactFileTime(handle, time);
}
DosStatus HostDosFiles::SetExactFileTime(DosHandle handle, HostFileTime time) {
  return impl_->SetExactFileTime(handle, time);
}
HostCallCounters HostDosFiles::Counters() const { return impl_->counters; }
void HostDosFiles::ResetCounters() { impl_->counters = HostCallCounters{}; }

// ---------------------------------------------------------------------------

DosConfig DosConfigFromEnvironment(std::vector<std::string>* warnings) {
  DosConfig config;
  std::string cwd = "/";
  if (char* here = getcwd(nullptr, 0); here != nullptr) {
    cwd = here;
    std::free(here);
  }
  config.drives.push_back(DriveMapping{'C', cwd});
  config.drives.push_back(DriveMapping{'Z', "/"});
  std::string assignments;
  if (GetEnvironment("QUIRVAL_DRIVES", assignments)) {
    std::vector<std::string> ignored;
    ParseDriveAssignments(assignments, cwd, config.drives, warnings != nullptr ? *warnings : ignored);
  }
  return config;
}

namespace {
DosFiles* installedDos = nullptr;
}

DosFiles& Dos() {
  if (installedDos == nullptr) {
    std::fputs("quirval: no DOS file services installed\n", stderr);
    std::abort();
  }
  return *installedDos;
}

void InstallDos(DosFiles* files) { installedDos = files; }

}  // namespace quirval::platform
