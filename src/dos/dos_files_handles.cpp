/*
 * Keeps the DOS handle table and carries out open, create, read, write, seek, close and time calls
 * on host descriptors. files_ is indexed by handle minus kFirstHandle, and a slot whose fd is
 * negative is free. Create and Open reserve a slot, resolve the path inside WithRetry, open
 * relative to a directory descriptor, and move the finished OpenFile into the slot only on
 * success. A seek can be held in file.position and applied lazily by SyncPosition before a
 * sequential read or write. The written flag set by FileToWrite decides what Close restores:
 * archive bit, set-id bits and read-only mode.
 */
#include "dos/dos_files_impl.h"

#include "dos/dos_attribute_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <unordered_map>

namespace quirval::platform {

// --- Handles -------------------------------------------------------------------------

HostDosFiles::OpenFile* HostDosFiles::FileOf(DosHandle handle) {
  // Null for a handle outside the table or for a free slot (fd negative).
  if (handle < kFirstHandle || static_cast<size_t>(handle - kFirstHandle) >= files_.size()) return nullptr;
  OpenFile& file = files_[handle - kFirstHandle];
  return file.fd >= 0 ? &file : nullptr;
}

// A non-negative position is a seek not yet applied to the descriptor; it is applied here and
// cleared to -1. Returns false with lseek's errno.
bool HostDosFiles::SyncPosition(OpenFile& file) {
  file.offsetAtStart = false;  // the descriptor is about to be read, written or moved
  if (file.position < 0) return true;
  ++counters.seeks;
  if (lseek(file.fd, file.position, SEEK_SET) < 0) return false;
  file.position = -1;
  return true;
}

// Answers without a system call when a seek is pending or offsetAtStart holds; otherwise asks the
// kernel, which can return -1 (Write checks for it).
off_t HostDosFiles::PositionOf(OpenFile& file) {
  if (file.position >= 0) return file.position;
  if (file.offsetAtStart) return 0;
  ++counters.seeks;
  return lseek(file.fd, 0, SEEK_CUR);
}

// The lowest free slot is reused first; with slots 0 and 2 free, the handle is kFirstHandle. The
// slot is not marked used here, so it stays free until the caller fills it.
bool HostDosFiles::FreeHandle(DosHandle& handle) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].fd < 0) {
      handle = static_cast<DosHandle>(kFirstHandle + i);
      return true;
    }
  }
  if (files_.size() >= kMaxHandles) return false;
  files_.emplace_back();
  handle = static_cast<DosHandle>(kFirstHandle + files_.size() - 1);
  return true;
}

DosStatus HostDosFiles::EmptyExisting(const Resolved& r, OpenFile& file) {
  // The file the path names is emptied, unless DOS would refuse it: the
  // checks are made on the descriptor that is then cut.
  const std::string path = JoinHostPath(r.hostDir, r.hostName);
  // The descriptor moves into file only after the checks and the truncate succeed; on earlier
  // returns it stays with fd.
  HostFd fd;
  struct stat st {};
  ++counters.opens;
  const int error = OpenEntry(file.dir.Get(), r.hostName, O_RDWR | O_NONBLOCK, rules_, fd, st);
  if (error != 0) {
    // ENOENT means the name the table showed is gone, so the table is suspected stale.
    if (error == ENOENT) staleSuspect_ = true;
    return HostFailure(error, static_cast<int>(IoKind::kWrite), path);
  }
  // Refuses anything but a regular file, and a file whose owner write bit is off.
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return DosStatus::Error(kDosAccessDenied);
  ++counters.others;
  if (ftruncate(fd.Get(), 0) != 0) return HostFailure(errno, static_cast<int>(IoKind::kWrite), path);
  file.fd = fd.Release();
  file.hostName = r.hostName;
  file.dosName = r.shownDos;
  file.dev = st.st_dev;
  file.modeAtOpen = st.st_mode;
  EntryChanged(r.hostDir, r.hostName);
  return DosStatus::Success();
}

