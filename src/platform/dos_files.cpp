/*
 * Maps DOS-style file calls onto host files. HostDosFiles is a thin front that hands most calls to
 * a HostDosFilesImpl held through a unique pointer; it also validates a new default drive itself
 * and reads or clears the host-call counters. The impl constructor builds the drive map, picks a
 * millisecond clock (the configured one or the monotonic default) and records whether the process
 * runs as the superuser. Its destructor closes leftover descriptors and deletes pending files.
 * DosConfigFromEnvironment builds the starting drive map. InstallDos stores one process-wide
 * service that Dos() hands out.
 */
#include "platform/dos_files_impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/environment.h"

namespace quirval::platform {

namespace {

// CLOCK_MONOTONIC does not jump when the wall clock is set. Seconds are scaled to milliseconds and
// nanoseconds cut down to them: 5 s and 250,000,000 ns give 5250.
uint64_t DefaultMonotonicMillis() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace

// A config without clockMillis gets DefaultMonotonicMillis. root_ is true only for effective uid
// 0. PrepareProcessForFileWork runs once the members are set.
HostDosFilesImpl::HostDosFilesImpl(DosConfig config)
    : drives(config.drives, config.defaultDrive),
      clock_(config.clockMillis ? config.clockMillis : DefaultMonotonicMillis),
      root_(geteuid() == 0) {
  PrepareProcessForFileWork();
}

// An fd of 0 or more marks a descriptor still open. An entry that still has a pending path has its
// host file unlinked and forgotten, so it does not outlive this object.
HostDosFilesImpl::~HostDosFilesImpl() {
  for (auto& file : files_) {
    if (file.fd >= 0) close(file.fd);
    if (!file.pendingPath.empty()) {
      unlink(file.pendingPath.c_str());
      ForgetPendingFile(file.pendingPath);
    }
  }
}

// --- Counted host calls ------------------------------------------------------

int HostDosFilesImpl::HostStat(const std::string& path, struct stat& st) {
  // Each counted wrapper bumps its counter before the call, so failed calls are counted too.
  ++counters.stats;
  return stat(path.c_str(), &st);
}

int HostDosFilesImpl::HostOpen(const std::string& path, int flags, mode_t mode) {
  ++counters.opens;
  // Every open adds O_CLOEXEC so children started with exec do not inherit the descriptor, and
  // O_NOCTTY so a terminal device never becomes the controlling terminal. It also adds O_NONBLOCK
  // so opening a FIFO with no writer returns at once instead of waiting.
  return open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
}

int HostDosFilesImpl::HostClose(int fd) {
  ++counters.closes;
  return close(fd);
}

// ---------------------------------------------------------------------------
// The public face.

HostDosFiles::HostDosFiles(DosConfig config)
    : impl_(std::make_unique<HostDosFilesImpl>(std::move(config))) {}
HostDosFiles::~HostDosFiles() = default;

bool HostDosFiles::DriveValid(char letter) const { return impl_->drives.Valid(letter); }
// Answers from the letter alone through DriveMap's static test, not from the configured drives.
bool HostDosFiles::DriveRemovable(char letter) const { return DriveMap::Removable(letter); }
char HostDosFiles::DefaultDrive() const { return impl_->drives.DefaultDrive(); }
DosStatus HostDosFiles::SetDefaultDrive(char letter) {
  // An unknown letter leaves the current default drive untouched.
  if (!impl_->drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  impl_->drives.SetDefaultDrive(letter);
  return DosStatus::Success();
}
DosStatus HostDosFiles::GetCurrentDirectory(uint8_t driveNumber, std::string& path) {
  return impl_->GetCurrentDirectory(driveNumber, path);
}
DosStatus HostDosFiles::ChangeDirectory(std::string_view dosPath) { return impl_->ChangeDirectory(dosPath); }
DosStatus HostDosFiles::FindFirst(std::string_view pattern, uint8_t attributes, DosSearch& search) {
  return impl_->FindFirst(pattern, attributes, search);
}
DosStatus HostDosFiles::FindNext(DosSearch& search) { return impl_->FindNext(search); }
DosStatus HostDosFiles::Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) {
  return impl_->Create(dosPath, attributes, handle);
}
DosStatus HostDosFiles::Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) {
  return impl_->Open(dosPath, mode, handle);
}
DosStatus HostDosFiles::Read(DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred) {
  return impl_->Read(handle, buffer, count, transferred);
}
DosStatus HostDosFiles::ReadAt(DosHandle handle, uint64_t position, void* buffer, uint32_t count,
                               uint32_t& transferred) {
  return impl_->ReadAt(handle, position, buffer, count, transferred);
}
DosStatus HostDosFiles::Write(DosHandle handle, const void* buffer, uint32_t count,
                              uint32_t& transferred) {
  return impl_->Write(handle, buffer, count, transferred);
}
DosStatus HostDosFiles::WriteAt(DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                                uint32_t& transferred) {
  return impl_->WriteAt(handle, position, buffer, count, transferred);
}
DosStatus HostDosFiles::Seek(DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) {
  return impl_->Seek(handle, offset, origin, position);
}
DosStatus HostDosFiles::Close(DosHandle handle) { return impl_->Close(handle); }
DosStatus HostDosFiles::GetFileTime(DosHandle handle, DosDateTime& stamp) {
  return impl_->GetFileTime(handle, stamp);
}
DosStatus HostDosFiles::SetFileTime(DosHandle handle, DosDateTime stamp) {
  return impl_->SetFileTime(handle, stamp);
}
DosStatus HostDosFiles::Delete(std::string_view dosPath) { return impl_->Delete(dosPath); }
DosStatus HostDosFiles::Rename(std::string_view fromPath, std::string_view toPath) {
  return impl_->Rename(fromPath, toPath);
}
DosStatus HostDosFiles::GetAttributes(std::string_view dosPath, uint8_t& attributes) {
  return impl_->GetAttributes(dosPath, attributes);
}
DosStatus HostDosFiles::SetAttributes(std::string_view dosPath, uint8_t attributes) {
  return impl_->SetAttributes(dosPath, attributes);
}
DosStatus HostDosFiles::DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space) {
  return impl_->DiskFreeSpace(driveNumber, space);
}
DosStatus HostDosFiles::VolumeLabel(char letter, std::string& label) {
  return impl_->VolumeLabel(letter, label);
}
DosStatus HostDosFiles::HostPath(std::string_view dosPath, std::string& hostPath) {
  return impl_->HostPath(dosPath, hostPath);
}
DosStatus HostDosFiles::CreateCopy(DosHandle source, std::string_view destinationPath,
                                   DosHandle& copy) {
  return impl_->CreateCopy(source, destinationPath, copy);
}
DosStatus HostDosFiles::CopyBytes(DosHandle source, DosHandle copy, uint32_t count, uint32_t& read,
                                  uint32_t& written) {
  return impl_->CopyBytes(source, copy, count, read, written);
}
DosStatus HostDosFiles::CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) {
  return impl_->CommitCopy(source, copy, keepEverything);
}
DosStatus HostDosFiles::AbandonCopy(DosHandle copy) { return impl_->AbandonCopy(copy); }
DosStatus HostDosFiles::GetExactFileTime(DosHandle handle, HostFileTime& time) {
  return impl_->GetExactFileTime(handle, time);
}
DosStatus HostDosFiles::SetExactFileTime(DosHandle handle, HostFileTime time) {
  return impl_->SetExactFileTime(handle, time);
}
DosStatus HostDosFiles::GetLengthAndTime(DosHandle handle, uint64_t& length, HostFileTime& time) {
  return impl_->GetLengthAndTime(handle, length, time);
}

