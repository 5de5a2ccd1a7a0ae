#include "dos/dos_name_cache.h"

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

namespace quirval::dos {

namespace {

constexpr size_t kMaxTables = 4096;
// A listing is trusted to be complete while the directory's modification
// time is unchanged, once that time lies this long before the listing (a
// change within the same clock tick would not move it; FAT keeps two-second
// steps). A table that is not settled looks a missing name up on the host.
constexpr int64_t kSettledSeconds = 2;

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

int64_t WallSeconds() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

namespace {

// "FOO." names FOO, as in DOS.
std::string DosComponent(std::string_view raw) {
  std::string upper = UpperAscii(raw);
  if (upper.size() > 1 && upper.back() == '.' && !IsDotName(upper)) upper.pop_back();
  return upper;
}

}  // namespace

bool DosNameCache::KernelTreeFromHostRoot(const std::string& hostDir) const {
  if (!UnderKernelTree(hostDir)) return false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& root = host_.drives.Root(letter);
    if (root.empty() || root == "/") continue;
    if (hostDir.compare(0, root.size(), root) == 0 &&
        (hostDir.size() == root.size() || hostDir[root.size()] == '/')) {
      return false;  // inside a drive of its own: the user chose it
    }
  }
  return true;
}

// --- Directory tables ---------------------------------------------------------

// The entries straight from the kernel in large reads: a directory stream of
// the C library would cost two more calls and a second stat per directory.
int DosNameCache::ReadEntries(int fd, std::vector<HostListingEntry>& entries) {
  alignas(8) char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t at = 0; at < got;) {
      const auto* item = reinterpret_cast<const dirent64*>(buffer + at);
      at += item->d_reclen;
      ++host_.counters.directoryEntries;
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
  }
}

int DosNameCache::ListDirectory(const std::string& hostDir, DirTable& table, struct stat* dirStat, int* keptFd) {
  ++host_.counters.directoryReads;
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  ++host_.counters.stats;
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
      ++host_.counters.stats;
      bool isKernel = fstatfs(fd, &fs) == 0 && IsKernelFileSystem(static_cast<uint64_t>(fs.f_type));
      known = kernelDevices_.emplace(st.st_dev, isKernel).first;
    }
    kernel = known->second;
  }
  std::vector<HostListingEntry> entries;
  const int error = kernel ? 0 : ReadEntries(fd, entries);
  if (keptFd != nullptr && error == 0) {
    *keptFd = fd;
  } else {
    close(fd);
  }
  if (error != 0) return error;
  RecordListing(table, entries, st);
  if (dirStat != nullptr) *dirStat = st;
  return 0;
}

// A directory's names as just read, and the state of the directory they
// were read from, which tells later whether they still hold.
void DosNameCache::RecordListing(DirTable& table, const std::vector<HostListingEntry>& listing,
                                 const struct stat& dirStat) {
  table.names.Merge(listing);
  ++namesGeneration_;
  table.listed = true;
  table.mtime = dirStat.st_mtim;
  table.settled = dirStat.st_mtim.tv_sec + kSettledSeconds <= WallSeconds();
  table.identityKnown = true;
  table.dev = dirStat.st_dev;
  table.ino = dirStat.st_ino;
}

DirTable& DosNameCache::TableEntry(const std::string& hostDir) {
  auto it = tables_.find(hostDir);
  if (it == tables_.end()) {
    TrimTables();
    it = tables_.emplace(hostDir, DirTable{}).first;
  }
  it->second.lastUse = ++useCounter_;
  return it->second;
}

DosStatus DosNameCache::TableFor(const std::string& hostDir, bool driveRoot, bool relist, DirTable*& table) {
  table = &TableEntry(hostDir);
  if (table->listed && !relist) return DosStatus::Success();
  int error = ListDirectory(hostDir, *table, nullptr);
  if (error != 0) {
    tables_.erase(hostDir);
    ++namesGeneration_;
    table = nullptr;
    return ListingError(error, driveRoot);
  }
  return DosStatus::Success();
}