DosStatus HostDosFiles::CreateNew(const Resolved& r, bool fresh, OpenFile& file) {
  // Only a valid 8.3 final name can be created.
  if (!IsValid83(r.finalDos)) return DosStatus::Error(kDosPathNotFound);
  const std::string name = NewHostName(r, nullptr);
  ++counters.opens;
  // O_EXCL with O_NOFOLLOW means an existing entry or link is never replaced or followed.
  file.fd = openat(file.dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (file.fd < 0) {
    // A host file of that name the table did not show: never replaced.
    if (errno == EEXIST) {
      // On a fresh resolve the name really exists, so the table is not blamed.
      if (!fresh) staleSuspect_ = true;
      return DosStatus::Error(kDosAccessDenied);
    }
    if (errno == ENOENT) staleSuspect_ = true;
    return HostFailure(errno, static_cast<int>(IoKind::kWrite), JoinHostPath(r.hostDir, name));
  }
  file.hostName = name;
  file.dosName = r.finalDos;
  // The new name is entered in the directory's table straight away, so later lookups find it.
  tables_[r.hostDir].names.Insert(file.hostName, r.finalDos, kHostFile);
  DirectoryChanged(r.hostDir);
  struct stat st {};
  ++counters.stats;
  // If fstat fails, dev and modeAtOpen keep their defaults.
  if (fstat(file.fd, &st) == 0) {
    file.dev = st.st_dev;
    file.modeAtOpen = st.st_mode;
  }
  return DosStatus::Success();
}

DosStatus HostDosFiles::Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) {
  // Handle stays 0 on every failure.
  handle = 0;
  DosHandle slot = 0;
  // A slot is checked before any host work, so a full table fails before a file is created.
  if (!FreeHandle(slot)) return DosStatus::Error(kDosTooManyOpenFiles);
  // The body runs through WithRetry; fresh reaches CreateNew, where it decides whether EEXIST
  // points to a stale table.
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DosStatus status = ResolveArgument(dosPath, fresh, r);
    if (!status.Ok()) return status;
    if (!r.hasFinal) return DosStatus::Error(kDosPathNotFound);
    OpenFile file;
    file.hostDir = r.hostDir;
    file.access = kOpenReadWrite;
    file.written = true;
    if (const int error = OpenDirectoryOf(r.drive, r.hostDir, file.dir); error != 0) {
      return HostFailure(error, static_cast<int>(IoKind::kOther), r.hostDir);
    }
    status = r.exists ? EmptyExisting(r, file) : CreateNew(r, fresh, file);
    if (!status.Ok()) return status;
    // An attribute record is written only when hidden or system is asked for; it then also carries
    // the archive and read-only bits.
    if ((attributes & (kAttrHidden | kAttrSystem)) != 0) {
      // Kept where the file system can; a plain file otherwise.
      WriteDosAttrib(DescriptorPath(file.fd), file.dev,
                     attributes & (kAttrHidden | kAttrSystem | kAttrArchive | kAttrReadOnly));
    }
    // Read-only is applied at Close, so this handle can still write the file.
    file.readOnlyOnClose = (attributes & kAttrReadOnly) != 0;
    files_[slot - kFirstHandle] = std::move(file);
    handle = slot;
    return DosStatus::Success();
  });
}

