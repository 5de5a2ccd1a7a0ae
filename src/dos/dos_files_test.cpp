#include "testing/host_call_counting_test_support.h"
#include "testing/scoped_environment_test_support.h"
#include "testing/local_time_test_support.h"
#include "dos/host_dos_files.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "dos/dos_time.h"
#include "testing/directory_chain_test_support.h"

namespace quirval::dos {
namespace {

namespace fs = std::filesystem;

class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quirval_dos_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    c_ = base_ + "/cdrive";
    d_ = base_ + "/ddrive";
    fs::create_directory(c_);
    fs::create_directory(d_);
    Start({});
  }

  void TearDown() override {
    dos_.reset();
    std::error_code ignored;
    fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(base_, ignored);
  }

  // A fresh service over C: and D: plus extra drives.
  void Start(std::vector<DriveMapping> extra) {
    DosConfig config;
    config.drives = {{'C', c_}, {'D', d_}};
    config.drives.insert(config.drives.end(), extra.begin(), extra.end());
    dos_ = std::make_unique<HostDosFiles>(config);
  }

  static void Put(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
  }

  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::set<std::string> HostNames(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }

  struct Found {
    std::vector<DosDirEntry> entries;
    DosStatus end;
  };

  Found FindAll(const std::string& pattern, uint8_t attributes) {
    Found found;
    DosSearch search;
    DosStatus status = dos_->FindFirst(pattern, attributes, search);
    while (status.Ok()) {
      found.entries.push_back(search.entry);
      status = dos_->FindNext(search);
    }
    found.end = status;
    return found;
  }

  std::vector<std::string> Names(const std::string& pattern, uint8_t attributes) {
    std::vector<std::string> names;
    for (const auto& entry : FindAll(pattern, attributes).entries) names.push_back(entry.name);
    return names;
  }

  DosDirEntry Entry(const std::string& pattern, uint8_t attributes = kAttrAllEntries) {
    Found found = FindAll(pattern, attributes);
    EXPECT_EQ(found.entries.size(), 1u) << pattern;
    return found.entries.empty() ? DosDirEntry{} : found.entries.front();
  }

  // Copies a file the way the copy routine does: source open for reading,
  // destination created, data, the source's date and time, both closed.
  // A copy as the copy routine makes one: a temporary file, then put in place.
  DosStatus CopyFile(const std::string& from, const std::string& to, bool move = false) {
    DosHandle source = 0, target = 0;
    DosStatus status = dos_->Open(from, kOpenRead, source);
    if (!status.Ok()) return status;
    status = dos_->CreateCopy(source, to, target);
    uint32_t read = 0, written = 0;
    do {
      if (status.Ok()) status = dos_->CopyBytes(source, target, 65536, read, written);
    } while (status.Ok() && read == 65536 && written == read);
    if (status.Ok() && written < read) status = DosStatus::Device(kDeviceWriteFault);
    if (status.Ok()) {
      status = dos_->CommitCopy(source, target, move);
    } else if (target != 0) {
      dos_->AbandonCopy(target);
    }
    dos_->Close(source);
    return status;
  }

  std::string base_, c_, d_;
  std::unique_ptr<HostDosFiles> dos_;
};

void SetMtime(const std::string& path, int64_t seconds, long nanoseconds = 0) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// --- Find first / next --------------------------------------------------------

