/*
 * Tests the drive reading on a test machine against an in-memory DOS whose drive C: is labelled
 * MYDISK. Each test reads through Read and then checks the boxes drawn, their attributes, the
 * drive text that comes back, the figures kept and the keys still queued. The failure cases queue
 * a key first because the failure box waits for one.
 */
#include "browser/drive_info_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "machine/keymap.h"
#include "testing/memory_dos.h"
#include "testing/test_machine.h"

namespace quirval::browser {

using catalogue::DriveFigures;
namespace {

using dos::DosStatus;

// Three distinct attributes let each check tell which colour painted a cell.
constexpr uint8_t kBox = 0x20;
constexpr uint8_t kText = 0xA0;
constexpr uint8_t kError = 0x4F;

// The drive's reading with its boxes on a test machine, of a drive C: in
// memory labelled MYDISK.
class DriveInfoBoxTest : public ::testing::Test {
 protected:
  DriveInfoBoxTest() { memory_.AddDrive('C', "MYDISK"); }

  // ReadDriveInfo on the drive text; returns the text as it comes back.
  // The figures it brings back replace the ones kept, as the listing keeps
  // them.
  std::string Read(const std::string& driveText) {
    std::string drive = driveText;
    const std::optional<DriveFigures> figures = ReadDriveInfo(pc_, *dos_, drive, kBox, kText, kError, shown_);
    // Figures replace the kept ones only when the reading returns some, so a failed drive leaves
    // the earlier figures untouched.
    if (figures) figures_ = *figures;
    return drive;
  }

  std::string Text(int row, int column, int length) { return pc_.Row(row).substr(column - 1, length); }
  uint8_t Attr(int row, int column) { return pc_.machine.Video().Attr(row, column); }

  testing_support::TestMachine pc_;
  testing_support::MemoryDos memory_;
  testing_support::MemoryDos* dos_ = &memory_;
  DriveFigures figures_;
  ShownError shown_;
};

TEST_F(DriveInfoBoxTest, ShowsTheReadingBox) {
  Read("C");
  // The 39 columns from 25 to 63 are the corners and double bars of the reading box's top and
  // bottom edges.
  EXPECT_EQ(Text(10, 25, 39), "\xC9" + std::string(37, '\xCD') + "\xBB");
  EXPECT_EQ(Text(15, 25, 39), "\xC8" + std::string(37, '\xCD') + "\xBC");
  EXPECT_EQ(Attr(10, 25), kBox);
  EXPECT_EQ(Attr(13, 40), kBox);
  EXPECT_EQ(Text(12, 28, 33), "Reading system info! for drive C ");
  EXPECT_EQ(Attr(12, 28), kText);
  // The 32-character text fills columns 28 to 59, so column 59 has the text colour and column 60
  // is back to the box colour.
  EXPECT_EQ(Attr(12, 59), kText);
  EXPECT_EQ(Attr(12, 60), kBox);
}

TEST_F(DriveInfoBoxTest, AnUnreadableDriveIsReportedAndGivesMinusOne) {
  const struct {
    const char* name;
    const char* driveText;
  } cases[] = {
      {"a letter that is not mapped", "Q"},
      {"not a letter", "1"},
  };
  for (const auto& c : cases) {
    figures_ = DriveFigures{};
    figures_.currentDirectory = "C:\\KEEP\\";
    figures_.volumeLabel = "OLD";
    pc_.host.PushKey(machine::CharKey(' '));
    EXPECT_EQ(Read(c.driveText), "-1") << c.name;
    EXPECT_EQ(Text(14, 30, 32), "\xC9" + std::string(30, '\xCD') + "\xBB") << c.name;
    EXPECT_EQ(Text(17, 30, 32), "\xC8" + std::string(30, '\xCD') + "\xBC") << c.name;
    EXPECT_EQ(Text(15, 31, 30), "OCLOG 028 Error Reading Drive!") << c.name;
    // Both an unmapped letter and a non-letter end with the same code on this in-memory drive.
    EXPECT_EQ(Text(16, 37, 11), "Error = 271") << c.name;
    EXPECT_EQ(Attr(15, 31), kError) << c.name;
    EXPECT_EQ(Attr(16, 45), kError) << c.name;
    // Nothing of the old drive's figures is replaced.
    EXPECT_EQ(figures_.currentDirectory, "C:\\KEEP\\") << c.name;
    EXPECT_EQ(figures_.volumeLabel, "OLD") << c.name;
    EXPECT_EQ(shown_.number, 271) << c.name;  // for key L
    // No key is left because the failure box's wait took the queued space.
    EXPECT_EQ(pc_.host.Pending(), 0u) << c.name;  // the key was waited for
  }
}

TEST_F(DriveInfoBoxTest, AFailedSpaceQueryIsReportedAndKeepsTheDirectory) {
  const struct {
    const char* name;
    DosStatus answer;
    const char* error;
  } cases[] = {
      {"drive not ready", DosStatus::Device(dos::kDeviceNotReady), "Error = 2"},
      {"invalid drive", DosStatus::Error(dos::kDosInvalidDrive), "Error = 271"},
  };
  for (const auto& c : cases) {
    dos_->spaceAnswer = c.answer;
    figures_ = DriveFigures{};
    figures_.bytesFree = 99;
    pc_.host.PushKey(machine::CharKey(' '));
    // The directory step succeeds, so the drive text comes back as "C:\" even though the space
    // step fails after it.
    EXPECT_EQ(Read("C"), "C:\\") << c.name;
    EXPECT_EQ(Text(15, 31, 30), "OCLOG 029 Calculating space!!!") << c.name;
    EXPECT_EQ(Text(16, 37, 12), std::string(c.error) + std::string(12 - strlen(c.error), ' ')) << c.name;
    EXPECT_EQ(figures_.currentDirectory, "C:\\") << c.name;
    EXPECT_EQ(figures_.volumeLabel, "MYDISK") << c.name;
    // Free and total bytes are zero, not the 99 set before: figures still come back from the
    // failed space step and replace the kept ones.
    EXPECT_EQ(figures_.bytesFree, 0) << c.name;
    EXPECT_EQ(figures_.bytesTotal, 0) << c.name;
    EXPECT_EQ(pc_.host.Pending(), 0u) << c.name;
  }
}

TEST_F(DriveInfoBoxTest, AnErrorWithoutAKeyToWaitForEndsTheScript) {
  // With no key queued, the failure box's wait runs past the end of the script and the test
  // machine throws ScriptEnded.
  EXPECT_THROW(Read("Q"), testing_support::ScriptEnded);
}

// A reading that succeeds shows its box and nothing else: no error box, no
// beep, no key taken.
TEST_F(DriveInfoBoxTest, ASuccessfulReadingShowsOnlyItsBox) {
  pc_.host.PushKey(machine::CharKey(' '));
  EXPECT_EQ(Read("C"), "C:\\");
  EXPECT_EQ(Text(16, 30, 32), std::string(32, ' '));
  EXPECT_EQ(Text(17, 30, 32), std::string(32, ' '));
  EXPECT_EQ(pc_.host.Bells(), 0);
  // The one queued key is still pending, which shows that the successful path reads no key.
  EXPECT_EQ(pc_.host.Pending(), 1u);
}

}  // namespace
}  // namespace quirval::browser