void DosNameCache::TrimTables() {
  if (tables_.size() < kMaxTables) return;
  std::vector<std::pair<uint64_t, std::string>> byUse;
  byUse.reserve(tables_.size());
  for (const auto& [path, table] : tables_) byUse.emplace_back(table.lastUse, path);
  std::sort(byUse.begin(), byUse.end());
  for (size_t i = 0; i < byUse.size() / 4; ++i) tables_.erase(byUse[i].second);
  ++namesGeneration_;
}

bool DosNameCache::FindKnown(const DirTable& table, const std::string& dos, const std::string& raw,
                                 std::string& hostName, const DirectoryNames::Entry*& entry) {
  if (const std::string* host = table.names.ByDos(std::string_view(dos), entry)) {
    hostName = *host;
    return true;
  }
  if ((entry = table.names.ByHost(raw)) != nullptr) {
    hostName = raw;
    return true;
  }
  if (const std::string* host = table.names.ByHostIgnoringCase(raw)) {
    hostName = *host;
    entry = table.names.ByHost(hostName);
    return true;
  }
  return false;
}

bool DosNameCache::Probe(const std::string& hostDir, DirTable& table, const std::string& raw,
                             std::string& hostName) {
  std::string name = raw;
  if (name.size() > 1 && name.back() == '.' && !IsDotName(name)) name.pop_back();
  if (name.empty() || IsDotName(name) || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return false;
  }
  const std::string lower = LowerAscii(name), upper = UpperAscii(name);
  const std::string* const candidates[] = {&name, &lower, &upper};
  for (const std::string* candidate : candidates) {
    if ((candidate == &lower && lower == name) || (candidate == &upper && (upper == name || upper == lower))) {
      continue;
    }
    struct stat st {};
    ++host_.counters.stats;
    if (lstat(JoinHostPath(hostDir, *candidate).c_str(), &st) != 0) continue;
    HostEntryType type = S_ISREG(st.st_mode)   ? kHostFile
                         : S_ISDIR(st.st_mode) ? kHostDirectory
                         : S_ISLNK(st.st_mode) ? kHostLink
                                               : kHostUnknown;
    if (type == kHostUnknown) continue;  // pipes, sockets and devices are no DOS files
    table.names.Add(*candidate, type);
    ++namesGeneration_;
    hostName = *candidate;
    return true;
  }
  return false;
}

DosStatus DosNameCache::Lookup(const std::string& hostDir, bool driveRoot, const std::string& raw, bool fresh,
                               std::string& hostName, const DirectoryNames::Entry** entry) {
  hostName.clear();
  const DirectoryNames::Entry* found = nullptr;
  if (entry != nullptr) *entry = nullptr;
  DirTable* table = nullptr;
  auto known = tables_.find(hostDir);
  const bool alreadyListed = known != tables_.end() && known->second.listed;
  if (alreadyListed && !fresh) {
    table = &known->second;
    table->lastUse = ++useCounter_;
  } else {
    DosStatus status = TableFor(hostDir, driveRoot, fresh, table);
    if (!status.Ok()) return status;
  }
  const std::string dos = DosComponent(raw);
  if (FindKnown(*table, dos, raw, hostName, found) || fresh || !alreadyListed) {
    if (entry != nullptr) *entry = found;
    return DosStatus::Success();  // known, or listed just now
  }
  // Not in the table. The directory is read again only when its time says
  // another program changed it; a table too young to be sure of asks the
  // host for the name itself, which costs the same in any directory.
  struct stat st {};
  if (host_.Stat(hostDir, st) != 0) return DosStatus::Success();
  if (st.st_mtim.tv_sec != table->mtime.tv_sec || st.st_mtim.tv_nsec != table->mtime.tv_nsec) {
    DosStatus status = TableFor(hostDir, driveRoot, true, table);
    if (!status.Ok()) return status;
    FindKnown(*table, dos, raw, hostName, found);
  } else if (!table->settled && Probe(hostDir, *table, raw, hostName)) {
    found = table->names.ByHost(hostName);
  }
  if (entry != nullptr) *entry = found;
  return DosStatus::Success();
}

// --- Resolution ----------------------------------------------------------------