TEST_F(DosFilesTest, RootListsLabelFirstThenDosNameOrder) {
  Put(c_ + "/zeta.txt", "zz");
  Put(c_ + "/Alpha.TXT", "a");
  Put(c_ + "/My Long Name.doc", "long");
  Put(c_ + "/README", "r");
  fs::create_directory(c_ + "/sub");

  EXPECT_EQ(Names("C:\\*.*", kAttrAllEntries),
            (std::vector<std::string>{"CDRIVE", "ALPHA.TXT", "MYLONG~1.DOC", "README", "SUB", "ZETA.TXT"}));
  // No label, no directory without their bits.
  EXPECT_EQ(Names("C:\\*.*", 0),
            (std::vector<std::string>{"ALPHA.TXT", "MYLONG~1.DOC", "README", "ZETA.TXT"}));
  // Attributes of exactly 8: the label alone, without reading the directory.
  quirval::testing_support::ResetHostCalls(*dos_);
  Found label = FindAll("C:\\*.*", kAttrVolumeLabel);
  ASSERT_EQ(label.entries.size(), 1u);
  EXPECT_EQ(label.entries[0].attributes, kAttrVolumeLabel);
  EXPECT_EQ(label.end.error, kDosNoMoreFiles);
  EXPECT_EQ(quirval::testing_support::HostCallsMade(*dos_).directoryReads, 0u);
  // A listing that comes after it is complete.
  EXPECT_EQ(Names("C:\\*.*", kAttrAllEntries).size(), 6u);
  EXPECT_EQ(Names("C:\\SUB\\*.*", kAttrVolumeLabel), std::vector<std::string>{});
  EXPECT_EQ(FindAll("C:\\NONE\\*.*", kAttrVolumeLabel).end.error, kDosPathNotFound);
  // "*" alone: names without an extension only; patterns see the aliases.
  EXPECT_EQ(Names("C:\\*", kAttrDirectory), (std::vector<std::string>{"README", "SUB"}));
  EXPECT_EQ(Names("c:\\*.doc", 0), (std::vector<std::string>{"MYLONG~1.DOC"}));
  // A subdirectory starts with "." and "..", as DOS gives them.
  EXPECT_EQ(Names("C:\\SUB\\*.*", kAttrAllEntries), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(Names("C:\\SUB\\*.*", 0), std::vector<std::string>{});
}

TEST_F(DosFilesTest, LongLabelIsShownAsDosShowsIt) {
  // Cut to 11 characters; DOS puts a dot after the eighth.
  fs::create_directory(base_ + "/disk label x");
  Start({{'E', base_ + "/disk label x"}});
  EXPECT_EQ(Names("E:\\*.*", kAttrVolumeLabel), (std::vector<std::string>{"DISK LAB.EL"}));
  std::string label;
  ASSERT_TRUE(dos_->VolumeLabel('E', label).Ok());
  EXPECT_EQ(label, "DISK LABEL");
  Start({{'Z', "/"}});
  EXPECT_EQ(Names("Z:\\*.*", kAttrVolumeLabel), std::vector<std::string>{});
}

TEST_F(DosFilesTest, AttributeMaskSelectsHiddenSystemAndDirectories) {
  Put(c_ + "/plain.txt", "p");
  Put(c_ + "/ro.txt", "r");
  chmod((c_ + "/ro.txt").c_str(), 0444);
  Put(c_ + "/.hidden", "h");
  Put(c_ + "/hid.dat", "h");
  ASSERT_EQ(setxattr((c_ + "/hid.dat").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
  Put(c_ + "/sys.dat", "s");
  ASSERT_EQ(setxattr((c_ + "/sys.dat").c_str(), "user.DOSATTRIB", "0x24", 4, 0), 0);
  fs::create_directory(c_ + "/dir");

  struct Case {
    uint8_t mask;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"PLAIN.TXT", "RO.TXT"}},
      {kAttrReadOnly | kAttrArchive, {"PLAIN.TXT", "RO.TXT"}},
      {kAttrHidden, {"HID.DAT", "HIDDEN~1", "PLAIN.TXT", "RO.TXT"}},
      {kAttrSystem, {"PLAIN.TXT", "RO.TXT", "SYS.DAT"}},
      {kAttrDirectory, {"DIR", "PLAIN.TXT", "RO.TXT"}},
      {kAttrHidden | kAttrSystem | kAttrDirectory,
       {"DIR", "HID.DAT", "HIDDEN~1", "PLAIN.TXT", "RO.TXT", "SYS.DAT"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names("C:\\*.*", c.mask), c.names) << int(c.mask);

  std::map<std::string, uint8_t> attributes;
  for (const auto& entry : FindAll("C:\\*.*", 0x16).entries) attributes[entry.name] = entry.attributes;
  EXPECT_EQ(attributes["PLAIN.TXT"], kAttrArchive);  // no record: A
  EXPECT_EQ(attributes["RO.TXT"], kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(attributes["HIDDEN~1"], kAttrHidden | kAttrArchive);  // leading "."
  EXPECT_EQ(attributes["HID.DAT"], kAttrHidden);
  EXPECT_EQ(attributes["SYS.DAT"], kAttrSystem | kAttrArchive);
  EXPECT_EQ(attributes["DIR"], kAttrDirectory);
}

TEST_F(DosFilesTest, EntrySizesAndDates) {
  std::string big = c_ + "/big.img";
  {
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);  // sparse, beyond 32 bits
    close(fd);
  }
  SetMtime(big, testing_support::LocalSeconds(2005, 3, 14, 9, 5, 8));
  Put(c_ + "/old.txt", "old");
  SetMtime(c_ + "/old.txt", testing_support::LocalSeconds(1975, 6, 1, 12, 0, 0));

  DosDirEntry entry = Entry("C:\\BIG.IMG");
  EXPECT_EQ(entry.size, 5ULL << 30);
  EXPECT_EQ(entry.stamp.date, MakeDosDate(2005, 3, 14));
  EXPECT_EQ(entry.stamp.time, MakeDosTime(9, 5, 8));
  // Before 1980: 01/01/80 00:00:00.
  EXPECT_EQ(Entry("C:\\OLD.TXT").stamp, (DosDateTime{0x0021, 0}));

  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Open("C:\\BIG.IMG", kOpenRead, handle).Ok());
  uint64_t position = 0;
  ASSERT_TRUE(dos_->Seek(handle, 0, kSeekFromEnd, position).Ok());
  EXPECT_EQ(position, 5ULL << 30);
  ASSERT_TRUE(dos_->Seek(handle, -40, kSeekFromCurrent, position).Ok());
  EXPECT_EQ(position, (5ULL << 30) - 40);
  char buffer[64];
  uint32_t got = 0;
  ASSERT_TRUE(dos_->Read(handle, buffer, sizeof(buffer), got).Ok());
  EXPECT_EQ(got, 40u);  // short at the end of the file, no error
  EXPECT_EQ(dos_->Seek(handle, -1, kSeekFromStart, position).error, kDosInvalidFunction);
  EXPECT_TRUE(dos_->Close(handle).Ok());
}

TEST_F(DosFilesTest, FindFailures) {
  Put(c_ + "/a.txt", "a");
  struct Case {
    const char* pattern;
    uint16_t error;
  } cases[] = {
      {"C:\\*.EXE", kDosNoMoreFiles},
      {"C:\\NOPE\\*.*", kDosPathNotFound},
      {"C:\\A.TXT\\*.*", kDosPathNotFound},
      {"C:\\*\\*.*", kDosPathNotFound},
      {"Q:\\*.*", kDosPathNotFound},
      {"C:\\B.TXT", kDosFileNotFound},
      {"C:\\NOPE\\B.TXT", kDosPathNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(FindAll(c.pattern, kAttrAllEntries).end.error, c.error) << c.pattern;
  DosSearch search;
  EXPECT_EQ(dos_->FindNext(search).error, kDosNoMoreFiles);  // never started
}

TEST_F(DosFilesTest, FilesVanishingDuringAScanAreSkippedQuietly) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) Put(c_ + "/" + name, "x");
  DosSearch search;
  ASSERT_TRUE(dos_->FindFirst("C:\\*.*", 0, search).Ok());
  EXPECT_EQ(search.entry.name, "A.TXT");
  fs::remove(c_ + "/b.txt");
  ASSERT_TRUE(dos_->FindNext(search).Ok());
  EXPECT_EQ(search.entry.name, "C.TXT");
  EXPECT_EQ(dos_->FindNext(search).error, kDosNoMoreFiles);
}

// Walks a tree as the directory scanner does: one shared search record,
// and after each subdirectory its level is established again by find first
// and as many find next calls as entries were seen.
void ScanLikeTheScanner(DosFiles& dos, const std::string& base, const std::string& mask,
                        DosSearch& dta, std::vector<std::string>& found, int& stopAfterDirs) {
  std::string path = base + mask;
  std::string prefix = mask.substr(0, mask.rfind('\\') + 1);
  int counter = 0;
  for (bool first = true;; first = false) {
    DosStatus status = first ? dos.FindFirst(path, kAttrAllEntries, dta) : dos.FindNext(dta);
    if (!status.Ok()) return;
    ++counter;
    DosDirEntry entry = dta.entry;
    if ((entry.attributes & kAttrVolumeLabel) != 0) continue;
    if ((entry.attributes & kAttrDirectory) == 0) {
      found.push_back(prefix + entry.name);
      continue;
    }
    if (entry.name == "." || entry.name == "..") continue;
    found.push_back(prefix + entry.name + "\\");
    if (--stopAfterDirs == 0) return;  // the scan was stopped (Esc, full array)
    ScanLikeTheScanner(dos, base, prefix + entry.name + "\\*.*", dta, found, stopAfterDirs);
    if (stopAfterDirs == 0) return;
    dos.FindFirst(path, kAttrAllEntries, dta);
    for (int i = 1; i < counter; ++i) dos.FindNext(dta);
  }
}

std::vector<std::string> Scan(DosFiles& dos, const std::string& base, int stopAfterDirs = -1) {
  DosSearch dta;
  std::vector<std::string> found;
  ScanLikeTheScanner(dos, base, "*.*", dta, found, stopAfterDirs);
  return found;
}

TEST_F(DosFilesTest, ScannerReadsEachDirectoryOnce) {
  for (const char* dir : {"a", "a/x", "a/y", "a/y/z", "b"}) fs::create_directory(c_ + "/" + dir);
  for (const char* file : {"top.exe", "a/one.txt", "a/x/two.txt", "a/y/three.txt", "a/y/z/four.txt",
                           "a/y/z/five.txt", "b/six.txt", "a/zz.txt"}) {
    Put(c_ + "/" + file, "data");
  }
  quirval::testing_support::ResetHostCalls(*dos_);
  std::vector<std::string> found = Scan(*dos_, "C:\\");
  EXPECT_EQ(found, (std::vector<std::string>{"A\\", "A\\ONE.TXT", "A\\X\\", "A\\X\\TWO.TXT", "A\\Y\\",
                                             "A\\Y\\THREE.TXT", "A\\Y\\Z\\", "A\\Y\\Z\\FIVE.TXT",
                                             "A\\Y\\Z\\FOUR.TXT", "A\\ZZ.TXT", "B\\", "B\\SIX.TXT",
                                             "TOP.EXE"}));
  HostCallCounters counters = quirval::testing_support::HostCallsMade(*dos_);
  EXPECT_EQ(counters.directoryReads, 6u);
  // One stat per entry, one per directory listed and one per re-established
  // level, and a file system type query.
  EXPECT_LE(counters.stats, found.size() + 6 + 5 + 1);
  EXPECT_EQ(counters.opens, 0u);

  // A new scan reads again and sees what changed meanwhile.
  Put(c_ + "/a/new.txt", "n");
  found = Scan(*dos_, "C:\\");
  EXPECT_NE(std::find(found.begin(), found.end(), "A\\NEW.TXT"), found.end());
}

TEST_F(DosFilesTest, ListingLeftByAStoppedScanIsNotReusedStale) {
  for (const char* dir : {"a", "a/x", "a/y"}) fs::create_directory(c_ + "/" + dir);
  Put(c_ + "/a/x/f.txt", "f");
  Put(c_ + "/a/y/g.txt", "g");
  // Stop right after A's first subdirectory was delivered.
  std::vector<std::string> found = Scan(*dos_, "C:\\A\\", 1);
  ASSERT_EQ(found, std::vector<std::string>{"X\\"});
  // The next scan starts in that subdirectory, runs to its end ...
  found = Scan(*dos_, "C:\\A\\X\\");
  ASSERT_EQ(found, std::vector<std::string>{"F.TXT"});
  // ... and a change made meanwhile shows in the scan of the parent.
  Put(c_ + "/a/late.txt", "l");
  found = Scan(*dos_, "C:\\A\\");
  EXPECT_NE(std::find(found.begin(), found.end(), "LATE.TXT"), found.end());
}

TEST_F(DosFilesTest, SymbolicLinksDoNotLoop) {
  fs::create_directories(c_ + "/l/m");
  Put(c_ + "/l/m/file.txt", "f");
  fs::create_directory(c_ + "/other");
  Put(c_ + "/other/o.txt", "o");
  fs::create_directory_symlink("..", c_ + "/l/up");           // back to the root
  fs::create_directory_symlink(".", c_ + "/l/m/self");        // itself
  fs::create_directory_symlink("../other", c_ + "/l/side");   // elsewhere: fine
  fs::create_symlink("nowhere", c_ + "/l/dead");              // dangling
  fs::create_directory_symlink(c_ + "/l", c_ + "/other/back");  // leads into l, then l/up ...

  std::vector<std::string> found = Scan(*dos_, "C:\\L\\");
  // SIDE leads elsewhere and is entered; SIDE\BACK leads into L again and is
  // not. DEAD leads nowhere and shows as itself, so it can be deleted.
  EXPECT_EQ(found, (std::vector<std::string>{"DEAD", "M\\", "M\\FILE.TXT", "SIDE\\", "SIDE\\O.TXT"}));
}

// A link says it is one and shows what it leads to, so a walk can keep out
// of trees that are not its own.
// Another user's link to a file that user does not own is never followed
// by a command, so the listing shows the link itself (its own size), not
// the size of a file no command here would touch; a link whose owner owns
// its target lists as that file.
TEST_F(DosFilesTest, AnotherUsersLinkToAnotherOwnersFileListsAsItself) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links another owner";
  fs::create_directory(base_ + "/theirs");
  Put(base_ + "/theirs/tool.exe", std::string(3000, 't'));   // root's
  Put(base_ + "/theirs/own.exe", std::string(2000, 'o'));
  ASSERT_EQ(chown((base_ + "/theirs/own.exe").c_str(), 4321, 4321), 0);
  fs::create_symlink(base_ + "/theirs/tool.exe", c_ + "/setup.exe");
  fs::create_symlink(base_ + "/theirs/own.exe", c_ + "/fine.exe");
  for (const char* link : {"/setup.exe", "/fine.exe"}) {
    ASSERT_EQ(lchown((c_ + link).c_str(), 4321, 4321), 0);
  }
  const Found found = FindAll("C:\*.EXE", kAttrAllEntries);
  std::map<std::string, uint64_t> sizes;
  for (const DosDirEntry& entry : found.entries) sizes[entry.name] = entry.size;
  EXPECT_EQ(sizes["SETUP.EXE"], (base_ + "/theirs/tool.exe").size());
  EXPECT_EQ(sizes["FINE.EXE"], 2000u);
}

TEST_F(DosFilesTest, LinksAreToldFromWhatTheyLeadTo) {
  fs::create_directories(c_ + "/e/real");
  fs::create_directory(base_ + "/outside");
  Put(base_ + "/outside/o.exe", "o");
  fs::create_directory_symlink(base_ + "/outside", c_ + "/e/lnk");
  fs::create_directory_symlink("/", c_ + "/root");
  Put(c_ + "/plain.txt", "p");
  fs::create_symlink("plain.txt", c_ + "/alias.txt");
  struct Case {
    const char* pattern;
    const char* name;
    bool link;
    bool directory;
  };
  const Case cases[] = {
      {"C:\\*.*", "ROOT", true, true},          {"C:\\*.*", "E", false, true},
      {"C:\\*.*", "ALIAS.TXT", true, false},    {"C:\\*.*", "PLAIN.TXT", false, false},
      {"C:\\E\\*.*", "LNK", true, true},        {"C:\\E\\*.*", "REAL", false, true},
      {"C:\\E\\LNK\\*.*", "O.EXE", false, false}, {"C:\\ROOT", "ROOT", true, true},
  };
  for (const Case& c : cases) {
    const Found found = FindAll(c.pattern, kAttrAllEntries);
    const auto entry = std::find_if(found.entries.begin(), found.entries.end(),
                                    [&](const DosDirEntry& e) { return e.name == c.name; });
    ASSERT_NE(entry, found.entries.end()) << c.pattern << " " << c.name;
    EXPECT_EQ(entry->hostLink, c.link) << c.pattern << " " << c.name;
    EXPECT_EQ((entry->attributes & kAttrDirectory) != 0, c.directory) << c.pattern << " " << c.name;
    EXPECT_FALSE(entry->hostPathTooLong) << c.pattern << " " << c.name;
  }
}

// Fewer descriptors allowed than usual, for as long as it lives.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t most) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit lower = saved_;
    lower.rlim_cur = std::min(most, saved_.rlim_cur);
    setrlimit(RLIMIT_NOFILE, &lower);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  struct rlimit saved_ {};
};

