#include "dos/dos_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "dos/dos_drive_calls.h"
#include "dos/dos_time.h"

namespace quirval::dos {

namespace {

// The longest host path the kernel takes in one call, its closing zero byte
// included.
constexpr size_t kHostPathLimit = PATH_MAX;

// How many levels of nested enumerations keep their directories open: the
// open directories of a deep tree stay well below the limit of descriptors
// (1024 by default), and a level whose directory was closed meanwhile opens
// it again through the level below when the scan comes back up to it.
constexpr int kOpenLevels = 32;

// A snapshot of the directory as it stood (no entries yet).
std::shared_ptr<Snapshot> NewSnapshot(char drive, bool driveRoot, std::string hostDir, const struct stat& dirStat) {
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->drive = drive;
  snapshot->driveRoot = driveRoot;
  snapshot->hostDir = std::move(hostDir);
  snapshot->dirStamp = DosStampFromUnix(dirStat.st_mtim.tv_sec);
  snapshot->dirMtime = dirStat.st_mtim;
  snapshot->dev = dirStat.st_dev;
  snapshot->ino = dirStat.st_ino;
  return snapshot;
}

// The entries of a listing, already in DOS-name order, taken as they stand;
// "." and ".." first below a drive's root.
void FillEntries(const DirectoryNames& names, Snapshot& snapshot) {
  auto& entries = snapshot.entries;
  entries.reserve(names.Size() + 2);
  if (!snapshot.driveRoot) {
    for (const char* dot : {".", ".."}) {
      SnapshotEntry entry;
      entry.SetDosName(dot);
      entry.fcb = FcbForm(dot);
      entry.type = kHostDirectory;
      entry.state = SnapshotEntry::kReady;
      entry.attributes = kAttrDirectory;
      entry.stamp = snapshot.dirStamp;
      entries.push_back(entry);
    }
  }
  size_t nameBytes = 0;
  names.ForEachInDosOrder(
      [&nameBytes](const std::string& hostName, const DirectoryNames::Entry&) { nameBytes += hostName.size(); });
  snapshot.hostNames.reserve(nameBytes);
  names.ForEachInDosOrder([&](const std::string& hostName, const DirectoryNames::Entry& known) {
    SnapshotEntry entry;
    entry.SetDosName(known.dosName);
    entry.fcb = FcbForm(entry.DosName());
    entry.hostNameAt = static_cast<uint32_t>(snapshot.hostNames.size());
    entry.hostNameLength = static_cast<uint16_t>(hostName.size());
    snapshot.hostNames += hostName;
    entry.type = known.type;
    entries.push_back(entry);
  });
}

// Whether the host path of a directory's entry is too long for the host to
// take (the directory's own path may already be: it is empty then).
bool EntryPathTooLong(const std::string& hostDir, std::string_view hostName) {
  return hostDir.empty() || hostDir.size() + 1 + hostName.size() >= kHostPathLimit;
}

// The host path of a directory's entry; empty when it is too long.
std::string EntryHostPath(const std::string& hostDir, std::string_view hostName) {
  return EntryPathTooLong(hostDir, hostName) ? std::string() : JoinHostPath(hostDir, std::string(hostName));
}

// Whether the first count DOS components name the snapshot's directory:
// its own DOS name last, its parents' before, and the names the first
// snapshot of the chain was found by at the start.
bool NamesDirectory(const Snapshot& snapshot, char drive, const std::vector<std::string>& components,
                    size_t count) {
  const Snapshot* level = &snapshot;
  for (; level->parent != nullptr; level = level->parent.get()) {
    if (count == 0 || components[count - 1] != level->dosName) return false;
    --count;
  }
  return level->drive == drive && level->dosComponents.size() == count &&
         std::equal(level->dosComponents.begin(), level->dosComponents.end(), components.begin());
}

// Whether the DOS directory components name the subdirectory the snapshot
// delivered as entries[index].
bool NamesEntry(const Snapshot& snapshot, size_t index, char drive, const std::vector<std::string>& components) {
  return index < snapshot.entries.size() && !components.empty() &&
         components.back() == snapshot.entries[index].DosName() &&
         NamesDirectory(snapshot, drive, components, components.size() - 1);
}

// A nested snapshot's chain of identities: its parent's with its own after
// it. The parent's list is shared when nothing follows the parent in it
// yet (the first subdirectory below it), else its part is copied.
void ExtendChain(const Snapshot& parent, Snapshot& snapshot) {
  if (parent.chain != nullptr && parent.chain->size() == parent.chainLength) {
    snapshot.chain = parent.chain;
  } else {
    snapshot.chain = std::make_shared<std::vector<std::pair<dev_t, ino_t>>>();
    if (parent.chain != nullptr) {
      snapshot.chain->assign(parent.chain->begin(), parent.chain->begin() + static_cast<ptrdiff_t>(parent.chainLength));
    }
  }
  snapshot.chain->emplace_back(snapshot.dev, snapshot.ino);
  snapshot.chainLength = snapshot.chain->size();
}

// A nested level's directory stays open only while it is one of the last
// levels: the one kOpenLevels above is closed.
void CloseFarAncestor(Snapshot& snapshot) {
  Snapshot* level = &snapshot;
  for (int i = 0; i < kOpenLevels && level != nullptr; ++i) level = level->parent.get();
  if (level != nullptr) level->directory.Reset();
}

}  // namespace

DosStatus DosSearches::BuildSnapshot(char drive, const std::string& hostDir, bool driveRoot,
                                      std::shared_ptr<Snapshot>& snapshot) {
  DirTable* table = nullptr;
  struct stat dirStat {};
  int directoryFd = -1;
  const DosStatus status = names_.ListForSearch(hostDir, driveRoot, table, dirStat, directoryFd);
  if (!status.Ok()) return status;
  // The table now holds exactly the names just listed.
  snapshot = NewSnapshot(drive, driveRoot, hostDir, dirStat);
  snapshot->directory.Reset(directoryFd);
  FillEntries(table->names, *snapshot);
  SetLabel(drive, driveRoot, *snapshot);
  names_.Track(snapshot);
  return DosStatus::Success();
}

DosStatus DosSearches::BuildNestedSnapshot(const std::shared_ptr<Snapshot>& parent, size_t index,
                                            std::shared_ptr<Snapshot>& snapshot) {
  const SnapshotEntry& entry = parent->entries[index];
  const std::string hostName(parent->HostName(entry));
  const std::string hostDir = EntryHostPath(parent->hostDir, hostName);
  const int parentFd = parent->directory.Fd();
  int fd = -1;
  struct stat dirStat {};
  if (parentFd >= 0) {
    // Opened one name deep in the parent's open directory: no path is
    // walked from the root again, however deep the directory lies.
    ++host_.counters.directoryReads;
    fd = openat(parentFd, hostName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ListingError(errno, false);
    ++host_.counters.stats;
    if (fstat(fd, &dirStat) != 0) {
      const int error = errno;
      close(fd);
      return ListingError(error, false);
    }
    // A file system not met on the way down (a mount point) is listed by
    // its path, which finds out what kind it is; one that deep (beyond any
    // path) is read as an ordinary one.
    if (!hostDir.empty() && !names_.DeviceKindKnown(dirStat.st_dev)) {
      close(fd);
      fd = -1;
    }
  } else if (hostDir.empty()) {
    return DosStatus::Error(kDosPathNotFound);
  }
  if (fd < 0) {
    const DosStatus status = BuildSnapshot(parent->drive, hostDir, false, snapshot);
    if (!status.Ok()) return status;
  } else {
    std::vector<HostListingEntry> listing;
    const int error = names_.ReadOpenDirectory(fd, hostDir, dirStat, listing);
    if (error != 0) {
      close(fd);
      return ListingError(error, false);
    }
    snapshot = NewSnapshot(parent->drive, false, hostDir, dirStat);
    snapshot->directory.Reset(fd);
    if (hostDir.empty()) {
      // No path names its files: no table is kept for it.
      DirectoryNames names;
      names.Merge(listing);
      FillEntries(names, *snapshot);
    } else {
      // Its table serves the paths that later name its files.
      FillEntries(names_.NoteListing(hostDir, listing, dirStat).names, *snapshot);
    }
    names_.Track(snapshot);
  }
  snapshot->parent = parent;
  snapshot->dosName = entry.DosName();
  ExtendChain(*parent, *snapshot);
  CloseFarAncestor(*snapshot);
  return DosStatus::Success();
}

// A level whose directory was closed while the levels below it ran gets it
// back through the one ending now, when ".." there is still that directory.
void DosSearches::ReopenParent(const Snapshot& ending) {
  Snapshot& parent = *ending.parent;
  if (parent.directory.Fd() >= 0) return;
  auto reopen = [&](int fd) {
    if (fd < 0) return false;
    struct stat st {};
    ++host_.counters.stats;
    if (fstat(fd, &st) == 0 && st.st_dev == parent.dev && st.st_ino == parent.ino) {
      parent.directory.Reset(fd);
      return true;
    }
    close(fd);
    return false;
  };
  if (ending.directory.Fd() >= 0) {
    ++host_.counters.opens;
    if (reopen(openat(ending.directory.Fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) return;
  }
  if (parent.hostDir.empty()) return;
  ++host_.counters.opens;
  reopen(open(parent.hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

DosStatus DosSearches::BuildLabelSnapshot(const Resolved& dir, std::shared_ptr<Snapshot>& snapshot) {
  struct stat dirStat {};
  if (host_.Stat(dir.hostDir, dirStat) != 0) return ListingError(errno, dir.IsDriveRoot());
  if (!S_ISDIR(dirStat.st_mode)) return ListingError(ENOTDIR, dir.IsDriveRoot());
  snapshot = NewSnapshot(dir.drive, dir.IsDriveRoot(), dir.hostDir, dirStat);
  snapshot->stale = true;  // holds no entries: never taken up again as a listing
  SetLabel(dir.drive, dir.IsDriveRoot(), *snapshot);
  return DosStatus::Success();
}

// Only a drive's root has a label: the name of the drive's directory.
void DosSearches::SetLabel(char drive, bool driveRoot, Snapshot& snapshot) const {
  if (!driveRoot) return;
  std::string label = LabelFromRoot(host_.drives.Root(drive));
  if (label.empty()) return;
  snapshot.hasLabel = true;
  snapshot.labelName = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
  snapshot.labelFcb.fill(' ');
  std::copy(label.begin(), label.end(), snapshot.labelFcb.begin());
}

bool DosSearches::LabelMatches(char drive, const FcbName& pattern) const {
  std::string label = LabelFromRoot(host_.drives.Root(drive));
  if (label.empty()) return false;
  FcbName fcb;
  fcb.fill(' ');
  std::copy(label.begin(), label.end(), fcb.begin());
  return FcbMatches(pattern, fcb);
}

bool DosSearches::StillAsListed(const Snapshot& snapshot) {
  if (snapshot.stale) return false;
  struct stat st {};
  if (!snapshot.hostDir.empty()) {
    if (host_.Stat(snapshot.hostDir, st) != 0) return false;
  } else {
    ++host_.counters.stats;
    if (snapshot.directory.Fd() < 0 || fstat(snapshot.directory.Fd(), &st) != 0) return false;
  }
  return st.st_mtim.tv_sec == snapshot.dirMtime.tv_sec && st.st_mtim.tv_nsec == snapshot.dirMtime.tv_nsec;
}

bool DosSearches::IsLoop(const Snapshot& snapshot, dev_t dev, ino_t ino) {
  if (snapshot.chain == nullptr) return false;
  const auto end = snapshot.chain->begin() + static_cast<ptrdiff_t>(snapshot.chainLength);
  return std::find(snapshot.chain->begin(), end, std::make_pair(dev, ino)) != end;
}

void DosSearches::EnsureEntryDetails(Snapshot& snapshot, SnapshotEntry& entry) {
  if (entry.state != SnapshotEntry::kPending) return;
  // Looked up one name deep in the directory listed, while this layer has
  // not changed that directory since; by the whole path otherwise, unless
  // the directory lies deeper than a path reaches.
  const int dirFd = snapshot.directory.Fd();
  const bool inDirectory = dirFd >= 0 && (!snapshot.stale || snapshot.hostDir.empty());
  if (!inDirectory && snapshot.hostDir.empty()) {
    entry.state = SnapshotEntry::kSkipped;
    return;
  }
  std::string& name = entryPath_;
  if (inDirectory) {
    name.assign(snapshot.HostName(entry));
  } else {
    name = JoinHostPath(snapshot.hostDir, std::string(snapshot.HostName(entry)));
  }
  auto look = [&](struct stat& st, bool followLink) {
    ++host_.counters.stats;
    const int flags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
    return inDirectory ? fstatat(dirFd, name.c_str(), &st, flags) : fstatat(AT_FDCWD, name.c_str(), &st, flags);
  };
  // A link shown as itself: its own size and time, no attribute record.
  auto showLinkItself = [&](const struct stat& own) {
    entry.type = kHostLink;
    entry.size = static_cast<uint64_t>(own.st_size);
    entry.attributes = AttributesFrom(false, 0, snapshot.HostName(entry), own);
    entry.stamp = DosStampFromUnix(own.st_mtim.tv_sec);
    entry.seconds = own.st_mtim.tv_sec;
    entry.state = SnapshotEntry::kReady;
  };
  struct stat st {};
  if (look(st, true) != 0 || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) {
    // A link the kernel will not follow (another user's, in a sticky
    // directory), a dangling one or one to a device shows as itself, so it
    // can be looked at (L) and deleted; a file that went away since the
    // listing is left out quietly.
    struct stat own {};
    if (look(own, false) != 0 || !S_ISLNK(own.st_mode)) {
      entry.state = SnapshotEntry::kSkipped;
      return;
    }
    showLinkItself(own);
    return;
  }
  if (entry.type == kHostLink && !S_ISDIR(st.st_mode)) {
    // Another user's link to a file that user does not own is never
    // followed by a command: listed as itself, not with the size and brand
    // of a file no command here would touch.
    struct stat own {};
    if (look(own, false) == 0 && S_ISLNK(own.st_mode) && own.st_uid != host_.rules.user && own.st_uid != st.st_uid) {
      showLinkItself(own);
      return;
    }
  }
  if (entry.type == kHostUnknown) {
    // The listing did not say what the name is: whether it is a link is
    // asked of the name itself.
    struct stat own {};
    entry.type = look(own, false) == 0 && S_ISLNK(own.st_mode) ? kHostLink
                 : S_ISDIR(st.st_mode)                          ? kHostDirectory
                                                                : kHostFile;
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
  if (!inDirectory) {
    entry.attributes = attributes_.AttributesOf(name, snapshot.HostName(entry), st);
  } else {
    // A kernel that cannot look an attribute record up by directory and
    // name is given the directory's path, or the open directory's where
    // no path reaches it.
    std::string openPath;
    if (snapshot.hostDir.empty()) openPath = DescriptorPath(dirFd);
    entry.attributes = attributes_.AttributesAt(dirFd, snapshot.hostDir.empty() ? openPath : snapshot.hostDir, name, st);
  }
  entry.stamp = DosStampFromUnix(st.st_mtim.tv_sec);
  entry.seconds = st.st_mtim.tv_sec;
  entry.state = SnapshotEntry::kReady;
}

DosStatus DosSearches::Deliver(DosSearchState& state, DosDirEntry& out) {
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
    const std::string_view hostName = snapshot.HostName(entry);
    out = DosDirEntry{std::string(entry.DosName()), entry.attributes, entry.size, entry.stamp};
    out.hostSeconds = entry.seconds;
    out.hostTimeKnown = true;
    lastListing_ = state.snapshot;
    out.hostLink = entry.type == kHostLink;
    out.hostPathTooLong = !entry.IsDot() && EntryPathTooLong(snapshot.hostDir, hostName);
    if ((entry.attributes & kAttrDirectory) != 0 && !entry.IsDot()) {
      deliveredFrom_ = state.snapshot;
      deliveredEntry_ = index;
    }
    return DosStatus::Success();
  }
  state.ended = true;
  if (snapshot.parent != nullptr) {
    ReopenParent(snapshot);
    // The enumeration that started this one can now be taken up again as it was.
    reusable_ = snapshot.parent;
  }
  // Nothing of it is looked up again: its directory and entries go now,
  // whoever still holds the search.
  snapshot.directory.Reset();
  std::vector<SnapshotEntry>().swap(snapshot.entries);
  std::string().swap(snapshot.hostNames);
  return DosStatus::Error(kDosNoMoreFiles);
}

DosStatus DosSearches::FindExact(const Resolved& r, uint8_t attributes, DosSearch& search) {
  auto state = std::make_shared<DosSearchState>();
  state->ended = true;
  search.state = state;
  if (!r.exists) return DosStatus::Error(kDosFileNotFound);
  std::string path = JoinHostPath(r.hostDir, r.hostName);
  struct stat st {};
  if (host_.Stat(path, st) != 0) {
    if (errno == ENOENT) host_.staleSuspect = true;
    return DosStatus::Error(kDosFileNotFound);
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return DosStatus::Error(kDosFileNotFound);
  uint8_t found = attributes_.AttributesOf(path, r.hostName, st);
  if ((found & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~attributes) != 0) {
    return DosStatus::Error(kDosFileNotFound);
  }
  search.entry = DosDirEntry{r.shownDos, found, S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0,
                             DosStampFromUnix(st.st_mtim.tv_sec)};
  search.entry.hostSeconds = st.st_mtim.tv_sec;
  search.entry.hostTimeKnown = true;
  search.entry.hostLink = r.type == kHostLink;
  return DosStatus::Success();
}

DosStatus DosSearches::FindFirst(std::string_view pattern, uint8_t attributes,
                                      DosSearch& search) {
  std::shared_ptr<Snapshot> deliveredFrom = std::move(deliveredFrom_);
  std::shared_ptr<Snapshot> reusable = std::move(reusable_);
  deliveredFrom_.reset();
  reusable_.reset();
  search.state.reset();

  DosPathParts parts;
  DosStatus status = SplitDosPath(pattern, host_.drives, true, parts);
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
    return host_.WithRetry([&](bool fresh) {
      Resolved r;
      const DosStatus resolved = names_.ResolveArgument(pattern, fresh, r);
      if (!resolved.Ok()) return resolved;
      return FindExact(r, attributes, search);
    });
  }

  std::shared_ptr<Snapshot> snapshot;
  const bool labelOnly = attributes == kAttrVolumeLabel;
  if (!labelOnly && deliveredFrom != nullptr &&
      NamesEntry(*deliveredFrom, deliveredEntry_, parts.drive, parts.components)) {
    // The subdirectory its parent's enumeration has just delivered: found
    // through that enumeration, the path from the root not walked again.
    status = BuildNestedSnapshot(deliveredFrom, deliveredEntry_, snapshot);
    if (!status.Ok()) {
      // The scanner goes on with the parent level after a failed subdirectory too.
      reusable_ = deliveredFrom;
      return status;
    }
  } else if (!labelOnly && reusable != nullptr &&
             NamesDirectory(*reusable, parts.drive, parts.components, parts.components.size()) &&
             StillAsListed(*reusable)) {
    snapshot = reusable;  // going on after a subdirectory: no new listing
  } else {
    status = SnapshotByPath(parts, labelOnly, deliveredFrom, reusable, snapshot);
    if (!status.Ok()) return status;
  }
  auto state = std::make_shared<DosSearchState>();
  state->snapshot = snapshot;
  state->pattern = FcbPattern(parts.last);
  state->attributes = attributes;
  state->labelOnly = labelOnly;
  search.state = state;
  status = Deliver(*state, search.entry);
  if (status.error == kDosNoMoreFiles && !HasWildcards(parts.last)) return DosStatus::Error(kDosFileNotFound);
  return status;
}

// The directory of a search found by walking its path from the drive's root.
DosStatus DosSearches::SnapshotByPath(const DosPathParts& parts, bool labelOnly,
                                       const std::shared_ptr<Snapshot>& deliveredFrom,
                                       const std::shared_ptr<Snapshot>& reusable,
                                       std::shared_ptr<Snapshot>& snapshot) {
  Resolved dir;
  dir.drive = parts.drive;
  DosStatus status = names_.ResolveDirectoryChain(parts.drive, parts.components, false, dir.hostChain, nullptr);
  if (!status.Ok()) return status;
  dir.hostDir = dir.hostChain.back();
  // The subdirectory just delivered, named another way (by its host name, say).
  bool nested = false;
  if (deliveredFrom != nullptr && deliveredEntry_ < deliveredFrom->entries.size() && !parts.components.empty()) {
    const std::string delivered =
        EntryHostPath(deliveredFrom->hostDir, deliveredFrom->HostName(deliveredFrom->entries[deliveredEntry_]));
    nested = !delivered.empty() && delivered == dir.hostDir;
  }

  auto build = [&](const Resolved& directory) {
    return labelOnly ? BuildLabelSnapshot(directory, snapshot)
                     : BuildSnapshot(directory.drive, directory.hostDir, directory.IsDriveRoot(), snapshot);
  };
  if (!labelOnly && reusable != nullptr && reusable->hostDir == dir.hostDir && StillAsListed(*reusable)) {
    snapshot = reusable;  // going on after a subdirectory: no new listing
    return DosStatus::Success();
  }
  status = build(dir);
  if (status.error == kDosPathNotFound) {
    // The directory may have been renamed or replaced since its parent was listed.
    Resolved again;
    again.drive = parts.drive;
    if (names_.ResolveDirectoryChain(parts.drive, parts.components, true, again.hostChain, nullptr).Ok()) {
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
  if (nested) {
    snapshot->parent = deliveredFrom;
    snapshot->dosName = parts.components.back();
    ExtendChain(*deliveredFrom, *snapshot);
    CloseFarAncestor(*snapshot);
  } else if (!labelOnly) {
    snapshot->dosComponents = parts.components;
    snapshot->chain = names_.AncestryOf(dir.hostChain);
    snapshot->chain->emplace_back(snapshot->dev, snapshot->ino);
    snapshot->chainLength = snapshot->chain->size();
  }
  return DosStatus::Success();
}

DosStatus DosSearches::FindNext(DosSearch& search) {
  deliveredFrom_.reset();
  reusable_.reset();
  if (search.state == nullptr) return DosStatus::Error(kDosNoMoreFiles);
  return Deliver(*search.state, search.entry);
}

int DosSearches::ListingDirectoryFd(const std::string& hostDir) const {
  const std::shared_ptr<Snapshot> listing = lastListing_.lock();
  if (listing == nullptr || listing->stale || listing->hostDir != hostDir) return -1;
  return listing->directory.Fd();
}

}  // namespace quirval::dos