DosStatus DosNameCache::ResolveDirectoryChain(char drive,
                                                  const std::vector<std::string>& components,
                                                  bool fresh, std::vector<std::string>& chain,
                                                  std::vector<std::string>* shownNames) {
  chain.clear();
  chain.push_back(host_.drives.Root(drive));
  for (const auto& component : components) {
    std::string host;
    const DirectoryNames::Entry* entry = nullptr;
    DosStatus status = Lookup(chain.back(), chain.size() == 1, component, fresh, host, &entry);
    if (!status.Ok()) return status;
    if (host.empty()) return DosStatus::Error(kDosPathNotFound);
    if (entry != nullptr && entry->type == kHostFile) return DosStatus::Error(kDosPathNotFound);
    if (shownNames != nullptr) shownNames->push_back(entry != nullptr ? entry->dosName : component);
    chain.push_back(JoinHostPath(chain.back(), host));
  }
  return DosStatus::Success();
}

DosStatus DosNameCache::ResolveArgument(std::string_view dosPath, bool fresh, Resolved& r, bool lookUpFinal) {
  const DosStatus status = Resolve(dosPath, fresh, r, lookUpFinal);
  return status.error == kDosFileNotFound ? DosStatus::Error(kDosPathNotFound) : status;
}

DosStatus DosNameCache::Existing(const Resolved& r) {
  if (r.hasFinal && r.exists) return DosStatus::Success();
  return DosStatus::Error(r.hasFinal ? kDosFileNotFound : kDosPathNotFound);
}

namespace {

// The directory part of a path that names its drive and starts at its root
// ("C:\DIR\" of "C:\DIR\FILE.EXE"), or nothing: such a text names the same
// directory whatever the current drive and directories are.
std::string_view AbsoluteDirectoryPart(std::string_view dosPath) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (dosPath.size() < 3 || dosPath[1] != ':' || !separator(dosPath[2])) return {};
  size_t end = dosPath.size();
  while (!separator(dosPath[end - 1])) --end;
  return dosPath.substr(0, end);
}

}  // namespace

bool DosNameCache::DirectoryFromMemo(std::string_view directoryPart, Resolved& r, bool& driveRoot) const {
  if (directoryPart.empty() || memo_.generation != namesGeneration_ || directoryPart != memo_.dosDirectory) {
    return false;
  }
  r.drive = memo_.drive;
  r.hostDir = memo_.hostDir;
  driveRoot = memo_.driveRoot;
  return true;
}

DosStatus DosNameCache::Resolve(std::string_view dosPath, bool fresh, Resolved& r, bool lookUpFinal) {
  r = Resolved{};
  // A file in the directory the last path went through (the files of one
  // listing, one after the other) skips the walk down to it.
  const std::string_view directoryPart = AbsoluteDirectoryPart(dosPath);
  std::string last(dosPath.substr(directoryPart.size()));
  bool driveRoot = false;
  if (fresh || last.empty() || IsDotName(last) || !DirectoryFromMemo(directoryPart, r, driveRoot)) {
    DosPathParts parts;
    DosStatus status = SplitDosPath(dosPath, host_.drives, true, parts);
    if (!status.Ok()) return status;
    r.drive = parts.drive;
    if (parts.last == "." || parts.last == "..") {
      // "C:\DIR\.." names a directory: follow it like the others.
      status = SplitDosPath(dosPath, host_.drives, false, parts);
      if (!status.Ok()) return status;
    }
    std::vector<std::string> chain;
    status = ResolveDirectoryChain(r.drive, parts.components, fresh, chain, nullptr);
    if (!status.Ok()) return status;
    r.hostDir = chain.back();
    driveRoot = chain.size() == 1;
    last = std::move(parts.last);
    if (!directoryPart.empty() && !IsDotName(last)) {
      memo_ = DirectoryMemo{std::string(directoryPart), r.drive, r.hostDir, driveRoot, namesGeneration_};
    }
  }
  if (last.empty() || IsDotName(last)) return DosStatus::Success();
  if (HasWildcards(last)) return DosStatus::Error(kDosFileNotFound);
  r.hasFinal = true;
  r.finalDos = DosComponent(last);
  r.finalRaw = std::move(last);
  if (!lookUpFinal) return DosStatus::Success();
  const DirectoryNames::Entry* entry = nullptr;
  DosStatus status = Lookup(r.hostDir, driveRoot, r.finalRaw, fresh, r.hostName, &entry);
  if (!status.Ok()) return status;
  if (!r.hostName.empty()) {
    r.exists = true;
    r.shownDos = entry != nullptr ? entry->dosName : r.finalDos;
    r.type = entry != nullptr ? entry->type : kHostUnknown;
  }
  return DosStatus::Success();
}

