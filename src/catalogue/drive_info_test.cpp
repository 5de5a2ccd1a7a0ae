#include "catalogue/drive_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dos/host_dos_files.h"
#include "machine/keymap.h"
#include "testing/test_machine.h"

namespace quirval {
namespace {

namespace fs = std::filesystem;
using platform::DosStatus;

constexpr uint8_t kBox = 0x20;
constexpr uint8_t kText = 0xA0;
constexpr uint8_t kError = 0x4F;

// The file services with a free-space answer of the test's choosing.
class SpaceOverride : public platform::HostDosFiles {
 public:
  using HostDosFiles::HostDosFiles;
  DosStatus DiskFreeSpace(uint8_t driveNumber, platform::DosDiskSpace& space) override {
    if (!answer) return HostDosFiles::DiskFreeSpace(driveNumber, space);
    space = registers;
    return *answer;
  }
  std::optional<DosStatus> answer;
  platform::DosDiskSpace registers;
};

// Drives over temporary directories: C: is a root named MyDisk holding
// WORK\SUB and a long-named directory; D: a root whose name gives no label;
// L: a root with a name longer than eleven characters.
class DriveInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quirval_drive_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    fs::create_directories(base_ + "/MyDisk/WORK/SUB");
    fs::create_directories(base_ + "/MyDisk/Projects Long Name");
    fs::create_directories(base_ + "/   ");
    fs::create_directories(base_ + "/LongLabelName");
    platform::DosConfig config;
    config.drives = {{'C', base_ + "/MyDisk"}, {'D', base_ + "/   "}, {'L', base_ + "/LongLabelName"}};
    config.defaultDrive = 'C';
    dos_ = std::make_unique<SpaceOverride>(config);
  }

