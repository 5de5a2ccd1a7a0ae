#include "catalogue/drive_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/drive_info_test_support.h"
#include "testing/memory_dos.h"

namespace quirval::catalogue {
namespace {

using dos::DosStatus;

// A DriveInfoStatus that writes down what it is told.
class RecordingDriveStatus : public DriveInfoStatus {
 public:
  struct Failure {
    DriveInfoStep step;
    int code;
    bool operator==(const Failure& other) const { return step == other.step && code == other.code; }
  };
  void Reading(const std::string& letter) override { readings.push_back(letter); }
  void Failed(DriveInfoStep step, int code) override { failures.push_back({step, code}); }

  std::vector<std::string> readings;
  std::vector<Failure> failures;
};

// Drives in memory: C: is labelled MYDISK and holds WORK\SUB and a
// long-named directory; D: has no label; L: a label of eleven characters.
class DriveInfoTest : public ::testing::Test {
 protected:
  DriveInfoTest() {
    memory_.AddDrive('C', "MYDISK");
    memory_.MakeDirectory("C:/WORK/SUB");
    memory_.MakeDirectory("C:/Projects Long Name");
    memory_.AddDrive('D', "");
    memory_.AddDrive('L', "LONGLABELNA");
  }

  // ReadDriveInfo on the drive text; returns the text as it comes back.
  // The figures it brings back replace the ones kept, as the listing keeps
  // them.
  std::string Read(const std::string& driveText) {
    std::string drive = driveText;
    status_ = RecordingDriveStatus{};
    outcome_ = ReadDriveInfo(*dos_, drive, status_);
    if (outcome_.figures) figures_ = *outcome_.figures;
    return drive;
  }

