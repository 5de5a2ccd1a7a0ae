/*
 * Maps DOS path text onto host directory entries, keeping one table of names per host directory,
 * keyed by host path. Tables are filled from getdents64, left empty for kernel file systems,
 * evicted by least recent use, and checked against the directory's modification time before a
 * missing name is believed. Every change to a table bumps namesGeneration_, which invalidates
 * memo_, the last directory that Resolve walked to. Delete, CanRemove and Rename resolve through
 * Lookup and act on opened directory descriptors. They then report their changes through
 * DirectoryChanged, EntryAdded and SubtreeGone, so tables and live search snapshots follow them.
 * Each of these operations runs inside WithRetry, whose fresh flag makes Lookup list directories
 * again instead of trusting their tables.
 */
#include "dos/dos_files_impl.h"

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

namespace quirval::platform {

namespace {

// File systems of the kernel that are not entered.
bool IsKernelFileSystem(uint64_t magic) {
  // A true result makes ListDirectory treat the directory as empty instead of reading it, and any
  // type not listed returns false.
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

// Matches only on a component boundary: "/proc" and "/proc/1" match, while "/process" does not.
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

// Real-time seconds, compared with a directory's modification time to decide whether its table is
// settled.
int64_t WallSeconds() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace

namespace dos_files_detail {

// Only exact "." and ".." count; "..." is an ordinary name here.
bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

}  // namespace dos_files_detail

namespace {

// "FOO." names FOO, as in DOS.
std::string DosComponent(std::string_view raw) {
  // Only one trailing dot is dropped: "foo." gives "FOO", "FOO.." gives "FOO.", and "." and ".."
  // stay as they are.
  std::string upper = UpperAscii(raw);
  if (upper.size() > 1 && upper.back() == '.' && !IsDotName(upper)) upper.pop_back();
  return upper;
}

}  // namespace

// True only for a path under /proc, /sys or /dev that no drive root other than "/" contains. Empty
// roots and "/" are skipped, so a drive mapped at the host root does not make kernel trees
// listable. For example, a drive rooted at /proc lets /proc/self be listed normally.
bool HostDosFiles::KernelTreeFromHostRoot(const std::string& hostDir) const {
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

// The entries straight from the kernel in large reads: a directory stream of
// the C library would cost two more calls and a second stat per directory.
int HostDosFiles::ReadEntries(int fd, std::vector<HostListingEntry>& entries) {
  // The 32 KiB buffer is aligned for dirent64 records, and reads go on until getdents64 returns 0
  // at the end of the directory.
  alignas(8) char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    // An interrupted read is retried. Any other error returns errno, and the entries already
    // gathered are then thrown away by ListDirectory, which returns before merging them.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t at = 0; at < got;) {
      const auto* item = reinterpret_cast<const dirent64*>(buffer + at);
      // The offset moves on before any filtering, so every continue below still reaches the next
      // record.
      at += item->d_reclen;
      // This counts every record read, including dot entries and skipped types.
      ++counters.directoryEntries;
      std::string name = item->d_name;
      if (IsDotName(name)) continue;
      HostEntryType type = kHostUnknown;
      switch (item->d_type) {
        case DT_REG: type = kHostFile; break;
        case DT_DIR: type = kHostDirectory; break;
        case DT_LNK: type = kHostLink; break;
        // DT_UNKNOWN is kept for file systems that do not report a type; such an entry is not
        // refused later as a file when a path is walked.
        case DT_UNKNOWN: type = kHostUnknown; break;
        default: continue;  // pipes, sockets and devices are no DOS files
      }
      entries.push_back(HostListingEntry{std::move(name), type});
    }
  }
}

// Returns 0 or an errno. The descriptor goes to the caller through keptFd only on success; in
// every other case it is closed here. On success the table records the listing, its modification
// time, whether it is settled, and the directory's dev/ino identity.
int HostDosFiles::ListDirectory(const std::string& hostDir, DirTable& table, struct stat* dirStat, int* keptFd) {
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
  // A directory that is not under a kernel tree is judged by its file system type, which is cached
  // per device in kernelDevices_. That way each device costs at most one fstatfs, and a failed
  // fstatfs is cached as not kernel.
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
  // A kernel directory is not read, so its table ends up listed with no names in it.
  const int error = kernel ? 0 : ReadEntries(fd, entries);
  if (keptFd != nullptr && error == 0) {
    *keptFd = fd;
  } else {
    close(fd);
  }
  if (error != 0) return error;
  table.names.Merge(entries);
  // Bumping the generation invalidates memo_, because host names in this directory may have
  // changed.
  ++namesGeneration_;
  table.listed = true;
  table.mtime = st.st_mtim;
  // A directory is settled when its modification time is at least kSettledSeconds in the past.
  // Lookup trusts a miss in a settled table and probes the host for a miss in an unsettled one.
  table.settled = st.st_mtim.tv_sec + kSettledSeconds <= WallSeconds();
  table.identityKnown = true;
  table.dev = st.st_dev;
  table.ino = st.st_ino;
  if (dirStat != nullptr) *dirStat = st;
  return 0;
}

// Finds or creates the table for hostDir and refreshes its lastUse. It lists the directory when
// the table has never been listed or when relist is set. On failure the table is erased, the out
// pointer is set to null, and the errno is mapped by ListingError, which is also told whether the
// directory is a drive root.
DosStatus HostDosFiles::TableFor(const std::string& hostDir, bool driveRoot, bool relist,
                                     DirTable*& table) {
  auto it = tables_.find(hostDir);
  if (it == tables_.end()) {
    // Trimming happens before the new table is inserted, so the new table cannot be the one
    // evicted.
    TrimTables();
    it = tables_.emplace(hostDir, DirTable{}).first;
  }
  table = &it->second;
  table->lastUse = ++useCounter_;
  if (table->listed && !relist) return DosStatus::Success();
  int error = ListDirectory(hostDir, *table, nullptr);
  if (error != 0) {
    // Erasing the table invalidates the memo and any pointer to the table, which is why the
    // generation is bumped and table is cleared.
    tables_.erase(it);
    ++namesGeneration_;
    table = nullptr;
    return ListingError(error, driveRoot);
  }
  return DosStatus::Success();
}

// Once the count reaches kMaxTables, the quarter with the smallest lastUse is erased. For example,
// 40 tables drop the 10 oldest, with ties ordered by path through the pair sort.
void HostDosFiles::TrimTables() {
  if (tables_.size() < kMaxTables) return;
  std::vector<std::pair<uint64_t, std::string>> byUse;
  byUse.reserve(tables_.size());
  for (const auto& [path, table] : tables_) byUse.emplace_back(table.lastUse, path);
  std::sort(byUse.begin(), byUse.end());
  for (size_t i = 0; i < byUse.size() / 4; ++i) tables_.erase(byUse[i].second);
  ++namesGeneration_;
}

// Tries three keys in order: the DOS name, the exact host name, then the host name without regard
// to case. hostName and entry are set only when one of them hits.
bool HostDosFiles::FindKnown(const DirTable& table, const std::string& dos, const std::string& raw,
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
    // A hit that ignores case returns no entry, so the entry is fetched again under the stored
    // host name.
    entry = table.names.ByHost(hostName);
    return true;
  }
  return false;
}

// Asks the host for a name the table lacks, trying up to three spellings: as typed, lower case and
// upper case, with repeats skipped. The first spelling that lstat finds as a file, directory or
// link is added to the table. For example, "Readme" tries "Readme", "readme" and "README",
// "readme" tries "readme" and "README", and "123" tries only "123".
bool HostDosFiles::Probe(const std::string& hostDir, DirTable& table, const std::string& raw,
                             std::string& hostName) {
  std::string name = raw;
  if (name.size() > 1 && name.back() == '.' && !IsDotName(name)) name.pop_back();
  // Empty names, dot names and names holding '/' or NUL could step outside hostDir, so they are
  // refused before any lstat.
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
    ++counters.stats;
    // lstat is used so that a link is found as itself, even when its target is missing.
    if (lstat(JoinHostPath(hostDir, *candidate).c_str(), &st) != 0) continue;
    HostEntryType type = S_ISREG(st.st_mode)   ? kHostFile
                         : S_ISDIR(st.st_mode) ? kHostDirectory
                         : S_ISLNK(st.st_mode) ? kHostLink
                                               : kHostUnknown;
    if (type == kHostUnknown) continue;  // pipes, sockets and devices are no DOS files
    table.names.Add(*candidate, type);
    // The table gained a name, so the memo is invalidated.
    ++namesGeneration_;
    hostName = *candidate;
    return true;
  }
  return false;
}

