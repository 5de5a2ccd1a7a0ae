#include "fileops/file_moves.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/temp_drive_test_support.h"
#include "testing/recording_status_test_support.h"
#include "testing/forwarding_dos_test_support.h"

namespace quirval::fileops {
namespace {

namespace fs = std::filesystem;
using testing_support::ForwardingDos;
using testing_support::RecordingStatus;
using testing_support::TempDrives;

constexpr auto Content = TempDrives::Content;
constexpr auto Names = TempDrives::Names;

// Makes deterministic bytes whose period is longer than 256, because the i / 11 term shifts the
// sequence. For example, i = 11 gives (407 + 1) & 0xFF = 152.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 37 + i / 11) & 0xFF);
  return bytes;
}

// The struct starts zeroed and stat's return value is not checked, so callers read only files they
// expect to exist.
struct stat StatOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

// Step names match the strings the tests expect; any value outside the enum shows as "?".
std::string Said(const TransferResult& result) {
  const char* step = "?";
  switch (result.step) {
    case TransferStep::kNone: step = "done"; break;
    case TransferStep::kSameDirectory: step = "same-directory"; break;
    case TransferStep::kSameFile: step = "same-file"; break;
    case TransferStep::kCopy: step = "copy"; break;
    case TransferStep::kLengthCheck: step = "length"; break;
    case TransferStep::kDeleteSource: step = "delete-source"; break;
  }
  return std::string(step) + " " + std::to_string(result.code);
}

std::string Said(const DeleteResult& result) {
  const char* step = "?";
  switch (result.step) {
    case DeleteStep::kNone: step = "done"; break;
    case DeleteStep::kClearAttributes: step = "clear-attributes"; break;
    case DeleteStep::kDelete: step = "delete"; break;
  }
  return std::string(step) + " " + std::to_string(result.code);
}

// Drives C: and D: on temporary directories, C:\SRC\ and C:\DST\ made.
class FileMovesTest : public ::testing::Test {
 protected:
  FileMovesTest() : drives("moves") {
    fs::create_directory(drives.C("SRC"));
    fs::create_directory(drives.C("DST"));
    // D: is the subdirectory "d" under the temporary root, which is the same place D() builds
    // paths into.
    drives.Map('D', "d");
  }
  fs::path D(const std::string& relative = "") const {
    return relative.empty() ? drives.Root() / "d" : drives.Root() / "d" / relative;
  }
  // The result as "step code" ("done 0", "same-directory 5", ...).
  std::string Transfer(dos::DosFiles& dos, const std::string& name, const std::string& target, bool move) {
    // Each call makes a new context, but the fixture's report and copy buffer are shared, so
    // failures pile up in report until a test clears them.
    FileContext ctx{dos, report};
    TransferRequest request;
    request.sourceDirectory = "C:\\SRC\\";
    request.name = name;
    request.targetDirectory = target;
    request.move = move;
    return Said(TransferFile(ctx, request, buffer));
  }
  std::string Transfer(const std::string& name, const std::string& target, bool move) {
    return Transfer(drives.Files(), name, target, move);
  }