// Walks a tree as the listing does: a transfer area per level, each level
// going on where it stood once the levels below it are done. The files
// come back as paths below base, marked where no host path reaches them.
std::vector<std::string> WalkWithAnAreaPerLevel(DosFiles& dos, const std::string& base) {
  struct Level {
    DosSearch dta;
    size_t length = 0;  // of directory
    bool started = false;
  };
  std::vector<std::string> files;
  std::string directory;  // the innermost level's, below base
  std::vector<Level> levels(1);
  while (!levels.empty()) {
    Level& level = levels.back();
    const std::string here = directory.substr(0, level.length);
    const DosStatus status =
        level.started ? dos.FindNext(level.dta) : dos.FindFirst(base + here + "*.*", kAttrAllEntries, level.dta);
    level.started = true;
    if (!status.Ok()) {
      levels.pop_back();
      continue;
    }
    const DosDirEntry entry = level.dta.entry;
    if ((entry.attributes & kAttrVolumeLabel) != 0) continue;
    if ((entry.attributes & kAttrDirectory) == 0) {
      files.push_back(here + entry.name + (entry.hostPathTooLong ? " (no path)" : ""));
    } else if (entry.name != "." && entry.name != "..") {
      directory = here + entry.name + "\\";
      levels.push_back(Level{{}, directory.size()});
    }
  }
  return files;
}

// A chain deeper than a host path reaches is walked to its end either way
// a scanner goes about it: each level is opened through the one above, and
// only the last few levels keep their directories open (the walk runs with
// few descriptors allowed). Every entry says whether a path reaches it.
TEST_F(DosFilesTest, AChainDeeperThanAHostPathIsWalkedToItsEnd) {
  constexpr int kDepth = 2040;
  testing_support::DirectoryChain chain(c_, kDepth, "d",
                                        {{1, "top.txt", "t"}, {2020, "mid.txt", "m"}, {kDepth, "end.txt", "e"}});
  ASSERT_TRUE(chain.Made());
  ASSERT_GE(chain.PathLength(kDepth), static_cast<size_t>(PATH_MAX));
  ASSERT_LT(chain.PathLength(2020) + 8, static_cast<size_t>(PATH_MAX));
  auto below = [](int depth) {
    std::string path;
    for (int i = 0; i < depth; ++i) path += "D\\";
    return path;
  };
  DescriptorLimit fewDescriptors(128);
  EXPECT_EQ(WalkWithAnAreaPerLevel(*dos_, "C:\\"),
            (std::vector<std::string>{below(kDepth) + "END.TXT (no path)", below(2020) + "MID.TXT",
                                      below(1) + "TOP.TXT"}));
  // One shared area, each level established again after the one below it.
  const std::vector<std::string> found = Scan(*dos_, "C:\\");
  std::vector<std::string> files;
  std::copy_if(found.begin(), found.end(), std::back_inserter(files),
               [](const std::string& path) { return path.back() != '\\'; });
  EXPECT_EQ(files, (std::vector<std::string>{below(kDepth) + "END.TXT", below(2020) + "MID.TXT",
                                             below(1) + "TOP.TXT"}));
  EXPECT_EQ(found.size(), kDepth + files.size());
}

TEST_F(DosFilesTest, KernelFileSystemsAreNotEnteredFromTheHostRoot) {
  Start({{'Z', "/"}});
  std::vector<std::string> top = Names("Z:\\*.*", kAttrDirectory);
  for (const char* dir : {"PROC", "SYS", "DEV"}) {
    EXPECT_NE(std::find(top.begin(), top.end(), dir), top.end()) << dir;
  }
  EXPECT_EQ(Names("Z:\\PROC\\*.*", kAttrAllEntries), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(Names("Z:\\SYS\\*.*", kAttrAllEntries), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(Names("Z:\\DEV\\*.*", kAttrAllEntries), (std::vector<std::string>{".", ".."}));
  DosHandle handle = 0;
  EXPECT_EQ(dos_->Open("Z:\\PROC\\VERSION", kOpenRead, handle).error, kDosFileNotFound);
  EXPECT_EQ(dos_->Open("Z:\\PROC\\SELF\\STATUS", kOpenRead, handle).error, kDosPathNotFound);
}

TEST_F(DosFilesTest, WrittenFileShowsItsNewSizeAtOnce) {
  Put(c_ + "/prog.exe", std::string(100, 'p'));
  ASSERT_EQ(Entry("C:\\PROG.EXE").size, 100u);
  DosSearch scan;
  ASSERT_TRUE(dos_->FindFirst("C:\\*.*", 0, scan).Ok());  // a listing held open
  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Open("C:\\PROG.EXE", kOpenReadWrite, handle).Ok());
  uint64_t position = 0;
  uint32_t put = 0;
  ASSERT_TRUE(dos_->Seek(handle, 100, kSeekFromStart, position).Ok());
  ASSERT_TRUE(dos_->Write(handle, std::string(40, 'b').data(), 40, put).Ok());
  ASSERT_TRUE(dos_->Close(handle).Ok());
  uint64_t readsBefore = quirval::testing_support::HostCallsMade(*dos_).directoryReads;
  EXPECT_EQ(Entry("C:\\PROG.EXE").size, 140u);
  EXPECT_EQ(quirval::testing_support::HostCallsMade(*dos_).directoryReads, readsBefore);  // a lookup, not a listing
  EXPECT_EQ(Entry("C:\\*.EXE").size, 140u);
}

// --- Names and paths -----------------------------------------------------------

TEST_F(DosFilesTest, PathsResolveThroughAliasesAndCase) {
  fs::create_directory(c_ + "/Program Files");
  Put(c_ + "/Program Files/My Tool.exe", "tool");
  Put(c_ + "/Mixed.Txt", "mixed");
  Put(c_ + std::string("/evil\x1b[2J.txt"), "esc");
  Put(c_ + "/caf\xC3\xA9.txt", "cafe");

  std::vector<std::string> names = Names("C:\\*.*", kAttrDirectory);
  EXPECT_EQ(names, (std::vector<std::string>{"CAF_~1.TXT", "EVIL__~1.TXT", "MIXED.TXT", "PROGRA~1"}));
  for (const auto& name : names) {
    for (char c : name) EXPECT_TRUE(c >= 0x21 && c < 0x7F) << name;
  }

  struct Case {
    const char* path;
    const char* content;
  } cases[] = {
      {"C:\\PROGRA~1\\MYTOOL~1.EXE", "tool"},
      {"c:\\progra~1\\mytool~1.exe", "tool"},
      {"C:\\Program Files\\My Tool.exe", "tool"},  // exact host names work too
      {"C:\\program files\\my tool.exe", "tool"},  // and a unique case-insensitive match
      {"C:\\MIXED.TXT", "mixed"},
      {"C:\\MIXED.TXT.", "mixed"},
      {"C:\\EVIL__~1.TXT", "esc"},
      {"C:\\CAF_~1.TXT", "cafe"},
      {"C:\\..\\..\\PROGRA~1\\.\\..\\MIXED.TXT", "mixed"},
      {"C:/progra~1/../mixed.txt", "mixed"},
  };
  for (const auto& c : cases) {
    DosHandle handle = 0;
    ASSERT_TRUE(dos_->Open(c.path, kOpenRead, handle).Ok()) << c.path;
    char buffer[16] = {};
    uint32_t got = 0;
    dos_->Read(handle, buffer, sizeof(buffer), got);
    EXPECT_EQ(std::string(buffer, got), c.content) << c.path;
    dos_->Close(handle);
  }
}

TEST_F(DosFilesTest, DotDotNeverLeavesTheDrive) {
  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Create("C:\\..\\..\\..\\ESCAPE.TXT", 0, handle).Ok());
  dos_->Close(handle);
  EXPECT_TRUE(fs::exists(c_ + "/escape.txt"));
  EXPECT_FALSE(fs::exists(base_ + "/escape.txt"));
  std::string host;
  ASSERT_TRUE(dos_->HostPath("C:\\..", host).Ok());
  EXPECT_EQ(host, c_);
}

// The host name behind a DOS path: what the browser shows on L and what
// decides whether a file may be branded by its ending.
// A symbolic link as the listing describes it: its own text and what it
// leads to, read without following it to write anything; a plain file or
// directory is no link.
TEST_F(DosFilesTest, LinkInfoTellsWhatALinkLeadsTo) {
  Put(c_ + "/tool.exe", "tool");
  fs::create_directory(c_ + "/dir");
  mkfifo((c_ + "/pipe").c_str(), 0600);
  const std::string longTarget = "/" + std::string(300, 'x') + "/" + std::string(300, 'y');
  fs::create_symlink(c_ + "/tool.exe", c_ + "/setup.exe");
  fs::create_symlink("tool.exe", c_ + "/near.exe");
  fs::create_symlink("dir", c_ + "/todir.exe");
  fs::create_symlink("/gone/away", c_ + "/gone.exe");
  fs::create_symlink("loop.exe", c_ + "/loop.exe");
  fs::create_symlink("pipe", c_ + "/topipe.exe");
  fs::create_symlink(longTarget, c_ + "/long.exe");
  using Leads = HostLinkInfo::Leads;
  struct Case {
    const char* dosPath;
    bool isLink;
    std::string target;
    Leads leads;
  };
  const Case cases[] = {
      {"C:\\SETUP.EXE", true, c_ + "/tool.exe", Leads::kRegularFile},
      {"C:\\NEAR.EXE", true, "tool.exe", Leads::kRegularFile},
      {"C:\\TODIR.EXE", true, "dir", Leads::kDirectory},
      {"C:\\GONE.EXE", true, "/gone/away", Leads::kMissing},
      {"C:\\LOOP.EXE", true, "loop.exe", Leads::kMissing},
      {"C:\\TOPIPE.EXE", true, "pipe", Leads::kOther},
      {"C:\\LONG.EXE", true, longTarget, Leads::kMissing},  // names too long to be anything
      {"C:\\TOOL.EXE", false, "", Leads::kMissing},
  };
  for (const Case& c : cases) {
    HostLinkInfo info;
    info.target = "left over";
    ASSERT_TRUE(dos_->LinkInfo(c.dosPath, info).Ok()) << c.dosPath;
    EXPECT_EQ(info.isLink, c.isLink) << c.dosPath;
    EXPECT_EQ(info.target, c.target) << c.dosPath;
    if (c.isLink) {
      EXPECT_EQ(info.leads, c.leads) << c.dosPath;
    }
  }
  HostLinkInfo info;
  EXPECT_EQ(dos_->LinkInfo("C:\\NONE.EXE", info).error, kDosFileNotFound);
  EXPECT_EQ(dos_->LinkInfo("C:\\NODIR\\X.EXE", info).error, kDosPathNotFound);
  EXPECT_EQ(dos_->LinkInfo("Q:\\X.EXE", info).error, kDosInvalidDrive);
  EXPECT_FALSE(info.isLink);
  // Nothing was followed to be changed.
  EXPECT_EQ(Get(c_ + "/tool.exe"), "tool");
  EXPECT_TRUE(fs::is_symlink(c_ + "/setup.exe"));
}