// Success with an empty hostName means the name is not there; an error status comes only from a
// failed listing. entry, when given, receives the table entry or null.
DosStatus HostDosFiles::Lookup(const std::string& hostDir, bool driveRoot, const std::string& raw, bool fresh,
                               std::string& hostName, const DirectoryNames::Entry** entry) {
  hostName.clear();
  const DirectoryNames::Entry* found = nullptr;
  if (entry != nullptr) *entry = nullptr;
  DirTable* table = nullptr;
  auto known = tables_.find(hostDir);
  // alreadyListed is taken before TableFor runs, so a table that this very call lists is not
  // checked again.
  const bool alreadyListed = known != tables_.end() && known->second.listed;
  if (alreadyListed && !fresh) {
    table = &known->second;
    table->lastUse = ++useCounter_;
  } else {
    DosStatus status = TableFor(hostDir, driveRoot, fresh, table);
    if (!status.Ok()) return status;
  }
  const std::string dos = DosComponent(raw);
  // A miss is final when the table was listed just now, either because fresh forced it or because
  // it had never been listed.
  if (FindKnown(*table, dos, raw, hostName, found) || fresh || !alreadyListed) {
    if (entry != nullptr) *entry = found;
    return DosStatus::Success();  // known, or listed just now
  }
  // Not in the table. The directory is read again only when its time says
  // another program changed it; a table too young to be sure of asks the
  // host for the name itself, which costs the same in any directory.
  struct stat st {};
  // If the directory cannot be stat'ed, the result is reported as "not found" rather than as an
  // error.
  if (HostStat(hostDir, st) != 0) return DosStatus::Success();
  // Both seconds and nanoseconds must match. Any difference means another program changed the
  // directory, so it is listed again and searched once more.
  if (st.st_mtim.tv_sec != table->mtime.tv_sec || st.st_mtim.tv_nsec != table->mtime.tv_nsec) {
    DosStatus status = TableFor(hostDir, driveRoot, true, table);
    if (!status.Ok()) return status;
    // The result is ignored: a second miss leaves hostName empty, which means not found.
    FindKnown(*table, dos, raw, hostName, found);
  } else if (!table->settled && Probe(hostDir, *table, raw, hostName)) {
    found = table->names.ByHost(hostName);
  }
  if (entry != nullptr) *entry = found;
  return DosStatus::Success();
}