DosStatus HostDosFiles::Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) {
  handle = 0;
  // Only the low three bits choose access; the higher mode bits are not looked at here.
  uint8_t access = mode & 0x07;
  if (access > kOpenReadWrite) return DosStatus::Error(kDosInvalidAccessCode);
  DosHandle slot = 0;
  if (!FreeHandle(slot)) return DosStatus::Error(kDosTooManyOpenFiles);
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DosStatus status = ResolveArgument(dosPath, fresh, r);
    if (status.Ok()) status = Existing(r);
    if (!status.Ok()) return status;
    if (r.type == kHostDirectory) return DosStatus::Error(kDosAccessDenied);
    int flags = access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR;
    const IoKind kind = access == kOpenRead ? IoKind::kRead : IoKind::kWrite;
    OpenFile file;
    // A file to read in the directory being listed (the listing's brand
    // reads) is opened in the listing's own handle; anything else in the
    // directory reached under the link rules.
    DirRef dir;
    // Only read opens may use the listing's directory descriptor; if there is none, the directory
    // is opened under the link rules.
    int dirFd = access == kOpenRead ? ListingDirectoryFd(r.hostDir) : -1;
    if (dirFd < 0) {
      if (const int error = OpenDirectoryOf(r.drive, r.hostDir, dir); error != 0) {
        return HostFailure(error, static_cast<int>(kind), r.hostDir);
      }
      dirFd = dir.Get();
    }
    // Non-blocking, so a pipe put in a file's place cannot make the open
    // wait; every check below is made on what was opened.
    HostFd fd;
    struct stat st {};
    ++counters.opens;
    ++counters.stats;
    const int error = OpenEntry(dirFd, r.hostName, flags | O_NONBLOCK, rules_, fd, st);
    if (error != 0) {
      if (error == ENOENT) staleSuspect_ = true;
      return HostFailure(error, static_cast<int>(kind), JoinHostPath(r.hostDir, r.hostName));
    }
    // Only a regular file is a file here; the superuser may write anything,
    // but DOS still refuses a read-only file.
    if (!S_ISREG(st.st_mode) || (access != kOpenRead && euid_ == 0 && (st.st_mode & S_IWUSR) == 0)) {
      return DosStatus::Error(kDosAccessDenied);
    }
    file.fd = fd.Release();
    file.modeAtOpen = st.st_mode;
    file.openStatus = st;
    file.openStatusKnown = true;
    // O_NONBLOCK stays: reads and writes of a regular file never wait anyway.
    file.dev = st.st_dev;
    // Allocated 512-byte blocks short of the size mean sparse areas: a 1 MiB file with 8 blocks
    // has 4096 < 1048576.
    file.mayHaveHoles = st.st_blocks * 512 < st.st_size;
    file.hostDir = r.hostDir;
    file.hostName = r.hostName;
    file.dosName = r.shownDos;
    file.access = access;
    files_[slot - kFirstHandle] = std::move(file);
    handle = slot;
    return DosStatus::Success();
  });
}

DosStatus HostDosFiles::Read(DosHandle handle, void* buffer, uint32_t count,
                                 uint32_t& transferred) {
  return ReadBytes(handle, nullptr, buffer, count, transferred);
}

DosStatus HostDosFiles::ReadAt(DosHandle handle, uint64_t position, void* buffer, uint32_t count,
                                   uint32_t& transferred) {
  // A start past the largest off_t reads nothing and succeeds for a valid handle.
  if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    transferred = 0;
    return FileOf(handle) == nullptr ? DosStatus::Error(kDosInvalidHandle) : DosStatus::Success();
  }
  return ReadBytes(handle, &position, buffer, count, transferred);
}

// From the file's position (position null) or from position on, without
// moving the file's position.
DosStatus HostDosFiles::ReadBytes(DosHandle handle, const uint64_t* position, void* buffer,
                                      uint32_t count, uint32_t& transferred) {
  transferred = 0;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  // Only a write-only handle is refused; read and read-write both read.
  if (file->access == kOpenWrite) return DosStatus::Error(kDosAccessDenied);
  // Only a sequential read applies a pending seek; pread leaves the descriptor's offset alone.
  if (position == nullptr && !SyncPosition(*file)) return MapErrno(errno, IoKind::kRead);
  auto* bytes = static_cast<char*>(buffer);
  // Loops until count bytes or end of file. EINTR retries, and EAGAIN ends with what was read so
  // far.
  while (transferred < count) {
    ++counters.reads;
    const ssize_t got =
        position == nullptr
            ? read(file->fd, bytes + transferred, count - transferred)
            : pread(file->fd, bytes + transferred, count - transferred, static_cast<off_t>(*position + transferred));
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      return MapErrno(errno, IoKind::kRead);
    }
    if (got == 0) break;
    transferred += static_cast<uint32_t>(got);
  }
  return DosStatus::Success();
}