TEST_F(DosFilesTest, HostNameOfTheLastComponent) {
  fs::create_directory(c_ + "/Tools Dir");
  Put(c_ + "/Tools Dir/My Program.exe", "x");
  Put(c_ + "/plain.com", "x");
  struct Case {
    const char* dosPath;
    uint16_t error;
    const char* hostName;
  };
  const Case cases[] = {
      {"C:\\TOOLSD~1\\MYPROG~1.EXE", kDosNoError, "My Program.exe"},  // through aliases
      {"c:\\plain.COM", kDosNoError, "plain.com"},
      {"C:\\TOOLSD~1\\NEW.ZIP", kDosNoError, "new.zip"},  // as a create would name it
      {"C:\\TOOLSD~1\\", kDosNoError, "Tools Dir"},      // a directory, by its backslash
      {"C:\\NODIR\\X.EXE", kDosPathNotFound, ""},
      {"Q:\\X.EXE", kDosInvalidDrive, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(dos_->HostName(c.dosPath, name).error, c.error) << c.dosPath;
    if (c.error == kDosNoError) {
      EXPECT_EQ(name, c.hostName) << c.dosPath;
    }
  }
}

TEST_F(DosFilesTest, FilesAppearingOutsideAreFoundAfterAListing) {
  Put(c_ + "/first.txt", "1");
  ASSERT_EQ(Names("C:\\*.*", 0).size(), 1u);
  Put(c_ + "/Later.txt", "2");
  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Open("C:\\LATER.TXT", kOpenRead, handle).Ok());
  dos_->Close(handle);
  fs::remove(c_ + "/first.txt");
  EXPECT_EQ(dos_->Open("C:\\FIRST.TXT", kOpenRead, handle).error, kDosFileNotFound);
}

// The layer's own creates keep its table current without reading the
// directory again; a change by another program that moves the directory's
// time is read; one hidden behind the layer's own change (the same time)
// is still found by asking the host for the name.
TEST_F(DosFilesTest, TablesFollowOwnChangesAndReadOnlyChangesOfOthers) {
  Put(c_ + "/a.txt", "a");
  SetMtime(c_, 1000);  // long settled
  ASSERT_EQ(Names("C:\\*.*", 0), std::vector<std::string>{"A.TXT"});
  auto reads = [&] { return quirval::testing_support::HostCallsMade(*dos_).directoryReads; };
  auto opens = [&](const std::string& path) {
    DosHandle handle = 0;
    const DosStatus status = dos_->Open(path, kOpenRead, handle);
    if (status.Ok()) dos_->Close(handle);
    return status.Ok();
  };
  quirval::testing_support::ResetHostCalls(*dos_);
  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Create("C:\\NEW1.TXT", 0, handle).Ok());
  dos_->Close(handle);
  EXPECT_FALSE(opens("C:\\MISSING.TXT"));
  EXPECT_TRUE(opens("C:\\NEW1.TXT"));
  EXPECT_EQ(reads(), 0u) << "own changes and missing names read nothing";

  Put(c_ + "/Other.txt", "o");  // moves the directory's time
  SetMtime(c_, 2000);
  EXPECT_TRUE(opens("C:\\OTHER.TXT"));
  EXPECT_EQ(reads(), 1u);

  ASSERT_TRUE(dos_->Create("C:\\NEW2.TXT", 0, handle).Ok());
  dos_->Close(handle);
  struct stat afterOwn {};
  ASSERT_EQ(stat(c_.c_str(), &afterOwn), 0);
  const struct {
    const char* hostName;
    const char* dosPath;
  } kHidden[] = {{"later.txt", "C:\\LATER.TXT"}, {"LATE2.TXT", "C:\\late2.txt"}, {"Mixed.Txt", "C:\\Mixed.Txt"}};
  for (const auto& hidden : kHidden) {
    Put(c_ + "/" + hidden.hostName, "h");
    SetMtime(c_, afterOwn.st_mtim.tv_sec, afterOwn.st_mtim.tv_nsec);  // the same moment as ours
    EXPECT_TRUE(opens(hidden.dosPath)) << hidden.hostName;
  }
  EXPECT_EQ(reads(), 1u);
  EXPECT_EQ(Names("C:\\*.*", 0).size(), 7u);
}

TEST_F(DosFilesTest, DirectoriesReplacedOutsideAreFoundAgain) {
  fs::create_directory(c_ + "/Work");
  Put(c_ + "/Work/a.txt", "a");
  ASSERT_EQ(Names("C:\\WORK\\*.*", 0), std::vector<std::string>{"A.TXT"});
  fs::rename(c_ + "/Work", c_ + "/old");
  fs::create_directory(c_ + "/work");
  Put(c_ + "/work/b.txt", "b");
  EXPECT_EQ(Names("C:\\WORK\\*.*", 0), std::vector<std::string>{"B.TXT"});
  EXPECT_EQ(Names("C:\\OLD\\*.*", 0), std::vector<std::string>{"A.TXT"});
}

// Files of one directory are opened one after the other (the brand reads
// of a listing): what the directory's path led to is kept, and must give
// way to every change of the names on the way.
TEST_F(DosFilesTest, PathsThroughTheSameDirectoryFollowItsChanges) {
  fs::create_directory(c_ + "/Work");
  Put(c_ + "/Work/a.txt", "first");
  Put(c_ + "/Work/b.txt", "b");
  auto content = [&](const std::string& path) {
    DosHandle handle = 0;
    if (!dos_->Open(path, kOpenRead, handle).Ok()) return std::string("(not opened)");
    char buffer[16] = {};
    uint32_t got = 0;
    dos_->Read(handle, buffer, sizeof buffer, got);
    dos_->Close(handle);
    return std::string(buffer, got);
  };
  EXPECT_EQ(content("C:\\WORK\\A.TXT"), "first");
  EXPECT_EQ(content("C:\\WORK\\B.TXT"), "b");

  // Renamed here: the old path leads nowhere, the new one to the same file.
  ASSERT_TRUE(dos_->Rename("C:\\WORK", "C:\\PLACE").Ok());
  std::string hostPath;
  EXPECT_FALSE(dos_->HostPath("C:\\WORK\\NEW.TXT", hostPath).Ok()) << hostPath;
  ASSERT_TRUE(dos_->HostPath("C:\\PLACE\\NEW.TXT", hostPath).Ok());
  EXPECT_EQ(hostPath, c_ + "/PLACE/new.txt");  // "Work" was of mixed case
  EXPECT_EQ(content("C:\\WORK\\A.TXT"), "(not opened)");
  EXPECT_EQ(content("C:\\PLACE\\A.TXT"), "first");

  // Replaced by another program: the path leads to the new directory.
  fs::rename(c_ + "/PLACE", c_ + "/elsewhere");
  fs::create_directory(c_ + "/PLACE");
  Put(c_ + "/PLACE/a.txt", "second");
  EXPECT_EQ(content("C:\\PLACE\\A.TXT"), "second");
  EXPECT_EQ(content("C:\\PLACE\\B.TXT"), "(not opened)");
  EXPECT_EQ(content("C:\\ELSEWH~1\\A.TXT"), "first");

  // A path without its drive goes through the current directory, whatever
  // the last full path was.
  ASSERT_TRUE(dos_->ChangeDirectory("C:\\PLACE").Ok());
  EXPECT_EQ(content("C:\\ELSEWH~1\\B.TXT"), "b");
  EXPECT_EQ(content("A.TXT"), "second");
  EXPECT_EQ(content("C:A.TXT"), "second");
}

TEST_F(DosFilesTest, CurrentDirectoriesPerDrive) {
  fs::create_directories(c_ + "/work/src");
  Put(c_ + "/work/src/file.txt", "here");
  std::string path = "x";
  ASSERT_TRUE(dos_->GetCurrentDirectory(0, path).Ok());
  EXPECT_EQ(path, "");  // every drive starts at its root
  EXPECT_EQ(dos_->DefaultDrive(), 'C');
  ASSERT_TRUE(dos_->ChangeDirectory("c:\\work\\src").Ok());
  ASSERT_TRUE(dos_->GetCurrentDirectory(3, path).Ok());
  EXPECT_EQ(path, "WORK\\SRC");
  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Open("FILE.TXT", kOpenRead, handle).Ok());
  dos_->Close(handle);
  ASSERT_TRUE(dos_->Open("..\\SRC\\FILE.TXT", kOpenRead, handle).Ok());
  dos_->Close(handle);
  EXPECT_EQ(dos_->ChangeDirectory("C:\\WORK\\SRC\\FILE.TXT").error, kDosPathNotFound);
  EXPECT_EQ(dos_->ChangeDirectory("C:\\NOPE").error, kDosPathNotFound);
  ASSERT_TRUE(dos_->GetCurrentDirectory(4, path).Ok());
  EXPECT_EQ(path, "");
  ASSERT_TRUE(dos_->SetDefaultDrive('d').Ok());
  EXPECT_EQ(dos_->DefaultDrive(), 'D');
  EXPECT_EQ(dos_->Open("FILE.TXT", kOpenRead, handle).error, kDosFileNotFound);
  ASSERT_TRUE(dos_->Open("C:FILE.TXT", kOpenRead, handle).Ok());
  dos_->Close(handle);
}

