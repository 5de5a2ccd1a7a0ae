/*
 * Implements the DosFiles calls on the host file system by handing each one to the part that owns
 * that job. The parts share one DosHostContext and refer to one another through references taken
 * at construction. Handle calls resolve the DOS handle through the handle table and then act on
 * the open file behind it; copy calls resolve two handles and need the destination to be a pending
 * copy. An unknown handle is refused with kDosInvalidHandle before any host work is done.
 */
#include "dos/host_dos_files.h"

#include <limits>

#include "dos/dos_delete_rename.h"
#include "dos/dos_link_info.h"
#include "dos/dos_pending_copy.h"
#include "dos/dos_pending_files.h"

namespace quirval::dos {

// Members are built in declaration order, and each part takes references only to parts declared
// before it. Reordering the member declarations would hand a part references to objects not yet
// built. The listing callback captures this, and searches_ is complete before files_ can call it.
HostDosFiles::HostDosFiles(DosConfig config)
    : host_(config),
      names_(host_),
      attributes_(host_, names_),
      services_{host_, names_, attributes_},
      searches_(host_, names_, attributes_),
      files_(services_, [this](const std::string& hostDir) { return searches_.ListingDirectoryFd(hostDir); }),
      driveCalls_(host_, names_) {
  // This runs after every member has been constructed.
  PrepareProcessForFileWork();
}

HostDosFiles::~HostDosFiles() = default;

// --- Drives -------------------------------------------------------------------

bool HostDosFiles::DriveValid(char letter) const { return host_.drives.Valid(letter); }
bool HostDosFiles::DriveRemovable(char letter) const { return DriveMap::Removable(letter); }
char HostDosFiles::DefaultDrive() const { return host_.drives.DefaultDrive(); }

DosStatus HostDosFiles::SetDefaultDrive(char letter) {
  // An invalid letter is refused and the default drive is left unchanged.
  if (!host_.drives.Valid(letter)) return DosStatus::Error(kDosInvalidDrive);
  host_.drives.SetDefaultDrive(letter);
  return DosStatus::Success();
}

DosStatus HostDosFiles::GetCurrentDirectory(uint8_t driveNumber, std::string& path) {
  return driveCalls_.GetCurrentDirectory(driveNumber, path);
}

DosStatus HostDosFiles::ChangeDirectory(std::string_view dosPath) { return driveCalls_.ChangeDirectory(dosPath); }

DosStatus HostDosFiles::DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space) {
  return driveCalls_.DiskFreeSpace(driveNumber, space);
}

DosStatus HostDosFiles::VolumeLabel(char letter, std::string& label) { return driveCalls_.VolumeLabel(letter, label); }

// --- Searches -----------------------------------------------------------------

DosStatus HostDosFiles::FindFirst(std::string_view pattern, uint8_t attributes, DosSearch& search) {
  return searches_.FindFirst(pattern, attributes, search);
}

DosStatus HostDosFiles::FindNext(DosSearch& search) { return searches_.FindNext(search); }

// --- Handles ------------------------------------------------------------------

DosStatus HostDosFiles::Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) {
  return files_.Create(dosPath, attributes, handle);
}

DosStatus HostDosFiles::Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) {
  return files_.Open(dosPath, mode, handle);
}

DosStatus HostDosFiles::OpenByHostName(std::string_view dosDirectory, const std::string& hostName, uint8_t mode,
                                       DosHandle& handle, std::string& dosName) {
  // handle is zeroed first, so every failure, naming or opening, leaves it 0.
  handle = 0;
  const DosStatus status = names_.NameSingleFile(dosDirectory, hostName, dosName);
  if (!status.Ok()) return status;
  // The DOS name is appended to the directory as given, so the directory must end in its
  // separator: "C:\\" and "PROG.EXE" give "C:\\PROG.EXE".
  std::string path(dosDirectory);
  path += dosName;
  return Open(path, mode, handle);
}

DosStatus HostDosFiles::Read(DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred) {
  // transferred starts at 0, so an unknown handle or a failed read reports no bytes moved.
  transferred = 0;
  // No position is passed, where ReadAt passes its own, so the read is not tied to a position
  // given by the caller.
  return WithFile(handle, [&](DosOpenFile& file) { return file.Read(nullptr, buffer, count, transferred); });
}

DosStatus HostDosFiles::ReadAt(DosHandle handle, uint64_t position, void* buffer, uint32_t count,
                               uint32_t& transferred) {
  transferred = 0;
  // Nothing lies beyond the largest offset the host takes.
  const bool beyondAnyFile = position > static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  return WithFile(handle, [&](DosOpenFile& file) {
    return beyondAnyFile ? DosStatus::Success() : file.Read(&position, buffer, count, transferred);
  });
}

DosStatus HostDosFiles::Write(DosHandle handle, const void* buffer, uint32_t count, uint32_t& transferred) {
  transferred = 0;
  return WithFile(handle, [&](DosOpenFile& file) {
    // A zero-byte write goes to CutAtPosition instead of Write, and transferred stays 0.
    return count == 0 ? file.CutAtPosition() : file.Write(nullptr, buffer, count, transferred);
  });
}

DosStatus HostDosFiles::WriteAt(DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                                uint32_t& transferred) {
  transferred = 0;
  // The write must end within off_t. With count 10 and a position 5 below the largest off_t, the
  // end would pass the limit, so the write succeeds with 0 bytes. Subtracting count from the
  // maximum, instead of adding it to position, keeps the test from overflowing.
  const bool beyondAnyFile = position > static_cast<uint64_t>(std::numeric_limits<off_t>::max() - count);
  return WithFile(handle, [&](DosOpenFile& file) {
    return beyondAnyFile ? DosStatus::Success() : file.Write(&position, buffer, count, transferred);
  });
}