// --- Resolution ----------------------------------------------------------------

DosStatus HostDosFiles::ResolveDirectoryChain(char drive,
                                                  const std::vector<std::string>& components,
                                                  bool fresh, std::vector<std::string>& chain,
                                                  std::vector<std::string>* shownNames) {
  // chain[0] is the drive root, and each component is looked up in the last directory in the
  // chain. A missing component, or one the table marks as a file, gives path not found, while
  // links and unknown types are walked into. For example, root /home/u/c with {"GAMES","DOOM"}
  // gives {/home/u/c, /home/u/c/games, /home/u/c/games/doom} when the host names are in lower
  // case.
  chain.clear();
  chain.push_back(drives.Root(drive));
  for (const auto& component : components) {
    std::string host;
    const DirectoryNames::Entry* entry = nullptr;
    // A chain of size 1 means the directory being searched is the drive root, which ListingError
    // treats on its own.
    DosStatus status = Lookup(chain.back(), chain.size() == 1, component, fresh, host, &entry);
    if (!status.Ok()) return status;
    if (host.empty()) return DosStatus::Error(kDosPathNotFound);
    if (entry != nullptr && entry->type == kHostFile) return DosStatus::Error(kDosPathNotFound);
    // The DOS name shown is the table's form when there is an entry, and the component as typed
    // otherwise.
    if (shownNames != nullptr) shownNames->push_back(entry != nullptr ? entry->dosName : component);
    chain.push_back(JoinHostPath(chain.back(), host));
  }
  return DosStatus::Success();
}

