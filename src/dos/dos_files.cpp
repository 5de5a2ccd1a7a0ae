#include "dos/dos_files_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "dos/environment.h"

namespace quirval::platform {

HostDosFiles::HostDosFiles(DosConfig config)
    : drives(config.drives, config.defaultDrive),
      euid_(geteuid()),
      egid_(getegid()),
      rules_{euid_, LinkPolicy::kOwnerMatch} {
  PrepareProcessForFileWork();
}

HostDosFiles::~HostDosFiles() {
  for (auto& file : files_) {
    if (file.fd >= 0) close(file.fd);
    if (file.copy) DropTemporaryName(file);
  }
}

// --- Counted host calls ------------------------------------------------------

int HostDosFiles::HostStat(const std::string& path, struct stat& st) {
  ++counters.stats;
  return stat(path.c_str(), &st);
}

int HostDosFiles::OpenDirectoryOf(char drive, const std::string& hostDir, DirRef& dir) {
  const int rootFd = drives.RootFd(drive);
  const std::string& root = drives.Root(drive);
  const bool beneathRoot = rootFd >= 0 && hostDir.compare(0, root.size(), root) == 0 &&
                           (hostDir.size() == root.size() || hostDir[root.size()] == '/' || root == "/");
  if (beneathRoot && hostDir.size() == root.size()) {
    // The drive's own root, kept open by whoever mapped it.
    dir.Borrow(rootFd);
    return 0;
  }
  ++counters.directoryOpens;
  HostFd opened;
  const int error = beneathRoot
                        ? OpenDirectoryBeneath(rootFd, std::string_view(hostDir).substr(root.size()), rules_, opened)
                        : OpenHostDirectory(hostDir, rules_, opened);
  // A directory the tables knew that is not there: they are read again.
  if (error == ENOENT || error == ENOTDIR) staleSuspect_ = true;
  if (error == 0) dir.Own(std::move(opened));
  return error;
}

DosStatus HostDosFiles::HostFailure(int error, int ioKind, const std::string& path) {
  lastError_ = HostErrorInfo{error, path};
  return MapErrno(error, static_cast<IoKind>(ioKind));
}

int HostDosFiles::HostClose(int fd) {
  ++counters.closes;
  return close(fd);
}

// --- Drives -------------------------------------------------------------------

bool HostDosFiles::DriveValid(char letter) const { return drives.Valid(letter); }
bool HostDosFiles::DriveRemovable(char letter) const { return DriveMap::Removable(letter); }
char HostDosFiles::DefaultDrive() const { return drives.DefaultDrive(); }

DosStatus HostDosFiles::SetDefaultDrive(char letter) {
  if (!drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  drives.SetDefaultDrive(letter);
  return DosStatus::Success();
}

// ---------------------------------------------------------------------------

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
    ParseDriveAssignments(assignments, cwd, config.drives, warnings != nullptr ? *warnings : ignored);
  }
  return config;
}

}  // namespace quirval::platform