TEST_F(DosFilesTest, UnmappedAndMissingDrives) {
  fs::create_directory(base_ + "/gone");
  Start({{'E', base_ + "/gone"}});
  fs::remove(base_ + "/gone");
  std::string path;
  DosDiskSpace space;
  DosHandle handle = 0;
  EXPECT_EQ(dos_->GetCurrentDirectory(17, path).error, kDosInvalidDrive);  // Q:
  EXPECT_EQ(dos_->DiskFreeSpace(17, space).error, kDosInvalidDrive);
  EXPECT_EQ(dos_->SetDefaultDrive('Q').error, kDosInvalidDrive);
  EXPECT_EQ(dos_->Open("Q:\\X.TXT", kOpenRead, handle).error, kDosInvalidDrive);
  EXPECT_EQ(dos_->Create("Q:\\X.TXT", 0, handle).error, kDosInvalidDrive);
  std::string label;
  EXPECT_EQ(dos_->VolumeLabel('Q', label).error, kDosInvalidDrive);
  EXPECT_FALSE(dos_->DriveValid('Q'));
  EXPECT_TRUE(dos_->DriveRemovable('A'));
  EXPECT_FALSE(dos_->DriveRemovable('C'));

  // A drive whose directory has gone is not ready, a device error.
  DosStatus status = FindAll("E:\\*.*", kAttrAllEntries).end;
  EXPECT_TRUE(status.IsDeviceError());
  EXPECT_EQ(status.PrimitiveCode(), kDeviceNotReady);
  EXPECT_EQ(status.error, 19 + 2);
  EXPECT_EQ(dos_->Open("E:\\X.TXT", kOpenRead, handle).device, kDeviceNotReady);
  EXPECT_EQ(dos_->DiskFreeSpace(5, space).device, kDeviceNotReady);
}

TEST_F(DosFilesTest, StatusCodesForTheFilePrimitives) {
  EXPECT_EQ(DosStatus::Success().PrimitiveCode(), 0);
  EXPECT_EQ(DosStatus::Error(kDosFileNotFound).PrimitiveCode(), 258);
  EXPECT_EQ(DosStatus::Error(kDosAccessDenied).PrimitiveCode(), 261);
  EXPECT_EQ(DosStatus::Error(kDosNoMoreFiles).PrimitiveCode(), 274);
  EXPECT_EQ(DosStatus::Device(kDeviceWriteFault).PrimitiveCode(), 10);
  EXPECT_EQ(DosStatus::Device(kDeviceWriteFault).error, 29);  // DeleteFile's 19 + code
}

// --- Creating, renaming, deleting ---------------------------------------------------

TEST_F(DosFilesTest, CreateEmptiesTheNamedFileOnly) {
  Put(c_ + "/Data.Txt", "hello");
  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Create("C:\\DATA.TXT", 0, handle).Ok());
  ASSERT_TRUE(dos_->Close(handle).Ok());
  EXPECT_EQ(HostNames(c_), std::set<std::string>{"Data.Txt"});
  EXPECT_EQ(fs::file_size(c_ + "/Data.Txt"), 0u);

  ASSERT_TRUE(dos_->Create("C:\\NEW.TXT", 0, handle).Ok());
  uint32_t put = 0;
  ASSERT_TRUE(dos_->Write(handle, "abc", 3, put).Ok());
  ASSERT_TRUE(dos_->Close(handle).Ok());
  EXPECT_EQ(Get(c_ + "/new.txt"), "abc");  // a new file: its DOS name in lower case

  Put(c_ + "/locked.txt", "keep");
  chmod((c_ + "/locked.txt").c_str(), 0444);
  fs::create_directory(c_ + "/dir");
  struct Case {
    const char* path;
    uint16_t error;
  } cases[] = {
      {"C:\\LOCKED.TXT", kDosAccessDenied},
      {"C:\\DIR", kDosAccessDenied},
      {"C:\\BAD+NAME.TXT", kDosPathNotFound},
      {"C:\\TOOLONGNAME.TXT", kDosPathNotFound},
      {"C:\\NOPE\\X.TXT", kDosPathNotFound},
      {"C:\\*.TXT", kDosPathNotFound},
      {"C:\\DIR\\", kDosPathNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_->Create(c.path, 0, handle).error, c.error) << c.path;
    EXPECT_EQ(handle, 0) << c.path;
  }
  EXPECT_EQ(Get(c_ + "/locked.txt"), "keep");
}

// A copy is named by its source's host name, never by the DOS name it
// shows: a file in the target that merely shows the same DOS name (an
// alias, or a name that differs in case) is not touched.
TEST_F(DosFilesTest, ACopyReplacesOnlyAFileOfItsOwnHostName) {
  struct Case {
    const char* source;
    const char* other;  // in D:, shows the same DOS name
    const char* dosName;
  };
  const Case cases[] = {
      {"My Long Mixed Name.EXE", "My Long Other File.exe", "MYLONG~1.EXE"},
      {"DATA.exe", "Data.EXE", "DATA.EXE"},
      // The other is the name in capitals: where a look-up of it answers
      // too, the listing shows the copy's own name is there.
      {"ReadMe.txt", "README.TXT", "README.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    fs::remove_all(d_);
    fs::create_directory(d_);
    Put(c_ + "/" + c.source, "new bytes");
    Put(d_ + "/" + c.other, "the user's other file");
    ASSERT_EQ(Names("D:\\*.*", 0), std::vector<std::string>{c.dosName});
    ASSERT_TRUE(CopyFile(std::string("C:\\") + c.dosName, std::string("D:\\") + c.dosName).Ok());
    EXPECT_EQ(Get(d_ + "/" + c.other), "the user's other file");
    EXPECT_EQ(Get(d_ + "/" + c.source), "new bytes");
    EXPECT_EQ(HostNames(d_), (std::set<std::string>{c.source, c.other}));
    // Copied again, it replaces its own earlier copy and nothing else.
    Put(c_ + "/" + c.source, "newer bytes");
    ASSERT_TRUE(CopyFile(std::string("C:\\") + c.dosName, std::string("D:\\") + c.dosName).Ok());
    EXPECT_EQ(Get(d_ + "/" + c.source), "newer bytes");
    EXPECT_EQ(Get(d_ + "/" + c.other), "the user's other file");
    fs::remove(c_ + "/" + c.source);
  }
}

// Where DOS has nothing to say, a copy behaves as cp does: holes stay
// holes, a link of the source's name is written through to its file, and a
// move keeps every extended attribute and the exact mode.
TEST_F(DosFilesTest, CopiesKeepHolesWriteThroughLinksAndMovesKeepAttributes) {
  const std::string sparse = c_ + "/sparse.dat";
  {
    std::ofstream out(sparse, std::ios::binary);
    out << "head";
    out.seekp(64 << 20);
    out << "tail";
  }
  ASSERT_TRUE(CopyFile("C:\\SPARSE.DAT", "D:\\SPARSE.DAT").Ok());
  struct stat copy {};
  ASSERT_EQ(stat((d_ + "/sparse.dat").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_size, (64 << 20) + 4);
  EXPECT_LT(copy.st_blocks * 512, 1 << 20) << "the hole was filled";
  EXPECT_EQ(Get(d_ + "/sparse.dat").substr(0, 4), "head");

  fs::create_directory(base_ + "/elsewhere");
  Put(base_ + "/elsewhere/target.txt", "old");
  fs::create_symlink(base_ + "/elsewhere/target.txt", d_ + "/note.txt");
  Put(c_ + "/note.txt", "new");
  ASSERT_TRUE(CopyFile("C:\\NOTE.TXT", "D:\\NOTE.TXT").Ok());
  EXPECT_TRUE(fs::is_symlink(d_ + "/note.txt"));
  EXPECT_EQ(Get(base_ + "/elsewhere/target.txt"), "new");
  EXPECT_TRUE(fs::is_empty(base_ + "/elsewhere") == false);
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ + "/elsewhere"), fs::directory_iterator{}), 1);

  Put(c_ + "/keep.dat", "kept");
  chmod((c_ + "/keep.dat").c_str(), 02750);
  const bool xattrs = setxattr((c_ + "/keep.dat").c_str(), "user.comment", "mine", 4, 0) == 0;
  ASSERT_TRUE(CopyFile("C:\\KEEP.DAT", "D:\\KEEP.DAT", true).Ok());
  struct stat moved {};
  ASSERT_EQ(stat((d_ + "/keep.dat").c_str(), &moved), 0);
  EXPECT_EQ(moved.st_mode & 07777, 02750u);
  if (xattrs) {
    char value[16] = {};
    EXPECT_EQ(getxattr((d_ + "/keep.dat").c_str(), "user.comment", value, sizeof value), 4);
    EXPECT_STREQ(value, "mine");
  }
}

// A file created under the name of one just deleted is named by its DOS
// name: no remembered long name is handed to another file.
TEST_F(DosFilesTest, ANewFileNeverTakesADeletedFilesName) {
  Put(c_ + "/Report Final.exe", "body");
  Put(c_ + "/other.exe", "other");
  ASSERT_TRUE(dos_->Delete("C:\\REPORT~1.EXE").Ok());
  ASSERT_TRUE(dos_->Rename("C:\\OTHER.EXE", "C:\\REPORT~1.EXE").Ok());
  EXPECT_EQ(HostNames(c_), std::set<std::string>{"report~1.exe"});
}

TEST_F(DosFilesTest, CopiesAndMovesKeepHostNames) {
  Put(c_ + "/Quarterly Report.xlsx", "numbers");
  fs::create_directory(c_ + "/archive");
  ASSERT_EQ(Names("C:\\*.*", 0), std::vector<std::string>{"QUARTE~1.XLS"});
  // A copy to another drive takes the host name of the file it reads.
  ASSERT_TRUE(CopyFile("C:\\QUARTE~1.XLS", "D:\\QUARTE~1.XLS").Ok());
  EXPECT_EQ(HostNames(d_), std::set<std::string>{"Quarterly Report.xlsx"});
  EXPECT_EQ(Get(d_ + "/Quarterly Report.xlsx"), "numbers");
  EXPECT_EQ(Names("D:\\*.*", 0), std::vector<std::string>{"QUARTE~1.XLS"});
  // A move within the drive renames and keeps it.
  ASSERT_TRUE(dos_->Rename("C:\\QUARTE~1.XLS", "C:\\ARCHIVE\\QUARTE~1.XLS").Ok());
  EXPECT_EQ(HostNames(c_ + "/archive"), std::set<std::string>{"Quarterly Report.xlsx"});
  EXPECT_EQ(Names("C:\\ARCHIVE\\*.*", 0), std::vector<std::string>{"QUARTE~1.XLS"});
  // A file the layer creates is named by its DOS name.
  DosHandle handle = 0;
  fs::create_directory(d_ + "/later");
  ASSERT_TRUE(dos_->Create("D:\\LATER\\QUARTE~1.XLS", 0, handle).Ok());
  dos_->Close(handle);
  EXPECT_EQ(HostNames(d_ + "/later"), std::set<std::string>{"quarte~1.xls"});
}