DosStatus HostDosFiles::ResolveArgument(std::string_view dosPath, bool fresh, Resolved& r, bool lookUpFinal) {
  const DosStatus status = Resolve(dosPath, fresh, r, lookUpFinal);
  // For a path given as an argument, a missing final name, or wildcards in it, are reported as
  // path not found. All other statuses pass through unchanged.
  return status.error == kDosFileNotFound ? DosStatus::Error(kDosPathNotFound) : status;
}

DosStatus HostDosFiles::Existing(const Resolved& r) {
  // A path with no final name, such as "C:\" or one ending in a dot name, gives path not found,
  // while a missing final name gives file not found.
  if (r.hasFinal && r.exists) return DosStatus::Success();
  return DosStatus::Error(r.hasFinal ? kDosFileNotFound : kDosPathNotFound);
}

namespace {

// The directory part of a path that names its drive and starts at its root
// ("C:\DIR\" of "C:\DIR\FILE.EXE"), or nothing: such a text names the same
// directory whatever the current drive and directories are.
std::string_view AbsoluteDirectoryPart(std::string_view dosPath) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  // Only "X:\" or "X:/" at the start qualifies, so relative forms such as "C:FILE" or "\DIR\FILE"
  // give an empty result.
  if (dosPath.size() < 3 || dosPath[1] != ':' || !separator(dosPath[2])) return {};
  size_t end = dosPath.size();
  while (!separator(dosPath[end - 1])) --end;
  return dosPath.substr(0, end);
}

}  // namespace

bool HostDosFiles::DirectoryFromMemo(std::string_view directoryPart, Resolved& r, bool& driveRoot) const {
  // The memo holds only while no table has changed since it was stored, and only for exactly the
  // same directory text. Comparison is case-sensitive, so "c:\dir\" misses a memo of "C:\DIR\".
  if (directoryPart.empty() || memo_.generation != namesGeneration_ || directoryPart != memo_.dosDirectory) {
    return false;
  }
  r.drive = memo_.drive;
  // Only drive, hostDir and the root flag come from the memo; r.hostChain stays empty.
  r.hostDir = memo_.hostDir;
  driveRoot = memo_.driveRoot;
  return true;
}

