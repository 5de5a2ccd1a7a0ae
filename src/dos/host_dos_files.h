// The DOS file services on the Linux file system: the implementation of
// DosFiles (see dos_files.h for what every call does). Tests and benchmarks
// that hold the concrete object also reach the host paths behind DOS names.
//
// HostDosFiles owns the parts below and hands each call to the one whose job
// it is:
// - DosHostContext (dos_host_context.h): what every part shares: the drive
//   map, the link rules, the last host failure, the retry flag and the
//   counted host calls.
// - DosNameCache (dos_name_cache.h): the DOS names and aliases of every host
//   directory seen, the resolution of DOS paths, SameFile and HostPath, and
//   the one place told of every change this layer makes.
// - DosAttributeStore (dos_attribute_store.h): the attribute records
//   (user.DOSATTRIB) and GetAttributes/SetAttributes.
// - DosSearches (dos_search.h): find first/next over directory snapshots
//   (dos_snapshot.h).
// - DosHandleTable (dos_handle_table.h): handle numbers, Open and Create;
//   each handle is a DosOpenFile (dos_open_file.h) with its own read, write,
//   seek, time and close, or a PendingCopy (dos_pending_copy.h), the copy
//   that takes its name only when complete.
// - dos_delete_rename.h: Delete, CanRemove and Rename; dos_link_info.h:
//   LinkInfo; DosDriveCalls (dos_drive_calls.h): current directories, free
//   space and labels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_attribute_store.h"
#include "dos/dos_drive_calls.h"
#include "dos/dos_files.h"
#include "dos/dos_handle_table.h"
#include "dos/dos_host_context.h"
#include "dos/dos_name_cache.h"
#include "dos/dos_open_file.h"
#include "dos/dos_search.h"

namespace quirval::testing_support {
struct HostCallCounting;  // the counters' one reader, for benchmarks and tests
}  // namespace quirval::testing_support

namespace quirval::dos {

class HostDosFiles : public DosFiles {
 public:
  explicit HostDosFiles(DosConfig config);
  ~HostDosFiles() override;
  HostDosFiles(const HostDosFiles&) = delete;
  HostDosFiles& operator=(const HostDosFiles&) = delete;

  bool DriveValid(char letter) const override;
  bool DriveRemovable(char letter) const override;
  char DefaultDrive() const override;
  DosStatus SetDefaultDrive(char letter) override;
  DosStatus GetCurrentDirectory(uint8_t driveNumber, std::string& path) override;
  DosStatus ChangeDirectory(std::string_view dosPath) override;
  DosStatus FindFirst(std::string_view pattern, uint8_t attributes, DosSearch& search) override;
  DosStatus FindNext(DosSearch& search) override;
  DosStatus Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) override;
  DosStatus Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) override;
  DosStatus Read(DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred) override;
  DosStatus ReadAt(DosHandle handle, uint64_t position, void* buffer, uint32_t count,
                   uint32_t& transferred) override;
  DosStatus Write(DosHandle handle, const void* buffer, uint32_t count,
                  uint32_t& transferred) override;
  DosStatus WriteAt(DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                    uint32_t& transferred) override;
  DosStatus Seek(DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) override;
  DosStatus Close(DosHandle handle) override;
  DosStatus GetFileTime(DosHandle handle, DosDateTime& stamp) override;
  DosStatus SetFileTime(DosHandle handle, DosDateTime stamp) override;
  DosStatus Delete(std::string_view dosPath) override;
  DosStatus Rename(std::string_view fromPath, std::string_view toPath) override;
  DosStatus CanRemove(std::string_view dosPath) override;
  DosStatus GetAttributes(std::string_view dosPath, uint8_t& attributes) override;
  DosStatus SetAttributes(std::string_view dosPath, uint8_t attributes) override;
  DosStatus CreateCopy(DosHandle source, std::string_view destinationPath, DosHandle& copy) override;
  DosStatus CopyBytes(DosHandle source, DosHandle copy, uint32_t count, uint32_t& read,
                      uint32_t& written) override;
  DosStatus CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) override;
  DosStatus AbandonCopy(DosHandle copy) override;
  DosStatus GetExactFileTime(DosHandle handle, HostFileTime& time) override;
  DosStatus SetExactFileTime(DosHandle handle, HostFileTime time) override;
  DosStatus GetLengthAndTime(DosHandle handle, uint64_t& length, HostFileTime& time) override;
  DosStatus SameFile(std::string_view pathA, std::string_view pathB, bool& same) override;
  DosStatus DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space) override;
  DosStatus VolumeLabel(char letter, std::string& label) override;
  DosStatus HostName(std::string_view dosPath, std::string& hostName) override;
  DosStatus LinkInfo(std::string_view dosPath, HostLinkInfo& info) override;
  HostErrorInfo LastHostError() const override { return host_.lastError; }

  // The host path a DOS path names (existing or not, as the rules of
  // dos_files.h would create it: the host directory must exist).
  DosStatus HostPath(std::string_view dosPath, std::string& hostPath);
  // One file of a directory named by its host name, without listing the
  // directory: the name gets a DOS name of its own (itself when a valid 8.3
  // name no other known name shows, else an alias; no other entry is read)
  // and is opened as Open opens that path.
  DosStatus OpenByHostName(std::string_view dosDirectory, const std::string& hostName, uint8_t mode,
                           DosHandle& handle, std::string& dosName);
  // What find first would show for the file open in handle, read from the
  // open file (one fstat and its attribute record), with its exact time.
  DosStatus DescribeOpenFile(DosHandle handle, DosDirEntry& entry, HostFileTime& time);

 private:
  // The host calls counted so far, for benchmarks and the tests of what a
  // call costs (testing/host_call_counting_test_support.h).
  friend struct testing_support::HostCallCounting;

  // Runs call on the open file behind handle; an unknown handle is refused.
  template <typename Call>
  DosStatus WithFile(DosHandle handle, Call call) {
    DosOpenFile* file = files_.FileOf(handle);
    return file == nullptr ? DosStatus::Error(kDosInvalidHandle) : call(*file);
  }

  DosHostContext host_;
  DosNameCache names_;
  DosAttributeStore attributes_;
  DosFileServices services_;
  DosSearches searches_;
  DosHandleTable files_;
  DosDriveCalls driveCalls_;
};

}  // namespace quirval::dos