DosStatus HostDosFiles::SameFile(std::string_view pathA, std::string_view pathB, bool& same) {
  return impl_->SameFile(pathA, pathB, same);
}
// Returns a snapshot by value, so later calls do not change what the caller holds.
HostCallCounters HostDosFiles::Counters() const { return impl_->counters; }
// Value-initialising the struct zeroes every counter at once.
void HostDosFiles::ResetCounters() { impl_->counters = HostCallCounters{}; }

// ---------------------------------------------------------------------------

DosConfig DosConfigFromEnvironment(std::vector<std::string>* warnings) {
  // C maps to the working directory and Z to the host root. QUIRVAL_DRIVES assignments are then
  // parsed on top of these, with the working directory passed along.
  DosConfig config;
  std::string cwd = "/";
  // getcwd with a null buffer and zero size allocates the path, which is why it is released with
  // free. If getcwd fails, C falls back to "/".
  if (char* here = getcwd(nullptr, 0); here != nullptr) {
    cwd = here;
    std::free(here);
  }
  config.drives.push_back(DriveMapping{'C', cwd});
  config.drives.push_back(DriveMapping{'Z', "/"});
  std::string assignments;
  if (GetEnvironment("QUIRVAL_DRIVES", assignments)) {
    std::vector<std::string> ignored;
    // With no warnings vector from the caller, the parser writes into a local one that is thrown
    // away.
    ParseDriveAssignments(assignments, cwd, config.drives, warnings != nullptr ? *warnings : ignored);
  }
  return config;
}

namespace {
// InstallDos only stores this pointer. Nothing here deletes the object, so it must outlive every
// Dos() call.
DosFiles* installedDos = nullptr;
}

DosFiles& Dos() {
  // Calling Dos() before InstallDos, or after installing nullptr, prints to stderr and aborts
  // instead of returning a null reference.
  if (installedDos == nullptr) {
    std::fputs("quirval: no DOS file services installed\n", stderr);
    std::abort();
  }
  return *installedDos;
}

void InstallDos(DosFiles* files) { installedDos = files; }

}  // namespace quirval::platform