TEST_F(DosFilesTest, RenameFollowsDosRules) {
  Put(c_ + "/Prog.exe", "prog");
  Put(c_ + "/other.txt", "other");
  fs::create_directory(c_ + "/dir");
  struct Case {
    const char* from;
    const char* to;
    uint16_t error;
  } cases[] = {
      {"C:\\PROG.EXE", "C:\\OTHER.TXT", kDosAccessDenied},  // never onto an existing file
      {"C:\\PROG.EXE", "C:\\prog.exe", kDosAccessDenied},
      {"C:\\PROG.EXE", "D:\\PROG.EXE", kDosNotSameDevice},
      {"C:\\NONE.EXE", "C:\\X.EXE", kDosFileNotFound},
      {"C:\\NOPE\\P.EXE", "C:\\X.EXE", kDosPathNotFound},
      {"C:\\PROG.EXE", "C:\\NOPE\\X.EXE", kDosPathNotFound},
      {"C:\\PROG.EXE", "C:\\BAD NAME.EXE", kDosAccessDenied},
      {"C:\\PROG.EXE", "C:\\DIR", kDosAccessDenied},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_->Rename(c.from, c.to).error, c.error) << c.from << " " << c.to;
  EXPECT_EQ(HostNames(c_), (std::set<std::string>{"Prog.exe", "other.txt", "dir"}));
  EXPECT_EQ(Get(c_ + "/other.txt"), "other");
  // A new DOS name on a host name of mixed case is taken as typed, upper
  // case.
  ASSERT_TRUE(dos_->Rename("C:\\PROG.EXE", "C:\\prog.com").Ok());
  EXPECT_EQ(HostNames(c_), (std::set<std::string>{"PROG.COM", "other.txt", "dir"}));
  ASSERT_TRUE(dos_->Rename("C:\\DIR", "C:\\FOLDER").Ok());
  EXPECT_TRUE(fs::is_directory(c_ + "/folder"));
}

// A rename gives the file a host name in the case style of the one it had:
// all lower stays lower, all upper stays upper, mixed case takes the DOS name
// as typed, upper case. A move that keeps the DOS name keeps the host name.
TEST_F(DosFilesTest, RenameKeepsTheCaseStyleOfTheHostName) {
  struct Case {
    const char* hostName;
    const char* from;
    const char* to;
    const char* expected;
  };
  const Case cases[] = {
      {"F00000.TXT", "C:\\F00000.TXT", "C:\\G00001.TXT", "G00001.TXT"},  // all upper
      {"f00000.txt", "C:\\F00000.TXT", "C:\\g00001.txt", "g00001.txt"},  // all lower
      {"Readme.Txt", "C:\\README.TXT", "C:\\notes.txt", "NOTES.TXT"},    // mixed
      {"README", "C:\\README", "C:\\info.doc", "INFO.DOC"},              // upper, no extension
      {"makefile", "C:\\MAKEFILE", "C:\\BUILD", "build"},
      {"1234.567", "C:\\1234.567", "C:\\ABC.TXT", "abc.txt"},            // no letters
      {"My Long Report.pdf", "C:\\MYLONG~1.PDF", "C:\\REPORT.PDF", "REPORT.PDF"},
      {"archive.tar.gz", "C:\\ARCHIV~1.GZ", "C:\\BACKUP.GZ", "backup.gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName);
    Put(c_ + "/" + c.hostName, "x");
    ASSERT_TRUE(dos_->Rename(c.from, c.to).Ok());
    EXPECT_EQ(HostNames(c_), std::set<std::string>{c.expected});
    fs::remove(c_ + "/" + c.expected);
  }
  // A move to another directory under the same DOS name keeps the name.
  fs::create_directory(c_ + "/sub");
  Put(c_ + "/Mixed.TXT", "m");
  ASSERT_TRUE(dos_->Rename("C:\\MIXED.TXT", "C:\\SUB\\MIXED.TXT").Ok());
  EXPECT_EQ(HostNames(c_ + "/sub"), std::set<std::string>{"Mixed.TXT"});
}

TEST_F(DosFilesTest, RememberedNameTakenMeanwhileIsNotReplaced) {
  Put(c_ + "/Report Final.txt", "mine");
  Put(c_ + "/draft.txt", "draft");
  ASSERT_TRUE(dos_->Delete("C:\\REPORT~1.TXT").Ok());
  Put(c_ + "/Report Final.txt", "someone else's");  // appears from outside
  ASSERT_TRUE(dos_->Rename("C:\\DRAFT.TXT", "C:\\REPORT~1.TXT").Ok());
  EXPECT_EQ(Get(c_ + "/Report Final.txt"), "someone else's");
  EXPECT_EQ(Get(c_ + "/report~1.txt"), "draft");
}

TEST_F(DosFilesTest, DeleteFollowsDosRules) {
  Put(c_ + "/gone.txt", "x");
  Put(c_ + "/ro.txt", "x");
  chmod((c_ + "/ro.txt").c_str(), 0444);
  fs::create_directory(c_ + "/dir");
  EXPECT_TRUE(dos_->Delete("C:\\GONE.TXT").Ok());
  EXPECT_FALSE(fs::exists(c_ + "/gone.txt"));
  EXPECT_EQ(dos_->Delete("C:\\GONE.TXT").error, kDosFileNotFound);
  EXPECT_EQ(dos_->Delete("C:\\NOPE\\GONE.TXT").error, kDosPathNotFound);
  EXPECT_EQ(dos_->Delete("C:\\RO.TXT").error, kDosAccessDenied);
  EXPECT_EQ(dos_->Delete("C:\\DIR").error, kDosAccessDenied);
  EXPECT_TRUE(fs::exists(c_ + "/ro.txt"));
  // Cleared first, as the delete command does, it goes.
  ASSERT_TRUE(dos_->SetAttributes("C:\\RO.TXT", 0).Ok());
  EXPECT_TRUE(dos_->Delete("C:\\RO.TXT").Ok());
}

// --- Handles ------------------------------------------------------------------------

TEST_F(DosFilesTest, HandleRules) {
  Put(c_ + "/f.txt", "0123456789");
  Put(c_ + "/ro.txt", "ro");
  chmod((c_ + "/ro.txt").c_str(), 0444);
  DosHandle handle = 0;
  char buffer[4];
  uint32_t count = 0;
  uint64_t position = 0;
  EXPECT_EQ(dos_->Open("C:\\F.TXT", 3, handle).error, kDosInvalidAccessCode);
  EXPECT_EQ(dos_->Open("C:\\RO.TXT", kOpenWrite, handle).error, kDosAccessDenied);
  EXPECT_EQ(dos_->Open("C:\\RO.TXT", kOpenReadWrite, handle).error, kDosAccessDenied);
  EXPECT_EQ(dos_->Open("C:\\NONE.TXT", kOpenRead, handle).error, kDosFileNotFound);
  EXPECT_EQ(dos_->Read(0, buffer, 4, count).error, kDosInvalidHandle);
  EXPECT_EQ(dos_->Close(77).error, kDosInvalidHandle);

  ASSERT_TRUE(dos_->Open("C:\\F.TXT", kOpenWrite | 0x40, handle).Ok());  // sharing bits ignored
  EXPECT_GE(handle, 5);
  EXPECT_EQ(dos_->Read(handle, buffer, 4, count).error, kDosAccessDenied);
  EXPECT_EQ(dos_->Seek(handle, 0, 3, position).error, kDosInvalidFunction);
  // A write of nothing sets the length to the position.
  ASSERT_TRUE(dos_->Seek(handle, 4, kSeekFromStart, position).Ok());
  ASSERT_TRUE(dos_->Write(handle, buffer, 0, count).Ok());
  ASSERT_TRUE(dos_->Close(handle).Ok());
  EXPECT_EQ(Get(c_ + "/f.txt"), "0123");
  EXPECT_EQ(dos_->Close(handle).error, kDosInvalidHandle);

  ASSERT_TRUE(dos_->Open("C:\\F.TXT", kOpenRead, handle).Ok());
  EXPECT_EQ(dos_->Write(handle, "x", 1, count).error, kDosAccessDenied);
  dos_->Close(handle);
}

// Only regular files open, and opening never waits: a pipe or a device
// put in a file's place is refused at once.
TEST_F(DosFilesTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(mkfifo((c_ + "/pipe.dat").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", c_ + "/null.dat");
  for (const char* path : {"C:\\PIPE.DAT", "C:\\NULL.DAT"}) {
    SCOPED_TRACE(path);
    DosHandle handle = 0;
    // Refused (5), or not a file at all (2): never opened, never waited on.
    const DosStatus status = dos_->Open(path, kOpenRead, handle);
    EXPECT_TRUE(status.error == kDosAccessDenied || status.error == kDosFileNotFound) << status.error;
    EXPECT_EQ(handle, 0);
  }
}

// A write beyond the process's file-size limit is short, without an error
// and without SIGXFSZ ending the program (in a child: the limit is the
// whole process's).
TEST_F(DosFilesTest, AWriteBeyondTheSizeLimitIsShortWithoutError) {
  Put(c_ + "/limit.dat", std::string(90, 'x'));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    DosHandle handle = 0;
    uint64_t end = 0;
    if (!dos_->Open("C:\\LIMIT.DAT", kOpenReadWrite, handle).Ok()) _exit(4);
    dos_->Seek(handle, 0, kSeekFromEnd, end);
    uint32_t put = 99;
    const DosStatus status = dos_->Write(handle, "0123456789ABCDEFGHIJ", 20, put);
    if (!status.Ok() || put != 10) _exit(5);
    // A positioned write is cut at the limit the same way.
    const DosStatus at = dos_->WriteAt(handle, 95, "0123456789", 10, put);
    _exit(at.Ok() && put == 5 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::file_size(c_ + "/limit.dat"), 100u);
}

// A positioned write leaves the file's position where it was; the length
// and the exact time come back together, and count the one look they take.
TEST_F(DosFilesTest, PositionedWritesAndTheLengthWithTheTime) {
  const std::string path = c_ + "/at.dat";
  Put(path, "0123456789");
  const int64_t seconds = testing_support::LocalSeconds(2051, 7, 8, 9, 10, 11);
  SetMtime(path, seconds, 123456789);
  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Open("C:\\AT.DAT", kOpenReadWrite, handle).Ok());
  uint64_t length = 0;
  HostFileTime time;
  quirval::testing_support::ResetHostCalls(*dos_);
  ASSERT_TRUE(dos_->GetLengthAndTime(handle, length, time).Ok());
  EXPECT_EQ(quirval::testing_support::HostCallsMade(*dos_).Total(), 1u);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(time, (HostFileTime{seconds, 123456789}));

  uint32_t put = 0;
  ASSERT_TRUE(dos_->WriteAt(handle, 12, "AB", 2, put).Ok());  // past the end: a gap of zeros
  EXPECT_EQ(put, 2u);
  uint64_t position = 99;
  ASSERT_TRUE(dos_->Seek(handle, 0, kSeekFromCurrent, position).Ok());
  EXPECT_EQ(position, 0u);
  ASSERT_TRUE(dos_->GetLengthAndTime(handle, length, time).Ok());
  EXPECT_EQ(length, 14u);
  dos_->Close(handle);
  EXPECT_EQ(Get(path), std::string("0123456789\0\0AB", 14));

  ASSERT_TRUE(dos_->Open("C:\\AT.DAT", kOpenRead, handle).Ok());
  EXPECT_EQ(dos_->WriteAt(handle, 0, "x", 1, put), DosStatus::Error(kDosAccessDenied));
  dos_->Close(handle);
  EXPECT_EQ(dos_->WriteAt(handle, 0, "x", 1, put), DosStatus::Error(kDosInvalidHandle));
  EXPECT_EQ(dos_->GetLengthAndTime(handle, length, time), DosStatus::Error(kDosInvalidHandle));
}

// Copy steps move both handles on: reads, writes and seeks after them go
// on from where the copy stopped, and the steps add up to the whole file.
TEST_F(DosFilesTest, CopyStepsMoveTheHandlesPositions) {
  Put(c_ + "/src.dat", "0123456789abcdefghij");
  fs::create_directory(c_ + "/out");
  DosHandle source = 0, copy = 0;
  ASSERT_TRUE(dos_->Open("C:\\SRC.DAT", kOpenRead, source).Ok());
  ASSERT_TRUE(dos_->CreateCopy(source, "C:\\OUT\\SRC.DAT", copy).Ok());
  uint32_t read = 0, written = 0;
  for (int step = 0; step < 3; ++step) {
    ASSERT_TRUE(dos_->CopyBytes(source, copy, 4, read, written).Ok());
    EXPECT_EQ(read, 4u);
  }
  uint64_t position = 0;
  ASSERT_TRUE(dos_->Seek(source, 0, kSeekFromCurrent, position).Ok());
  EXPECT_EQ(position, 12u);
  char bytes[4] = {};
  ASSERT_TRUE(dos_->Read(source, bytes, 3, read).Ok());
  EXPECT_EQ(std::string(bytes, read), "cde");
  ASSERT_TRUE(dos_->Write(copy, "XY", 2, written).Ok());  // after the 12 copied bytes
  ASSERT_TRUE(dos_->CopyBytes(source, copy, 100, read, written).Ok());
  EXPECT_EQ(read, 5u);  // to the end of the source
  ASSERT_TRUE(dos_->CommitCopy(source, copy, false).Ok());
  dos_->Close(source);
  EXPECT_EQ(Get(c_ + "/out/src.dat"), "0123456789abXYfghij");
  EXPECT_EQ(Get(c_ + "/src.dat"), "0123456789abcdefghij");
}

TEST_F(DosFilesTest, FileTimeKeepsFinerTimeWhenTheWordsStillDescribeIt) {
  std::string path = c_ + "/t.txt";
  Put(path, "t");
  int64_t odd = testing_support::LocalSeconds(2010, 5, 6, 7, 8, 9);
  SetMtime(path, odd, 250000000);
  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Open("C:\\T.TXT", kOpenRead, handle).Ok());
  DosDateTime stamp;
  ASSERT_TRUE(dos_->GetFileTime(handle, stamp).Ok());
  EXPECT_EQ(stamp, (DosDateTime{MakeDosDate(2010, 5, 6), MakeDosTime(7, 8, 8)}));
  ASSERT_TRUE(dos_->SetFileTime(handle, stamp).Ok());
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, odd);
  EXPECT_EQ(st.st_mtim.tv_nsec, 250000000);

  DosDateTime other{MakeDosDate(1999, 12, 31), MakeDosTime(23, 59, 58)};
  ASSERT_TRUE(dos_->SetFileTime(handle, other).Ok());
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, testing_support::LocalSeconds(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
  dos_->Close(handle);
  EXPECT_EQ(Entry("C:\\T.TXT").stamp, other);

  // A file from before 1980 keeps its time when given 01/01/80 00:00:00.
  SetMtime(path, testing_support::LocalSeconds(1970, 3, 3, 3, 3, 3));
  ASSERT_TRUE(dos_->Open("C:\\T.TXT", kOpenRead, handle).Ok());
  ASSERT_TRUE(dos_->SetFileTime(handle, DosDateTime{0x0021, 0}).Ok());
  dos_->Close(handle);
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, testing_support::LocalSeconds(1970, 3, 3, 3, 3, 3));
}

