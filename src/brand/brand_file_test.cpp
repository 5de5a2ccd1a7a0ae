#include "brand/brand_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "brand/brand_block.h"
#include "testing/temp_drive_test_support.h"
#include "testing/recording_status_test_support.h"
#include "testing/forwarding_dos_test_support.h"

namespace quirval::brand {

using fileops::FileContext;
using fileops::FileFailure;
using fileops::FileStep;
using fileops::TextsFromDosStamp;
using fileops::kErrorDiskFull;
namespace {

namespace fs = std::filesystem;
using testing_support::ForwardingDos;
using testing_support::RecordingStatus;
using testing_support::TempDrives;

constexpr auto Content = TempDrives::Content;
constexpr auto Names = TempDrives::Names;

// The block written independently of the program's code: the nine marker
// bytes, the thirty text bytes raised by the base, the plain check byte.
std::string ExpectedBlock(const std::string& text30, int base, const std::string& password) {
  const unsigned char marker[] = {0x3C, 0x40, 0x25, 0x5E, 0x26, 0x2A, 0x21, 0x23, 0x3E};
  std::string block(reinterpret_cast<const char*>(marker), sizeof marker);
  unsigned sum = 0;
  for (unsigned char c : text30) {
    block += static_cast<char>((c + base) % 256);
    sum += c;
  }
  for (unsigned char c : password) sum += c;
  block += static_cast<char>(sum % 256);
  return block;
}

struct FileState {
  std::string content;
  fs::file_time_type time;
  mode_t mode;
  std::vector<std::string> names;
  ino_t inode;
};

class BrandFileOpsTest : public ::testing::Test {
 protected:
  BrandFileOpsTest() : drives("brand"), ctx{drives.Files(), report} {}

  FileState StateOf(const std::string& hostName) {
    struct stat st {};
    stat(drives.C(hostName).c_str(), &st);
    return {Content(drives.C(hostName)), fs::last_write_time(drives.C(hostName)),
            static_cast<mode_t>(st.st_mode & 07777), Names(drives.C()), st.st_ino};
  }
  void ExpectSame(const FileState& a, const FileState& b) {
    EXPECT_EQ(a.content, b.content);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.inode, b.inode);
  }
  // A target as the listing would give it for a file on C:.
  BrandTarget Listed(const std::string& dosName) {
    BrandTarget target;
    target.directory = "C:\\";
    target.name = dosName;
    dos::DosSearch search;
    EXPECT_TRUE(drives.Files().FindFirst("C:\\" + dosName, 0x3F, search).Ok());
    target.size = static_cast<int64_t>(search.entry.size);
    std::string data;
    int64_t position = 0;
    FindBrandData(drives.Files(), "C:\\" + dosName, kBrandMarker, 31, key.fileOffset, data, position);
    target.brandState = data.empty() ? 'N' : 'Y';
    target.brandPos = data.empty() ? target.size + 1 : position;
    std::string unused;
    TextsFromDosStamp(search.entry.stamp, target.timeText, target.dateText);
    return target;
  }
  std::string Block(std::string text) {
    text.resize(31, ' ');
    return MakeBrandBlock(text, key);
  }

