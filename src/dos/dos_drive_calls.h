// The drive calls: current directories, free space and volume labels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_files.h"
#include "dos/dos_host_context.h"
#include "dos/dos_name_cache.h"

namespace quirval::dos {

// The label a drive shows: its root directory's name, upper-cased, other
// characters as "_", cut to 11. The host root "/" has none.
std::string LabelFromRoot(const std::string& root);

class DosDriveCalls {
 public:
  DosDriveCalls(DosHostContext& host, DosNameCache& names) : host_(host), names_(names) {}
  DosDriveCalls(const DosDriveCalls&) = delete;
  DosDriveCalls& operator=(const DosDriveCalls&) = delete;

  DosStatus GetCurrentDirectory(uint8_t driveNumber, std::string& path);
  DosStatus ChangeDirectory(std::string_view dosPath);
  DosStatus DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space);
  DosStatus VolumeLabel(char letter, std::string& label);

 private:
  DosHostContext& host_;
  DosNameCache& names_;
};

}  // namespace quirval::dos
