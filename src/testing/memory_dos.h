// DOS file services held in memory, for tests of the logic above the DOS
// services that needs no disk: drives with labels and current directories,
// directories and files under host names that show the DOS names and
// aliases the real services give them, handles, copies, attributes and a
// free-space answer of the test's choosing. No links, no other users, no
// device errors: a test of how Linux behaves uses HostDosFiles over
// temporary directories (temp_drive_test_support.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_files.h"
#include "dos/dos_names.h"

namespace quirval::testing_support {

class MemoryDos : public platform::DosFiles {
 public:
  using DosStatus = platform::DosStatus;
  using DosHandle = platform::DosHandle;

  MemoryDos();
  ~MemoryDos() override;
  MemoryDos(const MemoryDos&) = delete;
  MemoryDos& operator=(const MemoryDos&) = delete;

  // A drive whose root shows label ("": none). The first drive added is the
  // default one.
  void AddDrive(char letter, const std::string& label);
  // A directory, and every one above it, by its host path: "C:/WORK/Long Name".
  void MakeDirectory(std::string_view hostPath);
  // A file by its host path, its directory made if need be.
  void PutFile(std::string_view hostPath, const std::string& content, int64_t seconds = kSomeTime);
  // The content of the file at a host path; nullopt when there is none.
  std::optional<std::string> Content(std::string_view hostPath) const;

  // What DiskFreeSpace answers for a mapped drive (nullopt: success; an
  // unmapped drive: 15), with these figures.
  std::optional<DosStatus> spaceAnswer;
  platform::DosDiskSpace space{8, 1000, 512, 3000, 8ull * 1000 * 512, 8ull * 3000 * 512};

  bool DriveValid(char letter) const override;
  bool DriveRemovable(char letter) const override;
  char DefaultDrive() const override { return defaultDrive_; }
  DosStatus SetDefaultDrive(char letter) override;
  DosStatus GetCurrentDirectory(uint8_t driveNumber, std::string& path) override;
  DosStatus ChangeDirectory(std::string_view dosPath) override;
  DosStatus FindFirst(std::string_view pattern, uint8_t attributes, platform::DosSearch& search) override;
  DosStatus FindNext(platform::DosSearch& search) override;
  DosStatus Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) override;
  DosStatus Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) override;
  DosStatus Read(DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred) override;
  DosStatus ReadAt(DosHandle handle, uint64_t position, void* buffer, uint32_t count,
                   uint32_t& transferred) override;
  DosStatus Write(DosHandle handle, const void* buffer, uint32_t count, uint32_t& transferred) override;
  DosStatus WriteAt(DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                    uint32_t& transferred) override;
  DosStatus Seek(DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) override;
  DosStatus Close(DosHandle handle) override;
  DosStatus GetFileTime(DosHandle handle, platform::DosDateTime& stamp) override;
  DosStatus SetFileTime(DosHandle handle, platform::DosDateTime stamp) override;
  DosStatus Delete(std::string_view dosPath) override;
  DosStatus CanRemove(std::string_view dosPath) override;
  DosStatus Rename(std::string_view fromPath, std::string_view toPath) override;
  DosStatus GetAttributes(std::string_view dosPath, uint8_t& attributes) override;
  DosStatus SetAttributes(std::string_view dosPath, uint8_t attributes) override;
  DosStatus CreateCopy(DosHandle source, std::string_view destinationPath, DosHandle& copy) override;
  DosStatus CopyBytes(DosHandle source, DosHandle copy, uint32_t count, uint32_t& read,
                      uint32_t& written) override;
  DosStatus CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) override;
  DosStatus AbandonCopy(DosHandle copy) override;
  DosStatus GetExactFileTime(DosHandle handle, platform::HostFileTime& time) override;
  DosStatus SetExactFileTime(DosHandle handle, platform::HostFileTime time) override;
  DosStatus GetLengthAndTime(DosHandle handle, uint64_t& length, platform::HostFileTime& time) override;
  DosStatus SameFile(std::string_view pathA, std::string_view pathB, bool& same) override;
  DosStatus DiskFreeSpace(uint8_t driveNumber, platform::DosDiskSpace& space) override;
  DosStatus VolumeLabel(char letter, std::string& label) override;
  DosStatus HostName(std::string_view dosPath, std::string& hostName) override;
  DosStatus LinkInfo(std::string_view dosPath, platform::HostLinkInfo& info) override;
  platform::HostErrorInfo LastHostError() const override { return {}; }

  static constexpr int64_t kSomeTime = 1104580800;  // 2005-01-01 12:00 UTC

 private:
  struct Node {
    bool directory = false;
    std::string data;
    uint8_t attributes = 0;  // R, H, S and A as set; D for a directory
    int64_t seconds = kSomeTime;
    platform::DirectoryNames names;                        // a directory's entries, by DOS name
    std::map<std::string, std::unique_ptr<Node>> entries;  // by host name
  };
  struct Drive {
    std::unique_ptr<Node> root;
    std::string label;
    std::vector<std::string> current;  // the current directory, by the DOS names shown
  };
  // A DOS path taken apart: its directory, and its last name (empty when
  // the path names a directory).
  struct Place {
    char drive = 'C';
    Node* directory = nullptr;
    std::vector<std::string> dosDirectories;  // the DOS names from the root down
    std::string last;                         // upper case
    std::string hostName;                     // of last, when it exists
    Node* node = nullptr;                     // last, when it exists
  };
  struct OpenFile {
    Node* node = nullptr;  // null: a copy not yet committed
    std::unique_ptr<Node> pending;
    Node* targetDirectory = nullptr;
    std::string hostName;  // the file's host name, which a copy of it takes
    uint64_t position = 0;
    uint8_t access = platform::kOpenRead;
  };

  Drive* DriveOf(char letter);
  const Drive* DriveOf(char letter) const;
  Node* Walk(std::string_view hostPath, bool make, bool lastIsFile = false);
  DosStatus Locate(std::string_view dosPath, Place& place);
  static Node* Child(Node& directory, const std::string& name, std::string* hostName = nullptr);
  static void Adopt(Node& directory, const std::string& hostName, std::unique_ptr<Node> node);
  static std::unique_ptr<Node> Remove(Node& directory, const std::string& hostName);
  OpenFile* FileOf(DosHandle handle);
  Node& DataOf(OpenFile& file) { return file.node != nullptr ? *file.node : *file.pending; }
  DosHandle AddHandle(OpenFile file);
  DosStatus Transfer(DosHandle handle, const uint64_t* at, void* buffer, const void* data, uint32_t count,
                     uint32_t& transferred);

  std::map<char, Drive> drives_;
  char defaultDrive_ = 0;
  std::map<DosHandle, OpenFile> files_;
};

}  // namespace quirval::testing_support