std::string DosNameCache::NewHostName(const Resolved& target, const Resolved* renameSource) {
  if (renameSource == nullptr) return LowerAscii(target.finalDos);
  if (renameSource->shownDos == target.finalDos) return renameSource->hostName;
  // A new name keeps the case style of the host name it replaces: all
  // lower stays lower, all upper stays upper, mixed case takes the DOS name
  // as typed (upper case); so any upper-case letter gives the DOS name as it
  // is. A name without letters is written in lower case, as a new file is.
  const std::string& old = renameSource->hostName;
  const bool anyUpper = std::any_of(old.begin(), old.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return anyUpper ? target.finalDos : LowerAscii(target.finalDos);
}

bool DosNameCache::CheckTableCurrent(const std::string& hostDir, struct stat* dirStat) {
  struct stat st {};
  if (host_.Stat(hostDir, st) != 0) return false;
  auto it = tables_.find(hostDir);
  if (it != tables_.end() && it->second.listed &&
      (st.st_mtim.tv_sec != it->second.mtime.tv_sec || st.st_mtim.tv_nsec != it->second.mtime.tv_nsec)) {
    it->second.listed = false;
    ++namesGeneration_;
  }
  if (dirStat != nullptr) *dirStat = st;
  return true;
}

bool DosNameCache::SameHostDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  DirTable* tableA = nullptr;
  if (!TableFor(a, false, false, tableA).Ok() || !tableA->identityKnown) return false;
  const dev_t dev = tableA->dev;
  const ino_t ino = tableA->ino;
  DirTable* tableB = nullptr;
  if (!TableFor(b, false, false, tableB).Ok() || !tableB->identityKnown) return false;
  return tableB->dev == dev && tableB->ino == ino;
}

// --- What this layer changed ---------------------------------------------------------

void DosNameCache::DirectoryChanged(const std::string& hostDir) {
  // The table already shows the change: it takes the time the change gave
  // the directory, so only a later change by someone else reads it again.
  // Another program's change in the same moment may hide behind ours, so
  // the table is no longer settled: a name it lacks is asked of the host.
  ++namesGeneration_;
  auto it = tables_.find(hostDir);
  if (it != tables_.end()) {
    struct stat st {};
    if (host_.Stat(hostDir, st) == 0) {
      it->second.mtime = st.st_mtim;
      it->second.settled = false;
    } else {
      it->second.listed = false;
    }
  }
  for (const auto& weak : liveSnapshots_) {
    if (auto snapshot = weak.lock(); snapshot != nullptr && snapshot->hostDir == hostDir) {
      snapshot->stale = true;
    }
  }
}

void DosNameCache::EntryChanged(const std::string& hostDir, const std::string& hostName) {
  for (const auto& weak : liveSnapshots_) {
    auto snapshot = weak.lock();
    if (snapshot == nullptr || snapshot->hostDir != hostDir) continue;
    for (auto& entry : snapshot->entries) {
      if (!entry.IsDot() && snapshot->HostName(entry) == hostName) entry.state = SnapshotEntry::kPending;
    }
  }
}

void DosNameCache::SubtreeGone(const std::string& hostPath) {
  auto inside = [&hostPath](const std::string& path) {
    return path == hostPath ||
           (path.size() > hostPath.size() && path.compare(0, hostPath.size(), hostPath) == 0 &&
            path[hostPath.size()] == '/');
  };
  ++namesGeneration_;
  for (auto it = tables_.begin(); it != tables_.end();) {
    it = inside(it->first) ? tables_.erase(it) : std::next(it);
  }
  for (const auto& weak : liveSnapshots_) {
    if (auto snapshot = weak.lock(); snapshot != nullptr && inside(snapshot->hostDir)) {
      snapshot->stale = true;
    }
  }
}