  TempDrives drives;
  RecordingStatus report;
  FileContext ctx;
  BrandKey key;
};

TEST_F(BrandFileOpsTest, BrandAppendsTheBlockAndRebrandReplacesItInPlace) {
  const std::string original(1000, 'M');
  TempDrives::Write(drives.C("prog.exe"), original);
  TempDrives::SetLocalTime(drives.C("prog.exe"), 2020, 6, 15, 8, 30, 0);
  const auto time = fs::last_write_time(drives.C("prog.exe"));
  key.base = 42;
  key.password = "pw";

  BrandTarget target = Listed("PROG.EXE");
  ASSERT_TRUE(BrandListedFile(ctx, target, Block("Owner Name")).Done()) << report.Summary();
  EXPECT_EQ(target.size, 1040);
  EXPECT_EQ(target.brandPos, 1010);
  EXPECT_EQ(target.brandState, 'Y');
  std::string text30 = "Owner Name";
  text30.resize(30, ' ');
  EXPECT_EQ(Content(drives.C("prog.exe")), original + ExpectedBlock(text30, 42, "pw"));
  EXPECT_EQ(fs::last_write_time(drives.C("prog.exe")), time);

  // The same brand again writes the same 40 bytes over the old ones.
  const std::string once = Content(drives.C("prog.exe"));
  ASSERT_TRUE(BrandListedFile(ctx, target, Block("Owner Name")).Done());
  EXPECT_EQ(target.size, 1040);
  EXPECT_EQ(target.brandPos, 1010);
  EXPECT_EQ(Content(drives.C("prog.exe")), once);

  // Another text replaces the block in place.
  ASSERT_TRUE(BrandListedFile(ctx, target, Block("Another")).Done());
  std::string other = "Another";
  other.resize(30, ' ');
  EXPECT_EQ(Content(drives.C("prog.exe")), original + ExpectedBlock(other, 42, "pw"));
  EXPECT_EQ(Names(drives.C()), std::vector<std::string>{"prog.exe"});
}

TEST_F(BrandFileOpsTest, UnbrandGivesTheFileBackByteForByte) {
  const std::string original = "MZ" + std::string(998, '\x90');
  TempDrives::Write(drives.C("My Long Program.exe"), original);
  chmod(drives.C("My Long Program.exe").c_str(), 0755);
  const FileState before = StateOf("My Long Program.exe");

  BrandTarget target = Listed("MYLONG~1.EXE");
  ASSERT_TRUE(BrandListedFile(ctx, target, Block("Owner")).Done());
  ASSERT_NE(Content(drives.C("My Long Program.exe")), original);

  report.failures.clear();
  const BrandResult result = UnbrandListedFile(ctx, target);
  EXPECT_TRUE(result.Done()) << report.Summary();
  // In place: nothing to say, no copy, no backup name.
  EXPECT_EQ(report.Summary(), "");
  EXPECT_EQ(target.size, 1000);
  EXPECT_EQ(target.brandPos, 1001);
  EXPECT_EQ(target.brandState, 'N');
  ExpectSame(StateOf("My Long Program.exe"), before);
}

TEST_F(BrandFileOpsTest, UnbrandTouchesNoOtherFile) {
  TempDrives::Write(drives.C("PROG.EXE"), std::string(500, 'x'));
  TempDrives::Write(drives.C("PROG.BAK"), "the user's own backup");
  // A dangling link under the next backup name looks "not found".
  ASSERT_EQ(symlink("nowhere", drives.C("PROG.B00").c_str()), 0);
  BrandTarget target = Listed("PROG.EXE");
  ASSERT_TRUE(BrandListedFile(ctx, target, Block("Owner")).Done());
  const auto names = Names(drives.C());
  const BrandResult result = UnbrandListedFile(ctx, target);
  EXPECT_TRUE(result.Done());
  EXPECT_EQ(Content(drives.C("PROG.BAK")), "the user's own backup");
  EXPECT_EQ(Content(drives.C("PROG.EXE")), std::string(500, 'x'));
  char link[64] = {};
  EXPECT_EQ(readlink(drives.C("PROG.B00").c_str(), link, sizeof link - 1), 7);
  EXPECT_EQ(Names(drives.C()), names);
}

TEST_F(BrandFileOpsTest, UnbrandKeepsTheBytesAfterTheBlock) {
  const std::string branded = std::string(1000, 'a') + ExpectedBlock(std::string(30, 'z'), 42, "");
  TempDrives::Write(drives.C("prog.exe"), branded + "TAIL");
  key.fileOffset = 10;
  key.base = 42;
  BrandTarget target = Listed("PROG.EXE");
  ASSERT_EQ(target.brandState, 'Y');
  ASSERT_TRUE(UnbrandListedFile(ctx, target).Done()) << report.Summary();
  EXPECT_EQ(Content(drives.C("prog.exe")), std::string(1000, 'a') + "TAIL");
  EXPECT_EQ(target.size, 1004);
}

// A disk that refuses to cut files (a write of no bytes).
class NoCutDisk : public testing_support::ForwardingDos {
 public:
  using testing_support::ForwardingDos::ForwardingDos;
  DosStatus Write(DosHandle handle, const void* buffer, uint32_t count, uint32_t& done) override {
    if (count == 0) return DosStatus::Device(dos::kDeviceWriteFault);
    return inner_.Write(handle, buffer, count, done);
  }
};

TEST_F(BrandFileOpsTest, AFailedBrandLeavesTheFileAsItWas) {
  TempDrives::Write(drives.C("prog.exe"), std::string(1000, 'a'));
  TempDrives::SetLocalTime(drives.C("prog.exe"), 2019, 1, 2, 3, 4, 6);
  const FileState before = StateOf("prog.exe");
  testing_support::FillingDisk disk(drives.Files(), 25);  // 25 of the 40 bytes fit
  FileContext full{disk, report};
  BrandTarget target = Listed("PROG.EXE");
  const FileFailure failure = BrandListedFile(full, target, Block("Owner")).failure;
  EXPECT_EQ(failure.step, FileStep::kNoRoom);
  EXPECT_EQ(failure.code, kErrorDiskFull);
  EXPECT_EQ(report.Summary(), "brand noroom 10");
  ExpectSame(StateOf("prog.exe"), before);

  // A rebrand over a block with bytes after it (found thanks to the offset)
  // is refused by the length check, and the old block comes back.
  const std::string branded = std::string(1000, 'a') + ExpectedBlock(std::string(30, 'z'), 42, "");
  TempDrives::Write(drives.C("prog.exe"), branded + "TAIL");
  key.fileOffset = 10;
  key.base = 42;
  const FileState tailed = StateOf("prog.exe");
  target = Listed("PROG.EXE");
  ASSERT_EQ(target.brandState, 'Y');
  report.failures.clear();
  EXPECT_FALSE(BrandListedFile(ctx, target, Block("New")).Done());
  EXPECT_EQ(report.Summary(), "brand length 501");
  ExpectSame(StateOf("prog.exe"), tailed);
}

TEST_F(BrandFileOpsTest, AnUnbrandThatCannotCutLeavesTheFileAsItWas) {
  TempDrives::Write(drives.C("prog.exe"), std::string(300, 'p'));
  BrandTarget target = Listed("PROG.EXE");
  ASSERT_TRUE(BrandListedFile(ctx, target, Block("Owner")).Done());
  const FileState branded = StateOf("prog.exe");
  NoCutDisk disk(drives.Files());
  FileContext refusing{disk, report};
  const BrandTarget listed = target;
  report.failures.clear();
  const BrandResult result = UnbrandListedFile(refusing, target);
  EXPECT_FALSE(result.Done());
  EXPECT_EQ(result.failure.step, FileStep::kWrite);
  EXPECT_EQ(result.failure.code, dos::kDeviceWriteFault);
  EXPECT_EQ(report.Summary(), "unbrand write 10");
  EXPECT_EQ(target.brandState, listed.brandState);
  EXPECT_EQ(target.size, listed.size);
  ExpectSame(StateOf("prog.exe"), branded);
}

// Brand then unbrand over a corpus of generated files: every one comes back
// exactly (content, host name, time to the nanosecond, mode) and nothing is
// left beside them.
TEST_F(BrandFileOpsTest, RoundTripOverAGeneratedCorpus) {
  std::mt19937 random(7);
  const char* const stems[] = {"Setup Program", "MiXeD", "prog", "Zürich tool", "a b c",
                               "UPPER", "x", "long.name.with.dots"};
  const char* const endings[] = {".exe", ".EXE", ".com", ".zip", ".Zip"};
  const size_t sizes[] = {41, 42, 100, 4095, 30000, 30001, 65536, 1 << 20, 3 << 20};
  struct Made {
    std::string host;
    FileState state;
  };
  std::vector<Made> made;
  for (int i = 0; i < 240; ++i) {
    const std::string host = std::string(stems[i % 8]) + std::to_string(i) + endings[i % 5];
    std::string content(sizes[i % 9], '\0');
    for (auto& c : content) c = static_cast<char>(random());
    TempDrives::Write(drives.C(host), content);
    chmod(drives.C(host).c_str(), i % 2 == 0 ? 0644 : 0755);
    // A time with a fraction of a second and an odd second.
    fs::last_write_time(drives.C(host), fs::last_write_time(drives.C(host)) -
                                            std::chrono::nanoseconds(1234567891LL * (i + 1)));
    made.push_back({host, {}});
  }
  for (auto& m : made) m.state = StateOf(m.host);
  const std::vector<std::string> before = Names(drives.C());

  dos::DosSearch search;
  std::vector<std::string> dosNames;
  for (auto status = drives.Files().FindFirst("C:\\*.*", 0x27, search); status.Ok();
       status = drives.Files().FindNext(search)) {
    dosNames.push_back(search.entry.name);
  }
  ASSERT_EQ(dosNames.size(), made.size());
  for (const auto& name : dosNames) {
    SCOPED_TRACE(name);
    BrandTarget target = Listed(name);
    ASSERT_EQ(target.brandState, 'N');
    ASSERT_TRUE(BrandListedFile(ctx, target, Block("Corpus owner " + name)).Done()) << report.Summary();
    ASSERT_EQ(Listed(name).brandState, 'Y');
    ASSERT_TRUE(UnbrandListedFile(ctx, target).Done())
        << report.Summary();
  }
  EXPECT_EQ(Names(drives.C()), before);
  for (const auto& m : made) {
    SCOPED_TRACE(m.host);
    const FileState after = StateOf(m.host);
    EXPECT_EQ(after.content, m.state.content);
    EXPECT_EQ(after.time, m.state.time);
    EXPECT_EQ(after.mode, m.state.mode);
  }
}

// ---- Faults of real file systems ----------------------------------------------

std::string Text30(std::string text) {
  text.resize(30, ' ');
  return text;
}

// Drive C: on a small tmpfs of its own (mounting needs root; the test is
// skipped otherwise).
class BrandFileOnTmpfsTest : public BrandFileOpsTest {
 protected:
  ~BrandFileOnTmpfsTest() override {
    if (mounted_) umount2(drives.C().c_str(), MNT_DETACH);
  }
  bool Mount(const char* options) {
    if (geteuid() != 0) return false;
    mounted_ = mount("tmpfs", drives.C().c_str(), "tmpfs", 0, options) == 0;
    if (mounted_) drives.Restart();
    return mounted_;
  }
  bool MakeReadOnly() {
    return mount(nullptr, drives.C().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // Takes every free page with a file of its own.
  static void Fill(const fs::path& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'f');
    while (write(fd, page.data(), page.size()) > 0) {
    }
    close(fd);
  }
  FileContext Context() { return {drives.Files(), report}; }

  bool mounted_ = false;
};

// Brand and unbrand on a full disk: no room, and every file (the names
// in the directory too) exactly as it was. Re-branding in place needs no
// room and works.
TEST_F(BrandFileOnTmpfsTest, AFullDiskLeavesEveryFileAsItWas) {
  if (!Mount("size=64k,mode=0755")) GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
  // Whole pages, so the block needs a page of its own.
  TempDrives::Write(drives.C("prog.exe"), std::string(8192, 'p'));
  const std::string body(5000, 'b');
  TempDrives::Write(drives.C("branded.exe"), body + ExpectedBlock(Text30("Owner"), 42, ""));
  TempDrives::SetLocalTime(drives.C("prog.exe"), 2021, 5, 6, 7, 8, 10);
  Fill(drives.C("filler.dat"));
  const FileState prog = StateOf("prog.exe"), branded = StateOf("branded.exe");
  FileContext full = Context();

  BrandTarget target = Listed("PROG.EXE");
  EXPECT_FALSE(BrandListedFile(full, target, Block("Owner")).Done());
  EXPECT_EQ(report.Summary(), "brand noroom 10");
  EXPECT_EQ(target.brandState, 'N');
  EXPECT_EQ(target.size, 8192);
  ExpectSame(StateOf("prog.exe"), prog);

  report.failures.clear();
  BrandTarget brandedTarget = Listed("BRANDED.EXE");
  ASSERT_EQ(brandedTarget.brandState, 'Y');
  ASSERT_TRUE(BrandListedFile(full, brandedTarget, Block("New owner")).Done()) << report.Summary();
  EXPECT_EQ(Content(drives.C("branded.exe")), body + ExpectedBlock(Text30("New owner"), 42, ""));

  // Unbranding in place needs no room either.
  report.failures.clear();
  EXPECT_TRUE(UnbrandListedFile(full, brandedTarget).Done()) << report.Summary();
  EXPECT_EQ(Content(drives.C("branded.exe")), body);
  EXPECT_EQ(StateOf("branded.exe").inode, branded.inode);
}

// A file system mounted read-only: both commands report the refusal and
// nothing changes.
TEST_F(BrandFileOnTmpfsTest, AReadOnlyFileSystemIsReportedAndNothingChanges) {
  if (!Mount("size=1m,mode=0755")) GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
  TempDrives::Write(drives.C("prog.exe"), std::string(1000, 'p'));
  TempDrives::Write(drives.C("branded.exe"),
                    std::string(1000, 'b') + ExpectedBlock(Text30("Owner"), 42, ""));
  ASSERT_TRUE(MakeReadOnly());
  const FileState prog = StateOf("prog.exe"), branded = StateOf("branded.exe");
  FileContext ctx = Context();

  BrandTarget target = Listed("PROG.EXE");
  EXPECT_FALSE(BrandListedFile(ctx, target, Block("Owner")).Done());
  EXPECT_EQ(report.Summary(), "brand open 261");
  ExpectSame(StateOf("prog.exe"), prog);

  report.failures.clear();
  BrandTarget brandedTarget = Listed("BRANDED.EXE");
  EXPECT_FALSE(UnbrandListedFile(ctx, brandedTarget).Done());
  EXPECT_EQ(report.Summary(), "unbrand open 261");
  ExpectSame(StateOf("branded.exe"), branded);
}

// An ordinary user (the commands run in a child after setuid(65534)) on
// root's files: a file it may not write is refused by B. A file it may
// write but does not own is branded and unbranded in place: it stays
// root's, keeps its inode and mode, and only its time cannot be given back
// (a time-restore failure beside a done result).
TEST_F(BrandFileOpsTest, AnOrdinaryUserOnRootsFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  TempDrives::Write(drives.C("prog.exe"), std::string(1000, 'p'));
  const std::string body(1000, 's');
  TempDrives::Write(drives.C("shared.exe"), body + ExpectedBlock(Text30("Owner"), 42, ""));
  chmod(drives.C("shared.exe").c_str(), 0666);
  TempDrives::SetLocalTime(drives.C("shared.exe"), 2020, 1, 2, 3, 4, 6);
  fs::permissions(drives.Root(), fs::perms::others_exec, fs::perm_options::add);
  const FileState prog = StateOf("prog.exe"), shared = StateOf("shared.exe");
  const BrandTarget progTarget = Listed("PROG.EXE");
  const BrandTarget sharedTarget = Listed("SHARED.EXE");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setuid(65534) != 0) _exit(77);
    int fails = 0;
    BrandTarget target = progTarget;
    if (BrandListedFile(ctx, target, Block("Owner")).Done() ||
        report.Summary() != "brand open 261") {
      fails |= 1;
    }
    report.failures.clear();
    target = sharedTarget;
    if (!UnbrandListedFile(ctx, target).Done() || report.Summary() != "unbrand time 5") {
      fails |= 2;
    }
    report.failures.clear();
    if (!BrandListedFile(ctx, target, Block("New owner")).Done() || report.Summary() != "brand time 5") {
      fails |= 4;
    }
    _exit(fails);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1 B on an unwritable file, 2 U on a shared file, 4 B on a shared file";
  ExpectSame(StateOf("prog.exe"), prog);
  const FileState after = StateOf("shared.exe");
  EXPECT_EQ(after.content, body + ExpectedBlock(Text30("New owner"), 42, ""));
  EXPECT_EQ(after.inode, shared.inode);
  EXPECT_EQ(after.mode, shared.mode);
  EXPECT_EQ(after.names, shared.names);
  struct stat st {};
  ASSERT_EQ(stat(drives.C("shared.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
}  // namespace quirval::brand

namespace quirval::brand {
namespace {

// The superuser unbranding another user's file gives it back to that user.
TEST_F(BrandFileOpsTest, UnbrandKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
  TempDrives::Write(drives.C("theirs.exe"), std::string(400, 't'));
  ASSERT_EQ(chown(drives.C("theirs.exe").c_str(), 65534, 65534), 0);
  BrandTarget target = Listed("THEIRS.EXE");
  ASSERT_TRUE(BrandListedFile(ctx, target, Block("Owner")).Done());
  ASSERT_TRUE(UnbrandListedFile(ctx, target).Done());
  struct stat st {};
  ASSERT_EQ(stat(drives.C("theirs.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

}  // namespace
}  // namespace quirval::brand

namespace quirval::brand {
namespace {

// The time the file had comes back to the nanosecond whenever its listing
// still describes it: between two-second steps, before 1980, and from 2044
// on, where the listed year has wrapped (the texts keep it modulo 64).
TEST_F(BrandFileOpsTest, BrandGivesTheExactTimeBackWhenTheListingDescribesIt) {
  struct Case {
    int year;
    int second;
    long nanoseconds;
  };
  for (const Case& c : {Case{2020, 7, 987654321}, Case{1975, 0, 5}, Case{2050, 9, 123}}) {
    SCOPED_TRACE(c.year);
    TempDrives::Write(drives.C("prog.exe"), std::string(300, 'p'));
    TempDrives::SetLocalTime(drives.C("prog.exe"), c.year, 3, 4, 5, 6, c.second);
    const auto time = fs::last_write_time(drives.C("prog.exe")) + std::chrono::nanoseconds(c.nanoseconds);
    fs::last_write_time(drives.C("prog.exe"), time);
    BrandTarget target = Listed("PROG.EXE");
    ASSERT_TRUE(BrandListedFile(ctx, target, Block("Owner")).Done()) << report.Summary();
    EXPECT_EQ(fs::last_write_time(drives.C("prog.exe")), time);
    EXPECT_EQ(report.Summary(), "");
  }
}

// A file that grew a little after it was listed keeps its new bytes: the
// block is not written over them.
TEST_F(BrandFileOpsTest, AFileThatGrewSinceTheListingIsNotOverwritten) {
  TempDrives::Write(drives.C("grow.exe"), std::string(500, 'g'));
  BrandTarget target = Listed("GROW.EXE");
  TempDrives::Write(drives.C("grow.exe"), std::string(500, 'g') + "0123456789");
  const FileState grown = StateOf("grow.exe");
  EXPECT_FALSE(BrandListedFile(ctx, target, Block("Owner")).Done());
  EXPECT_EQ(report.Summary(), "brand length 501");
  ExpectSame(StateOf("grow.exe"), grown);
}

// Listed unbranded at 1,040 bytes, but by the time B runs the name holds a
// branded file of that length (another file took the name, or the listing
// could not read its brand): no second block is stacked on the first.
TEST_F(BrandFileOpsTest, ABlockIsNeverStackedOnOneTheListingMissed) {
  TempDrives::Write(drives.C("swap.exe"), std::string(1040, 's'));
  BrandTarget target = Listed("SWAP.EXE");
  ASSERT_EQ(target.brandState, 'N');
  TempDrives::Write(drives.C("swap.exe"), std::string(1000, 's') + Block("Earlier"));
  const FileState branded = StateOf("swap.exe");
  EXPECT_FALSE(BrandListedFile(ctx, target, Block("Owner")).Done());
  EXPECT_EQ(report.Summary(), "brand length 501");
  ExpectSame(StateOf("swap.exe"), branded);
}

}  // namespace
}  // namespace quirval::brand