  void TearDown() override {
    dos_.reset();
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // ReadDriveInfo on the drive text; returns the text as it comes back.
  std::string Read(const std::string& driveText) {
    std::string drive = driveText;
    ReadDriveInfo(pc_, *dos_, settings_, drive, kBox, kText, kError);
    return drive;
  }

  std::string Text(int row, int column, int length) { return pc_.Row(row).substr(column - 1, length); }
  uint8_t Attr(int row, int column) { return pc_.machine.Video().Attr(row, column); }

  platform::TestMachine pc_;
  std::string base_;
  std::unique_ptr<SpaceOverride> dos_;
  Settings settings_;
};

TEST_F(DriveInfoTest, ReadsTheCurrentDirectoryAndTheLabel) {
  const struct {
    const char* name;
    const char* changeTo;  // the drive's current directory, or null for its root
    const char* driveText;
    const char* directory;
    const char* label;
  } cases[] = {
      {"root", nullptr, "C", "C:\\", "MYDISK"},
      {"a subdirectory", "C:\\WORK\\SUB", "C", "C:\\WORK\\SUB\\", "MYDISK"},
      {"a long host name shows its alias", "C:\\PROJEC~1", "C", "C:\\PROJEC~1\\", "MYDISK"},
      {"a text longer than the letter", nullptr, "C:\\ANYTHING", "C:\\", "MYDISK"},
      {"lower case letter", "C:\\WORK", "c", "C:\\WORK\\", "MYDISK"},
      {"empty text: the default drive", "C:\\WORK", "", "C:\\WORK\\", "MYDISK"},
      {"a root without a label", nullptr, "D", "D:\\", "None"},
      {"a label of eleven characters", nullptr, "L", "L:\\", "LONGLABELNA"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(dos_->ChangeDirectory("C:\\").Ok());
    if (c.changeTo != nullptr) {
      ASSERT_TRUE(dos_->ChangeDirectory(c.changeTo).Ok()) << c.name;
    }
    settings_ = Settings{};
    EXPECT_EQ(Read(c.driveText), c.directory) << c.name;
    EXPECT_EQ(settings_.CurrentDirectory, c.directory) << c.name;
    EXPECT_EQ(settings_.VolumeLabel, c.label) << c.name;
  }
  EXPECT_EQ(pc_.host.Bells(), 0);
}

TEST_F(DriveInfoTest, ShowsTheReadingBox) {
  Read("C");
  EXPECT_EQ(Text(10, 25, 39), "\xC9" + std::string(37, '\xCD') + "\xBB");
  EXPECT_EQ(Text(15, 25, 39), "\xC8" + std::string(37, '\xCD') + "\xBC");
  EXPECT_EQ(Attr(10, 25), kBox);
  EXPECT_EQ(Attr(13, 40), kBox);
  EXPECT_EQ(Text(12, 28, 33), "Reading system info! for drive C ");
  EXPECT_EQ(Attr(12, 28), kText);
  EXPECT_EQ(Attr(12, 59), kText);
  EXPECT_EQ(Attr(12, 60), kBox);
}

TEST_F(DriveInfoTest, FreeAndTotalSpaceComeFromTheClusterFigures) {
  dos_->answer = DosStatus::Success();
  dos_->registers.sectorsPerCluster = 8;
  dos_->registers.freeClusters = 1000;
  dos_->registers.bytesPerSector = 512;
  dos_->registers.totalClusters = 3000;
  Read("C");
  EXPECT_EQ(settings_.BytesFree, 8 * 1000 * 512);
  EXPECT_EQ(settings_.BytesTotal, 8 * 3000 * 512);

  // Figures that multiply past 2 GB are reported as 2,147,483,647, never
  // wrapped.
  dos_->registers.sectorsPerCluster = 128;
  dos_->registers.freeClusters = 65535;
  dos_->registers.totalClusters = 65535;
  Read("C");
  EXPECT_EQ(settings_.BytesFree, 2147483647);
  EXPECT_EQ(settings_.BytesTotal, 2147483647);
}

TEST_F(DriveInfoTest, RealDriveSpaceIsWithinTheDosRange) {
  Read("C");
  EXPECT_GT(settings_.BytesTotal, 0);
  EXPECT_GE(settings_.BytesFree, 0);
  EXPECT_LE(settings_.BytesFree, settings_.BytesTotal);
}

TEST_F(DriveInfoTest, AnUnreadableDriveIsReportedAndGivesMinusOne) {
  const struct {
    const char* name;
    const char* driveText;
  } cases[] = {
      {"a letter that is not mapped", "Q"},
      {"not a letter", "1"},
  };
  for (const auto& c : cases) {
    settings_ = Settings{};
    settings_.CurrentDirectory = "C:\\KEEP\\";
    settings_.VolumeLabel = "OLD";
    pc_.host.PushKey(platform::CharKey(' '));
    EXPECT_EQ(Read(c.driveText), "-1") << c.name;
    EXPECT_EQ(Text(14, 30, 32), "\xC9" + std::string(30, '\xCD') + "\xBB") << c.name;
    EXPECT_EQ(Text(17, 30, 32), "\xC8" + std::string(30, '\xCD') + "\xBC") << c.name;
    EXPECT_EQ(Text(15, 31, 30), "OCLOG 028 Error Reading Drive!") << c.name;
    EXPECT_EQ(Text(16, 37, 11), "Error = 271") << c.name;
    EXPECT_EQ(Attr(15, 31), kError) << c.name;
    EXPECT_EQ(Attr(16, 45), kError) << c.name;
    // Nothing of the old drive's figures is replaced.
    EXPECT_EQ(settings_.CurrentDirectory, "C:\\KEEP\\") << c.name;
    EXPECT_EQ(settings_.VolumeLabel, "OLD") << c.name;
    EXPECT_EQ(pc_.host.Pending(), 0u) << c.name;  // the key was waited for
  }
}

TEST_F(DriveInfoTest, AFailedSpaceQueryIsReportedAndKeepsTheDirectory) {
  const struct {
    const char* name;
    DosStatus answer;
    const char* error;
  } cases[] = {
      {"drive not ready", DosStatus::Device(platform::kDeviceNotReady), "Error = 2"},
      {"invalid drive", DosStatus::Error(platform::kDosInvalidDrive), "Error = 271"},
  };
  for (const auto& c : cases) {
    dos_->answer = c.answer;
    settings_ = Settings{};
    settings_.BytesFree = 99;
    pc_.host.PushKey(platform::CharKey(' '));
    EXPECT_EQ(Read("C"), "C:\\") << c.name;
    EXPECT_EQ(Text(15, 31, 30), "OCLOG 029 Calculating space!!!") << c.name;
    EXPECT_EQ(Text(16, 37, 12), std::string(c.error) + std::string(12 - strlen(c.error), ' ')) << c.name;
    EXPECT_EQ(settings_.CurrentDirectory, "C:\\") << c.name;
    EXPECT_EQ(settings_.VolumeLabel, "MYDISK") << c.name;
    EXPECT_EQ(settings_.BytesFree, 0) << c.name;
    EXPECT_EQ(settings_.BytesTotal, 0) << c.name;
    EXPECT_EQ(pc_.host.Pending(), 0u) << c.name;
  }
}

TEST_F(DriveInfoTest, AnErrorWithoutAKeyToWaitForEndsTheScript) {
  EXPECT_THROW(Read("Q"), platform::ScriptEnded);
}

TEST_F(DriveInfoTest, DosCallServesTheDefaultDriveAndFreeSpace) {
  DosRegisters registers;
  int status = -5;
  registers.ah = kDosGetDefaultDrive;
  DosCall(*dos_, status, kDosInterrupt, registers);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(registers.al, 2);  // C

  dos_->answer = DosStatus::Success();
  dos_->registers.sectorsPerCluster = 4;
  dos_->registers.freeClusters = 0x1234;
  dos_->registers.bytesPerSector = 512;
  dos_->registers.totalClusters = 0xFEDC;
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
      {"free space, device not ready", 0x21, 0x36, 3, DosStatus::Device(platform::kDeviceNotReady), 2, 0xFFFF},
      {"a function not served", 0x21, 0x30, 0, std::nullopt, 257, 1},
      {"another interrupt", 0x10, 0x36, 3, std::nullopt, 257, 1},
  };
  for (const auto& c : cases) {
    dos_->answer = c.answer;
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
}  // namespace quirval