  TempDrives drives;
  RecordingStatus report;
  std::vector<uint16_t> buffer;
};

// What `cp -p` keeps, the copy keeps: content, mode, modification time to
// the nanosecond; and the long host name travels along.
TEST_F(FileMovesTest, CopyAndMoveKeepContentNameModeAndTimeAsCpDoes) {
  const std::string data = Pattern(150001);
  TempDrives::Write(drives.C("SRC/Quarterly Report.data"), data);
  chmod(drives.C("SRC/Quarterly Report.data").c_str(), 0640);
  // The access and modification times are both set, with nanoseconds, so the test can check that
  // the copy keeps the full precision.
  const struct timespec times[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
  utimensat(AT_FDCWD, drives.C("SRC/Quarterly Report.data").c_str(), times, 0);
  // cp -p of the same file sets the expected mode and time, so the transfer is measured against
  // what the system's cp keeps.
  const std::string reference = (drives.Root() / "reference").string();
  const std::string copyCommand =
      "cp -p '" + drives.C("SRC/Quarterly Report.data").string() + "' '" + reference + "'";
  ASSERT_EQ(std::system(copyCommand.c_str()), 0);
  const struct stat expected = StatOf(reference);

  std::string dosName;
  {
    // SRC holds only this file, so the first match gives the DOS name the listing would show; the
    // transfer asks for it by that name, and the long host name is what lands.
    dos::DosSearch search;
    ASSERT_TRUE(drives.Files().FindFirst("C:\\SRC\\*.*", 0, search).Ok());
    dosName = search.entry.name;
  }
  struct Case {
    const char* what;
    std::string target;
    bool move;
    fs::path landed;
  };
  // The copy leaves the source in place and the move then renames it out of SRC, which is why SRC
  // is empty afterwards.
  const Case cases[] = {
      {"copy to another drive", "D:\\", false, D("Quarterly Report.data")},
      {"move within the drive", "C:\\DST\\", true, drives.C("DST/Quarterly Report.data")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Transfer(dosName, c.target, c.move), "done 0") << report.Summary();
    const struct stat got = StatOf(c.landed);
    EXPECT_TRUE(Content(c.landed) == data);
    EXPECT_EQ(got.st_mode & 07777, expected.st_mode & 07777);
    EXPECT_EQ(got.st_mtim.tv_sec, expected.st_mtim.tv_sec);
    EXPECT_EQ(got.st_mtim.tv_nsec, expected.st_mtim.tv_nsec);
  }
  EXPECT_TRUE(Names(drives.C("SRC")).empty());

  // Back across drives: copy, check, delete.
  FileContext ctx{drives.Files(), report};
  // move and largeBuffer are both true; C: and D: differ, so this runs the copy, length check and
  // delete path, leaving D: empty.
  TransferRequest request{"D:\\", dosName, "C:\\SRC\\", true, true};
  ASSERT_EQ(Said(TransferFile(ctx, request, buffer)), "done 0");
  EXPECT_EQ(Names(D()), std::vector<std::string>{});
  EXPECT_EQ(Names(drives.C("SRC")), std::vector<std::string>{"Quarterly Report.data"});
  EXPECT_EQ(StatOf(drives.C("SRC/Quarterly Report.data")).st_mtim.tv_nsec, expected.st_mtim.tv_nsec);
}

// A move onto a file of the same name replaces it as a copy does (the
// rename is refused, the copy goes on), on the same drive and across.
TEST_F(FileMovesTest, AMoveReplacesLikeACopyAndTheSameDirectoryIsRefused) {
  TempDrives::Write(drives.C("SRC/A.TXT"), "new");
  TempDrives::Write(drives.C("SRC/B.TXT"), "newer");
  TempDrives::Write(drives.C("DST/A.TXT"), "old on C");
  TempDrives::Write(D("B.TXT"), "old on D");
  EXPECT_EQ(Transfer("A.TXT", "c:\\src\\", false), "same-directory 5");
  // The rename is refused because DST\A.TXT exists, so the move carries on as a copy that replaces
  // it, followed by a delete of the source.
  EXPECT_EQ(Transfer("A.TXT", "C:\\DST\\", true), "done 0") << report.Summary();
  EXPECT_EQ(Transfer("B.TXT", "D:\\", true), "done 0") << report.Summary();
  EXPECT_EQ(Content(drives.C("DST/A.TXT")), "new");
  EXPECT_EQ(Content(D("B.TXT")), "newer");
  EXPECT_TRUE(Names(drives.C("SRC")).empty());
  EXPECT_EQ(Names(D()), std::vector<std::string>{"B.TXT"});
  EXPECT_EQ(Names(drives.C("DST")), std::vector<std::string>{"A.TXT"});
}

// Two drive letters on one host directory: C:\SRC\A.TXT and E:\SRC\A.TXT
// are one file, which neither a copy nor a move may take for another.
TEST_F(FileMovesTest, OneFileUnderTwoDriveLettersIsNeitherCopiedNorMovedOntoItself) {
  TempDrives::Write(drives.C("SRC/A.TXT"), "only copy");
  // E: is mapped onto the same host directory as C:. "C:" and "E:" are different drives, so no
  // rename is tried, and SameFile stops both the copy and the move.
  drives.Map('E', "c");
  EXPECT_EQ(Transfer("A.TXT", "E:\\SRC\\", false), "same-file 5");
  EXPECT_EQ(Transfer("A.TXT", "E:\\SRC\\", true), "same-file 5");
  EXPECT_EQ(Content(drives.C("SRC/A.TXT")), "only copy");
  EXPECT_EQ(Names(drives.C("SRC")), std::vector<std::string>{"A.TXT"});
}

// The source grows while it is copied (another program writes to it): the
// copy is not the whole file, so the source stays.
class GrowingSource : public ForwardingDos {
 public:
  // Appends "more" at commit time, after the data has been read. The source's length then exceeds
  // the copy's by 4, so the move stops at the length check and keeps both files.
  GrowingSource(dos::DosFiles& inner, fs::path source)
      : ForwardingDos(inner), source_(std::move(source)) {}
  DosStatus CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) override {
    std::ofstream(source_, std::ios::binary | std::ios::app) << "more";
    return ForwardingDos::CommitCopy(source, copy, keepEverything);
  }

 private:
  fs::path source_;
};

// Deletes are refused: the source of a move cannot go.
class StuckSource : public ForwardingDos {
 public:
  using ForwardingDos::ForwardingDos;
  // Delete is refused but CanRemove is forwarded. The pre-check therefore passes and the copy
  // happens; then the delete fails even after the attributes are cleared, giving delete-source 5.
  DosStatus Delete(std::string_view) override { return DosStatus::Error(dos::kDosAccessDenied); }
  DosStatus Rename(std::string_view, std::string_view) override {
    return DosStatus::Error(dos::kDosAccessDenied);
  }
};

TEST_F(FileMovesTest, AMoveAcrossDrivesDeletesTheSourceOnlyAfterAWholeCopy) {
  TempDrives::Write(drives.C("SRC/G.DAT"), Pattern(70000));
  GrowingSource growing(drives.Files(), drives.C("SRC/G.DAT"));
  EXPECT_EQ(Transfer(growing, "G.DAT", "D:\\", true), "length 13");
  EXPECT_EQ(fs::file_size(drives.C("SRC/G.DAT")), 70004u);
  EXPECT_TRUE(Content(D("G.DAT")) == Pattern(70000));

  TempDrives::Write(drives.C("SRC/S.DAT"), "stay");
  StuckSource stuck(drives.Files());
  EXPECT_EQ(Transfer(stuck, "S.DAT", "D:\\", true), "delete-source 5");
  EXPECT_EQ(Content(drives.C("SRC/S.DAT")), "stay");
  EXPECT_EQ(Content(D("S.DAT")), "stay");

  // A read-only source is deleted after its attributes are cleared; its
  // copy keeps them.
  TempDrives::Write(drives.C("SRC/R.DAT"), "ro");
  // The copy keeps the mode, so the file on D: still has no write bits once the source is deleted.
  chmod(drives.C("SRC/R.DAT").c_str(), 0444);
  EXPECT_EQ(Transfer("R.DAT", "D:\\", true), "done 0");
  EXPECT_FALSE(fs::exists(drives.C("SRC/R.DAT")));
  EXPECT_EQ(StatOf(D("R.DAT")).st_mode & 0222, 0u);
}

TEST_F(FileMovesTest, AVanishedSourceOrAReadOnlyDestinationStopsWithTheCopysFailure) {
  TempDrives::Write(drives.C("SRC/GONE.TXT"), "x");
  // The source is gone, so CanRemove does not report a refusal; the copy's open fails instead and
  // is reported as 256 + 2.
  fs::remove(drives.C("SRC/GONE.TXT"));
  EXPECT_EQ(Transfer("GONE.TXT", "D:\\", true), "copy 258");
  EXPECT_EQ(report.Summary(), "copy open 258");
  EXPECT_TRUE(Names(D()).empty());

  report.failures.clear();
  TempDrives::Write(drives.C("SRC/B.TXT"), "new");
  TempDrives::Write(D("B.TXT"), "kept");
  // A read-only destination makes the create fail with 256 + 5, and the old content survives.
  chmod(D("B.TXT").c_str(), 0444);
  EXPECT_EQ(Transfer("B.TXT", "D:\\", false), "copy 261");
  EXPECT_EQ(report.Summary(), "copy create 261");
  EXPECT_EQ(Content(D("B.TXT")), "kept");
  EXPECT_EQ(Names(D()), std::vector<std::string>{"B.TXT"});
}

// A real full disk: a small tmpfs as drive D:.
TEST_F(FileMovesTest, ADiskFullOfARealFileSystemKeepsTheOldDestination) {
  fs::create_directories(D());
  // A 64 KB tmpfs cannot hold the 200,000-byte source, so both the move and the copy run out of
  // room.
  if (mount("tmpfs", D().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  }
  drives.Restart();
  TempDrives::Write(D("BIG.DAT"), "old destination");
  TempDrives::Write(drives.C("SRC/BIG.DAT"), Pattern(200000));
  const std::string moved = Transfer("BIG.DAT", "D:\\", true);
  const std::string movedText = report.Summary();
  // Everything is read before the unmount, because afterwards D() shows the directory underneath
  // instead of the tmpfs.
  const std::string kept = Content(D("BIG.DAT"));
  const auto names = Names(D());
  report.failures.clear();
  // The comma operator runs the copy and keeps only the report's summary.
  const std::string copied = (Transfer("BIG.DAT", "D:\\", false), report.Summary());
  const auto namesAfterCopy = Names(D());
  const std::string keptAfterCopy = Content(D("BIG.DAT"));
  drives.Restart();
  umount(D().c_str());
  EXPECT_EQ(moved, "copy 10");
  EXPECT_EQ(movedText, "copy noroom 10 +removed");
  EXPECT_EQ(copied, "copy noroom 10 +removed");
  EXPECT_EQ(kept, "old destination");
  EXPECT_EQ(keptAfterCopy, "old destination");
  EXPECT_EQ(names, std::vector<std::string>{"BIG.DAT"});
  EXPECT_EQ(namesAfterCopy, std::vector<std::string>{"BIG.DAT"});
  EXPECT_EQ(fs::file_size(drives.C("SRC/BIG.DAT")), 200000u);
}

// An ordinary user who may not write the target directory: the copy says
// so, and nothing appears there.
TEST_F(FileMovesTest, PermissionDeniedForAnOrdinaryUser) {
  TempDrives::Write(drives.C("SRC/P.TXT"), "p");
  // The temporary root, C: and SRC get every permission bit added, while D: is set so that only
  // its owner may write there.
  fs::permissions(drives.Root(), fs::perms::all, fs::perm_options::add);
  fs::permissions(drives.C(), fs::perms::all, fs::perm_options::add);
  fs::permissions(drives.C("SRC"), fs::perms::all, fs::perm_options::add);
  fs::permissions(D(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                           fs::perms::group_exec | fs::perms::others_exec);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A root process changes to another user id; exit status 77 tells the parent to skip.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(77);
    drives.Restart();
    int fails = 0;
    if (Transfer("P.TXT", "D:\\", true) != "copy 261") fails |= 1;
    if (report.Summary() != "copy create 261") fails |= 2;
    if (!fs::exists(drives.C("SRC/P.TXT"))) fails |= 4;
    // The exit status is a bit set of failures, decoded by the message on the parent's expectation
    // below.
    _exit(fails);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run as an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 not refused, 2 message, 4 source lost";
  EXPECT_TRUE(Names(D()).empty());
}

// Refuses to change attributes, as a file system without extended
// attributes may.
class FixedAttributes : public ForwardingDos {
 public:
  using ForwardingDos::ForwardingDos;
  // SetAttributes always fails, so the attribute-clearing step of a delete is refused.
  DosStatus SetAttributes(std::string_view, uint8_t) override {
    return DosStatus::Error(dos::kDosAccessDenied);
  }
};

TEST_F(FileMovesTest, DeleteClearsAttributesFirstAndTriesTheDeleteAnyway) {
  TempDrives::Write(drives.C("SRC/RO.TXT"), "r");
  chmod(drives.C("SRC/RO.TXT").c_str(), 0444);
  FileContext ctx{drives.Files(), report};
  int refused = 0;
  bool goOn = true;
  auto onRefused = [&](int code) {
    refused = code;
    return goOn;
  };
  // The real file system lets the attributes be cleared, so the callback is never called and
  // refused stays 0.
  EXPECT_EQ(Said(DeleteListedFile(ctx, "C:\\SRC\\RO.TXT", true, onRefused)), "done 0");
  EXPECT_FALSE(fs::exists(drives.C("SRC/RO.TXT")));
  EXPECT_EQ(refused, 0);

  TempDrives::Write(drives.C("SRC/RO.TXT"), "r");
  chmod(drives.C("SRC/RO.TXT").c_str(), 0444);
  FixedAttributes fixed(drives.Files());
  FileContext fixedCtx{fixed, report};
  // The clearing fails with 256 + 5, which goes to the callback. It answers true, so the delete is
  // tried again, is refused again, and the file stays.
  EXPECT_EQ(Said(DeleteListedFile(fixedCtx, "C:\\SRC\\RO.TXT", true, onRefused)), "delete 5");
  EXPECT_EQ(refused, 261);
  EXPECT_TRUE(fs::exists(drives.C("SRC/RO.TXT")));
  // Told not to go on (the program is ending), it deletes nothing.
  goOn = false;
  EXPECT_EQ(Said(DeleteListedFile(fixedCtx, "C:\\SRC\\RO.TXT", true, onRefused)), "clear-attributes 5");
  EXPECT_TRUE(fs::exists(drives.C("SRC/RO.TXT")));
  // Without clearAttributesFirst, a missing file gives DeleteFile's own code, 2.
  EXPECT_EQ(Said(DeleteListedFile(ctx, "C:\\SRC\\NONE.TXT", false, onRefused)), "delete 2");
}

// The system itself refuses the delete (a link in a sticky directory of
// another user): no attribute is touched, here or behind a link.
class SystemRefusesDelete : public ForwardingDos {
 public:
  using ForwardingDos::ForwardingDos;
  DosStatus Delete(std::string_view) override { return DosStatus::Error(dos::kDosAccessDenied); }
  // CanRemove also refuses, so DeleteClearingAttributes returns after the first delete.
  // attributeWrites must stay 0, and the mode stays 0444.
  DosStatus CanRemove(std::string_view) override { return DosStatus::Error(dos::kDosAccessDenied); }
  DosStatus SetAttributes(std::string_view path, uint8_t attributes) override {
    ++attributeWrites;
    return ForwardingDos::SetAttributes(path, attributes);
  }
  int attributeWrites = 0;
};

TEST_F(FileMovesTest, ADeleteTheSystemRefusesLeavesEveryAttributeAlone) {
  TempDrives::Write(drives.C("SRC/RO.TXT"), "r");
  chmod(drives.C("SRC/RO.TXT").c_str(), 0444);
  SystemRefusesDelete refusing(drives.Files());
  FileContext ctx{refusing, report};
  EXPECT_EQ(Said(DeleteListedFile(ctx, "C:\\SRC\\RO.TXT", true, nullptr)), "delete 5");
  EXPECT_EQ(refusing.attributeWrites, 0);
  struct stat st {};
  ASSERT_EQ(stat(drives.C("SRC/RO.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(AttributeWordTest, LettersGiveTheWord) {
  // In the first three positions, any letter other than '.' or ' ' sets its bit, while the fourth
  // counts only as 'A'. So "R..A" gives read-only 0x01 plus archive 0x20, which is 0x21.
  EXPECT_EQ(AttributeWordFromLetters("...."), 0);
  EXPECT_EQ(AttributeWordFromLetters("R..A"), 0x21);
  EXPECT_EQ(AttributeWordFromLetters(".HS."), 0x06);
}

}  // namespace
}  // namespace quirval::fileops
