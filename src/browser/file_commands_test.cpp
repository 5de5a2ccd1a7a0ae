/*
 * Tests the copy and move progress screen, the copy, move and attribute commands, and the bar
 * rounding, on a test machine with temporary drives. CopyMoveScreenTest paints the whole screen in
 * one attribute, runs CopyMoveScreen on one prepared job, and reads back cells and colours.
 * ListingCommandTest runs commands on a listing rig, with each key queued before the command is
 * called. BarCellsTest checks the rounding on a table of cases.
 */
#include "browser/file_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "machine/keymap.h"
#include "testing/listing_test_support.h"
#include "testing/temp_drive_test_support.h"
#include "fileops/file_moves.h"
#include "testing/recording_status_test_support.h"
#include "testing/test_machine.h"
#include "console/screen.h"

namespace quirval::browser {

using catalogue::BrandState;
using console::ScreenPrint;
using fileops::FileContext;
using fileops::TransferResult;
using fileops::TransferStep;
namespace {

using namespace quirval::machine; using namespace quirval::testing_support;
using testing_support::RecordingStatus;
using testing_support::TempDrives;

// Every cell is painted with this one attribute, so ColoursKept can tell whether the progress
// screen changed any colour.
constexpr uint8_t kScreenAttr = 0x1E;

// The progress screen drawn over a screen painted in one colour, with
// C:\SRC\A.TXT to copy and a D: to copy to.
class CopyMoveScreenTest : public ::testing::Test {
 protected:
  CopyMoveScreenTest() : drives("cmscreen") {
    std::filesystem::create_directory(drives.C("SRC"));
    drives.Map('D', "d");
    TempDrives::Write(drives.C("SRC/A.TXT"), "alpha");
    for (int row = 1; row <= 25; ++row) {
      ScreenPrint(pc, std::string(80, ' '), 0, row, 1, kScreenAttr);
    }
    job.sourceDirectory = "C:\\SRC\\";
    job.name = "A.TXT";
    job.targetDirectory = "D:\\";
    job.fileSize = 5;
  }
  // The code the listing would show an error with (0: none).
  int Run() {
    // The context is built over the drives and the recording status, so any failure told during
    // the run lands in status.failures.
    FileContext ctx{drives.Files(), status};
    result = CopyMoveScreen(pc, ctx, job, buffer);
    return result.code;
  }
  // Columns count from 1, as on the screen: column 3 starts at index 2 of the row's text.
  std::string Cells(int row, int column, int count) { return pc.Row(row).substr(column - 1, count); }
  bool ColoursKept() {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (pc.machine.Video().Attr(row, column) != kScreenAttr) return false;
      }
    }
    return true;
  }

  TestMachine pc;
  TempDrives drives;
  RecordingStatus status;
  std::vector<uint16_t> buffer;
  CopyMoveJob job;
  TransferResult result{TransferStep::kCopy, -7};
};

// 1 + 17 + 1 + 20 + 1 + 19 + 1 + 19 + 1 makes 80 cells, a full row; the same scale sits under both
// bars.
const std::string kScale = "\xDA" + std::string(17, '\xC4') + "\xC2" + std::string(20, '\xC4') + "\xC2" +
                           std::string(19, '\xC4') + "\xC2" + std::string(19, '\xC4') + "\xBF";

TEST_F(CopyMoveScreenTest, FileTwoOfFiveShowsCountsBarsAndScales) {
  job.fileNumber = 2;
  job.fileCount = 5;
  job.total = 1000;
  job.remaining = 750;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Cells(3, 3, 14), "Copying files ");
  EXPECT_EQ(Cells(4, 1, 17), "\xDA\xC4\xC4\x11" "C:\\SRC\\A.TXT ");
  EXPECT_EQ(Cells(5, 1, 7), "\xB3 From ");
  EXPECT_EQ(Cells(6, 1, 2), "\xB3 ");
  EXPECT_EQ(Cells(7, 1, 2), "\xB3 ");
  EXPECT_EQ(Cells(8, 1, 5), "\xB3 To ");
  EXPECT_EQ(Cells(9, 1, 13), "\xC0\xC4\xC4\x10" "D:\\A.TXT ");
  EXPECT_EQ(Cells(13, 5, 23), "Total count    : 2 - 5 ");
  EXPECT_EQ(Cells(14, 5, 19), "File Bytes     : 5 ");
  // Remaining Bytes shows job.remaining as given, 750, while the bar below shows the 250 done.
  EXPECT_EQ(Cells(15, 5, 21), "Remaining Bytes: 750 ");
  EXPECT_EQ(pc.Row(17), "0% Bytes         25%                  50%                 75%               100%");
  EXPECT_EQ(pc.Row(18), kScale);
  // 250 of 1000 bytes: 19.5 cells, the even 20.
  EXPECT_EQ(Cells(19, 1, 23), " " + std::string(20, '\xDB') + "  ");
  EXPECT_EQ(pc.Row(21), "0% Files         25%                  50%                 75%               100%");
  EXPECT_EQ(pc.Row(22), kScale);
  // 2 of 5 files: 31.2 cells.
  EXPECT_EQ(Cells(23, 1, 34), " " + std::string(31, '\xDB') + "  ");
  EXPECT_EQ(Cells(25, 31, 21), " Press ESC to abort! ");
  EXPECT_TRUE(ColoursKept());
}

