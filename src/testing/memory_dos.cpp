/*
 * Keeps whole DOS drives in memory for tests: each drive letter holds a tree of nodes, stored in
 * each directory under their host names and found by their DOS names through that directory's name
 * table. The setup calls (AddDrive, MakeDirectory, PutFile, Content) take host paths like
 * "C:\WORK\a.txt" and follow exact host names. Every DOS service instead resolves its DOS path
 * through Locate, relative to the drive's current directory. Open files live in a handle table: a
 * handle points at a node, or, for a copy under way, owns a pending node that CommitCopy places in
 * the target directory. Searches take a snapshot at find first, and FindNext hands out its
 * entries.
 */
#include "testing/memory_dos.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dos/dos_drive_calls.h"
#include "dos/dos_snapshot.h"
#include "dos/dos_time.h"

namespace quirval::testing_support {

using dos::DosStatus;

namespace {

// AddHandle hands out numbers from here up, so numbers below 5 (which DOS keeps for its standard
// devices) never name a file here.
constexpr dos::DosHandle kFirstHandle = 5;

dos::DosStatus Fail(uint16_t error) { return dos::DosStatus::Error(error); }

// Either separator splits, and empty pieces are dropped, so "\A\\B\" gives {"A", "B"}; the leading
// separator is lost, so callers that care about absolute paths check it themselves (as Locate
// does).
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// Drive letters are compared in upper case everywhere; only ASCII a–z change, anything else passes
// through as it is.
char UpperLetter(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter; }

// Fills both the DOS stamp and the exact host seconds, and marks the host time as known, so a
// caller can use the finer time.
dos::DosDirEntry EntryOf(const std::string& dosName, uint8_t attributes, uint64_t size, int64_t seconds) {
  dos::DosDirEntry entry{dosName, attributes, size, dos::DosStampFromUnix(seconds)};
  entry.hostSeconds = seconds;
  entry.hostTimeKnown = true;
  return entry;
}

}  // namespace

MemoryDos::MemoryDos() = default;
MemoryDos::~MemoryDos() = default;

// Adding a letter again replaces that drive with a fresh empty root. The first drive added becomes
// the default; 0 means none yet.
void MemoryDos::AddDrive(char letter, const std::string& label) {
  Drive& drive = drives_[UpperLetter(letter)];
  drive.root = std::make_unique<Node>();
  drive.root->directory = true;
  drive.label = label;
  if (defaultDrive_ == 0) defaultDrive_ = UpperLetter(letter);
}

MemoryDos::Drive* MemoryDos::DriveOf(char letter) {
  auto it = drives_.find(UpperLetter(letter));
  return it == drives_.end() ? nullptr : &it->second;
}

const MemoryDos::Drive* MemoryDos::DriveOf(char letter) const {
  auto it = drives_.find(UpperLetter(letter));
  return it == drives_.end() ? nullptr : &it->second;
}

// Looks the name up as a DOS name first (upper-cased), then falls back to an exact host name, so
// "readme.txt" and "README.TXT" both find a file stored as "readme.txt". The host name found is
// handed back for the caller's later table lookups.
MemoryDos::Node* MemoryDos::Child(Node& directory, const std::string& name, std::string* hostName) {
  const std::string* host = directory.names.ByDos(dos::UpperAscii(name));
  if (host == nullptr && directory.entries.count(name) != 0) host = &name;
  if (host == nullptr) return nullptr;
  if (hostName != nullptr) *hostName = *host;
  return directory.entries.at(*host).get();
}

// The name table and the entry map must stay in step: every child is registered in both, under the
// same host name.
void MemoryDos::Adopt(Node& directory, const std::string& hostName, std::unique_ptr<Node> node) {
  directory.names.Add(hostName, node->directory ? dos::kHostDirectory : dos::kHostFile);
  directory.entries[hostName] = std::move(node);
}

// Hands ownership back to the caller: Rename and CommitCopy re-adopt the node, while Delete drops
// it. The host name must exist, since at() throws otherwise.
std::unique_ptr<MemoryDos::Node> MemoryDos::Remove(Node& directory, const std::string& hostName) {
  std::unique_ptr<Node> node = std::move(directory.entries.at(hostName));
  directory.entries.erase(hostName);
  directory.names.Erase(hostName);
  return node;
}

// Host paths must start with a letter and a colon; an unknown drive gives null. Parts are matched
// as exact host names, not DOS names. With make, missing parts are created as directories, except
// the last one when lastIsFile. For example, PutFile on "C:\WORK\a.txt" creates the directory WORK
// and the archive file a.txt. Existing nodes keep their kind.
MemoryDos::Node* MemoryDos::Walk(std::string_view hostPath, bool make, bool lastIsFile) {
  Drive* drive = hostPath.size() >= 2 && hostPath[1] == ':' ? DriveOf(hostPath[0]) : nullptr;
  if (drive == nullptr) return nullptr;
  Node* at = drive->root.get();
  const std::vector<std::string> parts = SplitPath(hostPath.substr(2));
  for (size_t i = 0; i < parts.size(); ++i) {
    auto found = at->entries.find(parts[i]);
    if (found == at->entries.end()) {
      if (!make) return nullptr;
      auto node = std::make_unique<Node>();
      node->directory = !(lastIsFile && i + 1 == parts.size());
      node->attributes = node->directory ? dos::kAttrDirectory : dos::kAttrArchive;
      Adopt(*at, parts[i], std::move(node));
      found = at->entries.find(parts[i]);
    }
    at = found->second.get();
  }
  return at;
}

void MemoryDos::MakeDirectory(std::string_view hostPath) { Walk(hostPath, true); }

// The drive must have been added, since Walk gives null for an unknown letter.
void MemoryDos::PutFile(std::string_view hostPath, const std::string& content, int64_t seconds) {
  Node* node = Walk(hostPath, true, true);
  node->data = content;
  node->seconds = seconds;
}

std::optional<std::string> MemoryDos::Content(std::string_view hostPath) const {
  // Walk changes nothing when make is false, so the cast only lets the const call share it.
  // Directories and missing paths give nullopt.
  Node* node = const_cast<MemoryDos*>(this)->Walk(hostPath, false);
  if (node == nullptr || node->directory) return std::nullopt;
  return node->data;
}

// Resolves a DOS path into its drive, parent directory, upper-cased last name and, if that exists,
// its node and host name. A missing last name is not an error, so callers decide between creating
// it and failing. The directory chain is recorded as DOS names in dosDirectories.
dos::DosStatus MemoryDos::Locate(std::string_view dosPath, Place& place) {
  place = Place{};
  place.drive = defaultDrive_;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    place.drive = UpperLetter(dosPath[0]);
    dosPath.remove_prefix(2);
  }
  Drive* drive = DriveOf(place.drive);
  if (drive == nullptr) return Fail(dos::kDosInvalidDrive);
  // A path ending in a separator (or an empty one) names a directory, so it has no last name. The
  // same holds when the last part is "." or "..", which are left for the walk below.
  const bool absolute = !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
  const bool namesDirectory = dosPath.empty() || dosPath.back() == '\\' || dosPath.back() == '/';
  // drive->current holds DOS names (ChangeDirectory stores dosDirectories), so a relative path is
  // just appended to it. For example, with current {"WORK"}, "..\DATA\X.TXT" walks WORK, steps
  // back, then enters DATA; last is "X.TXT" and dosDirectories is {"DATA"}.
  std::vector<std::string> parts = absolute ? std::vector<std::string>{} : drive->current;
  for (std::string& part : SplitPath(dosPath)) parts.push_back(std::move(part));
  if (!namesDirectory && !parts.empty() && parts.back() != "." && parts.back() != "..") {
    place.last = dos::UpperAscii(parts.back());
    parts.pop_back();
  }
  place.directory = drive->root.get();
  std::vector<Node*> chain{place.directory};
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // Both are popped together, keeping dosDirectories one shorter than chain; ".." at the root
      // stays at the root.
      if (chain.size() > 1) chain.pop_back(), place.dosDirectories.pop_back();
      continue;
    }
    std::string hostName;
    Node* next = Child(*chain.back(), part, &hostName);
    // Every part but the last must be an existing directory; a file in the middle counts as a
    // missing path.
    if (next == nullptr || !next->directory) return Fail(dos::kDosPathNotFound);
    place.dosDirectories.push_back(chain.back()->names.ByHost(hostName)->dosName);
    chain.push_back(next);
  }
  place.directory = chain.back();
  if (!place.last.empty()) place.node = Child(*place.directory, place.last, &place.hostName);
  return dos::DosStatus::Success();
}

