// The open files by DOS handle number (5 and up): opening and creating
// files, starting copies, and the handle a closed file gives back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_files.h"
#include "dos/dos_name_cache.h"
#include "dos/dos_open_file.h"
#include "dos/dos_pending_copy.h"

namespace quirval::dos {

class DosHandleTable {
 public:
  // listingDirectory: the open directory of the listing being delivered,
  // when it is the host directory asked for (-1 otherwise).
  DosHandleTable(DosFileServices& services, std::function<int(const std::string&)> listingDirectory)
      : services_(services), listingDirectory_(std::move(listingDirectory)) {}
  DosHandleTable(const DosHandleTable&) = delete;
  DosHandleTable& operator=(const DosHandleTable&) = delete;

  // The open file behind handle, or null.
  DosOpenFile* FileOf(DosHandle handle);
  // The handle is free again (its file closed, committed or abandoned).
  void Release(DosHandle handle);

  // DosFiles::Create, Open and CreateCopy.
  DosStatus Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle);
  DosStatus Open(std::string_view dosPath, uint8_t mode, DosHandle& handle);
  DosStatus CreateCopy(DosHandle source, std::string_view destinationPath, DosHandle& copy);

 private:
  bool FreeHandle(DosHandle& handle);
  DosStatus EmptyExisting(const Resolved& r, DosOpenFile& file);
  DosStatus CreateNew(const Resolved& r, bool fresh, DosOpenFile& file);

  DosFileServices& services_;
  std::function<int(const std::string&)> listingDirectory_;
  CopyDeviceNotes copyNotes_;
  std::vector<std::unique_ptr<DosOpenFile>> files_;
};

}  // namespace quirval::dos