HostDosFiles::OpenFile* HostDosFiles::FileToWrite(DosHandle handle, DosStatus& refusal) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    refusal = DosStatus::Error(kDosInvalidHandle);
    return nullptr;
  }
  if (file->access == kOpenRead) {
    refusal = DosStatus::Error(kDosAccessDenied);
    return nullptr;
  }
  // The directory entry is flagged changed once, on the first write through this handle.
  if (!file->written) EntryChanged(file->hostDir, file->hostName);
  file->written = true;
  return file;
}

DosStatus HostDosFiles::Write(DosHandle handle, const void* buffer, uint32_t count,
                                  uint32_t& transferred) {
  if (count == 0) {
    transferred = 0;
    DosStatus refusal;
    OpenFile* file = FileToWrite(handle, refusal);
    if (file == nullptr) return refusal;
    // DOS: a write of nothing cuts (or extends) the file at the position.
    const off_t position = PositionOf(*file);
    ++counters.others;
    if (position < 0 || ftruncate(file->fd, position) != 0) return MapErrno(errno, IoKind::kWrite);
    return DosStatus::Success();
  }
  return WriteBytes(handle, nullptr, buffer, count, transferred);
}

DosStatus HostDosFiles::WriteAt(DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                                    uint32_t& transferred) {
  // Rejects a write whose end would pass the largest off_t; nothing is written and a valid handle
  // still succeeds.
  if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max() - count)) {
    transferred = 0;
    return FileOf(handle) == nullptr ? DosStatus::Error(kDosInvalidHandle) : DosStatus::Success();
  }
  return WriteBytes(handle, &position, buffer, count, transferred);
}

// At the file's position (position null, the position moves on) or at
// position (the file's position stays).
DosStatus HostDosFiles::WriteBytes(DosHandle handle, const uint64_t* position, const void* buffer,
                                       uint32_t count, uint32_t& transferred) {
  transferred = 0;
  DosStatus refusal;
  OpenFile* file = FileToWrite(handle, refusal);
  if (file == nullptr) return refusal;
  if (position == nullptr && !SyncPosition(*file)) return MapErrno(errno, IoKind::kWrite);
  const auto* bytes = static_cast<const char*>(buffer);
  while (transferred < count) {
    ++counters.writes;
    const ssize_t put =
        position == nullptr
            ? write(file->fd, bytes + transferred, count - transferred)
            : pwrite(file->fd, bytes + transferred, count - transferred, static_cast<off_t>(*position + transferred));
    if (put < 0) {
      if (errno == EINTR) continue;
      // A full disk is a short write, which the caller checks.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return MapErrno(errno, IoKind::kWrite);
    }
    // A zero-byte write ends the loop rather than spinning.
    if (put == 0) break;
    transferred += static_cast<uint32_t>(put);
  }
  return DosStatus::Success();
}

DosStatus HostDosFiles::Seek(DosHandle handle, int64_t offset, uint8_t origin,
                                 uint64_t& position) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  if (origin > kSeekFromEnd) return DosStatus::Error(kDosInvalidFunction);
  int whence = origin == kSeekFromStart ? SEEK_SET : origin == kSeekFromCurrent ? SEEK_CUR : SEEK_END;
  // A relative seek needs any pending position applied first so the kernel's offset is the right
  // base; for the other origins the pending value is simply dropped.
  if (whence == SEEK_CUR && !SyncPosition(*file)) return DosStatus::Error(kDosAccessDenied);
  file->offsetAtStart = false;
  ++counters.seeks;
  off_t result = lseek(file->fd, static_cast<off_t>(offset), whence);
  // EINVAL (such as a negative result) maps to invalid function; other failures map to access
  // denied.
  if (result < 0) return DosStatus::Error(errno == EINVAL ? kDosInvalidFunction : kDosAccessDenied);
  file->position = -1;
  position = static_cast<uint64_t>(result);
  return DosStatus::Success();
}