TEST_F(CopyMoveScreenTest, ASingleFileShowsNoBarsAndMovesSayMoving) {
  job.move = true;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Cells(3, 3, 13), "Moving files ");
  EXPECT_EQ(Cells(13, 5, 23), "Total count    : 1 - 1 ");
  // With a file count of 1, no Remaining Bytes line, bars or ESC prompt are drawn, so rows 15 to
  // 25 keep their blanks.
  for (int row = 15; row <= 25; ++row) EXPECT_EQ(pc.Row(row), std::string(80, ' ')) << row;
  EXPECT_FALSE(std::filesystem::exists(drives.C("SRC/A.TXT")));
  EXPECT_TRUE(ColoursKept());
}

TEST_F(CopyMoveScreenTest, TheSameDirectoryIsErrorFiveBeforeTheCounts) {
  // With the source and target the same, the run returns code 5 with step kSameDirectory. It draws
  // the To line but not the counts on row 13, and tells the status nothing.
  job.targetDirectory = "C:\\SRC\\";
  EXPECT_EQ(Run(), 5);
  EXPECT_EQ(result.step, TransferStep::kSameDirectory);
  EXPECT_EQ(Cells(9, 1, 17), "\xC0\xC4\xC4\x10" "C:\\SRC\\A.TXT ");
  EXPECT_EQ(pc.Row(13), std::string(80, ' '));
  EXPECT_TRUE(status.failures.empty());
}

// The commands on a listing of C:\\WORK.
class ListingCommandTest : public ::testing::Test {
 protected:
  testing_support::ListingRig rig{"filecmd"};
  TestMachine& pc = rig.pc;
};

// A scan of the copy's target tree that fails ends the program with a
// failure status, as every other fatal error does.
TEST_F(ListingCommandTest, AFatalScanOfTheTargetTreeEndsWithAFailureStatus) {
  rig.AddFile("A.TXT", "alpha");
  ASSERT_TRUE(rig.ready);
  BrowserState state = rig.State();
  // Every DOS directory search now fails, including the scan of the target tree that follows the
  // drive dialog.
  rig.dos.failSearches = true;
  pc.host.PushKey(CharKey(13));  // the drive dialog: drive C
  CopyMoveCommand(state);
  // The command does not return an error: it asks the machine to end, with the failure status and
  // a message that carries the error number.
  EXPECT_TRUE(pc.machine.EndRequested());
  EXPECT_EQ(kFailureExitStatus, pc.machine.EndStatus());
  EXPECT_EQ("Orvendacraft Error in finding files OCLOG 008 Error= 11\n", pc.machine.EndMessage());
}

// A on a file gone from the disk (kept in the list with /E) says so and
// goes on with the next file.
TEST_F(ListingCommandTest, AttributesSayWhyAFileIsLeftAlone) {
  // GONE.EXE stays in the listing, marked kDeleted, with no file on the disk.
  rig.AddFile("GONE.EXE", "g", "", BrandState::kDeleted);
  rig.AddFile("HERE.EXE", "h");
  ASSERT_TRUE(rig.ready);
  BrowserState state = rig.State();
  testing_support::ListingRig::TagAll(state);
  pc.host.PushKey(CharKey(27));  // HERE.EXE's dialog: Esc, nothing changed
  // Every presented frame is kept, because the message may be replaced before the command returns,
  // and each frame is searched for it.
  pc.host.RecordPresents(true);
  AttributeCommand(state);
  bool told = false;
  for (const VideoMemory& frame : pc.host.Recorded()) {
    // The message line is row 24; its text starts at the row's second cell.
    told = told || RowText(frame, 24).substr(1, 40) == "GONE.EXE File has been deleted or moved!";
  }
  EXPECT_TRUE(told);
  // There is one bell, for the file that was left alone.
  EXPECT_EQ(1, pc.host.Bells());
  EXPECT_EQ(0u, pc.host.Pending());  // HERE.EXE's dialog took the Esc
}

TEST(BarCellsTest, RoundsHalvesToEven) {
  struct Case {
    int64_t done, all;
    int cells;
  };
  // Each case is done times 78 over all, with halves going to the even count. 250/1000 gives 19.5,
  // so 20; 1/156 gives 0.5, so 0; 3/156 gives 1.5, so 2; 0/0 gives 0.
  const Case cases[] = {{250, 1000, 20}, {1, 156, 0}, {3, 156, 2}, {5, 5, 78}, {0, 7, 0}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(BarCells(c.done, c.all), c.cells) << c.done << "/" << c.all;
}

}  // namespace
}  // namespace quirval::browser
