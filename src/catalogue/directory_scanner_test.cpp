#include "catalogue/directory_scanner.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brand/brand_block.h"
#include "catalogue/record_store.h"
#include "testing/record_store_test_support.h"
#include "catalogue/record_codec.h"
#include "catalogue/records.h"
#include "testing/recording_scan_status_test_support.h"
#include "testing/forwarding_dos_test_support.h"
#include "testing/temp_drive_test_support.h"
#include "testing/directory_chain_test_support.h"
#include "dos/dos_names.h"

namespace quirval::catalogue {

using brand::ScrambleBrand;
using brand::kBrandMarker;
using brand::kBrandTextChars;
namespace {

namespace fs = std::filesystem;
using dos::DosStatus;
using testing_support::RecordingScanStatus;
using testing_support::TempDrives;
using Failure = RecordingScanStatus::Failure;

// The DOS services with hooks around find first/next, so a test can change
// the disk in the middle of a scan or make a call fail.
class HookedDos : public testing_support::ForwardingDos {
 public:
  explicit HookedDos(dos::DosFiles& inner) : ForwardingDos(inner) {}

  std::function<void(std::string_view pattern)> beforeFindFirst;
  std::function<void(std::string_view pattern, const DosStatus&)> afterFindFirst;
  std::function<void(const dos::DosSearch&)> beforeFindNext;
  // A status to answer instead of calling the service (pattern given for
  // find first, empty for find next); Ok() means no override.
  std::function<DosStatus(std::string_view pattern)> failFind;

  DosStatus FindFirst(std::string_view pattern, uint8_t attributes,
                      dos::DosSearch& search) override {
    if (beforeFindFirst) beforeFindFirst(pattern);
    if (failFind) {
      const DosStatus fail = failFind(pattern);
      if (!fail.Ok()) return fail;
    }
    const DosStatus status = inner_.FindFirst(pattern, attributes, search);
    if (afterFindFirst) afterFindFirst(pattern, status);
    return status;
  }
  DosStatus FindNext(dos::DosSearch& search) override {
    if (beforeFindNext) beforeFindNext(search);
    if (failFind) {
      const DosStatus fail = failFind("");
      if (!fail.Ok()) return fail;
    }
    return inner_.FindNext(search);
  }
  DosStatus Open(std::string_view path, uint8_t mode, dos::DosHandle& handle) override {
    ++opens;
    return inner_.Open(path, mode, handle);
  }
  DosStatus Close(dos::DosHandle handle) override {
    ++closes;
    return inner_.Close(handle);
  }
  // Every call that would change the disk is counted as a write.
  DosStatus Write(dos::DosHandle handle, const void* buffer, uint32_t count,
                  uint32_t& transferred) override {
    ++writes;
    return inner_.Write(handle, buffer, count, transferred);
  }
  DosStatus SetFileTime(dos::DosHandle handle, dos::DosDateTime stamp) override {
    ++writes;
    return inner_.SetFileTime(handle, stamp);
  }
  DosStatus Delete(std::string_view path) override {
    ++writes;
    return inner_.Delete(path);
  }
  DosStatus Rename(std::string_view from, std::string_view to) override {
    ++writes;
    return inner_.Rename(from, to);
  }
  DosStatus SetAttributes(std::string_view path, uint8_t attributes) override {
    ++writes;
    return inner_.SetAttributes(path, attributes);
  }

  int opens = 0;
  int closes = 0;
  int writes = 0;
};

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// A file body followed by a brand block made with base and password.
std::string Branded(const std::string& owner, int base = 42, const std::string& password = "",
                    size_t body = 100) {
  std::string text = Padded(owner, 31);
  return std::string(body, 'b') + std::string(kBrandMarker) + ScrambleBrand(text, base, password);
}

struct Listed {
  std::string record;
  std::string name;
  std::string dirPath;
  BrandState state;
  std::string brandText;  // the 31 characters as kept
  int64_t size;
  int64_t brandPos;
};

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hooked_ = std::make_unique<HookedDos>(drives_.Files());
    ASSERT_EQ(rig_.Allocate(kStoreAllocateConventional, FileArray, 200000, kFileCapacity), 0);
    ASSERT_EQ(rig_.Allocate(kStoreAllocateConventional, DirArray, 60000, kDirCapacity), 0);
  }

  // Reallocates the file array with room for capacity records only.
  void SmallFileArray(int capacity) {
    ASSERT_EQ(rig_.Control(kStoreRelease, FileArray), 0);
    ASSERT_EQ(rig_.Allocate(kStoreAllocateConventional, FileArray, 30000, capacity), 0);
  }

  void File(const std::string& relative, const std::string& content) {
    fs::create_directories(drives_.C(relative).parent_path());
    TempDrives::Write(drives_.C(relative), content);
  }
  void Dir(const std::string& relative) { fs::create_directories(drives_.C(relative)); }

  ScanOutcome Scan(const std::string& mask = "*.*", int mode = dos::kAttrAllEntries,
                   const std::string& base = "C:\\") {
    count_ = mode == kScanDirectoryMode ? 1 : 0;
    if (mode == kScanDirectoryMode) {
      EXPECT_EQ(rig_.Put(DirArray, 1, EncodeNewDirRow(base)), 0);
    }
    return ScanFrom(base, mask, mode);
  }
  // A scan that counts on from count_.
  ScanOutcome ScanFrom(const std::string& base, const std::string& mask, int mode = dos::kAttrAllEntries) {
    return ScanDirectory(*hooked_, rig_.store, status_, options_, base, mask, count_, abort_, mode);
  }

  std::vector<Listed> Files() {
    std::vector<Listed> files;
    for (int i = 1; i <= count_; ++i) {
      const std::string record = rig_.Text(FileArray, i);
      const FileRowView row(record);
      files.push_back({record, std::string(row.Name()), std::string(row.DirPath()), row.Brand(),
                       std::string(row.BrandText()), row.Size(), row.BrandPosition()});
    }
    return files;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Listed& file : Files()) names.push_back(file.dirPath + file.name);
    return names;
  }
  std::vector<std::string> DirRecords() {
    std::vector<std::string> records;
    for (int i = 1; i <= count_; ++i) records.push_back(rig_.Text(DirArray, i));
    return records;
  }
  const Listed* Find(const std::string& fullName) {
    files_ = Files();
    for (const Listed& file : files_) {
      if (file.dirPath + file.name == fullName) return &file;
    }
    return nullptr;
  }

  TempDrives drives_;
  std::unique_ptr<HookedDos> hooked_;
  testing_support::StoreRig rig_;
  RecordingScanStatus status_;
  ScanOptions options_;
  int count_ = 0;
  int abort_ = 0;
  std::vector<Listed> files_;
};

