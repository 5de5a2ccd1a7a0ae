/*
 * Keeps the drive table and turns DOS path texts into a drive letter plus components below the
 * root. DriveMap stores a host root, an optional root descriptor and a current directory for each
 * letter A to Z. SplitDosPath reads the default drive and current directory from it to resolve
 * relative texts. ParseDriveAssignments edits a list of DriveMapping entries from a
 * semicolon-separated text, and a DriveMap is then built from that list.
 */
#include "dos/drive_map.h"

#include <algorithm>

namespace quirval::dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string TrimSpaces(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  // Only spaces and tabs are trimmed; an all-blank text gives an empty string.
  return std::string(text.substr(start, end - start + 1));
}

std::string NormalizeHostRoot(const std::string& path, const std::string& base) {
  // Only reached with a non-empty path. A relative path is joined to base, then trailing slashes
  // are dropped but a lone "/" is kept: "rel/dir" on "/home/me" gives "/home/me/rel/dir".
  std::string full = path.front() == '/' ? path : JoinHostPath(base, path);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

}  // namespace

DriveMap::DriveMap(const std::vector<DriveMapping>& drives, char defaultDrive)
    : default_(Upper(defaultDrive)) {
  for (const auto& drive : drives) {
    int index = Index(drive.letter);
    // Entries whose letter is not A to Z are skipped; a later entry for the same letter overwrites
    // an earlier one.
    if (index < 0) continue;
    roots_[index] = drive.hostRoot;
    rootFds_[index] = drive.rootFd;
    // Trailing slashes are dropped so later joins never double them; "/" itself is left as it is.
    if (!roots_[index].empty() && roots_[index] != "/") {
      while (roots_[index].size() > 1 && roots_[index].back() == '/') roots_[index].pop_back();
    }
  }
}

int DriveMap::RootFd(char letter) const {
  const int index = Index(letter);
  return index < 0 ? -1 : rootFds_[index];
}

char DriveMap::Upper(char letter) {
  return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
}

int DriveMap::Index(char letter) {
  letter = Upper(letter);
  return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

bool DriveMap::Valid(char letter) const {
  int index = Index(letter);
  return index >= 0 && !roots_[index].empty();
}

bool DriveMap::Removable(char letter) {
  letter = Upper(letter);
  return letter == 'A' || letter == 'B';
}

const std::string& DriveMap::Root(char letter) const {
  static const std::string kNone;
  int index = Index(letter);
  return index < 0 ? kNone : roots_[index];
}

std::vector<std::string>& DriveMap::CurrentDirectory(char letter) {
  int index = Index(letter);
  if (index < 0) {
    noDirectory_.clear();
    return noDirectory_;
  }
  return current_[index];
}

DosStatus SplitDosPath(std::string_view text, DriveMap& drives, bool keepLastRaw, DosPathParts& parts) {
  parts = DosPathParts{};
  if (text.empty()) return DosStatus::Error(kDosPathNotFound);
  parts.drive = drives.DefaultDrive();
  // A drive prefix is only ever the first two characters, "X:"; without one the default drive is
  // used.
  if (text.size() >= 2 && text[1] == ':') {
    char letter = DriveMap::Upper(text[0]);
    if (letter < 'A' || letter > 'Z') return DosStatus::Error(kDosPathNotFound);
    parts.drive = letter;
    text.remove_prefix(2);
  }
  // This check comes after the prefix is taken, so an unprefixed text also fails with 15 when the
  // default drive is unmapped.
  if (!drives.Valid(parts.drive)) return DosStatus::Error(kDosInvalidDrive);

  std::vector<std::string> raw;
  bool absolute = !text.empty() && IsSeparator(text.front());
  bool endsInSeparator = !text.empty() && IsSeparator(text.back());
  size_t start = 0;
  // A run of separators yields no empty components, so "A\\\\B" and "A/B" both give A, B.
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > start) raw.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  // With keepLastRaw, hasLast is always set, and the last component goes into last unresolved,
  // even when it is "." or "..".
  if (keepLastRaw) {
    // A text ending in a separator has an empty last component ("C:").
    parts.hasLast = true;
    if (!endsInSeparator && !raw.empty()) {
      parts.last = raw.back();
      raw.pop_back();
    }
  }

  // A relative text starts from a copy of the drive's current directory. Because ".." on an empty
  // list does nothing, no path climbs above the root.
  if (!absolute) parts.components = drives.CurrentDirectory(parts.drive);
  for (const auto& component : raw) {
    if (component == ".") continue;
    if (component == "..") {
      if (!parts.components.empty()) parts.components.pop_back();
      continue;
    }
    parts.components.push_back(component);
  }
  return DosStatus::Success();
}

void ParseDriveAssignments(std::string_view text, const std::string& base,
                           std::vector<DriveMapping>& drives, std::vector<std::string>& warnings) {
  size_t start = 0;
  // The <= lets a final item with no trailing ";" be read; after it, start passes the end and the
  // loop stops.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string item = TrimSpaces(text.substr(start, end - start));
    start = end + 1;
    if (item.empty()) continue;
    char letter = DriveMap::Upper(item[0]);
    if (item.size() < 2 || item[1] != '=' || letter < 'A' || letter > 'Z') {
      warnings.push_back("QUIRVAL_DRIVES: not understood: " + item);
      continue;
    }
    std::string path = TrimSpaces(std::string_view(item).substr(2));
    auto same = [letter](const DriveMapping& d) { return DriveMap::Upper(d.letter) == letter; };
    // Every earlier mapping for the letter is removed first, so an item with an empty path, such
    // as "Z=", only deletes it.
    drives.erase(std::remove_if(drives.begin(), drives.end(), same), drives.end());
    if (!path.empty()) drives.push_back(DriveMapping{letter, NormalizeHostRoot(path, base)});
  }
}

std::string JoinHostPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace quirval::dos
