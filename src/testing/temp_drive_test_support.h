// A temporary host directory mapped as drive C: (and more letters on
// request), with DOS file services over it (Files()) for the length of a
// test or benchmark. Helpers write files with given contents, sizes and
// times.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dos/host_dos_files.h"
#include "dos/dos_time.h"

namespace quirval::testing_support {

// A new, empty directory under the system's temporary directory that no
// other process (a test running beside this one) can have: mkdtemp makes
// the name unique, where an address or a seed may repeat from run to run.
inline std::filesystem::path UniqueTempDirectory(const std::string& tag) {
  std::string name = (std::filesystem::temp_directory_path() / ("quirval_" + tag + "_XXXXXX")).string();
  if (mkdtemp(name.data()) == nullptr) return {};
  return name;
}

class TempDrives {
 public:
  explicit TempDrives(const std::string& tag = "scan") {
    namespace fs = std::filesystem;
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      fs::path candidate = fs::temp_directory_path() /
                           ("quirval_" + tag + "_" + std::to_string(seed()));
      std::error_code error;
      if (fs::create_directory(candidate, error)) root_ = candidate;
    }
    fs::create_directory(root_ / "c");
    Map('C', "c");
  }
  ~TempDrives() {
    dos_.reset();
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Give back any permission a test took away so everything can go.
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(root_, ignored);
    for (const auto& made : outside_) fs::remove(made, ignored);
  }
  TempDrives(const TempDrives&) = delete;
  TempDrives& operator=(const TempDrives&) = delete;

  // Maps letter to a subdirectory of the temporary root (created if need be)
  // and starts the services afresh.
  void Map(char letter, const std::string& sub) {
    std::filesystem::create_directories(root_ / sub);
    mappings_.push_back({letter, (root_ / sub).string()});
    Restart();
  }
  void Restart() {
    dos::DosConfig config;
    config.drives = mappings_;
    dos_ = std::make_unique<dos::HostDosFiles>(config);
  }

  // Host path of something on drive C: ("SUB/name").
  std::filesystem::path C(const std::string& relative = "") const {
    return relative.empty() ? root_ / "c" : root_ / "c" / relative;
  }

  static void Write(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  static std::string Content(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The names in a host directory, sorted.
  static std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // A sparse file of size bytes whose last bytes are tail.
  static void WriteSparse(const std::filesystem::path& path, uintmax_t size,
                          const std::string& tail) {
    { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(path, size);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(size - tail.size()));
    out << tail;
  }
  // Sets the last-write time to the given calendar time, local time
  // (1980 to 2107, even seconds).
  static void SetLocalTime(const std::filesystem::path& path, int year, int month, int day,
                           int hour, int minute, int second) {
    dos::DosDateTime stamp{dos::MakeDosDate(year, month, day),
                                dos::MakeDosTime(hour, minute, second)};
    int64_t seconds = 0;
    dos::UnixFromDosStamp(stamp, seconds);
    SetUnixTime(path, seconds);
  }
  static void SetUnixTime(const std::filesystem::path& path, int64_t seconds) {
    using namespace std::chrono;
    const auto system = system_clock::time_point(duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds)));
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::from_sys(system));
  }

  // A sparse file of the largest size a file can have (2^63-1 bytes) whose
  // last bytes are tail, made on /dev/shm (a tmpfs holds files that large)
  // and linked into drive C: as name. False where none can be made.
  bool LinkLargestFile(const std::string& name, const std::string& tail) {
    namespace fs = std::filesystem;
    const fs::path made = fs::path("/dev/shm") / (root_.filename().string() + "_" + name);
    outside_.push_back(made);
    std::error_code error;
    { std::ofstream create(made, std::ios::binary | std::ios::trunc); }
    fs::resize_file(made, static_cast<uintmax_t>(INT64_MAX), error);
    if (error) return false;
    std::fstream out(made, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(INT64_MAX - static_cast<int64_t>(tail.size())));
    out << tail;
    out.close();
    fs::create_symlink(made, C(name), error);
    return !error && out;
  }

  dos::HostDosFiles& Files() { return *dos_; }
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::vector<dos::DriveMapping> mappings_;
  std::unique_ptr<dos::HostDosFiles> dos_;
  std::vector<std::filesystem::path> outside_;  // made outside root_
};

}  // namespace quirval::testing_support