// ---- records -------------------------------------------------------------

// 1975-01-01 00:00:00 UTC as the listing writes it in this machine's
// local time: a year DOS cannot hold, listed with its own year.
std::string Listed1975Date() {
  time_t seconds = 157766400;
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday, local.tm_year);
  return text;
}
std::string Listed1975Time() {
  time_t seconds = 157766400;
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec & ~1);
  return text;
}

TEST_F(ScannerTest, RecordLayoutByteForByte) {
  File("PROG.EXE", Branded("Acme Ltd"));                      // 140 bytes
  File("A", "");
  File("DATA.TXT", std::string(1234, 'd'));
  TempDrives::SetLocalTime(drives_.C("PROG.EXE"), 2005, 3, 14, 9, 5, 8);
  TempDrives::SetLocalTime(drives_.C("A"), 1999, 12, 31, 23, 59, 58);
  TempDrives::SetUnixTime(drives_.C("DATA.TXT"), 157766400);  // 1975
  ASSERT_EQ(Scan().status, 0);
  ASSERT_EQ(count_, 3);

  std::string brandText = Padded("Acme Ltd", 31);
  ScrambleBrand(brandText, 42, "");  // leaves the check byte as character 31
  const std::string blanks(31, ' ');
  const std::vector<std::string> expected = {
      Padded("A", 12) + Padded("0", 15) + "12/31/99" + "23:59:58" + Padded("1", 15) + "N" +
          "  " + "...A" + blanks + "C:\\",
      Padded("DATA.TXT", 12) + Padded("1234", 15) + Listed1975Date() + Listed1975Time() +
          Padded("1235", 15) + "N" + "  " + "...A" + blanks + "C:\\",
      Padded("PROG.EXE", 12) + Padded("140", 15) + "03/14/:5" + "09:05:08" + Padded("110", 15) +
          "Y" + "  " + "...A" + brandText + "C:\\",
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig_.Text(FileArray, i + 1), expected[i]) << i;
}

TEST_F(ScannerTest, AttributesAndYearsAfter2043) {
  File("RO.TXT", "r");
  File("HID.TXT", "h");
  File("LATE.TXT", "l");
  ASSERT_EQ(drives_.Files().SetAttributes("C:\\HID.TXT", dos::kAttrHidden |
                                                            dos::kAttrSystem),
            DosStatus::Success());
  fs::permissions(drives_.C("RO.TXT"), fs::perms::owner_write | fs::perms::group_write |
                                           fs::perms::others_write,
                  fs::perm_options::remove);
  TempDrives::SetLocalTime(drives_.C("LATE.TXT"), 2050, 6, 1, 12, 0, 0);
  ASSERT_EQ(Scan().status, 0);
  ASSERT_NE(Find("C:\\HID.TXT"), nullptr);
  EXPECT_EQ(FileRowView(Find("C:\\HID.TXT")->record).AttributeLetters(), ".HS.");
  EXPECT_EQ(FileRowView(Find("C:\\RO.TXT")->record).AttributeLetters(), "R..A");
  // 2050: year field 150, written as the characters "?" and "0".
  EXPECT_EQ(FileRowView(Find("C:\\LATE.TXT")->record).DateText(), "06/01/?0");
}

TEST_F(ScannerTest, BrandStates) {
  File("GOOD.EXE", Branded("Good owner"));
  File("OTHER.COM", Branded("Other base", 43));
  File("PASS.ZIP", Branded("With password", 42, "secret"));
  std::string badCheck = Branded("Bad check");
  badCheck.back() = static_cast<char>(badCheck.back() + 1);
  File("BADCHECK.EXE", badCheck);
  // The marker fits the window but fewer than 31 bytes follow it.
  File("SHORT.EXE", std::string(100, 'x') + std::string(kBrandMarker) + "tail");
  File("PLAIN.EXE", std::string(500, 'p'));
  File("NOTCAND.TXT", Branded("Not a candidate"));
  File("OWNLOCK.EXE", Branded("PASSWORD LOCKED by owner"));
  ASSERT_EQ(Scan().status, 0);

  struct Expect { const char* name; BrandState state; std::string text; };
  const std::string locked = Padded("PASSWORD LOCKED", 31);
  const std::vector<Expect> cases = {
      {"GOOD.EXE", BrandState::kReadable, "Good owner"},
      {"OTHER.COM", BrandState::kLocked, locked},
      {"PASS.ZIP", BrandState::kLocked, locked},
      {"BADCHECK.EXE", BrandState::kLocked, locked},
      {"SHORT.EXE", BrandState::kNone, std::string(31, ' ')},
      {"PLAIN.EXE", BrandState::kNone, std::string(31, ' ')},
      {"NOTCAND.TXT", BrandState::kNone, std::string(31, ' ')},
      {"OWNLOCK.EXE", BrandState::kLocked, "PASSWORD LOCKED by owner"},
  };
  for (const Expect& c : cases) {
    const Listed* file = Find(std::string("C:\\") + c.name);
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(file->state, c.state) << c.name;
    EXPECT_EQ(file->brandText.substr(0, c.text.size()), c.text) << c.name;
    EXPECT_EQ(file->brandPos, c.state == BrandState::kNone ? file->size + 1 : file->size - 30) << c.name;
  }

  // The right password opens the locked one; so does the master password.
  options_.brandKey.password = "secret";
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(Find("C:\\PASS.ZIP")->state, BrandState::kReadable);
  options_.brandKey.masterPassword = "MASTER-KEY-16-CH";
  options_.brandKey.password = options_.brandKey.masterPassword;
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(Find("C:\\OTHER.COM")->state, BrandState::kReadable);
  EXPECT_EQ(Find("C:\\BADCHECK.EXE")->state, BrandState::kReadable);
  EXPECT_EQ(Find("C:\\PASS.ZIP")->state, BrandState::kReadable);
}