  testing_support::MemoryDos memory_;
  testing_support::MemoryDos* dos_ = &memory_;
  DriveFigures figures_;
  RecordingDriveStatus status_;
  DriveInfoOutcome outcome_;
};

TEST_F(DriveInfoTest, ReadsTheCurrentDirectoryAndTheLabel) {
  const struct {
    const char* name;
    const char* changeTo;  // the drive's current directory, or null for its root
    const char* driveText;
    const char* directory;
    const char* label;
    const char* reading;  // the letter the reading is told it starts on
  } cases[] = {
      {"root", nullptr, "C", "C:\\", "MYDISK", "C"},
      {"a subdirectory", "C:\\WORK\\SUB", "C", "C:\\WORK\\SUB\\", "MYDISK", "C"},
      {"a long host name shows its alias", "C:\\PROJEC~1", "C", "C:\\PROJEC~1\\", "MYDISK", "C"},
      {"a text longer than the letter", nullptr, "C:\\ANYTHING", "C:\\", "MYDISK", "C"},
      {"lower case letter", "C:\\WORK", "c", "C:\\WORK\\", "MYDISK", "C"},
      {"empty text: the default drive", "C:\\WORK", "", "C:\\WORK\\", "MYDISK", ""},
      {"a root without a label", nullptr, "D", "D:\\", "None", "D"},
      {"a label of eleven characters", nullptr, "L", "L:\\", "LONGLABELNA", "L"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(dos_->ChangeDirectory("C:\\").Ok());
    if (c.changeTo != nullptr) {
      ASSERT_TRUE(dos_->ChangeDirectory(c.changeTo).Ok()) << c.name;
    }
    figures_ = DriveFigures{};
    EXPECT_EQ(Read(c.driveText), c.directory) << c.name;
    EXPECT_EQ(figures_.currentDirectory, c.directory) << c.name;
    EXPECT_EQ(figures_.volumeLabel, c.label) << c.name;
    EXPECT_EQ(status_.readings, std::vector<std::string>{c.reading}) << c.name;
    EXPECT_TRUE(status_.failures.empty()) << c.name;
    EXPECT_FALSE(outcome_.Failed()) << c.name;
  }
}

TEST_F(DriveInfoTest, FreeAndTotalSpaceComeFromTheClusterFigures) {
  dos_->spaceAnswer = DosStatus::Success();
  dos_->space.sectorsPerCluster = 8;
  dos_->space.freeClusters = 1000;
  dos_->space.bytesPerSector = 512;
  dos_->space.totalClusters = 3000;
  Read("C");
  EXPECT_EQ(figures_.bytesFree, 8 * 1000 * 512);
  EXPECT_EQ(figures_.bytesTotal, 8 * 3000 * 512);

  // Figures that multiply past 2 GB are reported as 2,147,483,647, never
  // wrapped.
  dos_->space.sectorsPerCluster = 128;
  dos_->space.freeClusters = 65535;
  dos_->space.totalClusters = 65535;
  Read("C");
  EXPECT_EQ(figures_.bytesFree, 2147483647);
  EXPECT_EQ(figures_.bytesTotal, 2147483647);
}

// The figures the host gives for a real directory.
TEST(DriveInfoOnDisk, RealDriveSpaceIsWithinTheDosRange) {
  testing_support::DriveInfoDrives drives;
  RecordingDriveStatus status;
  std::string drive = "C";
  const DriveInfoOutcome outcome = ReadDriveInfo(drives.Files(), drive, status);
  ASSERT_TRUE(outcome.figures.has_value());
  EXPECT_GT(outcome.figures->bytesTotal, 0);
  EXPECT_GE(outcome.figures->bytesFree, 0);
  EXPECT_LE(outcome.figures->bytesFree, outcome.figures->bytesTotal);
}

// Each failure is told once, with its step and the DOS code, and comes back
// as the outcome. A drive that cannot be read brings back no figures, so
// the ones kept stay as they were; a failed space query brings back the
// directory and label it read and 0 for both space figures.
TEST_F(DriveInfoTest, FailuresAreToldWithTheirStepAndCode) {
  const struct {
    const char* name;
    const char* driveText;
    std::optional<DosStatus> spaceAnswer;
    const char* drive;  // the text as it comes back
    DriveInfoStep step;
    int code;
    const char* directory;
    const char* label;
  } cases[] = {
      {"a letter that is not mapped", "Q", std::nullopt, "-1", DriveInfoStep::kCurrentDirectory, 271, "C:\\KEEP\\",
       "OLD"},
      {"not a letter", "1", std::nullopt, "-1", DriveInfoStep::kCurrentDirectory, 271, "C:\\KEEP\\", "OLD"},
      {"drive not ready", "C", DosStatus::Device(dos::kDeviceNotReady), "C:\\", DriveInfoStep::kFreeSpace, 2,
       "C:\\", "MYDISK"},
      {"invalid drive on the space query", "C", DosStatus::Error(dos::kDosInvalidDrive), "C:\\",
       DriveInfoStep::kFreeSpace, 271, "C:\\", "MYDISK"},
  };
  for (const auto& c : cases) {
    dos_->spaceAnswer = c.spaceAnswer;
    figures_ = DriveFigures{};
    figures_.currentDirectory = "C:\\KEEP\\";
    figures_.volumeLabel = "OLD";
    figures_.bytesFree = 99;
    figures_.bytesTotal = 99;
    const int keptFigures = c.step == DriveInfoStep::kCurrentDirectory ? 99 : 0;
    EXPECT_EQ(Read(c.driveText), c.drive) << c.name;
    const std::vector<RecordingDriveStatus::Failure> told = {{c.step, c.code}};
    EXPECT_EQ(status_.failures, told) << c.name;
    EXPECT_EQ(outcome_.step, c.step) << c.name;
    EXPECT_EQ(outcome_.code, c.code) << c.name;
    EXPECT_EQ(outcome_.figures.has_value(), c.step != DriveInfoStep::kCurrentDirectory) << c.name;
    EXPECT_EQ(figures_.currentDirectory, c.directory) << c.name;
    EXPECT_EQ(figures_.volumeLabel, c.label) << c.name;
    EXPECT_EQ(figures_.bytesFree, keptFigures) << c.name;
    EXPECT_EQ(figures_.bytesTotal, keptFigures) << c.name;
  }
}

TEST_F(DriveInfoTest, DosCallServesTheDefaultDriveAndFreeSpace) {
  DosRegisters registers;
  int status = -5;
  registers.ah = kDosGetDefaultDrive;
  DosCall(*dos_, status, kDosInterrupt, registers);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(registers.al, 2);  // C

  dos_->spaceAnswer = DosStatus::Success();
  dos_->space.sectorsPerCluster = 4;
  dos_->space.freeClusters = 0x1234;
  dos_->space.bytesPerSector = 512;
  dos_->space.totalClusters = 0xFEDC;
  registers = DosRegisters{};
  registers.ah = kDosGetFreeSpace;
  registers.dl = 3;
  DosCall(*dos_, status, kDosInterrupt, registers);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(registers.AX(), 4);
  EXPECT_EQ(registers.BX(), 0x1234);
  EXPECT_EQ(registers.CX(), 512);
  EXPECT_EQ(registers.DX(), 0xFEDC);
}

TEST_F(DriveInfoTest, DosCallFailures) {
  const struct {
    const char* name;
    uint8_t interrupt;
    uint8_t ah;
    uint8_t dl;
    std::optional<DosStatus> answer;
    int status;
    uint16_t ax;
  } cases[] = {
      {"free space of a drive not mapped", 0x21, 0x36, 17, std::nullopt, 271, 0xFFFF},
      {"free space, device not ready", 0x21, 0x36, 3, DosStatus::Device(dos::kDeviceNotReady), 2, 0xFFFF},
      {"a function not served", 0x21, 0x30, 0, std::nullopt, 257, 1},
      {"another interrupt", 0x10, 0x36, 3, std::nullopt, 257, 1},
  };
  for (const auto& c : cases) {
    dos_->spaceAnswer = c.answer;
    DosRegisters registers;
    registers.ah = c.ah;
    registers.dl = c.dl;
    int status = 0;
    DosCall(*dos_, status, c.interrupt, registers);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(registers.AX(), c.ax) << c.name;
  }
}

}  // namespace
}  // namespace quirval::catalogue