void DosNameCache::EntryAdded(const std::string& hostDir, const std::string& hostName) {
  auto it = tables_.find(hostDir);
  if (it != tables_.end() && it->second.listed) it->second.names.Add(hostName, kHostFile);
  DirectoryChanged(hostDir);
}

void DosNameCache::EntryCreated(const std::string& hostDir, const std::string& hostName,
                                const std::string& dosName) {
  tables_[hostDir].names.Insert(hostName, dosName, kHostFile);
  DirectoryChanged(hostDir);
}

void DosNameCache::EntryRemoved(const std::string& hostDir, const std::string& hostName) {
  tables_[hostDir].names.Erase(hostName);
  DirectoryChanged(hostDir);
}

void DosNameCache::EntryRenamed(const Resolved& from, const Resolved& to, const std::string& hostName,
                                bool keptHostName) {
  const HostEntryType type = from.type;
  tables_[from.hostDir].names.Erase(from.hostName);
  if (keptHostName) {
    auto it = tables_.find(to.hostDir);
    if (it != tables_.end() && it->second.listed) it->second.names.Add(hostName, type);
  } else {
    tables_[to.hostDir].names.Insert(hostName, to.finalDos, type);
  }
  DirectoryChanged(from.hostDir);
  if (to.hostDir != from.hostDir) DirectoryChanged(to.hostDir);
  if (type != kHostFile) SubtreeGone(JoinHostPath(from.hostDir, from.hostName));
}

namespace {

// Snapshots that went are dropped from the list whenever its length
// reaches a power of two: a list as long as a deep walk's levels costs no
// pass over it per level.
void DropExpired(std::vector<std::weak_ptr<Snapshot>>& live) {
  if ((live.size() & (live.size() - 1)) == 0) {
    live.erase(std::remove_if(live.begin(), live.end(), [](const std::weak_ptr<Snapshot>& s) { return s.expired(); }),
               live.end());
  }
}

}  // namespace

void DosNameCache::Track(const std::shared_ptr<Snapshot>& snapshot) {
  DropExpired(liveSnapshots_);
  liveSnapshots_.push_back(snapshot);
}

DosStatus DosNameCache::ReachExistingEntry(std::string_view dosPath, bool fresh, Resolved& r, DirRef& dir) {
  DosStatus status = ResolveArgument(dosPath, fresh, r);
  if (status.Ok()) status = Existing(r);
  if (!status.Ok()) return status;
  if (const int error = host_.OpenDirectoryOf(r.drive, r.hostDir, dir); error != 0) {
    return host_.Failure(error, IoKind::kOther, r.hostDir);
  }
  return DosStatus::Success();
}

// --- Listings ----------------------------------------------------------------------

DosStatus DosNameCache::ListForSearch(const std::string& hostDir, bool driveRoot, DirTable*& table,
                                      struct stat& dirStat, int& keptFd) {
  table = &TableEntry(hostDir);
  keptFd = -1;
  const int error = ListDirectory(hostDir, *table, &dirStat, &keptFd);
  if (error != 0) {
    tables_.erase(hostDir);
    ++namesGeneration_;
    table = nullptr;
    return ListingError(error, driveRoot);
  }
  return DosStatus::Success();
}

DirTable& DosNameCache::NoteListing(const std::string& hostDir, const std::vector<HostListingEntry>& listing,
                                    const struct stat& dirStat) {
  DirTable& table = TableEntry(hostDir);
  RecordListing(table, listing, dirStat);
  return table;
}

// The entries of a directory open as fd (dirStat its status), as
// ListDirectory reads them: none in a kernel file system.
int DosNameCache::ReadOpenDirectory(int fd, const std::string& hostDir, const struct stat& dirStat,
                                    std::vector<HostListingEntry>& entries) {
  const auto known = kernelDevices_.find(dirStat.st_dev);
  const bool kernel = (!hostDir.empty() && KernelTreeFromHostRoot(hostDir)) ||
                      (known != kernelDevices_.end() && known->second);
  return kernel ? 0 : ReadEntries(fd, entries);
}

