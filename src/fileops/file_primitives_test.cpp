/*
 * Tests the file primitives against temporary drives whose DOS paths lead to host directories,
 * with a status that records every failure, progress count and Esc check. The fixture wires the
 * drives' file services and that status into one FileContext that every test shares, and keeps one
 * copy buffer across calls so its size can be checked after each copy. Most tests first build host
 * files, then call the primitives by DOS path, then check the host files and the recorded summary.
 */
#include "fileops/file_primitives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dos/dos_time.h"
#include "testing/temp_drive_test_support.h"
#include "testing/recording_status_test_support.h"
#include "testing/forwarding_dos_test_support.h"

namespace quirval::fileops {
namespace {

namespace fs = std::filesystem;
using testing_support::FillingDisk;
using testing_support::RecordingStatus;
using testing_support::TempDrives;

constexpr auto Content = TempDrives::Content;
// Each byte depends on its position, so a chunk written twice or at the wrong offset would almost
// surely not match the source.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

// Keeps the permission bits with setuid, setgid and sticky; a failed stat leaves the zeroed
// struct, so a missing file reads as mode 0.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

mode_t CurrentUmask() {
  // umask can only be read by setting it, so it is set to 0 and then put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

constexpr auto Names = TempDrives::Names;

class FilePrimitivesTest : public ::testing::Test {
 protected:
  FilePrimitivesTest() : drives("fileops"), ctx{drives.Files(), status} {
    fs::create_directory(drives.C("OUT"));
  }
  // The failure's code; a failure is told to the status once, as answered.
  int Copy(const std::string& from, const std::string& to, int64_t limit, bool large = false) {
    // Cleared first, so the count checked below belongs to this call alone.
    status.failures.clear();
    const FileFailure failure = CopyFile(ctx, from, to, limit, large, buffer);
    // Every failure carries a nonzero code and success carries 0, so the code alone tells the
    // outcome.
    EXPECT_EQ(failure.Failed(), failure.code != 0);
    EXPECT_EQ(status.failures.size(), failure.Failed() ? 1u : 0u);
    if (failure.Failed() && !status.failures.empty()) {
      EXPECT_EQ(status.failures[0].work, FileWork::kCopy);
      EXPECT_EQ(status.failures[0].failure.step, failure.step);
      EXPECT_EQ(status.failures[0].failure.code, failure.code);
    }
    return failure.code;
  }

  TempDrives drives;
  RecordingStatus status;
  FileContext ctx;
  std::vector<uint16_t> buffer;
};

TEST_F(FilePrimitivesTest, CopiesWholeFilesAndLimitsWithTheSourcesTimeAndMode) {
  struct Case {
    size_t size;
    int64_t limit;
    bool large;
    size_t expected;
  };
  // With limit 1000 and the normal buffer, the first step asks for 1000 bytes instead of 30000;
  // 1000 read is not the 30000 step, so the loop ends after one step.
  const Case cases[] = {
      {0, 0, false, 0},              // empty source, empty copy
      {30000, 30000, false, 30000},  // exactly one chunk, then a read of nothing
      {70001, 70001, false, 70001},  // three chunks
      {70001, 1000, false, 1000},    // the limit cuts the copy
      {130001, 10, true, 130001},    // the large buffer runs to the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string data = Pattern(c.size);
    TempDrives::Write(drives.C("Long Source Name.bin"), data);
    chmod(drives.C("Long Source Name.bin").c_str(), 0750);
    TempDrives::SetLocalTime(drives.C("Long Source Name.bin"), 2005, 3, 1, 10, 20, 30);
    ASSERT_EQ(Copy("C:\\LONGSO~1.BIN", "C:\\OUT\\LONGSO~1.BIN", c.limit, c.large), 0)
        << status.Summary();
    // The copy takes the source's host name, content, time and mode.
    const fs::path copy = drives.C("OUT/Long Source Name.bin");
    ASSERT_TRUE(fs::exists(copy)) << ::testing::PrintToString(Names(drives.C("OUT")));
    EXPECT_EQ(Content(copy), data.substr(0, c.expected));
    EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(drives.C("Long Source Name.bin")));
    // The copy's mode goes through the process umask, so the expected mode is masked the same way.
    EXPECT_EQ(ModeOf(copy), 0750u & ~CurrentUmask());
    chmod(drives.C("Long Source Name.bin").c_str(), 0550);  // a read-only source: a writable copy
    ASSERT_EQ(Copy("C:\\LONGSO~1.BIN", "C:\\OUT\\LONGSO~1.BIN", c.limit, c.large), 0);
    // Source 0550 gives a copy of 0750: the owner's write bit is added, the rest is kept.
    EXPECT_EQ(ModeOf(copy), 0750u & ~CurrentUmask());
    // A single name left in OUT means the temporary name was committed and nothing else stayed
    // behind.
    EXPECT_EQ(Names(drives.C("OUT")).size(), 1u);
    // A large copy swaps in the bigger buffer and gives it back at its normal size before CopyFile
    // returns.
    EXPECT_EQ(buffer.size(), static_cast<size_t>(kCopyBufferWords));
    fs::remove(copy);
  }
}

// The byte counts of the copy steps, as the file layer is asked for them.
class StepRecorder : public testing_support::ForwardingDos {
 public:
  using ForwardingDos::ForwardingDos;
  dos::DosStatus CopyBytes(dos::DosHandle source, dos::DosHandle copy, uint32_t count,
                                uint32_t& read, uint32_t& written) override {
    // Records the count before forwarding, so the test sees the step sizes NextStep chose, not
    // what was read.
    steps.push_back(count);
    return inner_.CopyBytes(source, copy, count, read, written);
  }
  std::vector<uint32_t> steps;
};

// Steps grow while they are quick and stay at the chunk while they are slow;
// Esc is looked at after every step either way, and the copy is whole.
TEST_F(FilePrimitivesTest, CopyStepsGrowOnlyWhileTheyAreQuick) {
  const std::string data = Pattern(5000000);
  TempDrives::Write(drives.C("BIG.DAT"), data);
  for (const bool quick : {false, true}) {
    SCOPED_TRACE(quick);
    status.millisPerLook = quick ? 0 : 1000;
    status.escAfterLooks = 1000000;
    status.looks = 0;
    StepRecorder recorder(drives.Files());
    FileContext recorded{recorder, status};
    status.progress.clear();
    ASSERT_FALSE(CopyFile(recorded, "C:\\BIG.DAT", "C:\\OUT\\BIG.DAT", INT64_MAX, false, buffer).Failed())
        << status.Summary();
    EXPECT_EQ(Content(drives.C("OUT/BIG.DAT")), data);
    // CancelRequested is asked once after every CopyBytes call, so looks and steps must match.
    EXPECT_EQ(status.looks, static_cast<int>(recorder.steps.size()));
    // Progress after every step, up to the whole file.
    ASSERT_EQ(status.progress.size(), recorder.steps.size());
    EXPECT_TRUE(std::is_sorted(status.progress.begin(), status.progress.end()));
    EXPECT_EQ(status.progress.back(), static_cast<int64_t>(data.size()));
    // With quick steps, the second step is 60000 rounded to whole 65536-byte runs of the file:
    // (30000 + 60000) / 65536 * 65536 - 30000 = 35536.
    EXPECT_EQ(recorder.steps.front(), static_cast<uint32_t>(kCopyChunk));
    for (const uint32_t step : recorder.steps) EXPECT_GE(step, static_cast<uint32_t>(kCopyChunk));
    if (quick) {
      EXPECT_LT(recorder.steps.size(), 20u);
    } else {
      // Slow steps halve 30000 to 15000 and the floor at the chunk lifts it back: 166 full steps
      // of 30000 plus one that reads the last 20000 bytes and ends the loop.
      EXPECT_EQ(recorder.steps, std::vector<uint32_t>(5000000 / kCopyChunk + 1, kCopyChunk));
    }
    fs::remove(drives.C("OUT/BIG.DAT"));
  }
}

TEST_F(FilePrimitivesTest, AFailedCopyLeavesTheOldDestinationAndNoTempFile) {
  TempDrives::Write(drives.C("SRC.DAT"), Pattern(100000));
  TempDrives::Write(drives.C("OUT/SRC.DAT"), "the old destination");

  status.escAfterLooks = 1;  // Esc waits at the second look, after the second chunk
  // Run returns with the copy still open under its temporary name, so Finish abandons it and marks
  // partialCopyRemoved, which the summary shows as +removed.
  EXPECT_EQ(Copy("C:\\SRC.DAT", "C:\\OUT\\SRC.DAT", 100000), kErrorEscPressed);
  EXPECT_EQ(Content(drives.C("OUT/SRC.DAT")), "the old destination");
  EXPECT_EQ(Names(drives.C("OUT")), std::vector<std::string>{"SRC.DAT"});
  EXPECT_EQ(status.Summary(), "copy cancel 499 +removed");
  // CopyProgress comes before the Esc check, so the step that was cancelled is still counted.
  EXPECT_EQ(status.progress, (std::vector<int64_t>{kCopyChunk, 2 * kCopyChunk}));
}

TEST_F(FilePrimitivesTest, AFullDiskSaysSoAndKeepsTheOldDestination) {
  FillingDisk disk(drives.Files(), 45000);
  FileContext full{disk, status};
  TempDrives::Write(drives.C("SRC.DAT"), Pattern(100000));
  TempDrives::Write(drives.C("OUT/SRC.DAT"), "old");
  // Written below read is caught after CopyBytes and reported as kNoRoom with kErrorDiskFull, not
  // as a CopyBytes error.
  const FileFailure failure = CopyFile(full, "C:\\SRC.DAT", "C:\\OUT\\SRC.DAT", 100000, false, buffer);
  EXPECT_EQ(failure.step, FileStep::kNoRoom);
  EXPECT_EQ(failure.code, kErrorDiskFull);
  EXPECT_TRUE(failure.partialCopyRemoved);
  EXPECT_EQ(status.Summary(), "copy noroom 10 +removed");
  EXPECT_EQ(Content(drives.C("OUT/SRC.DAT")), "old");
  EXPECT_EQ(Names(drives.C("OUT")), std::vector<std::string>{"SRC.DAT"});
}

TEST_F(FilePrimitivesTest, CopyErrorsBeforeAnythingIsWritten) {
  TempDrives::Write(drives.C("SRC.DAT"), "abc");
  TempDrives::Write(drives.C("RO.DAT"), "new");
  TempDrives::Write(drives.C("OUT/RO.DAT"), "kept");
  chmod(drives.C("OUT/RO.DAT").c_str(), 0444);
  struct Case {
    const char* source;
    const char* destination;
    const char* failure;
  };
  // The empty source never reaches Run: UsablePath rejects it, and Finish finds no handle to close
  // and no copy to remove.
  const Case cases[] = {
      {"C:\\NONE.DAT", "C:\\OUT\\NONE.DAT", "copy open 258"},   // no such source
      {"C:\\RO.DAT", "C:\\OUT\\RO.DAT", "copy create 261"},     // a read-only destination stays
      {"C:\\SRC.DAT", "C:\\NODIR\\SRC.DAT", "copy create 259"}, // no such target directory
      {"", "C:\\OUT\\SRC.DAT", "copy path 258"},                // a path that names no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    EXPECT_NE(Copy(c.source, c.destination, 3), 0);
    EXPECT_EQ(status.Summary(), c.failure);
  }
  // The failed create under a read-only name leaves the old file and adds no temporary file.
  EXPECT_EQ(Content(drives.C("OUT/RO.DAT")), "kept");
  EXPECT_EQ(Names(drives.C("OUT")), std::vector<std::string>{"RO.DAT"});
}

TEST_F(FilePrimitivesTest, TimeTextsFollowTheTwoCharacterRule) {
  TempDrives::Write(drives.C("T.DAT"), "x");
  TempDrives::SetLocalTime(drives.C("T.DAT"), 2005, 3, 1, 10, 20, 30);
  dos::DosHandle handle = 0;
  int error = 0;
  FileOpen(ctx, kFileOpenRead, "C:\\T.DAT", 0, 0, handle, error);
  ASSERT_EQ(error, 0);
  std::string timeText = "00:00:00", dateText = "00/00/00";
  FileTime(ctx, handle, 1, timeText, dateText, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(timeText, "10:20:30");
  // The year field is 2005 - 1980 = 25 plus 80, which is 105; its characters are 48 + 10 and 48 +
  // 5.
  EXPECT_EQ(dateText, "03/01/:5");
  std::string shortText = "00:00";
  FileTime(ctx, handle, 1, shortText, dateText, error);
  // The length check comes before any system call, so no time is read into the short text.
  EXPECT_EQ(error, 2);
  FileTime(ctx, handle, 3, timeText, dateText, error);
  EXPECT_EQ(error, 1);
  CloseFile(ctx, handle, error);
  EXPECT_EQ(error, 0);

  // Set from the texts, then read back through the file system.
  EXPECT_FALSE(SetListedFileTime(ctx, FileWork::kBrand, "C:\\T.DAT", "23:59:58", "12/31/99").Failed());
  FileOpen(ctx, kFileOpenRead, "C:\\T.DAT", 0, 0, handle, error);
  FileTime(ctx, handle, 1, timeText, dateText, error);
  CloseFile(ctx, handle, error);
  EXPECT_EQ(timeText, "23:59:58");
  EXPECT_EQ(dateText, "12/31/99");

  // The open fails, so no time is set and no close is needed; the open's code is reported as
  // kTimeRestore under the given work.
  EXPECT_EQ(SetListedFileTime(ctx, FileWork::kBrand, "C:\\GONE.DAT", "23:59:58", "12/31/99").code, 258);
  EXPECT_EQ(status.Summary(), "brand time 258");
}

// The date text keeps the whole year (the year less 1900 in two
// characters, as the listing writes it): the texts of every year DOS keeps
// turn into the same time stamp and back, and a file set from them gets
// its own year again, 2044 and later included.
TEST_F(FilePrimitivesTest, DateTextsRoundTripThroughStampsForEveryYear) {
  struct Case {
    int year;
    const char* dateText;
  };
  const Case cases[] = {{1980, "12/13/80"}, {1999, "12/13/99"}, {2000, "12/13/:0"}, {2026, "12/13/<6"},
                        {2043, "12/13/>3"}, {2044, "12/13/>4"}, {2107, "12/13/D7"}};
  TempDrives::Write(drives.C("T.DAT"), "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    dos::DosDateTime stamp;
    ASSERT_TRUE(DosStampFromTexts("14:07:58", c.dateText, stamp));
    EXPECT_EQ(dos::MakeDosDate(c.year, 12, 13), stamp.date);
    EXPECT_EQ(dos::MakeDosTime(14, 7, 58), stamp.time);
    std::string timeText = "00:00:00", dateText = "00/00/00";
    TextsFromDosStamp(stamp, timeText, dateText);
    EXPECT_EQ("14:07:58", timeText);
    EXPECT_EQ(c.dateText, dateText);

    ASSERT_FALSE(SetListedFileTime(ctx, FileWork::kBrand, "C:\\T.DAT", "14:07:58", c.dateText).Failed());
    struct stat st {};
    ASSERT_EQ(0, stat(drives.C("T.DAT").c_str(), &st));
    // The year is checked from the host's own modification time in local time, so the stamp is
    // compared with what the file system kept; tm_mon counts from 0, so December is 11.
    const time_t seconds = st.st_mtim.tv_sec;
    struct tm local {};
    ASSERT_NE(nullptr, localtime_r(&seconds, &local));
    EXPECT_EQ(c.year, local.tm_year + 1900);
    EXPECT_EQ(11, local.tm_mon);
    EXPECT_EQ(13, local.tm_mday);
    dos::DosHandle handle = 0;
    int error = 0;
    FileOpen(ctx, kFileOpenRead, "C:\\T.DAT", 0, 0, handle, error);
    FileTime(ctx, handle, 1, timeText, dateText, error);
    CloseFile(ctx, handle, error);
    EXPECT_EQ(c.dateText, dateText);
  }
  // Texts that hold no date DOS keeps set nothing.
  dos::DosDateTime stamp;
  // "12/13/26" is taken as 1926, before 1980; in "E0" the first character is 48 + 21, which gives
  // 2110, after 2107.
  for (const char* text : {"00/00/00", "12/13/79", "12/13/E0", "13/01/99", "12/32/99", "12/13/26"}) {
    EXPECT_FALSE(DosStampFromTexts("00:00:00", text, stamp)) << text;
  }
  EXPECT_FALSE(DosStampFromTexts("24:00:00", "12/13/99", stamp));
  // The open succeeds, FileTime rejects the texts before anything is set, and the close keeps that
  // earlier error.
  EXPECT_EQ(SetListedFileTime(ctx, FileWork::kBrand, "C:\\T.DAT", "00:00:00", "00/00/00").code, 1);
}

TEST_F(FilePrimitivesTest, DeleteAndRenameUseThePathWholeAndNeverReplace) {
  // A path far beyond DOS's 79 characters still names its own file.
  std::string dos = "C:";
  fs::path host = drives.C();
  for (int i = 0; i < 12; ++i) {
    const std::string dir = "DIRNAM" + std::to_string(10 + i);
    dos += "\\" + dir;
    host /= dir;
    fs::create_directory(host);
  }
  TempDrives::Write(host / "A.DAT", "a");
  TempDrives::Write(host / "B.DAT", "b");
  // Twelve parts of nine characters each after "C:" make 110 characters.
  ASSERT_GT(dos.size(), 79u);
  int error = 0;
  RenameFile(ctx, dos + "\\A.DAT", dos + "\\B.DAT", error);
  // RenameFile never replaces an existing target, so DOS answers access denied and B.DAT keeps its
  // content.
  EXPECT_EQ(error, 5);  // never onto an existing name
  EXPECT_EQ(Content(host / "B.DAT"), "b");
  RenameFile(ctx, dos + "\\A.DAT", dos + "\\C.DAT", error);
  EXPECT_EQ(error, 0);
  DeleteFile(ctx, dos + "\\C.DAT", error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Names(host), std::vector<std::string>{"B.DAT"});

  DeleteFile(ctx, "", error);
  EXPECT_EQ(error, 2);
  // Built with an explicit length so the zero byte stays in the path; UsablePath rejects it before
  // DOS is asked.
  DeleteFile(ctx, std::string("C:\\B.DAT\0X", 10), error);
  EXPECT_EQ(error, 2);
  DeleteFile(ctx, dos + "\\NONE.DAT", error);
  EXPECT_EQ(error, 2);
}

TEST_F(FilePrimitivesTest, AttributesAndOpenCodes) {
  TempDrives::Write(drives.C("F.DAT"), "0123456789");
  uint16_t attributes = 0;
  int error = 0;
  // The assignment sets the read-only bit before the call, which then writes it as the attribute
  // word.
  FileAttributes(ctx, "C:\\F.DAT", 2, attributes = 1, error);
  EXPECT_EQ(error, 0);
  FileAttributes(ctx, "C:\\F.DAT", 1, attributes, error);
  EXPECT_EQ(attributes & 1, 1);
  FileAttributes(ctx, "C:\\F.DAT", 3, attributes, error);
  EXPECT_EQ(error, 1);

  dos::DosHandle handle = 0;
  // Codes outside 0 to 3 are refused before the path is looked at.
  FileOpen(ctx, 4, "C:\\F.DAT", 0, 0, handle, error);
  EXPECT_EQ(error, 1);
  FileOpen(ctx, kFileOpenRead, "C:\\F.DAT", 0, 0, handle, error);
  ASSERT_EQ(error, 0);
  const dos::DosHandle opened = handle;
  CloseFile(ctx, handle, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(handle, 0);
  // Closing the same handle again is an invalid handle; it still becomes 0.
  handle = opened;
  CloseFile(ctx, handle, error);
  EXPECT_EQ(error, 256 + dos::kDosInvalidHandle);
  EXPECT_EQ(handle, 0);
}

}  // namespace
}  // namespace quirval::fileops