// --- Drives --------------------------------------------------------------------

bool MemoryDos::DriveValid(char letter) const { return DriveOf(letter) != nullptr; }
// Decided by the letter alone, whether or not the drive was added.
bool MemoryDos::DriveRemovable(char letter) const { return UpperLetter(letter) == 'A' || UpperLetter(letter) == 'B'; }

dos::DosStatus MemoryDos::SetDefaultDrive(char letter) {
  if (!DriveValid(letter)) return Fail(dos::kDosInvalidDrive);
  defaultDrive_ = UpperLetter(letter);
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::GetCurrentDirectory(uint8_t driveNumber, std::string& path) {
  // Drive number 0 means the default drive, and 1 means A. The path comes back without a drive or
  // leading backslash: {"WORK", "SUB"} gives "WORK\SUB", and the root gives "".
  const char letter = driveNumber == 0 ? defaultDrive_ : static_cast<char>('A' + driveNumber - 1);
  const Drive* drive = driveNumber > 26 ? nullptr : DriveOf(letter);
  if (drive == nullptr) return Fail(dos::kDosInvalidDrive);
  path.clear();
  for (const std::string& name : drive->current) path += (path.empty() ? "" : "\\") + name;
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::ChangeDirectory(std::string_view dosPath) {
  Place place;
  const dos::DosStatus status = Locate(dosPath, place);
  if (!status.Ok()) return status;
  // A last name here must be an existing directory; otherwise the whole path already named a
  // directory (trailing separator, ".", "..", or empty, which keeps the current directory).
  if (!place.last.empty()) {
    if (place.node == nullptr || !place.node->directory) return Fail(dos::kDosPathNotFound);
    place.dosDirectories.push_back(place.directory->names.ByHost(place.hostName)->dosName);
  }
  // Sets the current directory of the drive the path named, not necessarily the default drive's.
  DriveOf(place.drive)->current = place.dosDirectories;
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::DiskFreeSpace(uint8_t driveNumber, dos::DosDiskSpace& answer) {
  const char letter = driveNumber == 0 ? defaultDrive_ : static_cast<char>('A' + driveNumber - 1);
  if (driveNumber > 26 || !DriveValid(letter)) return Fail(dos::kDosInvalidDrive);
  // Every valid drive reports the same test-set space. spaceAnswer, when set, replaces the status,
  // while answer is still filled.
  answer = space;
  return spaceAnswer.value_or(dos::DosStatus::Success());
}

dos::DosStatus MemoryDos::VolumeLabel(char letter, std::string& label) {
  const Drive* drive = DriveOf(letter);
  if (drive == nullptr) return Fail(dos::kDosInvalidDrive);
  label = drive->label;
  return dos::DosStatus::Success();
}

// --- Find first / next -----------------------------------------------------------

// The whole listing is taken at find first, each entry ready to deliver.
dos::DosStatus MemoryDos::FindFirst(std::string_view pattern, uint8_t attributes, dos::DosSearch& search) {
  search.state.reset();
  Place place;
  dos::DosStatus status = Locate(pattern, place);
  // An unknown drive in a search pattern reports a missing path instead.
  if (!status.Ok()) return status.error == dos::kDosInvalidDrive ? Fail(dos::kDosPathNotFound) : status;
  // A pattern must end in a name or wildcard, so "C:\WORK\" alone fails.
  if (place.last.empty()) return Fail(dos::kDosPathNotFound);
  auto snapshot = std::make_shared<dos::Snapshot>();
  snapshot->driveRoot = place.dosDirectories.empty();
  const std::string& label = DriveOf(place.drive)->label;
  if (snapshot->driveRoot && !label.empty()) {
    snapshot->hasLabel = true;
    // Labels of more than 8 characters are shown with a dot after the eighth: "BACKUPDISK1" gives
    // "BACKUPDI.SK1". The FCB form keeps them undotted and padded with spaces for matching.
    snapshot->labelName = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
    snapshot->labelFcb.fill(' ');
    std::copy(label.begin(), label.end(), snapshot->labelFcb.begin());
  }
  auto add = [&](const std::string& dosName, const Node& node) {
    dos::SnapshotEntry entry;
    entry.SetDosName(dosName);
    entry.fcb = dos::FcbForm(entry.DosName());
    entry.state = dos::SnapshotEntry::kReady;
    entry.attributes = node.attributes;
    entry.size = node.directory ? 0 : node.data.size();
    entry.stamp = dos::DosStampFromUnix(node.seconds);
    entry.seconds = node.seconds;
    snapshot->entries.push_back(entry);
  };
  if (!snapshot->driveRoot) {
    // Both "." and ".." are built from the current directory's own node, so they share its
    // attributes and time, with size 0.
    add(".", *place.directory);
    add("..", *place.directory);
  }
  place.directory->names.ForEachInDosOrder([&](const std::string& hostName, const dos::DirectoryNames::Entry& known) {
    add(known.dosName, *place.directory->entries.at(hostName));
  });
  auto state = std::make_shared<dos::DosSearchState>();
  state->snapshot = snapshot;
  state->pattern = dos::FcbPattern(place.last);
  state->attributes = attributes;
  // Asking for the label bit alone returns only the label, never files.
  state->labelOnly = attributes == dos::kAttrVolumeLabel;
  search.state = state;
  // FindFirst delivers the first match itself. Only a pattern without wildcards turns an empty
  // result into "file not found".
  status = FindNext(search);
  if (status.error == dos::kDosNoMoreFiles && !dos::HasWildcards(place.last)) {
    return Fail(dos::kDosFileNotFound);
  }
  return status;
}

dos::DosStatus MemoryDos::FindNext(dos::DosSearch& search) {
  dos::DosSearchState* state = search.state.get();
  if (state == nullptr || state->ended || state->snapshot == nullptr) return Fail(dos::kDosNoMoreFiles);
  const dos::Snapshot& snapshot = *state->snapshot;
  // Position 0 means the label has not been tried yet; after that, position k refers to snapshot
  // entry k-1.
  if (state->position == 0) {
    state->position = 1;
    if ((state->attributes & dos::kAttrVolumeLabel) != 0 && snapshot.hasLabel &&
        dos::FcbMatches(state->pattern, snapshot.labelFcb)) {
      search.entry = dos::DosDirEntry{snapshot.labelName, dos::kAttrVolumeLabel, 0, {}};
      return dos::DosStatus::Success();
    }
  }
  while (!state->labelOnly && state->position <= snapshot.entries.size()) {
    const dos::SnapshotEntry& entry = snapshot.entries[state->position++ - 1];
    // Hidden, system and directory entries show only when the search asks for those bits;
    // read-only and archive never filter. For example, attributes 0 lists plain files only.
    const uint8_t special = entry.attributes & (dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory);
    if (!dos::FcbMatches(state->pattern, entry.fcb) || (special & ~state->attributes) != 0) continue;
    search.entry = EntryOf(std::string(entry.DosName()), entry.attributes, entry.size, entry.seconds);
    return dos::DosStatus::Success();
  }
  // Once ended, later calls fail at once without rescanning. Changes made after FindFirst are
  // never seen, since the snapshot was taken then.
  state->ended = true;
  return Fail(dos::kDosNoMoreFiles);
}

// --- Handles -------------------------------------------------------------------

MemoryDos::OpenFile* MemoryDos::FileOf(dos::DosHandle handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : &it->second;
}

// Takes the lowest free number from 5 up, so a closed handle's number is reused next.
dos::DosHandle MemoryDos::AddHandle(OpenFile file) {
  dos::DosHandle handle = kFirstHandle;
  while (files_.count(handle) != 0) ++handle;
  files_.emplace(handle, std::move(file));
  return handle;
}

dos::DosStatus MemoryDos::Create(std::string_view dosPath, uint8_t attributes, dos::DosHandle& handle) {
  handle = 0;
  Place place;
  dos::DosStatus status = Locate(dosPath, place);
  if (!status.Ok()) return status;
  // Only valid 8.3 names can be created; an existing directory or read-only file cannot be
  // replaced.
  if (place.last.empty() || !dos::IsValid83(place.last)) return Fail(dos::kDosPathNotFound);
  if (place.node != nullptr && (place.node->directory || (place.node->attributes & dos::kAttrReadOnly) != 0)) {
    return Fail(dos::kDosAccessDenied);
  }
  if (place.node == nullptr) {
    auto node = std::make_unique<Node>();
    place.node = node.get();
    // A new file is stored under the lower-cased DOS name. An existing one keeps its host name and
    // time, and only loses its data.
    place.hostName = dos::LowerAscii(place.last);
    Adopt(*place.directory, place.hostName, std::move(node));
  }
  place.node->data.clear();
  // Only the low three request bits (read-only, hidden, system) are kept, and archive is always
  // added. The handle is read-write even for a file created read-only.
  place.node->attributes = static_cast<uint8_t>(dos::kAttrArchive | (attributes & 0x07));
  OpenFile file;
  file.node = place.node;
  file.hostName = place.hostName;
  file.access = dos::kOpenReadWrite;
  handle = AddHandle(std::move(file));
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::Open(std::string_view dosPath, uint8_t mode, dos::DosHandle& handle) {
  handle = 0;
  // Only the access bits are checked; higher mode bits are ignored.
  const uint8_t access = mode & 0x07;
  if (access > dos::kOpenReadWrite) return Fail(dos::kDosInvalidAccessCode);
  Place place;
  dos::DosStatus status = Locate(dosPath, place);
  if (!status.Ok()) return status.error == dos::kDosFileNotFound ? Fail(dos::kDosPathNotFound) : status;
  // A path with no last name is a missing path; a named but absent file is a missing file.
  if (place.node == nullptr) return Fail(place.last.empty() ? dos::kDosPathNotFound : dos::kDosFileNotFound);
  if (place.node->directory) return Fail(dos::kDosAccessDenied);
  // A read-only file opens only for reading.
  if (access != dos::kOpenRead && (place.node->attributes & dos::kAttrReadOnly) != 0) {
    return Fail(dos::kDosAccessDenied);
  }
  OpenFile file;
  file.node = place.node;
  file.hostName = place.hostName;
  file.access = access;
  handle = AddHandle(std::move(file));
  return dos::DosStatus::Success();
}

// Reads into buffer (data null) or writes data, at *at or at the handle's
// position, which then moves on.
dos::DosStatus MemoryDos::Transfer(dos::DosHandle handle, const uint64_t* at, void* buffer, const void* data, uint32_t count,
                              uint32_t& transferred) {
  transferred = 0;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(dos::kDosInvalidHandle);
  const bool writing = data != nullptr;
  // A read-only handle cannot write, and a write-only handle cannot read. Whether this is a write
  // is decided by data being non-null.
  if (file->access == (writing ? dos::kOpenRead : dos::kOpenWrite)) return Fail(dos::kDosAccessDenied);
  std::string& bytes = DataOf(*file).data;
  const uint64_t from = at != nullptr ? *at : file->position;
  if (writing && count > 0) {
    // Writing past the end fills the gap with zeros: in a 10-byte file, writing 4 bytes at 20
    // leaves 24 bytes, with bytes 10–19 zero.
    if (bytes.size() < from + count) bytes.resize(from + count, '\0');
    std::memcpy(bytes.data() + from, data, count);
    transferred = count;
  } else if (from < bytes.size()) {
    // Reads stop at the end: with 100 bytes, position 90 and count 32, 10 bytes come back. At or
    // past the end, 0 bytes come back with success.
    transferred = static_cast<uint32_t>(std::min<uint64_t>(count, bytes.size() - from));
    std::memcpy(buffer, bytes.data() + from, transferred);
  }
  // Only handle-position transfers move the position; ReadAt and WriteAt leave it alone.
  if (at == nullptr) file->position = from + transferred;
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::Read(dos::DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred) {
  return Transfer(handle, nullptr, buffer, nullptr, count, transferred);
}

dos::DosStatus MemoryDos::ReadAt(dos::DosHandle handle, uint64_t position, void* buffer, uint32_t count,
                            uint32_t& transferred) {
  return Transfer(handle, &position, buffer, nullptr, count, transferred);
}

dos::DosStatus MemoryDos::Write(dos::DosHandle handle, const void* buffer, uint32_t count, uint32_t& transferred) {
  OpenFile* file = FileOf(handle);
  if (count == 0 && file != nullptr && file->access != dos::kOpenRead) {
    transferred = 0;
    // Resizing also extends with zeros when the position lies past the end.
    DataOf(*file).data.resize(file->position, '\0');  // DOS: a write of nothing cuts the file there
    return dos::DosStatus::Success();
  }
  static const char kNothing = 0;
  // A zero-length write on an unknown or read-only handle still goes through Transfer as a write,
  // via the non-null kNothing, so it gets the same invalid-handle or access-denied answer.
  return Transfer(handle, nullptr, nullptr, count == 0 ? &kNothing : buffer, count, transferred);
}

dos::DosStatus MemoryDos::WriteAt(dos::DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                             uint32_t& transferred) {
  static const char kNothing = 0;
  // kNothing makes even an empty WriteAt count as a write for the access check. It writes nothing
  // and, unlike Write, never cuts the file.
  return Transfer(handle, &position, nullptr, count == 0 ? &kNothing : buffer, count, transferred);
}

dos::DosStatus MemoryDos::Seek(dos::DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(dos::kDosInvalidHandle);
  if (origin > dos::kSeekFromEnd) return Fail(dos::kDosInvalidFunction);
  // For example, with 100 bytes, seeking -10 from the end gives 90. A position past the end is
  // allowed; only a negative result fails.
  const int64_t base = origin == dos::kSeekFromStart     ? 0
                       : origin == dos::kSeekFromCurrent ? static_cast<int64_t>(file->position)
                                                              : static_cast<int64_t>(DataOf(*file).data.size());
  if (base + offset < 0) return Fail(dos::kDosInvalidFunction);
  file->position = position = static_cast<uint64_t>(base + offset);
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::Close(dos::DosHandle handle) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(dos::kDosInvalidHandle);
  files_.erase(handle);  // an unfinished copy goes with it
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::GetFileTime(dos::DosHandle handle, dos::DosDateTime& stamp) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(dos::kDosInvalidHandle);
  stamp = dos::DosStampFromUnix(DataOf(*file).seconds);
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::SetFileTime(dos::DosHandle handle, dos::DosDateTime stamp) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(dos::kDosInvalidHandle);
  int64_t seconds = 0;
  // A stamp that cannot be turned into host seconds is refused as access denied.
  if (!dos::UnixFromDosStamp(stamp, seconds)) return Fail(dos::kDosAccessDenied);
  // DOS stamps are coarser than seconds, so setting the stamp the file already shows keeps its
  // exact seconds instead of rounding them.
  if (dos::DosStampFromUnix(DataOf(*file).seconds) != stamp) DataOf(*file).seconds = seconds;
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::GetExactFileTime(dos::DosHandle handle, dos::HostFileTime& time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(dos::kDosInvalidHandle);
  time = {DataOf(*file).seconds, 0};
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::SetExactFileTime(dos::DosHandle handle, dos::HostFileTime time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(dos::kDosInvalidHandle);
  DataOf(*file).seconds = time.seconds;
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::GetLengthAndTime(dos::DosHandle handle, uint64_t& length, dos::HostFileTime& time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return Fail(dos::kDosInvalidHandle);
  length = DataOf(*file).data.size();
  time = {DataOf(*file).seconds, 0};
  return dos::DosStatus::Success();
}

// --- Names and attributes -----------------------------------------------------------

dos::DosStatus MemoryDos::Delete(std::string_view dosPath) {
  Place place;
  // CanRemove supplies the error mapping; once it passes, Locate is known to succeed and find the
  // node.
  const dos::DosStatus status = CanRemove(dosPath);
  if (!status.Ok()) return status;
  Locate(dosPath, place);
  // Directories and read-only files cannot be deleted.
  if (place.node->directory || (place.node->attributes & dos::kAttrReadOnly) != 0) {
    return Fail(dos::kDosAccessDenied);
  }
  Remove(*place.directory, place.hostName);
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::CanRemove(std::string_view dosPath) {
  Place place;
  const dos::DosStatus status = Locate(dosPath, place);
  // Besides path errors, a path with no last name, or an absent one, is a missing file.
  if (!status.Ok()) return status.error == dos::kDosFileNotFound ? Fail(dos::kDosPathNotFound) : status;
  return place.node == nullptr ? Fail(dos::kDosFileNotFound) : dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::Rename(std::string_view fromPath, std::string_view toPath) {
  Place from, to;
  dos::DosStatus status = Locate(fromPath, from);
  // The source must exist before the target is looked at, so a missing source reports first.
  if (status.Ok() && from.node == nullptr) status = Fail(dos::kDosFileNotFound);
  if (status.Ok()) status = Locate(toPath, to);
  if (!status.Ok()) return status;
  if (to.drive != from.drive) return Fail(dos::kDosNotSameDevice);
  // The target must be a new valid 8.3 name on the same drive. It may sit in another directory, so
  // a rename also moves entries.
  if (to.last.empty() || !dos::IsValid83(to.last) || to.node != nullptr) return Fail(dos::kDosAccessDenied);
  const std::string& shown = from.directory->names.ByHost(from.hostName)->dosName;
  // Keeps the host name when the DOS name is unchanged, otherwise uses the lower-cased new name.
  // This must be worked out before Remove, which erases the table entry that shown refers to.
  const std::string hostName = shown == to.last ? from.hostName : dos::LowerAscii(to.last);
  Adopt(*to.directory, hostName, Remove(*from.directory, from.hostName));
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::GetAttributes(std::string_view dosPath, uint8_t& attributes) {
  attributes = 0;
  Place place;
  const dos::DosStatus status = Locate(dosPath, place);
  if (!status.Ok()) return status.error == dos::kDosFileNotFound ? Fail(dos::kDosPathNotFound) : status;
  // A path naming a directory (trailing separator, ".", "..", or the root) reports that
  // directory's attributes with the directory bit.
  if (place.last.empty()) {
    attributes = place.directory->attributes | dos::kAttrDirectory;
    return dos::DosStatus::Success();
  }
  if (place.node == nullptr) return Fail(dos::kDosFileNotFound);
  attributes = place.node->attributes;
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::SetAttributes(std::string_view dosPath, uint8_t attributes) {
  constexpr uint8_t kSettable = dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem |
                                dos::kAttrArchive;
  // Bits outside read-only, hidden, system, archive and directory are refused. The directory bit
  // is accepted only on a directory, and a directory always keeps it: setting read-only on one
  // gives read-only plus directory.
  if ((attributes & ~(kSettable | dos::kAttrDirectory)) != 0) return Fail(dos::kDosAccessDenied);
  Place place;
  const dos::DosStatus status = Locate(dosPath, place);
  if (!status.Ok()) return status.error == dos::kDosFileNotFound ? Fail(dos::kDosPathNotFound) : status;
  if (place.node == nullptr) return Fail(dos::kDosFileNotFound);
  if ((attributes & dos::kAttrDirectory) != 0 && !place.node->directory) return Fail(dos::kDosAccessDenied);
  place.node->attributes = static_cast<uint8_t>((attributes & kSettable) |
                                                (place.node->directory ? dos::kAttrDirectory : 0));
  return dos::DosStatus::Success();
}

// --- Copies --------------------------------------------------------------------

dos::DosStatus MemoryDos::CreateCopy(dos::DosHandle source, std::string_view destinationPath, dos::DosHandle& copy) {
  copy = 0;
  OpenFile* from = FileOf(source);
  // Copy handles have no node, so only a plainly opened file can be a source.
  if (from == nullptr || from->node == nullptr) return Fail(dos::kDosInvalidHandle);
  Place place;
  const dos::DosStatus status = Locate(destinationPath, place);
  // The copy goes into the directory Locate resolves, so a destination without a trailing
  // separator puts it in that path's parent, and its last name is not used.
  if (!status.Ok()) return status.error == dos::kDosFileNotFound ? Fail(dos::kDosPathNotFound) : status;
  // The copy takes its source's host name in the destination's directory,
  // and replaces only a file of that very name.
  auto existing = place.directory->entries.find(from->hostName);
  if (existing != place.directory->entries.end()) {
    const Node& target = *existing->second;
    // Copying a file onto itself, or over a directory or a read-only file, is refused.
    if (&target == from->node || target.directory || (target.attributes & dos::kAttrReadOnly) != 0) {
      return Fail(dos::kDosAccessDenied);
    }
  }
  OpenFile file;
  // The new file stays out of the directory until CommitCopy, so an abandoned or closed copy
  // leaves no trace.
  file.pending = std::make_unique<Node>();
  file.targetDirectory = place.directory;
  file.hostName = from->hostName;
  file.access = dos::kOpenReadWrite;
  copy = AddHandle(std::move(file));
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::CopyBytes(dos::DosHandle source, dos::DosHandle copy, uint32_t count, uint32_t& read,
                               uint32_t& written) {
  read = written = 0;
  OpenFile* in = FileOf(source);
  OpenFile* out = FileOf(copy);
  if (in == nullptr || out == nullptr) return Fail(dos::kDosInvalidHandle);
  std::string bytes(count, '\0');
  // Goes through Read and Write, so both handles' positions advance. Fewer bytes come back near
  // the source's end, and only those are written.
  dos::DosStatus status = Read(source, bytes.data(), count, read);
  if (status.Ok()) status = Write(copy, bytes.data(), read, written);
  return status;
}

dos::DosStatus MemoryDos::CommitCopy(dos::DosHandle source, dos::DosHandle copy, bool keepEverything) {
  OpenFile* in = FileOf(source);
  OpenFile* out = FileOf(copy);
  if (in == nullptr || out == nullptr || out->pending == nullptr) return Fail(dos::kDosInvalidHandle);
  std::unique_ptr<Node> made = std::move(out->pending);
  made->seconds = in->node->seconds;
  // The copy always takes the source's time; its attributes are either all of the source's or
  // archive alone.
  made->attributes = keepEverything ? in->node->attributes : static_cast<uint8_t>(dos::kAttrArchive);
  Node& directory = *out->targetDirectory;
  // A file of the same name in the target is replaced now. The copy handle is closed, while the
  // source handle stays open.
  if (directory.entries.count(out->hostName) != 0) Remove(directory, out->hostName);
  Adopt(directory, out->hostName, std::move(made));
  files_.erase(copy);
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::AbandonCopy(dos::DosHandle copy) {
  OpenFile* out = FileOf(copy);
  // Only a copy under way can be abandoned; a plainly opened handle is refused.
  if (out == nullptr || out->pending == nullptr) return Fail(dos::kDosInvalidHandle);
  files_.erase(copy);
  return dos::DosStatus::Success();
}

// --- The host behind a DOS name ----------------------------------------------------

dos::DosStatus MemoryDos::SameFile(std::string_view pathA, std::string_view pathB, bool& same) {
  same = false;
  Place a, b;
  dos::DosStatus status = Locate(pathA, a);
  if (status.Ok()) status = Locate(pathB, b);
  if (!status.Ok()) return status;
  // True only when both paths reach the same existing node, for example "C:\WORK\A.TXT" and
  // "A.TXT" with WORK as the current directory. Missing files and paths naming a directory by a
  // trailing separator give false.
  same = a.node != nullptr && a.node == b.node;
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::HostName(std::string_view dosPath, std::string& hostName) {
  Place place;
  const dos::DosStatus status = Locate(dosPath, place);
  if (!status.Ok()) return status;
  // An existing file gives its stored host name, a missing one its lower-cased DOS name. A path
  // naming a directory gives its lower-cased last DOS name, or "" at the root.
  hostName = !place.last.empty() ? (place.node != nullptr ? place.hostName : dos::LowerAscii(place.last))
             : place.dosDirectories.empty() ? std::string()
                                            : dos::LowerAscii(place.dosDirectories.back());
  return dos::DosStatus::Success();
}

dos::DosStatus MemoryDos::LinkInfo(std::string_view dosPath, dos::HostLinkInfo& info) {
  info = dos::HostLinkInfo{};
  Place place;
  const dos::DosStatus status = Locate(dosPath, place);
  if (!status.Ok()) return status;
  // Only checks that the named entry exists; info stays at its reset value.
  return place.node == nullptr ? Fail(dos::kDosFileNotFound) : dos::DosStatus::Success();
}

}  // namespace quirval::testing_support
