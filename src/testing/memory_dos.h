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

class MemoryDos : public dos::DosFiles {
 public:
  using DosStatus = dos::DosStatus;
  using DosHandle = dos::DosHandle;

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
  std::optional<dos::DosStatus> spaceAnswer;
  dos::DosDiskSpace space{8, 1000, 512, 3000, 8ull * 1000 * 512, 8ull * 3000 * 512};

  bool DriveValid(char letter) const override;
  bool DriveRemovable(char letter) const override;
  char DefaultDrive() const override { return defaultDrive_; }
  dos::DosStatus SetDefaultDrive(char letter) override;
  dos::DosStatus GetCurrentDirectory(uint8_t driveNumber, std::string& path) override;
  dos::DosStatus ChangeDirectory(std::string_view dosPath) override;
  dos::DosStatus FindFirst(std::string_view pattern, uint8_t attributes, dos::DosSearch& search) override;
  dos::DosStatus FindNext(dos::DosSearch& search) override;
  dos::DosStatus Create(std::string_view dosPath, uint8_t attributes, dos::DosHandle& handle) override;
  dos::DosStatus Open(std::string_view dosPath, uint8_t mode, dos::DosHandle& handle) override;
  dos::DosStatus Read(dos::DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred) override;
  dos::DosStatus ReadAt(dos::DosHandle handle, uint64_t position, void* buffer, uint32_t count,
                   uint32_t& transferred) override;
  dos::DosStatus Write(dos::DosHandle handle, const void* buffer, uint32_t count, uint32_t& transferred) override;
  dos::DosStatus WriteAt(dos::DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                    uint32_t& transferred) override;
  dos::DosStatus Seek(dos::DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) override;
  dos::DosStatus Close(dos::DosHandle handle) override;
  dos::DosStatus GetFileTime(dos::DosHandle handle, dos::DosDateTime& stamp) override;
  dos::DosStatus SetFileTime(dos::DosHandle handle, dos::DosDateTime stamp) override;
  dos::DosStatus Delete(std::string_view dosPath) override;
  dos::DosStatus CanRemove(std::string_view dosPath) override;
  dos::DosStatus Rename(std::string_view fromPath, std::string_view toPath) override;
  dos::DosStatus GetAttributes(std::string_view dosPath, uint8_t& attributes) override;
  dos::DosStatus SetAttributes(std::string_view dosPath, uint8_t attributes) override;
  dos::DosStatus CreateCopy(dos::DosHandle source, std::string_view destinationPath, dos::DosHandle& copy) override;
  dos::DosStatus CopyBytes(dos::DosHandle source, dos::DosHandle copy, uint32_t count, uint32_t& read,
                      uint32_t& written) override;
  dos::DosStatus CommitCopy(dos::DosHandle source, dos::DosHandle copy, bool keepEverything) override;
  dos::DosStatus AbandonCopy(dos::DosHandle copy) override;
  dos::DosStatus GetExactFileTime(dos::DosHandle handle, dos::HostFileTime& time) override;
  dos::DosStatus SetExactFileTime(dos::DosHandle handle, dos::HostFileTime time) override;
  dos::DosStatus GetLengthAndTime(dos::DosHandle handle, uint64_t& length, dos::HostFileTime& time) override;
  dos::DosStatus SameFile(std::string_view pathA, std::string_view pathB, bool& same) override;
  dos::DosStatus DiskFreeSpace(uint8_t driveNumber, dos::DosDiskSpace& space) override;
  dos::DosStatus VolumeLabel(char letter, std::string& label) override;
  dos::DosStatus HostName(std::string_view dosPath, std::string& hostName) override;
  dos::DosStatus LinkInfo(std::string_view dosPath, dos::HostLinkInfo& info) override;
  dos::HostErrorInfo LastHostError() const override { return {}; }

  static constexpr int64_t kSomeTime = 1104580800;  // 2005-01-01 12:00 UTC

 private:
  struct Node {
    bool directory = false;
    std::string data;
    uint8_t attributes = 0;  // R, H, S and A as set; D for a directory
    int64_t seconds = kSomeTime;
    dos::DirectoryNames names;                        // a directory's entries, by DOS name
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
    uint8_t access = dos::kOpenRead;
  };

  Drive* DriveOf(char letter);
  const Drive* DriveOf(char letter) const;
  Node* Walk(std::string_view hostPath, bool make, bool lastIsFile = false);
  dos::DosStatus Locate(std::string_view dosPath, Place& place);
  static Node* Child(Node& directory, const std::string& name, std::string* hostName = nullptr);
  static void Adopt(Node& directory, const std::string& hostName, std::unique_ptr<Node> node);
  static std::unique_ptr<Node> Remove(Node& directory, const std::string& hostName);
  OpenFile* FileOf(dos::DosHandle handle);
  Node& DataOf(OpenFile& file) { return file.node != nullptr ? *file.node : *file.pending; }
  dos::DosHandle AddHandle(OpenFile file);
  dos::DosStatus Transfer(dos::DosHandle handle, const uint64_t* at, void* buffer, const void* data, uint32_t count,
                     uint32_t& transferred);

  std::map<char, Drive> drives_;
  char defaultDrive_ = 0;
  std::map<dos::DosHandle, OpenFile> files_;
};

}  // namespace quirval::testing_support
