// Drive letters and their host directories, each drive's current directory,
// and DOS path texts taken apart into a drive and its components.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_types.h"

namespace quirval::dos {

class DriveMap {
 public:
  DriveMap(const std::vector<DriveMapping>& drives, char defaultDrive);

  bool Valid(char letter) const;
  static bool Removable(char letter);
  // The host directory of a mapped drive ("" when not mapped).
  const std::string& Root(char letter) const;
  // The open directory the drive was mapped onto, -1 when it was mapped by
  // its path alone.
  int RootFd(char letter) const;
  // The current directory as DOS components below the root; for a text
  // that is not a drive letter, an empty list of this map's own.
  std::vector<std::string>& CurrentDirectory(char letter);
  char DefaultDrive() const { return default_; }
  void SetDefaultDrive(char letter) { default_ = Upper(letter); }

  static char Upper(char letter);

 private:
  static int Index(char letter);
  std::array<std::string, 26> roots_;
  std::array<int, 26> rootFds_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<std::vector<std::string>, 26> current_;
  // What CurrentDirectory answers for a non-letter: emptied on every such
  // call, so nothing a caller left there is seen again.
  std::vector<std::string> noDirectory_;
  char default_ = 'C';
};

// A DOS path taken apart. components run from the drive's root, with "."
// and ".." already followed (".." at the root stays there). With
// keepLastRaw, the last component is left out of that and put in last as
// written (a search pattern).
struct DosPathParts {
  char drive = 0;
  std::vector<std::string> components;
  std::string last;
  bool hasLast = false;
};

// 15 for an unmapped drive letter, 3 for an empty text or a drive letter
// that is not a letter.
DosStatus SplitDosPath(std::string_view text, DriveMap& drives, bool keepLastRaw, DosPathParts& parts);

// "L=/path;L=/path". An empty path removes the letter; a relative one is
// taken from base. Entries that cannot be understood are skipped with a
// line in warnings.
void ParseDriveAssignments(std::string_view text, const std::string& base,
                           std::vector<DriveMapping>& drives, std::vector<std::string>& warnings);

// Joins a host directory and a name ("/" + "usr" gives "/usr").
std::string JoinHostPath(const std::string& directory, const std::string& name);

}  // namespace quirval::dos