// --- Attributes -----------------------------------------------------------------------

std::string DosAttribText(const std::string& path) {
  char value[64] = {};
  ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof(value));
  return length < 0 ? "<none>" : std::string(value, static_cast<size_t>(length));
}

TEST_F(DosFilesTest, AttributesLiveInPermissionsAndTheSambaRecord) {
  std::string path = c_ + "/f.txt";
  Put(path, "f");
  uint8_t attributes = 0;
  ASSERT_TRUE(dos_->GetAttributes("C:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrArchive);

  ASSERT_TRUE(dos_->SetAttributes("C:\\F.TXT", kAttrReadOnly | kAttrHidden | kAttrArchive).Ok());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(DosAttribText(path), "0x23");
  ASSERT_TRUE(dos_->GetAttributes("C:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrReadOnly | kAttrHidden | kAttrArchive);
  EXPECT_EQ(Entry("C:\\F.TXT", kAttrHidden).attributes, kAttrReadOnly | kAttrHidden | kAttrArchive);

  ASSERT_TRUE(dos_->SetAttributes("C:\\F.TXT", kAttrSystem).Ok());
  EXPECT_TRUE((fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none);
  EXPECT_EQ(DosAttribText(path), "0x4");
  ASSERT_TRUE(dos_->GetAttributes("C:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrSystem);

  // A write through this layer gives the archive bit back.
  DosHandle handle = 0;
  uint32_t put = 0;
  ASSERT_TRUE(dos_->Open("C:\\F.TXT", kOpenWrite, handle).Ok());
  ASSERT_TRUE(dos_->Write(handle, "g", 1, put).Ok());
  ASSERT_TRUE(dos_->Close(handle).Ok());
  ASSERT_TRUE(dos_->GetAttributes("C:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrSystem | kAttrArchive);

  // The binary record Samba 4.17 writes (version 5) for +hsr on a file whose
  // permissions it leaves alone: R comes from the record.
  std::string samba("\x00\x00\x05\x00\x05\x00\x00\x00\x11\x00\x00\x00\x27\x00\x00\x00"
                    "\xf6\x92\x41\x2a\x74\x8a\xdd\x01", 24);
  ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", samba.data(), samba.size(), 0), 0);
  ASSERT_TRUE(dos_->GetAttributes("C:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
  // -a -r here changes the attribute in that record and keeps its creation time.
  ASSERT_TRUE(dos_->SetAttributes("C:\\F.TXT", kAttrHidden | kAttrSystem).Ok());
  samba[12] = 0x06;
  EXPECT_EQ(DosAttribText(path), samba);
  ASSERT_TRUE(dos_->GetAttributes("C:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrHidden | kAttrSystem);
  EXPECT_TRUE((fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none);

  // Samba 4.17 leaves the text empty: version 5, valid flags, attributes
  // (H and S here), creation time; version 3 has the attributes first.
  const unsigned char version5[] = {0x00, 0x00, 0x05, 0x00, 0x05, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00,
                                    0x06, 0x00, 0x00, 0x00, 0xc1, 0x82, 0x55, 0xd2, 0x7c, 0x8a, 0xdd, 0x01};
  ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", version5, sizeof version5, 0), 0);
  ASSERT_TRUE(dos_->GetAttributes("C:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrHidden | kAttrSystem);
  const unsigned char version3[] = {0x00, 0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00};
  ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", version3, sizeof version3, 0), 0);
  ASSERT_TRUE(dos_->GetAttributes("C:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrArchive);  // R shows only as the write permission
  const unsigned char truncated[] = {0x00, 0x00, 0x05, 0x00, 0x05, 0x00};
  ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", truncated, sizeof truncated, 0), 0);
  ASSERT_TRUE(dos_->GetAttributes("C:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrArchive);

  struct Case {
    const char* path;
    uint8_t attributes;
    uint16_t error;
  } refused[] = {
      {"C:\\F.TXT", kAttrVolumeLabel, kDosAccessDenied},
      {"C:\\F.TXT", kAttrDirectory, kDosAccessDenied},
      {"C:\\F.TXT", 0x40, kDosAccessDenied},
      {"C:\\NONE.TXT", 0, kDosFileNotFound},
      {"C:\\NOPE\\F.TXT", 0, kDosPathNotFound},
  };
  for (const auto& c : refused) EXPECT_EQ(dos_->SetAttributes(c.path, c.attributes).error, c.error) << c.path;

  Put(c_ + "/.profile", "p");
  ASSERT_TRUE(dos_->GetAttributes("C:\\PROFIL~1", attributes).Ok());
  EXPECT_EQ(attributes, kAttrHidden | kAttrArchive);
  fs::create_directory(c_ + "/dir");
  ASSERT_TRUE(dos_->GetAttributes("C:\\DIR", attributes).Ok());
  EXPECT_EQ(attributes, kAttrDirectory);
  ASSERT_TRUE(dos_->GetAttributes("C:\\", attributes).Ok());
  EXPECT_EQ(attributes, kAttrDirectory);
}

// A file system without user extended attributes (ramfs), mounted for the test.
class MountedRamfs {
 public:
  explicit MountedRamfs(const std::string& dir) : dir_(dir) {
    mounted_ = mount("none", dir.c_str(), "ramfs", 0, nullptr) == 0;
  }
  ~MountedRamfs() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST_F(DosFilesTest, WithoutExtendedAttributesHiddenAndSystemAreRefused) {
  std::string dir = base_ + "/ramfs";
  fs::create_directory(dir);
  MountedRamfs ramfs(dir);
  if (!ramfs.Mounted()) GTEST_SKIP() << "cannot mount a ramfs here (needs root)";
  Put(dir + "/f.txt", "f");
  Start({{'R', dir}});
  EXPECT_EQ(dos_->SetAttributes("R:\\F.TXT", kAttrHidden | kAttrArchive).error, kDosAccessDenied);
  EXPECT_EQ(dos_->SetAttributes("R:\\F.TXT", kAttrSystem).error, kDosAccessDenied);
  EXPECT_TRUE(dos_->SetAttributes("R:\\F.TXT", kAttrReadOnly | kAttrArchive).Ok());
  EXPECT_TRUE(dos_->SetAttributes("R:\\F.TXT", 0).Ok());  // what a delete asks first
  uint8_t attributes = 0;
  ASSERT_TRUE(dos_->GetAttributes("R:\\F.TXT", attributes).Ok());
  EXPECT_EQ(attributes, kAttrArchive);
  EXPECT_TRUE(dos_->Delete("R:\\F.TXT").Ok());
  dos_.reset();
}

// --- Drive information ----------------------------------------------------------------

TEST_F(DosFilesTest, FreeSpaceNeverAboveTwoGigabytes) {
  Start({{'Z', "/"}});
  for (uint8_t drive : {uint8_t{0}, uint8_t{3}, uint8_t{26}}) {
    DosDiskSpace space;
    ASSERT_TRUE(dos_->DiskFreeSpace(drive, space).Ok()) << int(drive);
    uint64_t freeProduct = uint64_t{space.sectorsPerCluster} * space.freeClusters * space.bytesPerSector;
    uint64_t totalProduct = uint64_t{space.sectorsPerCluster} * space.totalClusters * space.bytesPerSector;
    EXPECT_LE(freeProduct, kDosMaxSpaceBytes);
    EXPECT_LE(totalProduct, kDosMaxSpaceBytes);
    EXPECT_LE(freeProduct, totalProduct);
    EXPECT_LE(space.bytesFree, space.bytesTotal);
    EXPECT_LE(space.bytesTotal, kDosMaxSpaceBytes);
  }
  struct statvfs host {};
  ASSERT_EQ(statvfs("/", &host), 0);
  if (uint64_t{host.f_blocks} * host.f_frsize > kDosMaxSpaceBytes) {
    DosDiskSpace space;
    ASSERT_TRUE(dos_->DiskFreeSpace(26, space).Ok());
    EXPECT_EQ(space.bytesTotal, kDosMaxSpaceBytes);  // capped, not wrapped
    EXPECT_GT(uint64_t{space.sectorsPerCluster} * space.totalClusters * space.bytesPerSector,
              kDosMaxSpaceBytes - 65536);
  }
}

TEST_F(DosFilesTest, ConfigurationFromTheEnvironment) {
  std::vector<std::string> warnings;
  DosConfig config;
  {
    testing_support::ScopedEnvironment drives("QUIRVAL_DRIVES", "D=/mnt/usb;E=/srv/share;Z=/opt;junk");
    config = DosConfigFromEnvironment(&warnings);
  }
  HostDosFiles files(config);
  EXPECT_TRUE(files.DriveValid('C'));
  EXPECT_TRUE(files.DriveValid('D'));
  EXPECT_TRUE(files.DriveValid('E'));
  EXPECT_FALSE(files.DriveValid('F'));
  std::string host;
  ASSERT_TRUE(files.HostPath("C:\\", host).Ok());
  EXPECT_EQ(host, fs::current_path().string());
  EXPECT_EQ(warnings.size(), 1u);
}

// A copy, a move that keeps its host name and a rename put a name into a
// directory without looking that name up first. Another program's file that
// appeared there before (a mixed-case name, which asking the host for the
// name in upper or lower case would not find) is still found afterwards:
// the directory's changed time is noticed before the layer's own change
// takes it over.
TEST_F(DosFilesTest, OthersChangesBeforeAnOwnChangeAreStillSeen) {
  enum class Own { kCopy, kMove, kRename };
  const Own cases[] = {Own::kCopy, Own::kMove, Own::kRename};
  for (Own own : cases) {
    SCOPED_TRACE(static_cast<int>(own));
    fs::remove_all(d_);
    fs::create_directory(d_);
    Put(c_ + "/moved.txt", "mine");
    Put(d_ + "/old.txt", "old");
    SetMtime(d_, 1000000);  // long settled: a name it lacks is not asked of the host
    ASSERT_EQ(Names("D:\\*.*", 0), std::vector<std::string>{"OLD.TXT"});
    Put(d_ + "/Mixed.Txt", "theirs");
    DosStatus status;
    switch (own) {
      case Own::kCopy: status = CopyFile("C:\\MOVED.TXT", "D:\\MOVED.TXT"); break;
      case Own::kMove: status = dos_->Rename("C:\\MOVED.TXT", "D:\\MOVED.TXT"); break;
      case Own::kRename: status = dos_->Rename("D:\\OLD.TXT", "D:\\NEW.TXT"); break;
    }
    if (own == Own::kMove) {
      EXPECT_EQ(status.error, kDosNotSameDevice);  // two drives: M copies instead
      ASSERT_TRUE(CopyFile("C:\\MOVED.TXT", "D:\\MOVED.TXT", true).Ok());
    } else {
      ASSERT_TRUE(status.Ok());
    }
    DosHandle handle = 0;
    ASSERT_TRUE(dos_->Open("D:\\MIXED.TXT", kOpenRead, handle).Ok());
    dos_->Close(handle);
    EXPECT_EQ(Get(d_ + "/Mixed.Txt"), "theirs");
    fs::remove(c_ + "/moved.txt");
  }
}

// The same within one drive: a move into a settled directory that another
// program changed meanwhile, and a move refused by a file of its own host
// name there, which stays as it was.
TEST_F(DosFilesTest, AMoveWithinADriveSeesOthersChangesAndNeverReplaces) {
  fs::create_directory(c_ + "/to");
  Put(c_ + "/a.txt", "a");
  Put(c_ + "/b.txt", "b");
  SetMtime(c_ + "/to", 1000000);
  ASSERT_TRUE(Names("C:\\TO\\*.*", 0).empty());
  Put(c_ + "/to/Mixed.Txt", "theirs");
  Put(c_ + "/to/b.txt", "their b");
  ASSERT_TRUE(dos_->Rename("C:\\A.TXT", "C:\\TO\\A.TXT").Ok());
  EXPECT_EQ(dos_->Rename("C:\\B.TXT", "C:\\TO\\B.TXT").error, kDosAccessDenied);
  EXPECT_EQ(Get(c_ + "/to/b.txt"), "their b");
  EXPECT_EQ(Get(c_ + "/b.txt"), "b");
  EXPECT_EQ(Get(c_ + "/to/a.txt"), "a");
  DosHandle handle = 0;
  ASSERT_TRUE(dos_->Open("C:\\TO\\MIXED.TXT", kOpenRead, handle).Ok());
  dos_->Close(handle);
}

// One host file under two paths is found the same through another drive on
// its directory or a linked directory; files in two directories are not,
// and a hard link there is left to the copy, which refuses to replace its
// own source.
TEST_F(DosFilesTest, SameFileThroughDrivesAndLinkedDirectories) {
  fs::create_directory(c_ + "/sub");
  Put(c_ + "/sub/a.dat", "the only one");
  Put(d_ + "/a.dat", "another");
  fs::create_directory_symlink(c_ + "/sub", d_ + "/link");
  Start({{'E', c_ + "/sub"}});
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"C:\\SUB\\A.DAT", "E:\\A.DAT", true},
      {"C:\\SUB\\A.DAT", "D:\\LINK\\A.DAT", true},
      {"C:\\SUB\\A.DAT", "C:\\SUB\\A.DAT", true},
      {"C:\\SUB\\A.DAT", "D:\\A.DAT", false},
      {"C:\\SUB\\A.DAT", "E:\\MISSING.DAT", false},
      {"C:\\SUB\\MISSING.DAT", "E:\\MISSING.DAT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    bool same = !c.same;
    ASSERT_TRUE(dos_->SameFile(c.a, c.b, same).Ok());
    EXPECT_EQ(same, c.same);
  }
  fs::remove(d_ + "/a.dat");
  fs::create_hard_link(c_ + "/sub/a.dat", d_ + "/a.dat");
  EXPECT_EQ(CopyFile("C:\\SUB\\A.DAT", "D:\\A.DAT").error, kDosAccessDenied);
  EXPECT_EQ(Get(c_ + "/sub/a.dat"), "the only one");
  EXPECT_EQ(fs::hard_link_count(c_ + "/sub/a.dat"), 2u);
}

// Files with all their blocks are copied to their end without a look for
// holes, whatever their length, and a copy starts where the source's
// handle stands.
TEST_F(DosFilesTest, CopiesOfWholeFilesEndWhereTheSourceEnds) {
  fs::create_directory(d_ + "/out");
  for (size_t length : {size_t{0}, size_t{1}, size_t{4096}, size_t{65536 * 2 + 7}}) {
    SCOPED_TRACE(length);
    std::string content(length, '\0');
    for (size_t i = 0; i < length; ++i) content[i] = static_cast<char>('a' + i % 23);
    Put(c_ + "/whole.dat", content);
    ASSERT_TRUE(CopyFile("C:\\WHOLE.DAT", "D:\\OUT\\WHOLE.DAT").Ok());
    EXPECT_EQ(Get(d_ + "/out/whole.dat"), content);
  }
  Put(c_ + "/whole.dat", "0123456789");
  DosHandle source = 0, copy = 0;
  ASSERT_TRUE(dos_->Open("C:\\WHOLE.DAT", kOpenRead, source).Ok());
  char head[3];
  uint32_t read = 0, written = 0;
  ASSERT_TRUE(dos_->Read(source, head, 3, read).Ok());
  ASSERT_TRUE(dos_->CreateCopy(source, "D:\\OUT\\WHOLE.DAT", copy).Ok());
  ASSERT_TRUE(dos_->CopyBytes(source, copy, 100, read, written).Ok());
  EXPECT_EQ(read, 7u);
  ASSERT_TRUE(dos_->CommitCopy(source, copy, false).Ok());
  dos_->Close(source);
  EXPECT_EQ(Get(d_ + "/out/whole.dat"), "3456789");
}

}  // namespace
}  // namespace quirval::dos