DosStatus HostDosFiles::Resolve(std::string_view dosPath, bool fresh, Resolved& r, bool lookUpFinal) {
  r = Resolved{};
  // A file in the directory the last path went through (the files of one
  // listing, one after the other) skips the walk down to it.
  const std::string_view directoryPart = AbsoluteDirectoryPart(dosPath);
  // When there is no absolute directory part, last holds the whole path here, and it is replaced
  // by parts.last once the path is split.
  std::string last(dosPath.substr(directoryPart.size()));
  bool driveRoot = false;
  // The memo is bypassed on a fresh pass, for a path ending in a separator, and for a dot name as
  // the last part.
  if (fresh || last.empty() || IsDotName(last) || !DirectoryFromMemo(directoryPart, r, driveRoot)) {
    DosPathParts parts;
    DosStatus status = SplitDosPath(dosPath, drives, true, parts);
    if (!status.Ok()) return status;
    r.drive = parts.drive;
    if (parts.last == "." || parts.last == "..") {
      // "C:\DIR\.." names a directory: follow it like the others.
      status = SplitDosPath(dosPath, drives, false, parts);
      if (!status.Ok()) return status;
    }
    std::vector<std::string> chain;
    status = ResolveDirectoryChain(r.drive, parts.components, fresh, chain, nullptr);
    if (!status.Ok()) return status;
    r.hostDir = chain.back();
    driveRoot = chain.size() == 1;
    last = std::move(parts.last);
    // Only absolute paths with an ordinary final name are remembered, stamped with the current
    // generation.
    if (!directoryPart.empty() && !IsDotName(last)) {
      memo_ = DirectoryMemo{std::string(directoryPart), r.drive, r.hostDir, driveRoot, namesGeneration_};
    }
  }
  // No final name leaves hasFinal false, which Existing turns into path not found.
  if (last.empty() || IsDotName(last)) return DosStatus::Success();
  if (HasWildcards(last)) return DosStatus::Error(kDosFileNotFound);
  r.hasFinal = true;
  // finalDos is upper case without a trailing dot, and it is what a new host name is built from.
  // finalRaw keeps the text as typed, for lookups.
  r.finalDos = DosComponent(last);
  r.finalRaw = std::move(last);
  // Rename resolves its target this way first, so exists stays false until the target is resolved
  // a second time.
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

// A new file gets the DOS name in lower case. A rename that keeps the shown DOS name keeps the
// host name. Otherwise the old host name decides: "notes.txt" renamed to NEW.TXT becomes
// "new.txt", while "Notes.txt" becomes "NEW.TXT".
std::string HostDosFiles::NewHostName(const Resolved& target, const Resolved* renameSource) {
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

// Marks a listed table as unlisted when the directory's modification time differs, so the next
// TableFor lists it again. Returns false only when the directory cannot be stat'ed.
bool HostDosFiles::CheckTableCurrent(const std::string& hostDir, struct stat* dirStat) {
  struct stat st {};
  if (HostStat(hostDir, st) != 0) return false;
  auto it = tables_.find(hostDir);
  if (it != tables_.end() && it->second.listed &&
      (st.st_mtim.tv_sec != it->second.mtime.tv_sec || st.st_mtim.tv_nsec != it->second.mtime.tv_nsec)) {
    it->second.listed = false;
    ++namesGeneration_;
  }
  if (dirStat != nullptr) *dirStat = st;
  return true;
}

// Two different paths count as the same directory when their tables record the same device and
// inode. Listing either of them, or a missing identity, makes the result false.
bool HostDosFiles::SameHostDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  DirTable* tableA = nullptr;
  if (!TableFor(a, false, false, tableA).Ok() || !tableA->identityKnown) return false;
  // dev and ino are copied before the second TableFor, because that call may trim or erase tableA.
  const dev_t dev = tableA->dev;
  const ino_t ino = tableA->ino;
  DirTable* tableB = nullptr;
  if (!TableFor(b, false, false, tableB).Ok() || !tableB->identityKnown) return false;
  return tableB->dev == dev && tableB->ino == ino;
}

// --- What this layer changed ---------------------------------------------------------

void HostDosFiles::DirectoryChanged(const std::string& hostDir) {
  // The table already shows the change: it takes the time the change gave
  // the directory, so only a later change by someone else reads it again.
  // Another program's change in the same moment may hide behind ours, so
  // the table is no longer settled: a name it lacks is asked of the host.
  ++namesGeneration_;
  // With the table's time set to the time after the change, only a later change by someone else
  // makes Lookup list the directory again. If the stat fails, the table is marked unlisted
  // instead.
  auto it = tables_.find(hostDir);
  if (it != tables_.end()) {
    struct stat st {};
    if (HostStat(hostDir, st) == 0) {
      it->second.mtime = st.st_mtim;
      it->second.settled = false;
    } else {
      it->second.listed = false;
    }
  }
  // Stale snapshots look their entries up by full path, and StillAsListed never reuses them.
  for (const auto& weak : liveSnapshots_) {
    if (auto snapshot = weak.lock(); snapshot != nullptr && snapshot->hostDir == hostDir) {
      snapshot->stale = true;
    }
  }
}

// Matching entries in live snapshots of hostDir go back to pending, so their size, attributes and
// stamp are read again when they are next delivered. Dot entries are left alone.
void HostDosFiles::EntryChanged(const std::string& hostDir, const std::string& hostName) {
  for (const auto& weak : liveSnapshots_) {
    auto snapshot = weak.lock();
    if (snapshot == nullptr || snapshot->hostDir != hostDir) continue;
    for (auto& entry : snapshot->entries) {
      if (!entry.IsDot() && snapshot->HostName(entry) == hostName) entry.state = SnapshotEntry::kPending;
    }
  }
}

// Drops the table of hostPath and of every directory below it, on '/' boundaries: "/a/b" covers
// "/a/b/c" but not "/a/bc". Snapshots inside it are marked stale.
void HostDosFiles::SubtreeGone(const std::string& hostPath) {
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

void HostDosFiles::EntryAdded(const std::string& hostDir, const std::string& hostName) {
  auto it = tables_.find(hostDir);
  // An unlisted table is left as it is, because the new name will appear when the table is listed.
  // A listed one gains the name as a file.
  if (it != tables_.end() && it->second.listed) it->second.names.Add(hostName, kHostFile);
  DirectoryChanged(hostDir);
}

// --- Names ---------------------------------------------------------------------------

DosStatus HostDosFiles::ReachExistingEntry(std::string_view dosPath, bool fresh, Resolved& r, DirRef& dir) {
  // Resolves the path, requires an existing final name, and opens the directory that holds it. The
  // descriptor lets later calls act in that directory by name alone.
  DosStatus status = ResolveArgument(dosPath, fresh, r);
  if (status.Ok()) status = Existing(r);
  if (!status.Ok()) return status;
  if (const int error = OpenDirectoryOf(r.drive, r.hostDir, dir); error != 0) {
    return HostFailure(error, static_cast<int>(IoKind::kOther), r.hostDir);
  }
  return DosStatus::Success();
}

DosStatus HostDosFiles::Delete(std::string_view dosPath) {
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DirRef dir;
    DosStatus status = ReachExistingEntry(dosPath, fresh, r, dir);
    if (!status.Ok()) return status;
    const std::string path = JoinHostPath(r.hostDir, r.hostName);
    struct stat st {};
    ++counters.stats;
    // AT_SYMLINK_NOFOLLOW checks the entry itself. An ENOENT means the table showed a name the
    // host no longer has, which is recorded in staleSuspect_.
    if (fstatat(dir.Get(), r.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) staleSuspect_ = true;
      return HostFailure(errno, static_cast<int>(IoKind::kOther), path);
    }
    // A link is removed itself: the file it points to is not the one named.
    // Anything else is what was looked at; the name goes from the very
    // directory looked in.
    if (!S_ISLNK(st.st_mode) && (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) {
      // A directory, or an entry the owner cannot write (the DOS read-only case), is refused. A
      // link is never refused here.
      return DosStatus::Error(kDosAccessDenied);
    }
    ++counters.others;
    if (unlinkat(dir.Get(), r.hostName.c_str(), 0) != 0) {
      if (errno == ENOENT) staleSuspect_ = true;
      return HostFailure(errno, static_cast<int>(IoKind::kOther), path);
    }
    tables_[r.hostDir].names.Erase(r.hostName);
    DirectoryChanged(r.hostDir);
    return DosStatus::Success();
  });
}

// Checks, without removing anything, whether the entry could be removed. Immutable or append-only
// flags on the entry or on its directory deny removal, as does a sticky directory when the
// effective user is not root and owns neither the entry nor the directory. Failing all of those,
// write and search permission on the directory, checked with effective ids, decide. Each denial
// records its errno and path in lastError_.
DosStatus HostDosFiles::CanRemove(std::string_view dosPath) {
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DirRef dir;
    DosStatus status = ReachExistingEntry(dosPath, fresh, r, dir);
    if (!status.Ok()) return status;
    const std::string path = JoinHostPath(r.hostDir, r.hostName);
    struct statx entry {}, holder {};
    ++counters.stats;
    // Two stat calls are counted, one for the entry and one for its directory.
    ++counters.stats;
    // An empty name with AT_EMPTY_PATH stats the directory descriptor itself, which gives the
    // holder's mode, owner and flags.
    if (statx(dir.Get(), r.hostName.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &entry) != 0 ||
        statx(dir.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &holder) != 0) {
      if (errno == ENOENT) staleSuspect_ = true;
      return HostFailure(errno, static_cast<int>(IoKind::kOther), path);
    }
    constexpr uint64_t kFixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((entry.stx_attributes & kFixed) != 0 || (holder.stx_attributes & kFixed) != 0) {
      lastError_ = HostErrorInfo{EPERM, path};
      return DosStatus::Error(kDosAccessDenied);
    }
    const bool keptForOwner = (holder.stx_mode & S_ISVTX) != 0 && euid_ != 0 && euid_ != entry.stx_uid &&
                              euid_ != holder.stx_uid;
    ++counters.stats;
    if (keptForOwner || faccessat(dir.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
      lastError_ = HostErrorInfo{keptForOwner ? EPERM : errno, path};
      return DosStatus::Error(kDosAccessDenied);
    }
    return DosStatus::Success();
  });
}