// The identities of the directories from the drive's root down to the one
// above the last of chain, as their tables know them or the host tells.
std::shared_ptr<std::vector<std::pair<dev_t, ino_t>>> DosNameCache::AncestryOf(
    const std::vector<std::string>& chain) {
  auto ancestry = std::make_shared<std::vector<std::pair<dev_t, ino_t>>>();
  if (chain.empty()) return ancestry;
  ancestry->reserve(chain.size());
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    auto it = tables_.find(chain[i]);
    if (it != tables_.end() && it->second.identityKnown) {
      ancestry->emplace_back(it->second.dev, it->second.ino);
      continue;
    }
    struct stat st {};
    if (host_.Stat(chain[i], st) == 0) ancestry->emplace_back(st.st_dev, st.st_ino);
  }
  return ancestry;
}

namespace {

// The time a table of names looked up one by one holds: no directory has
// it, so a name the table lacks has the directory listed after all
// (Lookup reads the directory again when its time differs).
constexpr struct timespec kNoListingTime = {0, -1};

bool IsPlainHostName(const std::string& hostName) {
  return !hostName.empty() && !IsDotName(hostName) &&
         hostName.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

DosStatus DosNameCache::NameSingleFile(std::string_view dosDirectory, const std::string& hostName,
                                        std::string& dosName) {
  dosName.clear();
  if (!IsPlainHostName(hostName)) return DosStatus::Error(kDosFileNotFound);
  Resolved directory;
  DosStatus status = ResolveArgument(dosDirectory, false, directory);
  if (!status.Ok()) return status;
  // The directory is named by its trailing "\" ("C:\", "C:\DIR\").
  if (directory.hasFinal) return DosStatus::Error(kDosPathNotFound);
  DirTable& table = TableEntry(directory.hostDir);
  if (!table.listed) {
    // Names looked up one at a time: the table counts as read, at a time no
    // directory has, so any other name asked for lists the directory.
    table.listed = true;
    table.settled = false;
    table.identityKnown = false;
    table.mtime = kNoListingTime;
  }
  // Shown as itself when it is a valid 8.3 name no name known here shows,
  // else under an alias no name known here shows; a name already known
  // keeps its own.
  table.names.Add(hostName, kHostUnknown);
  ++namesGeneration_;
  const DirectoryNames::Entry* entry = table.names.ByHost(hostName);
  if (entry == nullptr) return DosStatus::Error(kDosFileNotFound);
  dosName = entry->dosName;
  return DosStatus::Success();
}

// --- The host behind a DOS name ----------------------------------------------------

DosStatus DosNameCache::HostPath(std::string_view dosPath, std::string& hostPath) {
  Resolved r;
  DosStatus status = Resolve(dosPath, false, r);
  if (!status.Ok()) return status;
  if (!r.hasFinal) {
    hostPath = r.hostDir;
  } else if (r.exists) {
    hostPath = JoinHostPath(r.hostDir, r.hostName);
  } else {
    hostPath = JoinHostPath(r.hostDir, NewHostName(r, nullptr));
  }
  return DosStatus::Success();
}

DosStatus DosNameCache::SameFile(std::string_view pathA, std::string_view pathB, bool& same) {
  same = false;
  Resolved a, b;
  DosStatus status = Resolve(pathA, false, a);
  if (status.Ok()) status = Resolve(pathB, false, b, /*lookUpFinal=*/false);
  if (!status.Ok()) return status;
  // A file that is not there is no other file's twin. Two paths through
  // different directories are taken for different files without a look at
  // the second name: one file under two names in two directories (a hard
  // link) is the copy's own business, and it never replaces its source.
  if (!a.exists || !b.hasFinal || !SameHostDirectory(a.hostDir, b.hostDir)) {
    return DosStatus::Success();
  }
  status = Resolve(pathB, false, b);
  if (!status.Ok()) return status;
  if (!b.exists) return DosStatus::Success();
  struct stat sa {}, sb {};
  if (host_.Stat(JoinHostPath(b.hostDir, b.hostName), sb) != 0 ||
      host_.Stat(JoinHostPath(a.hostDir, a.hostName), sa) != 0) {
    return DosStatus::Success();
  }
  same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return DosStatus::Success();
}

}  // namespace quirval::dos