TEST_F(ScannerTest, FileOffsetWidensTheWindow) {
  File("TRAIL.EXE", Branded("Trailing") + "abc");  // three bytes after the block
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(Find("C:\\TRAIL.EXE")->state, BrandState::kNone);
  options_.brandKey.fileOffset = 2;
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(Find("C:\\TRAIL.EXE")->state, BrandState::kReadable);
  EXPECT_EQ(Find("C:\\TRAIL.EXE")->brandPos, 110);
}

TEST_F(ScannerTest, NamesFromTheHost) {
  // Long, mixed-case, duplicate after upper-casing, spaces, non-ASCII and
  // control bytes: every file is listed once under a DOS name, and each
  // brand is read from its own file through that name.
  const std::map<std::string, std::string> owners = {
      {"Prog.exe", "mixed case"},
      {"PROG.EXE", "upper case"},
      {"prog.Exe", "third spelling"},
      {"A very long program name.exe", "long name"},
      {"with space.com", "space"},
      {"caf\xc3\xa9.zip", "non-ascii"},
      {"ctl\x01\x1b[2J.exe", "control bytes"},
      {"x\x7f.exe", "delete byte"},
  };
  for (const auto& [host, owner] : owners) File(host, Branded(owner));
  ASSERT_EQ(Scan().status, 0);
  const std::vector<Listed> files = Files();
  ASSERT_EQ(files.size(), owners.size());
  std::set<std::string> seen;
  for (const Listed& file : files) {
    EXPECT_TRUE(seen.insert(file.name).second) << "duplicate " << file.name;
    EXPECT_LE(file.name.size(), 12u);
    for (unsigned char c : file.name) {
      EXPECT_TRUE(c == '.' || dos::IsDosNameChar(c)) << file.name;
    }
    std::string host;
    ASSERT_EQ(drives_.Files().HostPath(file.dirPath + file.name, host), DosStatus::Success());
    const std::string hostName = fs::path(host).filename().string();
    ASSERT_TRUE(owners.count(hostName)) << hostName;
    EXPECT_EQ(file.state, BrandState::kReadable) << hostName;
    EXPECT_EQ(file.brandText.substr(0, owners.at(hostName).size()), owners.at(hostName))
        << hostName;
  }
  // Entries come in ascending order of their DOS names.
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                             [](const Listed& a, const Listed& b) { return a.name < b.name; }));
}

// A brand is read only from a file whose Linux name ends in .exe, .com or
// .zip, whatever its DOS name: an alias such as NOTES~1.COM of
// "notes.community" is listed without one, and /X and /B leave it out.
TEST_F(ScannerTest, BrandsAreReadOnlyFromFilesWhoseLinuxNameEndsBrandable) {
  File("notes.community", Branded("not a program"));
  File("Archive.zip.part", Branded("partial"));
  File("My Long Program.exe", Branded("long program"));
  File("SHORT.COM", Branded("short"));
  ASSERT_EQ(Scan().status, 0);
  std::map<std::string, std::pair<BrandState, std::string>> listed;
  for (const Listed& file : Files()) {
    std::string host;
    ASSERT_TRUE(drives_.Files().HostName(file.dirPath + file.name, host).Ok());
    listed[host] = {file.state, StripTrailingSpaces(std::string_view(file.brandText).substr(0, kBrandTextChars))};
  }
  const std::map<std::string, std::pair<BrandState, std::string>> expected = {
      {"notes.community", {BrandState::kNone, ""}},
      {"Archive.zip.part", {BrandState::kNone, ""}},
      {"My Long Program.exe", {BrandState::kReadable, "long program"}},
      {"SHORT.COM", {BrandState::kReadable, "short"}},
  };
  EXPECT_EQ(listed, expected);

  options_.brandableOnly = true;
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\MYLONG~1.EXE", "C:\\SHORT.COM"}));
  options_.brandableOnly = false;
  options_.brandedOnly = true;
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\MYLONG~1.EXE", "C:\\SHORT.COM"}));
}

TEST_F(ScannerTest, SparseFileOver4GiB) {
  const uintmax_t size = (uintmax_t{5} << 30) + 7;
  TempDrives::WriteSparse(drives_.C("HUGE.EXE"), size, Branded("Big one", 42, "", 0));
  ASSERT_EQ(Scan().status, 0);
  const Listed* file = Find("C:\\HUGE.EXE");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->size, static_cast<int64_t>(size));
  EXPECT_EQ(file->state, BrandState::kReadable);
  EXPECT_EQ(file->brandPos, static_cast<int64_t>(size) - 30);
}

// A file of 2^63-1 bytes: its size and the position after it do not fit
// the record's 15 digits and are kept as the fields' largest numbers; no
// addition overflows on the way (a sanitizer build checks that).
TEST_F(ScannerTest, FilesOfTheLargestSize) {
  for (const char* name : {"LARGEST.EXE", "LARGEST.TXT"}) {
    if (!drives_.LinkLargestFile(name, std::string(100, 'x'))) GTEST_SKIP() << "no tmpfs";
  }
  ASSERT_EQ(Scan().status, 0);
  for (const char* name : {"C:\\LARGEST.EXE", "C:\\LARGEST.TXT"}) {
    const Listed* file = Find(name);
    ASSERT_NE(file, nullptr) << name;
    EXPECT_EQ(file->size, 999999999999999) << name;
    EXPECT_TRUE(FileRowView(file->record).SizeAtLimit()) << name;
    EXPECT_EQ(file->brandPos, 999999999999999) << name;
    EXPECT_EQ(file->state, BrandState::kNone) << name;
  }
}

// ---- filters and masks ----------------------------------------------------

TEST_F(ScannerTest, SwitchesFilterTheList) {
  File("TINY.COM", std::string(30, 't'));
  File("DATA.ZIP", std::string(100, 'z'));
  File("PROG.EXE", Branded("Owner"));
  File("LOCK.EXE", Branded("Owner", 99));
  File("README.TXT", "text");
  struct Case {
    uint16_t brandedOnly;
    uint16_t brandableOnly;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {0, 0, {"C:\\DATA.ZIP", "C:\\LOCK.EXE", "C:\\PROG.EXE", "C:\\README.TXT", "C:\\TINY.COM"}},
      {0, 1, {"C:\\DATA.ZIP", "C:\\LOCK.EXE", "C:\\PROG.EXE"}},
      {1, 0, {"C:\\LOCK.EXE", "C:\\PROG.EXE"}},
      {1, 1, {"C:\\LOCK.EXE", "C:\\PROG.EXE"}},
  };
  for (const Case& c : cases) {
    options_.brandedOnly = c.brandedOnly == 1;
    options_.brandableOnly = c.brandableOnly == 1;
    ASSERT_EQ(Scan().status, 0);
    EXPECT_EQ(Names(), c.names) << "/B=" << c.brandedOnly << " /X=" << c.brandableOnly;
  }
}

