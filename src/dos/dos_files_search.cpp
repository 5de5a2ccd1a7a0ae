/*
 * Serves DOS find-first and find-next from snapshots of a directory. Each snapshot lists the
 * directory through ListDirectory, copies the table's names in DOS order with packed host names,
 * adds dot entries and a drive label, and keeps the directory's descriptor open. Deliver walks a
 * snapshot one position at a time and stats each matching entry lazily. liveSnapshots_ holds
 * snapshots weakly, so that name changes can mark them stale or pending. When FindFirst enters the
 * directory that was just delivered, the new snapshot keeps its parent. Once the child ends, the
 * parent becomes reusable_ and resumes without a new listing, provided the directory's time has
 * not changed.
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
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

namespace quirval::platform {

// --- Find first / next -------------------------------------------------------------

DirectoryHandle::~DirectoryHandle() { Reset(); }

// Closes the descriptor held, if any, before taking the new one.
void DirectoryHandle::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

// A snapshot of the directory as it stood (no entries yet).
std::shared_ptr<Snapshot> HostDosFiles::NewSnapshot(const Resolved& dir, const struct stat& dirStat) {
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->drive = dir.drive;
  snapshot->hostDir = dir.hostDir;
  snapshot->hostChain = dir.hostChain;
  // dirStamp is what dot entries and the label report, and dirMtime is what StillAsListed compares
  // against.
  snapshot->dirStamp = DosStampFromUnix(dirStat.st_mtim.tv_sec);
  snapshot->dirMtime = dirStat.st_mtim;
  return snapshot;
}

// Always lists the directory again, keeping its descriptor for the lookups of each entry. A table
// created here is not trimmed first. On failure, the table is erased and the error is mapped as
// TableFor does.
DosStatus HostDosFiles::BuildSnapshot(const Resolved& dir, std::shared_ptr<Snapshot>& snapshot) {
  auto it = tables_.find(dir.hostDir);
  if (it == tables_.end()) it = tables_.emplace(dir.hostDir, DirTable{}).first;
  DirTable& table = it->second;
  table.lastUse = ++useCounter_;
  struct stat dirStat {};
  int directoryFd = -1;
  int error = ListDirectory(dir.hostDir, table, &dirStat, &directoryFd);
  if (error != 0) {
    tables_.erase(it);
    ++namesGeneration_;
    return ListingError(error, IsDriveRoot(dir));
  }
  // The table now holds exactly the names just listed, already in DOS-name
  // order: the snapshot takes them as they stand.
  snapshot = NewSnapshot(dir, dirStat);
  snapshot->directory.Reset(directoryFd);
  auto& entries = snapshot->entries;
  entries.reserve(table.names.Size() + 2);
  // The first pass only totals the host name lengths, so hostNames is allocated once. Each entry
  // then points into it by offset and length instead of holding its own string.
  size_t nameBytes = 0;
  table.names.ForEachInDosOrder(
      [&nameBytes](const std::string& hostName, const DirectoryNames::Entry&) { nameBytes += hostName.size(); });
  snapshot->hostNames.reserve(nameBytes);
  table.names.ForEachInDosOrder([&](const std::string& hostName, const DirectoryNames::Entry& names) {
    SnapshotEntry entry;
    entry.SetDosName(names.dosName);
    entry.fcb = FcbForm(entry.DosName());
    entry.hostNameAt = static_cast<uint32_t>(snapshot->hostNames.size());
    entry.hostNameLength = static_cast<uint16_t>(hostName.size());
    snapshot->hostNames += hostName;
    entry.type = names.type;
    entries.push_back(entry);
  });
  // ".." is inserted at the front first and "." after it, so a non-root listing begins ".", "..".
  // Both are ready at once, carrying the directory's stamp.
  if (!IsDriveRoot(dir)) {
    for (const char* dot : {"..", "."}) {
      SnapshotEntry entry;
      entry.SetDosName(dot);
      entry.fcb = FcbForm(dot);
      entry.type = kHostDirectory;
      entry.state = SnapshotEntry::kReady;
      entry.attributes = kAttrDirectory;
      entry.stamp = snapshot->dirStamp;
      entries.insert(entries.begin(), entry);
    }
  }
  SetLabel(dir, *snapshot);
  // Expired snapshots are pruned before adding the new one, so the list does not grow with every
  // finished search.
  liveSnapshots_.erase(std::remove_if(liveSnapshots_.begin(), liveSnapshots_.end(),
                                      [](const std::weak_ptr<Snapshot>& s) { return s.expired(); }),
                       liveSnapshots_.end());
  liveSnapshots_.push_back(snapshot);
  return DosStatus::Success();
}

// A label search needs no entries, so the directory is only stat'ed and must be a directory.
DosStatus HostDosFiles::BuildLabelSnapshot(const Resolved& dir, std::shared_ptr<Snapshot>& snapshot) {
  struct stat dirStat {};
  if (HostStat(dir.hostDir, dirStat) != 0) return ListingError(errno, IsDriveRoot(dir));
  if (!S_ISDIR(dirStat.st_mode)) return ListingError(ENOTDIR, IsDriveRoot(dir));
  snapshot = NewSnapshot(dir, dirStat);
  snapshot->stale = true;  // holds no entries: never taken up again as a listing
  SetLabel(dir, *snapshot);
  return DosStatus::Success();
}

// Only a drive's root has a label: the name of the drive's directory.
void HostDosFiles::SetLabel(const Resolved& dir, Snapshot& snapshot) const {
  if (!IsDriveRoot(dir)) return;
  std::string label = LabelFromRoot(drives.Root(dir.drive));
  if (label.empty()) return;
  snapshot.hasLabel = true;
  // A label longer than 8 characters is shown in 8.3 form, so "MYGAMESDISK" becomes
  // "MYGAMESD.ISK". The FCB form holds the undotted label padded with spaces.
  snapshot.labelName = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
  snapshot.labelFcb.fill(' ');
  std::copy(label.begin(), label.end(), snapshot.labelFcb.begin());
}

// Builds the same FCB form as SetLabel, so that FindFirst can tell whether a root-level pattern
// could match the label.
bool HostDosFiles::LabelMatches(char drive, const FcbName& pattern) const {
  std::string label = LabelFromRoot(drives.Root(drive));
  if (label.empty()) return false;
  FcbName fcb;
  fcb.fill(' ');
  std::copy(label.begin(), label.end(), fcb.begin());
  return FcbMatches(pattern, fcb);
}

// A snapshot is reused only when it is not stale and the directory's time matches to the
// nanosecond.
bool HostDosFiles::StillAsListed(const Snapshot& snapshot) {
  if (snapshot.stale) return false;
  struct stat st {};
  if (HostStat(snapshot.hostDir, st) != 0) return false;
  return st.st_mtim.tv_sec == snapshot.dirMtime.tv_sec && st.st_mtim.tv_nsec == snapshot.dirMtime.tv_nsec;
}

// The ancestry is gathered once per snapshot, from each path on the chain. It prefers a table's
// recorded identity and falls back to stat, and a path that cannot be stat'ed is left out.
bool HostDosFiles::IsLoop(Snapshot& snapshot, dev_t dev, ino_t ino) {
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

void HostDosFiles::EnsureEntryDetails(Snapshot& snapshot, SnapshotEntry& entry) {
  if (entry.state != SnapshotEntry::kPending) return;
  // Looked up one name deep in the directory listed, while this layer has
  // not changed that directory since; by the whole path otherwise.
  const int dirFd = snapshot.stale ? -1 : snapshot.directory.Fd();
  // entryPath_ is a reused buffer. It holds either the bare name, relative to the kept descriptor,
  // or the full path.
  std::string& name = entryPath_;
  if (dirFd >= 0) {
    name.assign(snapshot.HostName(entry));
  } else {
    name = JoinHostPath(snapshot.hostDir, std::string(snapshot.HostName(entry)));
  }
  struct stat st {};
  ++counters.stats;
  // A file that went away since the listing is left out quietly.
  if ((dirFd >= 0 ? fstatat(dirFd, name.c_str(), &st, 0) : stat(name.c_str(), &st)) != 0) {
    entry.state = SnapshotEntry::kSkipped;
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    // A directory that leads back to one on the way here would never end.
    if (IsLoop(snapshot, st.st_dev, st.st_ino)) {
      entry.state = SnapshotEntry::kSkipped;
      return;
    }
    // Directories report size 0. Anything that is neither a directory nor a regular file is
    // skipped.
    entry.size = 0;
  } else if (S_ISREG(st.st_mode)) {
    entry.size = static_cast<uint64_t>(st.st_size);
  } else {
    entry.state = SnapshotEntry::kSkipped;
    return;
  }
  entry.attributes = dirFd >= 0 ? AttributesAt(dirFd, snapshot.hostDir, name, st)
                                : AttributesOf(name, snapshot.HostName(entry), st);
  entry.stamp = DosStampFromUnix(st.st_mtim.tv_sec);
  entry.state = SnapshotEntry::kReady;
}

// Position 0 is the label slot, and position n from 1 on is entries[n-1]. Entries are matched
// against the FCB pattern before any stat, so names that do not match cost nothing.
DosStatus HostDosFiles::Deliver(DosSearchState& state, DosDirEntry& out) {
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
    // Hidden, system and directory entries appear only when their bits are asked for, so a
    // directory is skipped unless the directory bit is set. Read-only and archive bits never
    // filter.
    if ((special & ~state.attributes) != 0) continue;
    out = DosDirEntry{std::string(entry.DosName()), entry.attributes, entry.size, entry.stamp};
    lastListing_ = state.snapshot;
    // A delivered subdirectory is remembered, so that a FindFirst into it next counts as nested.
    if ((entry.attributes & kAttrDirectory) != 0 && !entry.IsDot()) {
      deliveredFrom_ = state.snapshot;
      deliveredDirectory_ = JoinHostPath(snapshot.hostDir, std::string(snapshot.HostName(entry)));
    }
    return DosStatus::Success();
  }
  state.ended = true;
  // Closing the descriptor here means a later EnsureEntryDetails on this snapshot falls back to
  // full paths.
  snapshot.directory.Reset();  // no entry of it is looked up again
  // The enumeration that started this one can now be taken up again as it was.
  if (snapshot.parent != nullptr) reusable_ = snapshot.parent;
  return DosStatus::Error(kDosNoMoreFiles);
}

// The state starts out ended, so any FindNext after an exact lookup gives no more files. The stat
// follows links, and attributes filter as they do in Deliver.
DosStatus HostDosFiles::FindExact(const Resolved& r, uint8_t attributes, DosSearch& search) {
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

DosStatus HostDosFiles::FindFirst(std::string_view pattern, uint8_t attributes,
                                      DosSearch& search) {
  // The delivery links are moved out and cleared first, so they hold only for this call, and any
  // early return leaves them empty.
  std::shared_ptr<Snapshot> deliveredFrom = std::move(deliveredFrom_);
  std::string deliveredDirectory = std::move(deliveredDirectory_);
  std::shared_ptr<Snapshot> reusable = std::move(reusable_);
  deliveredFrom_.reset();
  deliveredDirectory_.clear();
  reusable_.reset();
  search.state.reset();

  DosPathParts parts;
  DosStatus status = SplitDosPath(pattern, drives, true, parts);
  // An invalid drive, an empty final part (the pattern ends in a separator) and wildcards in a
  // directory component all give path not found.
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
  // Nested means this search enters the subdirectory that the previous FindFirst or FindNext
  // delivered.
  bool nested = deliveredFrom != nullptr && deliveredDirectory == dir.hostDir;

  std::shared_ptr<Snapshot> snapshot;
  const bool labelOnly = attributes == kAttrVolumeLabel;
  auto build = [&](const Resolved& directory) {
    return labelOnly ? BuildLabelSnapshot(directory, snapshot) : BuildSnapshot(directory, snapshot);
  };
  if (reusable != nullptr && reusable->hostDir == dir.hostDir && StillAsListed(*reusable)) {
    snapshot = reusable;  // going on after a subdirectory: no new listing
  } else {
    status = build(dir);
    // The chain is resolved once more with fresh listings, and the snapshot is built again only if
    // that walk succeeds.
    if (status.error == kDosPathNotFound) {
      // The directory may have been renamed or replaced since its parent was listed.
      Resolved again;
      again.drive = parts.drive;
      if (ResolveDirectoryChain(parts.drive, parts.components, true, again.hostChain, nullptr).Ok()) {
        again.hostDir = again.hostChain.back();
        dir = again;
        status = build(dir);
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
  state->labelOnly = labelOnly;
  search.state = state;
  status = Deliver(*state, search.entry);
  // A pattern without wildcards, such as "." or a label name, that matches nothing gives file not
  // found rather than no more files.
  if (status.error == kDosNoMoreFiles && !HasWildcards(parts.last)) return DosStatus::Error(kDosFileNotFound);
  return status;
}

// Clears the delivery links, so only a FindFirst straight after a delivered subdirectory counts as
// nested. A search without state gives no more files.
DosStatus HostDosFiles::FindNext(DosSearch& search) {
  deliveredFrom_.reset();
  deliveredDirectory_.clear();
  reusable_.reset();
  if (search.state == nullptr) return DosStatus::Error(kDosNoMoreFiles);
  return Deliver(*search.state, search.entry);
}

}  // namespace quirval::platform
