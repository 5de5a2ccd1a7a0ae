/*
 * Builds the default drives: C: on the process's current directory ("/" if getcwd fails) and Z: on
 * "/", with QUIRVAL_DRIVES parsed over them.
 */
#include "dos/dos_files.h"

#include <unistd.h>

#include <cstdlib>

#include "dos/drive_map.h"
#include "dos/environment.h"

namespace quirval::dos {

DosConfig DosConfigFromEnvironment(std::vector<std::string>* warnings) {
  DosConfig config;
  std::string cwd = "/";
  if (char* here = getcwd(nullptr, 0); here != nullptr) {
    cwd = here;
    std::free(here);
  }
  config.drives.push_back(DriveMapping{'C', cwd});
  config.drives.push_back(DriveMapping{'Z', "/"});
  std::string assignments;
  if (GetEnvironment("QUIRVAL_DRIVES", assignments)) {
    std::vector<std::string> ignored;
    // With no warnings list given, warnings are collected into a local list and dropped.
    ParseDriveAssignments(assignments, cwd, config.drives, warnings != nullptr ? *warnings : ignored);
  }
  return config;
}

}  // namespace quirval::dos