TEST_F(ScannerTest, MaskAndRecursion) {
  File("TOP.EXE", "1");
  File("TOP.TXT", "2");
  File("B.EXE/INNER.TXT", "3");   // a directory whose name matches *.EXE
  File("B.EXE/DEEP/LAST.COM", "4");
  File("SUB/SKIPPED.EXE", "5");   // SUB does not match *.EXE
  File("ZED.EXE", "6");

  ASSERT_EQ(Scan("*.EXE").status, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\TOP.EXE", "C:\\ZED.EXE"}));

  options_.recurse = true;
  ASSERT_EQ(Scan("*.EXE").status, 0);
  // Files of a subdirectory come where its entry was met, every file below.
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\B.EXE\\DEEP\\LAST.COM",
                                               "C:\\B.EXE\\INNER.TXT", "C:\\TOP.EXE",
                                               "C:\\ZED.EXE"}));
  ASSERT_EQ(Scan("*.*").status, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{
                         "C:\\B.EXE\\DEEP\\LAST.COM", "C:\\B.EXE\\INNER.TXT",
                         "C:\\SUB\\SKIPPED.EXE", "C:\\TOP.EXE", "C:\\TOP.TXT", "C:\\ZED.EXE"}));
  // Each level is told when it starts, and its parent again when it ends:
  // the progress shows the starting path at the end. The count is told per
  // record.
  status_.Clear();
  ASSERT_EQ(Scan("*.*").status, 0);
  EXPECT_EQ(status_.entered, (std::vector<std::string>{"C:\\*.*", "C:\\B.EXE\\*.*",
                                                        "C:\\B.EXE\\DEEP\\*.*", "C:\\B.EXE\\*.*",
                                                        "C:\\*.*", "C:\\SUB\\*.*", "C:\\*.*"}));
  EXPECT_EQ(status_.lastCount, 6);
  EXPECT_EQ(status_.counts, 6);
  EXPECT_EQ(status_.lastKind, ScanKind::kFiles);
}

