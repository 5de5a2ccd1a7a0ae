#include "dos/drive_map.h"

#include <gtest/gtest.h>

namespace quirval::dos {
namespace {

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += "\\" + part;
  return text;
}

TEST(DriveMap, PathsTakenApart) {
  DriveMap drives({{'C', "/work"}, {'D', "/mnt/usb"}}, 'C');
  drives.CurrentDirectory('C') = {"WORK", "SRC"};
  struct Case {
    const char* path;
    char drive;
    const char* components;
    const char* last;
  } cases[] = {
      {"C:\\A\\B\\FILE.TXT", 'C', "\\A\\B", "FILE.TXT"},
      {"c:/a/b/file.txt", 'C', "\\a\\b", "file.txt"},
      {"FILE.TXT", 'C', "\\WORK\\SRC", "FILE.TXT"},
      {"C:FILE.TXT", 'C', "\\WORK\\SRC", "FILE.TXT"},
      {"..\\X.TXT", 'C', "\\WORK", "X.TXT"},
      {"\\X.TXT", 'C', "", "X.TXT"},
      {"D:X", 'D', "", "X"},
      {"C:\\..\\..\\ETC\\PASSWD", 'C', "\\ETC", "PASSWD"},  // never above the root
      {"C:\\A\\.\\B\\..\\C\\*.*", 'C', "\\A\\C", "*.*"},
      {"C:\\A\\", 'C', "\\A", ""},
      {"C:\\", 'C', "", ""},
  };
  for (const auto& c : cases) {
    DosPathParts parts;
    ASSERT_TRUE(SplitDosPath(c.path, drives, true, parts).Ok()) << c.path;
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(Joined(parts.components), c.components) << c.path;
    EXPECT_EQ(parts.last, c.last) << c.path;
  }
}

TEST(DriveMap, BadDrivesAndEmptyPaths) {
  DriveMap drives({{'C', "/work"}}, 'C');
  DosPathParts parts;
  EXPECT_EQ(SplitDosPath("Q:\\X", drives, true, parts).error, kDosInvalidDrive);
  EXPECT_EQ(SplitDosPath("", drives, true, parts).error, kDosPathNotFound);
  EXPECT_EQ(SplitDosPath("1:\\X", drives, true, parts).error, kDosPathNotFound);
  EXPECT_FALSE(drives.Valid('Q'));
  EXPECT_TRUE(drives.Valid('c'));
  EXPECT_TRUE(DriveMap::Removable('a'));
  EXPECT_FALSE(DriveMap::Removable('C'));
}

// A text that is not a drive letter has no current directory: whatever a
// caller wrote into the answer is gone the next time. Each map answers
// with a list of its own, so two services (the program's thread and a
// test's) never touch the same one.
TEST(DriveMap, ANonLetterHasAnEmptyCurrentDirectoryOfItsOwn) {
  DriveMap first({{'C', "/work"}}, 'C');
  DriveMap second({{'C', "/work"}}, 'C');
  std::vector<std::string>& held = first.CurrentDirectory('1');
  held = {"LEFT", "OVER"};
  EXPECT_TRUE(second.CurrentDirectory('1').empty());
  EXPECT_EQ(held.size(), 2u);
  EXPECT_TRUE(first.CurrentDirectory('1').empty());
  EXPECT_TRUE(first.CurrentDirectory('C').empty());
}

TEST(DriveMap, AssignmentsFromTheEnvironmentText) {
  std::vector<DriveMapping> drives = {{'C', "/home/me"}, {'Z', "/"}};
  std::vector<std::string> warnings;
  ParseDriveAssignments(" d=/mnt/usb/ ; E=/srv/share;Z=;F=rel/dir;bad;7=/x;;", "/home/me", drives,
                        warnings);
  DriveMap map(drives, 'C');
  EXPECT_EQ(map.Root('D'), "/mnt/usb");
  EXPECT_EQ(map.Root('E'), "/srv/share");
  EXPECT_EQ(map.Root('F'), "/home/me/rel/dir");
  EXPECT_FALSE(map.Valid('Z'));  // "Z=" removes it
  EXPECT_EQ(map.Root('C'), "/home/me");
  EXPECT_EQ(warnings.size(), 2u);
}

}  // namespace
}  // namespace quirval::dos