DosStatus HostDosFiles::Seek(DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) {
  return WithFile(handle, [&](DosOpenFile& file) { return file.Seek(offset, origin, position); });
}

DosStatus HostDosFiles::Close(DosHandle handle) {
  return WithFile(handle, [&](DosOpenFile& file) {
    // The file is closed first and the handle is released whatever Close returns, so a failed
    // close still frees the number. The file is not used again after Release.
    const DosStatus status = file.Close();
    files_.Release(handle);
    return status;
  });
}

DosStatus HostDosFiles::GetFileTime(DosHandle handle, DosDateTime& stamp) {
  return WithFile(handle, [&](DosOpenFile& file) { return file.GetFileTime(stamp); });
}

DosStatus HostDosFiles::SetFileTime(DosHandle handle, DosDateTime stamp) {
  return WithFile(handle, [&](DosOpenFile& file) { return file.SetFileTime(stamp); });
}

DosStatus HostDosFiles::GetExactFileTime(DosHandle handle, HostFileTime& time) {
  return WithFile(handle, [&](DosOpenFile& file) { return file.GetExactTime(time); });
}

DosStatus HostDosFiles::SetExactFileTime(DosHandle handle, HostFileTime time) {
  return WithFile(handle, [&](DosOpenFile& file) { return file.SetExactTime(time); });
}

DosStatus HostDosFiles::GetLengthAndTime(DosHandle handle, uint64_t& length, HostFileTime& time) {
  return WithFile(handle, [&](DosOpenFile& file) { return file.GetLengthAndTime(length, time); });
}

DosStatus HostDosFiles::DescribeOpenFile(DosHandle handle, DosDirEntry& entry, HostFileTime& time) {
  return WithFile(handle, [&](DosOpenFile& file) { return file.Describe(entry, time); });
}

// --- Copies -------------------------------------------------------------------

DosStatus HostDosFiles::CreateCopy(DosHandle source, std::string_view destinationPath, DosHandle& copy) {
  return files_.CreateCopy(source, destinationPath, copy);
}

DosStatus HostDosFiles::CopyBytes(DosHandle source, DosHandle copy, uint32_t count, uint32_t& read,
                                  uint32_t& written) {
  // Both counts are zeroed up front, so an unknown handle reports nothing copied.
  read = written = 0;
  DosOpenFile* in = files_.FileOf(source);
  DosOpenFile* out = files_.FileOf(copy);
  if (in == nullptr || out == nullptr) return DosStatus::Error(kDosInvalidHandle);
  return CopyFileBytes(host_, *in, *out, count, read, written);
}

DosStatus HostDosFiles::CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) {
  DosOpenFile* in = files_.FileOf(source);
  DosOpenFile* out = files_.FileOf(copy);
  // The copy handle must be a pending copy; a handle to a plain open file is refused the same way
  // as an unknown one.
  PendingCopy* pending = out != nullptr ? out->AsPendingCopy() : nullptr;
  if (in == nullptr || pending == nullptr) return DosStatus::Error(kDosInvalidHandle);
  // Only the copy handle is released, and that happens whether or not Commit succeeds; the source
  // stays open for its owner to close.
  const DosStatus status = pending->Commit(*in, keepEverything);
  files_.Release(copy);
  return status;
}

DosStatus HostDosFiles::AbandonCopy(DosHandle copy) {
  DosOpenFile* out = files_.FileOf(copy);
  PendingCopy* pending = out != nullptr ? out->AsPendingCopy() : nullptr;
  if (pending == nullptr) return DosStatus::Error(kDosInvalidHandle);
  // The pending copy is released even when Abandon reports a failure.
  const DosStatus status = pending->Abandon();
  files_.Release(copy);
  return status;
}

// --- Names and attributes -----------------------------------------------------

DosStatus HostDosFiles::Delete(std::string_view dosPath) { return DeleteEntry(host_, names_, dosPath); }

DosStatus HostDosFiles::CanRemove(std::string_view dosPath) { return CanRemoveEntry(host_, names_, dosPath); }

DosStatus HostDosFiles::Rename(std::string_view fromPath, std::string_view toPath) {
  return RenameEntry(host_, names_, fromPath, toPath);
}

DosStatus HostDosFiles::GetAttributes(std::string_view dosPath, uint8_t& attributes) {
  return attributes_.Get(dosPath, attributes);
}

DosStatus HostDosFiles::SetAttributes(std::string_view dosPath, uint8_t attributes) {
  return attributes_.Set(dosPath, attributes);
}

DosStatus HostDosFiles::SameFile(std::string_view pathA, std::string_view pathB, bool& same) {
  return names_.SameFile(pathA, pathB, same);
}

DosStatus HostDosFiles::HostPath(std::string_view dosPath, std::string& hostPath) {
  return names_.HostPath(dosPath, hostPath);
}

DosStatus HostDosFiles::HostName(std::string_view dosPath, std::string& hostName) {
  std::string hostPath;
  const DosStatus status = HostPath(dosPath, hostPath);
  if (!status.Ok()) return status;
  // With no slash, npos + 1 wraps to 0 and the whole path is the name; "/srv/c/PROG.EXE" gives
  // "PROG.EXE".
  hostName = hostPath.substr(hostPath.find_last_of('/') + 1);
  return DosStatus::Success();
}

DosStatus HostDosFiles::LinkInfo(std::string_view dosPath, HostLinkInfo& info) {
  return ReadLinkInfo(host_, names_, dosPath, info);
}

}  // namespace quirval::dos