TEST_F(ScannerTest, StartsFromASubdirectoryAndCountsOn) {
  File("WORK/ONE.TXT", "1");
  File("WORK/TWO.TXT", "2");
  count_ = 0;
  ASSERT_EQ(ScanFrom("C:\\WORK\\", "*.*").status,
            0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\WORK\\ONE.TXT", "C:\\WORK\\TWO.TXT"}));
  // A second scan goes on counting from the count it is given.
  ASSERT_EQ(ScanFrom("C:\\WORK\\", "ONE.*").status,
            0);
  EXPECT_EQ(count_, 3);
  EXPECT_EQ(FileRowView(rig_.Text(FileArray, 3)).Name(), "ONE.TXT");
}

TEST_F(ScannerTest, EmptyAndMissingDirectories) {
  Dir("EMPTY");
  count_ = 4;
  ASSERT_EQ(ScanFrom("C:\\EMPTY\\", "*.*").status,
            0);
  EXPECT_EQ(count_, 4);
  ASSERT_EQ(ScanFrom("C:\\NOWHERE\\", "*.*").status,
            0);
  EXPECT_EQ(count_, 4);
  ASSERT_EQ(ScanFrom("Q:\\", "*.*").status, 0);
  EXPECT_EQ(count_, 4);
  EXPECT_EQ(abort_, 0);
}

TEST_F(ScannerTest, AbortOnEntryDoesNothing) {
  File("ONE.TXT", "1");
  abort_ = 1;
  count_ = 0;
  ASSERT_EQ(ScanFrom("C:\\", "*.*").status, 0);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(abort_, 1);
  EXPECT_TRUE(status_.entered.empty());
  EXPECT_EQ(status_.looks, 0);
}

// ---- directory mode --------------------------------------------------------

TEST_F(ScannerTest, DirectoryModeBuildsTheTreeInPreOrder) {
  Dir("DOS/UTIL");
  Dir("DOS/APPS/OLD");
  Dir("BIN");
  File("DOS/FILE.TXT", "f");
  File("ROOT.TXT", "r");
  options_.recurse = false;  // directory mode goes down all the same
  ASSERT_EQ(Scan("*.*", kScanDirectoryMode).status, 0);
  EXPECT_EQ(DirRecords(), (std::vector<std::string>{
                              "XXYYLLLRRRRC:\\", "XXYYLLLRRRRC:\\BIN", "XXYYLLLRRRRC:\\DOS",
                              "XXYYLLLRRRRC:\\DOS\\APPS", "XXYYLLLRRRRC:\\DOS\\APPS\\OLD",
                              "XXYYLLLRRRRC:\\DOS\\UTIL"}));
  EXPECT_EQ(status_.lastCount, 6);
  EXPECT_EQ(status_.lastKind, ScanKind::kDirectories);
  EXPECT_TRUE(status_.fills.empty());
}

TEST_F(ScannerTest, DirectoryArrayFull) {
  for (int i = 0; i < 8; ++i) Dir("D" + std::to_string(i) + "/SUB");
  ASSERT_EQ(rig_.Control(kStoreRelease, DirArray), 0);
  ASSERT_EQ(rig_.Allocate(kStoreAllocateConventional, DirArray, 30000, 5), 0);
  const ScanOutcome outcome = Scan("*.*", kScanDirectoryMode);
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(abort_, 1);
  EXPECT_EQ(count_, 5);
  EXPECT_EQ(status_.fills, std::vector<ScanKind>{ScanKind::kDirectories});
  EXPECT_EQ(DirRecords().back(), "XXYYLLLRRRRC:\\D1\\SUB");
  // The walk went on counting what the tree leaves out: D2 to D7 with
  // their SUBs.
  EXPECT_EQ(outcome.leftOut, 12);
  EXPECT_FALSE(outcome.leftOutAtLeast);

  // A count cut short by its time says there are more.
  status_.Clear();
  hooked_->afterFindFirst = [&](std::string_view pattern, const DosStatus&) {
    if (pattern == "C:\\D4\\*.*") status_.ticks = kLeftOutCountTicks;
  };
  abort_ = 0;
  const ScanOutcome cut = Scan("*.*", kScanDirectoryMode);
  ASSERT_EQ(cut.status, 0);
  EXPECT_EQ(cut.leftOut, 5);  // D2, D2\SUB, D3, D3\SUB, D4
  EXPECT_TRUE(cut.leftOutAtLeast);
}

TEST_F(ScannerTest, SymbolicLinkLoopEnds) {
  File("A/ONE.TXT", "1");
  fs::create_directory_symlink("..", drives_.C("A/UP"));
  fs::create_directory_symlink(drives_.C("A"), drives_.C("A/SELF"));
  fs::create_symlink("nowhere", drives_.C("A/DANGLE.EXE"));
  options_.recurse = true;
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(abort_, 0);
  EXPECT_LE(count_, 10);
  EXPECT_NE(Find("C:\\A\\ONE.TXT"), nullptr);
  count_ = 1;
  ASSERT_EQ(Scan("*.*", kScanDirectoryMode).status, 0);
  EXPECT_LE(count_, 10);
}

// The recursion never goes down a link to a directory: a link out of the
// tree, or one to the host's root, lists nothing of what it leads to. The
// tree shows such a link as a directory with nothing below it, and a
// listing started in the linked directory lists it as any other.
TEST_F(ScannerTest, RecursionNeverGoesDownALinkToADirectory) {
  File("E/IN.TXT", "i");
  File("E/SUB/DEEP.TXT", "d");
  const fs::path outside = drives_.Root() / "outside";
  fs::create_directories(outside / "inner");
  TempDrives::Write(outside / "OUT.EXE", Branded("Outsider"));
  TempDrives::Write(outside / "inner" / "FAR.TXT", "f");
  fs::create_directory_symlink(outside, drives_.C("E/LNK"));
  fs::create_directory_symlink("/", drives_.C("ROOT"));
  options_.recurse = true;
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\E\\IN.TXT", "C:\\E\\SUB\\DEEP.TXT"}));
  ASSERT_EQ(Scan("*.*", kScanDirectoryMode).status, 0);
  EXPECT_EQ(DirRecords(), (std::vector<std::string>{"XXYYLLLRRRRC:\\", "XXYYLLLRRRRC:\\E", "XXYYLLLRRRRC:\\E\\LNK",
                                                    "XXYYLLLRRRRC:\\E\\SUB", "XXYYLLLRRRRC:\\ROOT"}));
  count_ = 0;
  ASSERT_EQ(ScanFrom("C:\\E\\LNK\\", "*.*").status, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\E\\LNK\\INNER\\FAR.TXT", "C:\\E\\LNK\\OUT.EXE"}));
}

// ---- paths too long ----------------------------------------------------------

// A chain of 2,040 directories reaches deeper than a host path: the files a
// path reaches are listed, the others counted by the switches' rules (with
// "/B" every candidate, its brand being out of reach). The tree keeps the
// directories a path reaches and counts the first that none does.
TEST_F(ScannerTest, PathsTooLongForTheHostAreCountedNotListed) {
  constexpr int kDepth = 2040;
  constexpr int kMiddle = 2020;
  testing_support::DirectoryChain chain(drives_.C().string(), kDepth, "d",
                                        {{1, "top.txt", "t"},
                                         {kMiddle, "mid.exe", Branded("Deep down")},
                                         {kDepth, "end.exe", Branded("Out of reach")},
                                         {kDepth, "end.txt", "e"}});
  ASSERT_TRUE(chain.Made());
  ASSERT_LT(chain.PathLength(kMiddle) + 8, static_cast<size_t>(PATH_MAX));
  ASSERT_GE(chain.PathLength(kDepth), static_cast<size_t>(PATH_MAX));
  auto at = [](int depth, const std::string& name) {
    std::string path = "C:\\";
    for (int i = 0; i < depth; ++i) path += "D\\";
    return path + name;
  };
  struct Case {
    const char* what;
    uint16_t brandableOnly;
    uint16_t brandedOnly;
    std::vector<std::string> listed;
    int64_t tooLong;
  };
  const std::vector<Case> cases = {
      {"every file", 0, 0, {at(kMiddle, "MID.EXE"), at(1, "TOP.TXT")}, 2},
      {"/X", 1, 0, {at(kMiddle, "MID.EXE")}, 1},
      {"/B", 0, 1, {at(kMiddle, "MID.EXE")}, 1},
  };
  options_.recurse = true;
  for (const Case& c : cases) {
    options_.brandableOnly = c.brandableOnly == 1;
    options_.brandedOnly = c.brandedOnly == 1;
    status_.Clear();
    abort_ = 0;
    const ScanOutcome outcome = Scan();
    EXPECT_FALSE(outcome.Failed()) << c.what;
    EXPECT_EQ(Names(), c.listed) << c.what;
    EXPECT_EQ(outcome.tooLong, c.tooLong) << c.what;
    EXPECT_EQ(outcome.leftOut, 0) << c.what;
    EXPECT_EQ(abort_, 0) << c.what;
    EXPECT_EQ(status_.entered.back(), "C:\\*.*") << c.what;
  }
  EXPECT_EQ(Find(at(kMiddle, "MID.EXE"))->brandText.substr(0, 9), "Deep down");
}

// The tree keeps the directories a host path reaches and counts the first
// that none does (a chain of long names: the array holds all the others).
TEST_F(ScannerTest, DirectoriesTooLongForTheHostAreLeftOutOfTheTree) {
  Dir("LONG");
  const std::string name(250, 'n');
  testing_support::DirectoryChain chain(drives_.C("LONG").string(), 17, name);
  ASSERT_TRUE(chain.Made());
  int reached = 0;
  while (chain.PathLength(reached + 1) < static_cast<size_t>(PATH_MAX)) ++reached;
  ASSERT_LT(reached, 17);
  const ScanOutcome outcome = Scan("*.*", kScanDirectoryMode);
  EXPECT_FALSE(outcome.Failed());
  EXPECT_EQ(outcome.tooLong, 1);
  EXPECT_TRUE(status_.fills.empty());
  const std::vector<std::string> tree = DirRecords();
  ASSERT_EQ(tree.size(), static_cast<size_t>(2 + reached));  // the root, LONG and the chain
  EXPECT_EQ(DirRowView(tree.back()).Depth(), 1 + reached);
}

// A directory path longer than a record holds (a base of many "." steps
// stays in one directory): its files are counted, not listed, and the list
// is not taken for full; the tree counts such a directory too.
TEST_F(ScannerTest, PathsTooLongForARecordAreCountedNotListed) {
  File("A.EXE", Branded("A"));
  File("B.TXT", "b");
  File("SUB/C.COM", Branded("C"));
  std::string base = "C:\\";
  while (DirRecordLength(base.size()) <= static_cast<size_t>(kLongestRecord)) base += ".\\";
  struct Case {
    const char* what;
    uint16_t brandableOnly;
    uint16_t brandedOnly;
    int64_t tooLong;
  };
  const Case cases[] = {{"every file", 0, 0, 3}, {"/X", 1, 0, 2}, {"/B", 0, 1, 2}};
  options_.recurse = true;
  for (const Case& c : cases) {
    options_.brandableOnly = c.brandableOnly == 1;
    options_.brandedOnly = c.brandedOnly == 1;
    status_.Clear();
    count_ = 0;
    abort_ = 0;
    const ScanOutcome outcome = ScanFrom(base, "*.*");
    EXPECT_FALSE(outcome.Failed()) << c.what;
    EXPECT_EQ(outcome.tooLong, c.tooLong) << c.what;
    EXPECT_EQ(count_, 0) << c.what;
    EXPECT_EQ(abort_, 0) << c.what;
    EXPECT_TRUE(status_.fills.empty()) << c.what;
  }
  count_ = 1;
  abort_ = 0;
  const ScanOutcome outcome = ScanFrom(base, "*.*", kScanDirectoryMode);
  EXPECT_EQ(outcome.tooLong, 1);
  EXPECT_EQ(count_, 1);
  EXPECT_TRUE(status_.fills.empty());
}

// ---- stopping --------------------------------------------------------------

TEST_F(ScannerTest, AStopRequestEndsTheWholeScanAndKeepsTheRecords) {
  File("A.TXT", "a");
  File("SUB/B.TXT", "b");
  File("SUB/C.TXT", "c");
  File("Z.TXT", "z");
  options_.recurse = true;
  // The request comes once the nested scan has delivered its first entry.
  hooked_->afterFindFirst = [this](std::string_view pattern, const DosStatus&) {
    if (pattern == "C:\\SUB\\*.*") status_.cancelNow = true;
  };
  const ScanOutcome outcome = Scan();
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(abort_, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\A.TXT"}));
  EXPECT_FALSE(outcome.leftOutAtLeast);
  // Stopped inside SUB: the root is not shown again.
  EXPECT_EQ(status_.entered, (std::vector<std::string>{"C:\\*.*", "C:\\SUB\\*.*"}));
  // Without a request, the whole tree; the status is asked before every
  // call for an entry.
  hooked_->afterFindFirst = nullptr;
  int finds = 0;
  hooked_->beforeFindFirst = [&](std::string_view) { ++finds; };
  hooked_->beforeFindNext = [&](const dos::DosSearch&) { ++finds; };
  status_.Clear();
  abort_ = 0;
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(count_, 4);
  EXPECT_EQ(abort_, 0);
  EXPECT_EQ(status_.looks, finds);
}

TEST_F(ScannerTest, FullFileArrayIsReducedOnce) {
  SmallFileArray(30);
  for (int i = 0; i < 20; ++i) File("F" + std::to_string(100 + i) + ".TXT", "x");
  for (int i = 0; i < 20; ++i) File("SUB/G" + std::to_string(100 + i) + ".TXT", "y");
  options_.recurse = true;
  const ScanOutcome outcome = Scan();
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(abort_, 1);
  EXPECT_EQ(count_, 30 - 11);
  EXPECT_EQ(outcome.leftOut, 40 - 19);  // the rest of SUB is counted, not listed
  EXPECT_FALSE(outcome.leftOutAtLeast);
  EXPECT_EQ(status_.fills, std::vector<ScanKind>{ScanKind::kFiles});
  EXPECT_EQ(status_.lastCount, 31) << "the record that did not fit was counted before the store";
  EXPECT_TRUE(status_.failures.empty());
  // The eleven elements that were given back hold a single zero byte.
  for (int element = 20; element <= 30; ++element) {
    EXPECT_EQ(rig_.Text(FileArray, element), std::string(1, '\0')) << element;
  }
  EXPECT_EQ(FileRowView(rig_.Text(FileArray, 19)).Name(), "F118.TXT");
}

TEST_F(ScannerTest, FullArrayWithFewRecordsDoesNotGoNegative) {
  SmallFileArray(3);
  for (int i = 0; i < 5; ++i) File("F" + std::to_string(i) + ".TXT", "x");
  const ScanOutcome outcome = Scan();
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(abort_, 1);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(outcome.leftOut, 5);
}

// After the array fills, the files the switches would have listed are
// counted (deeper levels too), the others not. With room for one record,
// every file the switches would list is left out.
TEST_F(ScannerTest, FullArrayCountsOnlyWhatTheSwitchesWouldList) {
  SmallFileArray(1);
  for (int i = 1; i <= 3; ++i) File("A" + std::to_string(i) + ".TXT", "x");
  File("B1.EXE", Branded("Owner"));
  File("B2.EXE", std::string(100, 'p'));
  File("SUB/C1.COM", Branded("Other"));
  File("SUB/C2.ZIP", std::string(100, 'z'));
  File("SUB/C3.DOC", "d");
  File("SUB/C4.EXE", Branded("Third"));
  struct Case {
    const char* name;
    int branded, brandable, noRecursion;
    int64_t leftOut;
  };
  const Case cases[] = {
      {"no switch", 0, 0, 1, 5},
      {"/S", 0, 0, 0, 9},
      {"/X /S", 0, 1, 0, 5},  // no .TXT, no .DOC
      {"/B /S", 1, 0, 0, 3},  // B1, C1, C4
  };
  for (const auto& c : cases) {
    options_.brandedOnly = c.branded == 1;
    options_.brandableOnly = c.brandable == 1;
    options_.recurse = c.noRecursion == 0;
    abort_ = 0;
    const ScanOutcome outcome = Scan();
    ASSERT_EQ(outcome.status, 0) << c.name;
    EXPECT_EQ(count_, 0) << c.name;
    EXPECT_EQ(outcome.leftOut, c.leftOut) << c.name;
    EXPECT_FALSE(outcome.leftOutAtLeast) << c.name;
  }
}

// A stop request, or the count running out of time, ends the count: the
// number is then only a lower bound.
TEST_F(ScannerTest, CountOfFilesLeftOutStopsAtARequestOrItsTime) {
  SmallFileArray(2);
  for (int i = 0; i < 4; ++i) File("A" + std::to_string(i) + ".TXT", "x");
  for (int i = 0; i < 4; ++i) File("SUB/B" + std::to_string(i) + ".TXT", "x");
  options_.recurse = true;
  struct Case {
    const char* what;
    bool stop;       // a stop request when SUB is listed
    uint32_t ticks;  // the ticks since the array filled, from then on
    int64_t leftOut;
    bool atLeast;
  };
  // A2 did not fit, A0 and A1 were given back, A3 was counted; SUB's files
  // were not when the count ended there (its first entry is ".").
  const Case cases[] = {
      {"stop request", true, 0, 4, true},
      {"time up", false, kLeftOutCountTicks, 4, true},
      {"a tick before the time is up", false, kLeftOutCountTicks - 1, 8, false},
  };
  for (const Case& c : cases) {
    status_.Clear();
    hooked_->afterFindFirst = [&](std::string_view pattern, const DosStatus&) {
      if (pattern != "C:\\SUB\\*.*") return;
      status_.cancelNow = c.stop;
      status_.ticks = c.ticks;
    };
    abort_ = 0;
    const ScanOutcome outcome = Scan();
    ASSERT_EQ(outcome.status, 0) << c.what;
    EXPECT_EQ(abort_, 1) << c.what;
    EXPECT_EQ(outcome.leftOut, c.leftOut) << c.what;
    EXPECT_EQ(outcome.leftOutAtLeast, c.atLeast) << c.what;
  }
}

// ---- a disk that changes or fails -------------------------------------------

TEST_F(ScannerTest, FilesAndDirectoriesThatVanishDuringTheScan) {
  File("A.EXE", Branded("A"));
  File("B.EXE", Branded("B"));
  File("C.EXE", Branded("C"));
  File("GONE/X.TXT", "x");
  File("KEEP/Y.TXT", "y");
  File("LATER/Z.TXT", "z");
  options_.recurse = true;
  hooked_->afterFindFirst = [this](std::string_view pattern, const DosStatus&) {
    if (pattern == "C:\\*.*") {
      // After the root was listed: a file and a directory go away.
      fs::remove(drives_.C("B.EXE"));
      fs::remove_all(drives_.C("GONE"));
    }
    if (pattern == "C:\\KEEP\\*.*") fs::remove_all(drives_.C("LATER"));
  };
  const ScanOutcome outcome = Scan();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(status_.failures.empty());
  EXPECT_EQ(abort_, 0);
  EXPECT_EQ(Find("C:\\A.EXE")->state, BrandState::kReadable);
  EXPECT_EQ(Find("C:\\C.EXE")->state, BrandState::kReadable);
  EXPECT_NE(Find("C:\\KEEP\\Y.TXT"), nullptr);
  const Listed* gone = Find("C:\\B.EXE");
  if (gone != nullptr) {
    EXPECT_EQ(gone->state, BrandState::kNone);
  }
  EXPECT_EQ(Find("C:\\GONE\\X.TXT"), nullptr);
  EXPECT_EQ(Find("C:\\LATER\\Z.TXT"), nullptr);
}

TEST_F(ScannerTest, DirectoryRemovedWhileItIsListed) {
  File("A/ONE.TXT", "1");
  File("A/TWO.TXT", "2");
  File("B/THREE.TXT", "3");
  options_.recurse = true;
  hooked_->afterFindFirst = [this](std::string_view pattern, const DosStatus&) {
    if (pattern == "C:\\A\\*.*") fs::remove_all(drives_.C("A"));
  };
  const ScanOutcome outcome = Scan();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(status_.failures.empty());
  EXPECT_NE(Find("C:\\B\\THREE.TXT"), nullptr);
}

TEST_F(ScannerTest, FindStatusesEndALevelOrTheProgram) {
  File("A/ONE.TXT", "1");
  File("B/TWO.TXT", "2");
  options_.recurse = true;
  struct Case {
    const char* what;
    DosStatus status;
    int fatal;  // 0: the level ends quietly
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"drive not ready", DosStatus::Device(dos::kDeviceNotReady), 0, {"C:\\B\\TWO.TXT"}},
      {"no such path", DosStatus::Error(dos::kDosPathNotFound), 0, {"C:\\B\\TWO.TXT"}},
      {"no such file", DosStatus::Error(dos::kDosFileNotFound), 0, {"C:\\B\\TWO.TXT"}},
      {"read fault", DosStatus::Device(dos::kDeviceReadFault), 11, {}},
      {"access denied", DosStatus::Error(dos::kDosAccessDenied), 261, {}},
  };
  for (const Case& c : cases) {
    hooked_->failFind = [&](std::string_view pattern) {
      return pattern == "C:\\A\\*.*" ? c.status : DosStatus::Success();
    };
    status_.Clear();
    const ScanOutcome outcome = Scan();
    EXPECT_EQ(outcome.status, c.fatal) << c.what;
    if (c.fatal == 0) {
      EXPECT_FALSE(outcome.Failed()) << c.what;
      EXPECT_TRUE(status_.failures.empty()) << c.what;
      EXPECT_EQ(Names(), c.names) << c.what;
    } else {
      EXPECT_EQ(outcome.step, ScanStep::kFind) << c.what;
      EXPECT_EQ(status_.failures, (std::vector<Failure>{{ScanStep::kFind, c.fatal}})) << c.what;
      // The scan ended at the failure: B was never listed.
      EXPECT_EQ(status_.entered.back(), "C:\\A\\*.*") << c.what;
    }
  }
}

TEST_F(ScannerTest, RecordStoreFailuresAreFatal) {
  File("ONE.TXT", "1");
  Dir("SUB");
  ASSERT_EQ(rig_.Control(kStoreRelease, FileArray), 0);
  ScanOutcome outcome = Scan();
  EXPECT_EQ(outcome.step, ScanStep::kStoreFile);
  EXPECT_EQ(outcome.status, kStoreNotAllocated);
  EXPECT_EQ(status_.failures, (std::vector<Failure>{{ScanStep::kStoreFile, kStoreNotAllocated}}));
  EXPECT_TRUE(status_.fills.empty());

  ASSERT_EQ(rig_.Control(kStoreRelease, DirArray), 0);
  status_.Clear();
  count_ = 1;
  abort_ = 0;
  outcome = ScanFrom("C:\\", "*.*", kScanDirectoryMode);
  EXPECT_EQ(outcome.step, ScanStep::kStoreDirectory);
  EXPECT_EQ(outcome.status, kStoreNotAllocated);
  EXPECT_EQ(status_.failures, (std::vector<Failure>{{ScanStep::kStoreDirectory, kStoreNotAllocated}}));
}

TEST_F(ScannerTest, TheScanNeverWritesToTheDisk) {
  File("A.EXE", Branded("A"));
  File("SUB/B.ZIP", Branded("B"));
  options_.recurse = true;
  const auto before = fs::last_write_time(drives_.C("A.EXE"));
  ASSERT_EQ(Scan().status, 0);
  EXPECT_EQ(hooked_->writes, 0);
  EXPECT_EQ(hooked_->opens, hooked_->closes);
  EXPECT_EQ(hooked_->opens, 2);
  EXPECT_EQ(fs::last_write_time(drives_.C("A.EXE")), before);
}

// A candidate that cannot be opened counts as not branded, and an unreadable
// directory gives no records; the scan goes on. Root ignores permissions,
// so the scan runs in a child process as an ordinary user.
TEST_F(ScannerTest, UnreadableCandidateAndDirectory) {
  File("LOCKED.EXE", Branded("Unreadable"));
  File("OPEN.EXE", Branded("Readable"));
  File("CLOSED/INSIDE.TXT", "x");
  File("ZLAST/END.TXT", "y");
  fs::permissions(drives_.C("LOCKED.EXE"), fs::perms::none);
  fs::permissions(drives_.C("CLOSED"), fs::perms::none);
  options_.recurse = true;
  if (geteuid() == 0) {
    // The temporary tree must be reachable for the ordinary user.
    fs::permissions(drives_.Root(), fs::perms::all, fs::perm_options::add);
    fs::permissions(drives_.C(), fs::perms::all, fs::perm_options::add);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(77);
    const ScanOutcome outcome = Scan();
    int fails = 0;
    if (outcome.status != 0) fails |= 1;
    const Listed* locked = Find("C:\\LOCKED.EXE");
    if (locked == nullptr || locked->state != BrandState::kNone) fails |= 2;
    const Listed* open = Find("C:\\OPEN.EXE");
    if (open == nullptr || open->state != BrandState::kReadable) fails |= 4;
    if (Find("C:\\ZLAST\\END.TXT") == nullptr) fails |= 8;
    if (Find("C:\\CLOSED\\INSIDE.TXT") != nullptr) fails |= 16;
    _exit(fails);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run the scan as an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1 fatal, 2 unreadable file not N, 4 readable file not Y, 8 scan did not go on, "
         "16 unreadable directory listed";
}

// ---- FindEntry and DirService ------------------------------------------------

TEST_F(ScannerTest, FindEntryFillsTheCallersBuffers) {
  File("PROG.EXE", std::string(70000, 'p'));
  TempDrives::SetLocalTime(drives_.C("PROG.EXE"), 2005, 3, 14, 9, 5, 8);
  int attributes = 0x27;
  std::string timeText = "hh|mm|ss";
  std::string dateText = "mm#dd#yy";
  uint64_t size = 0;
  std::string name(13, '*');
  int status = -5;
  dos::DosSearch transfer;
  dos::DosFiles& dos = drives_.Files();
  FindEntry(dos, attributes, timeText, dateText, size, std::string("C:\\PROG.*\0junk", 15), name,
            kFindFirst, status, transfer);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(name, std::string("PROG.EXE\0****", 13));
  EXPECT_EQ(attributes, dos::kAttrArchive);
  EXPECT_EQ(size, 70000u);
  EXPECT_EQ(timeText, "09|05|08");  // the separators stay the caller's
  EXPECT_EQ(dateText, "03#14#:5");
  FindEntry(dos, attributes, timeText, dateText, size, "", name, kFindNext, status, transfer);
  EXPECT_EQ(status, 274);
  FindEntry(dos, attributes, timeText, dateText, size, "", name, 3, status, transfer);
  EXPECT_EQ(status, -1);
  FindEntry(dos, attributes, timeText, dateText, size, "C:\\NOPE\\*.*", name, kFindFirst, status, transfer);
  EXPECT_EQ(status, 259);
  FindEntry(dos, attributes, timeText, dateText, size, "C:\\NONE.TXT", name, kFindFirst, status, transfer);
  EXPECT_TRUE(status == 258 || status == 259) << status;
}

TEST_F(ScannerTest, DirService) {
  Dir("WORK/SRC");
  int drive = 0;
  std::string path = std::string(65, ' ');
  int status = -5;
  DirService(*hooked_, 1, drive, path, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(drive, 3);
  EXPECT_EQ(path, "");
  ASSERT_EQ(drives_.Files().ChangeDirectory("C:\\WORK\\SRC"), DosStatus::Success());
  drive = 3;
  path = std::string(65, ' ');
  DirService(*hooked_, 1, drive, path, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(path, "WORK\\SRC");
  // An empty buffer only asks for the default drive.
  drive = 0;
  path.clear();
  DirService(*hooked_, 1, drive, path, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(drive, 3);
  EXPECT_EQ(path, "");
  // A drive that is not mapped, and an unknown function.
  drive = 17;
  path = " ";
  DirService(*hooked_, 1, drive, path, status);
  EXPECT_EQ(status, 256 + dos::kDosInvalidDrive);
  EXPECT_EQ(path, " ");
  DirService(*hooked_, 2, drive, path, status);
  EXPECT_EQ(status, -1);
}

}  // namespace
}  // namespace quirval::catalogue