// Returns 0 or an errno. Where renameat2 with RENAME_NOREPLACE fails with EINVAL or ENOSYS, any
// existing target gives EEXIST, including a dangling link, because fstatat does not follow it.
// Otherwise a plain renameat is done.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
  if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

DosStatus HostDosFiles::RenameNoReplaceTo(int fromDir, const std::string& fromName, int toDir,
                                          const std::string& hostDir, const std::string& name, bool fresh) {
  ++counters.others;
  const int error = RenameNoReplaceAt(fromDir, fromName, toDir, name);
  if (error == 0) return DosStatus::Success();
  // An existing target is reported as access denied. On a pass that trusted the tables, it also
  // marks them as suspect.
  if (error == EEXIST || error == ENOTEMPTY) {
    // A host file of that name that the table did not show: never replaced.
    if (!fresh) staleSuspect_ = true;
    return DosStatus::Error(kDosAccessDenied);
  }
  if (error == ENOENT) staleSuspect_ = true;
  return HostFailure(error, static_cast<int>(IoKind::kOther), JoinHostPath(hostDir, name));
}

// The source must exist. The target is first resolved without looking up its final name, and must
// be on the same drive with a valid 8.3 final name. The host name comes from NewHostName. After
// the rename, the tables of both directories are updated and told of the change.
DosStatus HostDosFiles::Rename(std::string_view fromPath, std::string_view toPath) {
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved from;
    DosStatus status = ResolveArgument(fromPath, fresh, from);
    if (status.Ok()) status = Existing(from);
    if (!status.Ok()) return status;
    Resolved to;
    status = ResolveArgument(toPath, fresh, to, /*lookUpFinal=*/false);
    if (!status.Ok()) return status;
    if (to.drive != from.drive) return DosStatus::Error(kDosNotSameDevice);
    if (!to.hasFinal || !IsValid83(to.finalDos)) return DosStatus::Error(kDosAccessDenied);
    const std::string chosen = NewHostName(to, &from);
    // A move keeps the file's host name: only a file of that very name is
    // in its way, not one that merely shows the same DOS name there, and
    // the rename itself refuses that one. A new name is refused when any
    // name there shows it.
    const bool keepsHostName = chosen == from.hostName && from.shownDos == to.finalDos;
    if (keepsHostName) {
      // The target table only needs its time checked, so that a stale listing is marked for
      // listing again.
      CheckTableCurrent(to.hostDir);
    } else {
      // This second resolve looks up the final name, so that any name already showing the new DOS
      // name refuses the rename.
      status = ResolveArgument(toPath, fresh, to);
      if (!status.Ok()) return status;
      if (to.exists) return DosStatus::Error(kDosAccessDenied);
    }
    // The source path is built before the rename for SubtreeGone, which drops tables under the old
    // location.
    std::string source = JoinHostPath(from.hostDir, from.hostName);
    DirRef fromDir, toDir;
    if (const int error = OpenDirectoryOf(from.drive, from.hostDir, fromDir); error != 0) {
      return HostFailure(error, static_cast<int>(IoKind::kOther), from.hostDir);
    }
    if (const int error = OpenDirectoryOf(to.drive, to.hostDir, toDir); error != 0) {
      return HostFailure(error, static_cast<int>(IoKind::kOther), to.hostDir);
    }
    status = RenameNoReplaceTo(fromDir.Get(), from.hostName, toDir.Get(), to.hostDir, chosen, fresh);
    if (!status.Ok()) return status;
    HostEntryType type = from.type;
    tables_[from.hostDir].names.Erase(from.hostName);
    if (keepsHostName) {
      auto it = tables_.find(to.hostDir);
      // Moving a host name adds it only to a listed table, because an unlisted one picks it up
      // when it is next listed.
      if (it != tables_.end() && it->second.listed) it->second.names.Add(chosen, type);
    } else {
      tables_[to.hostDir].names.Insert(chosen, to.finalDos, type);
    }
    DirectoryChanged(from.hostDir);
    if (to.hostDir != from.hostDir) DirectoryChanged(to.hostDir);
    // A directory, link or unknown entry may hold tables under its old path, and those host paths
    // no longer exist.
    if (type != kHostFile) SubtreeGone(source);
    return DosStatus::Success();
  });
}

}  // namespace quirval::platform
