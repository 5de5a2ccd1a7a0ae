// Drives for the drive-information tests, over temporary directories: C: is
// a root named MyDisk holding WORK\SUB and a long-named directory; D: a
// root whose name gives no label; L: a root with a name longer than eleven
// characters. Their file services give a free-space answer of the test's
// choosing when it sets one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dos/host_dos_files.h"

namespace quirval::testing_support {

class SpaceOverride : public dos::HostDosFiles {
 public:
  using dos::HostDosFiles::HostDosFiles;
  dos::DosStatus DiskFreeSpace(uint8_t driveNumber, dos::DosDiskSpace& space) override {
    if (!answer) return dos::HostDosFiles::DiskFreeSpace(driveNumber, space);
    space = registers;
    return *answer;
  }
  std::optional<dos::DosStatus> answer;
  dos::DosDiskSpace registers;
};

class DriveInfoDrives {
 public:
  DriveInfoDrives() {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/quirval_drive_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    base_ = pattern;
    fs::create_directories(base_ + "/MyDisk/WORK/SUB");
    fs::create_directories(base_ + "/MyDisk/Projects Long Name");
    fs::create_directories(base_ + "/   ");
    fs::create_directories(base_ + "/LongLabelName");
    dos::DosConfig config;
    config.drives = {{'C', base_ + "/MyDisk"}, {'D', base_ + "/   "}, {'L', base_ + "/LongLabelName"}};
    config.defaultDrive = 'C';
    dos_ = std::make_unique<SpaceOverride>(config);
  }
  ~DriveInfoDrives() {
    dos_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  DriveInfoDrives(const DriveInfoDrives&) = delete;
  DriveInfoDrives& operator=(const DriveInfoDrives&) = delete;

  SpaceOverride& Files() { return *dos_; }

 private:
  std::string base_;
  std::unique_ptr<SpaceOverride> dos_;
};

}  // namespace quirval::testing_support