DosStatus HostDosFiles::Close(DosHandle handle) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  // An unfinished copy closed as a plain file is given up, not left behind.
  if (file->copy) return AbandonCopy(handle);
  // Only a file that was written and had a stored record at open gets its archive bit set again.
  if (file->written && file->hadRecord != 0) {
    // A stored attribute record gets its archive bit back, as every DOS write sets it.
    unsigned stored = 0;
    std::string bytes;
    if (ReadDosAttribBytes({}, file->fd, file->dev, bytes) && ParseDosAttributeRecord(bytes, stored) &&
        (stored & kAttrArchive) == 0) {
      const std::string record = UpdateDosAttributeRecord(bytes, stored | kAttrArchive);
      ++counters.xattrWrites;
      fsetxattr(file->fd, kDosAttribXattr, record.data(), record.size(), 0);
    }
  }
  // Puts back setuid and setgid bits lost since open, before the mode change below.
  if (file->written) KeepSetIdBits(*file);
  if (file->readOnlyOnClose) {
    struct stat st {};
    ++counters.stats;
    ++counters.others;
    // 07555 clears every write bit and keeps the set-id, sticky, read and execute bits.
    if (fstat(file->fd, &st) == 0) fchmod(file->fd, st.st_mode & 07555);
  }
  int result = HostClose(file->fd);
  // errno is saved before EntryChanged can change it.
  int error = errno;
  if (file->written) EntryChanged(file->hostDir, file->hostName);
  *file = OpenFile{};
  // EINTR from close counts as success.
  if (result != 0 && error != EINTR) return MapErrno(error, IoKind::kWrite);
  return DosStatus::Success();
}

int HostDosFiles::ListingDirectoryFd(const std::string& hostDir) const {
  // The listing is held weakly; none, stale or another directory all give -1.
  const std::shared_ptr<Snapshot> listing = lastListing_.lock();
  if (listing == nullptr || listing->stale || listing->hostDir != hostDir) return -1;
  return listing->directory.Fd();
}

bool HostDosFiles::KeepSetIdBits(OpenFile& file) {
  // Nothing to keep without set-id bits at open, or for the superuser.
  if ((file.modeAtOpen & (S_ISUID | S_ISGID)) == 0 || euid_ == 0) return true;
  struct stat st {};
  ++counters.stats;
  if (fstat(file.fd, &st) != 0) return false;
  const mode_t wanted = file.modeAtOpen & 07777;
  if ((st.st_mode & 07777) == wanted) return true;
  ++counters.others;
  // The kernel quietly leaves setgid off for a group the owner is not in:
  // looked at again.
  if (fchmod(file.fd, wanted) != 0 || fstat(file.fd, &st) != 0) return false;
  return (st.st_mode & 07777) == wanted;
}

DosStatus HostDosFiles::GetFileTime(DosHandle handle, DosDateTime& stamp) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(file->fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  // Only whole seconds of the modification time reach the DOS stamp.
  stamp = DosStampFromUnix(st.st_mtim.tv_sec);
  return DosStatus::Success();
}

DosStatus HostDosFiles::SetFileTime(DosHandle handle, DosDateTime stamp) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(file->fd, &st) != 0) return MapErrno(errno, IoKind::kOther);
  // The finer time the file has stays when the words still describe it.
  if (DosStampFromUnix(st.st_mtim.tv_sec) == stamp) return DosStatus::Success();
  int64_t seconds = 0;
  // A stamp with no Unix time is refused as access denied.
  if (!UnixFromDosStamp(stamp, seconds)) return DosStatus::Error(kDosAccessDenied);
  // The access time is left alone, and the modification time is set to whole seconds.
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ++counters.others;
  if (futimens(file->fd, times) != 0) return MapErrno(errno, IoKind::kOther);
  EntryChanged(file->hostDir, file->hostName);
  return DosStatus::Success();
}

}  // namespace quirval::platform
