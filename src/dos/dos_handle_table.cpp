#include "dos/dos_handle_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quirval::dos {

namespace {

constexpr DosHandle kFirstHandle = 5;
constexpr size_t kMaxHandles = 250;

}  // namespace

DosOpenFile* DosHandleTable::FileOf(DosHandle handle) {
  if (handle < kFirstHandle || static_cast<size_t>(handle - kFirstHandle) >= files_.size()) return nullptr;
  DosOpenFile* file = files_[handle - kFirstHandle].get();
  return file != nullptr && file->IsOpen() ? file : nullptr;
}

void DosHandleTable::Release(DosHandle handle) {
  if (handle < kFirstHandle || static_cast<size_t>(handle - kFirstHandle) >= files_.size()) return;
  files_[handle - kFirstHandle].reset();
}

bool DosHandleTable::FreeHandle(DosHandle& handle) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i] == nullptr || !files_[i]->IsOpen()) {
      handle = static_cast<DosHandle>(kFirstHandle + i);
      return true;
    }
  }
  if (files_.size() >= kMaxHandles) return false;
  files_.emplace_back();
  handle = static_cast<DosHandle>(kFirstHandle + files_.size() - 1);
  return true;
}

DosStatus DosHandleTable::EmptyExisting(const Resolved& r, DosOpenFile& file) {
  // The file the path names is emptied, unless DOS would refuse it: the
  // checks are made on the descriptor that is then cut.
  const std::string path = JoinHostPath(r.hostDir, r.hostName);
  HostFd fd;
  struct stat st {};
  ++services_.host.counters.opens;
  const int error = OpenEntry(file.dir.Get(), r.hostName, O_RDWR | O_NONBLOCK, services_.host.rules, fd, st);
  if (error != 0) {
    if (error == ENOENT) services_.host.staleSuspect = true;
    return services_.host.Failure(error, IoKind::kWrite, path);
  }
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return DosStatus::Error(kDosAccessDenied);
  ++services_.host.counters.others;
  if (ftruncate(fd.Get(), 0) != 0) return services_.host.Failure(errno, IoKind::kWrite, path);
  file.fd = fd.Release();
  file.hostName = r.hostName;
  file.dosName = r.shownDos;
  file.dev = st.st_dev;
  file.modeAtOpen = st.st_mode;
  services_.names.EntryChanged(r.hostDir, r.hostName);
  return DosStatus::Success();
}

DosStatus DosHandleTable::CreateNew(const Resolved& r, bool fresh, DosOpenFile& file) {
  if (!IsValid83(r.finalDos)) return DosStatus::Error(kDosPathNotFound);
  const std::string name = DosNameCache::NewHostName(r, nullptr);
  ++services_.host.counters.opens;
  file.fd = openat(file.dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (file.fd < 0) {
    // A host file of that name the table did not show: never replaced.
    if (errno == EEXIST) {
      if (!fresh) services_.host.staleSuspect = true;
      return DosStatus::Error(kDosAccessDenied);
    }
    if (errno == ENOENT) services_.host.staleSuspect = true;
    return services_.host.Failure(errno, IoKind::kWrite, JoinHostPath(r.hostDir, name));
  }
  file.hostName = name;
  file.dosName = r.finalDos;
  services_.names.EntryCreated(r.hostDir, file.hostName, r.finalDos);
  struct stat st {};
  ++services_.host.counters.stats;
  if (fstat(file.fd, &st) == 0) {
    file.dev = st.st_dev;
    file.modeAtOpen = st.st_mode;
  }
  return DosStatus::Success();
}

DosStatus DosHandleTable::Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) {
  handle = 0;
  DosHandle slot = 0;
  if (!FreeHandle(slot)) return DosStatus::Error(kDosTooManyOpenFiles);
  return services_.host.WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DosStatus status = services_.names.ResolveArgument(dosPath, fresh, r);
    if (!status.Ok()) return status;
    if (!r.hasFinal) return DosStatus::Error(kDosPathNotFound);
    auto file = std::make_unique<DosOpenFile>(services_);
    file->hostDir = r.hostDir;
    file->access = kOpenReadWrite;
    file->written = true;
    if (const int error = services_.host.OpenDirectoryOf(r.drive, r.hostDir, file->dir); error != 0) {
      return services_.host.Failure(error, IoKind::kOther, r.hostDir);
    }
    status = r.exists ? EmptyExisting(r, *file) : CreateNew(r, fresh, *file);
    if (!status.Ok()) return status;
    if ((attributes & (kAttrHidden | kAttrSystem)) != 0) {
      // Kept where the file system can; a plain file otherwise.
      services_.attributes.WriteRecord(DescriptorPath(file->fd), file->dev,
                                       attributes & (kAttrHidden | kAttrSystem | kAttrArchive | kAttrReadOnly));
    }
    file->readOnlyOnClose = (attributes & kAttrReadOnly) != 0;
    files_[slot - kFirstHandle] = std::move(file);
    handle = slot;
    return DosStatus::Success();
  });
}

DosStatus DosHandleTable::Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) {
  handle = 0;
  uint8_t access = mode & 0x07;
  if (access > kOpenReadWrite) return DosStatus::Error(kDosInvalidAccessCode);
  DosHandle slot = 0;
  if (!FreeHandle(slot)) return DosStatus::Error(kDosTooManyOpenFiles);
  return services_.host.WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DosStatus status = services_.names.ResolveArgument(dosPath, fresh, r);
    if (status.Ok()) status = DosNameCache::Existing(r);
    if (!status.Ok()) return status;
    if (r.type == kHostDirectory) return DosStatus::Error(kDosAccessDenied);
    int flags = access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR;
    const IoKind kind = access == kOpenRead ? IoKind::kRead : IoKind::kWrite;
    auto file = std::make_unique<DosOpenFile>(services_);
    // A file to read in the directory being listed (the listing's brand
    // reads) is opened in the listing's own handle; anything else in the
    // directory reached under the link rules.
    DirRef dir;
    int dirFd = access == kOpenRead ? listingDirectory_(r.hostDir) : -1;
    if (dirFd < 0) {
      if (const int error = services_.host.OpenDirectoryOf(r.drive, r.hostDir, dir); error != 0) {
        return services_.host.Failure(error, kind, r.hostDir);
      }
      dirFd = dir.Get();
    }
    // Non-blocking, so a pipe put in a file's place cannot make the open
    // wait; every check below is made on what was opened.
    HostFd fd;
    struct stat st {};
    ++services_.host.counters.opens;
    ++services_.host.counters.stats;
    const int error = OpenEntry(dirFd, r.hostName, flags | O_NONBLOCK, services_.host.rules, fd, st);
    if (error != 0) {
      if (error == ENOENT) services_.host.staleSuspect = true;
      return services_.host.Failure(error, kind, JoinHostPath(r.hostDir, r.hostName));
    }
    // Only a regular file is a file here; the superuser may write anything,
    // but DOS still refuses a read-only file.
    if (!S_ISREG(st.st_mode) || (access != kOpenRead && services_.host.euid == 0 && (st.st_mode & S_IWUSR) == 0)) {
      return DosStatus::Error(kDosAccessDenied);
    }
    file->fd = fd.Release();
    file->modeAtOpen = st.st_mode;
    file->openStatus = st;
    file->openStatusKnown = true;
    // O_NONBLOCK stays: reads and writes of a regular file never wait anyway.
    file->dev = st.st_dev;
    file->mayHaveHoles = st.st_blocks * 512 < st.st_size;
    file->hostDir = r.hostDir;
    file->hostName = r.hostName;
    file->dosName = r.shownDos;
    file->access = access;
    files_[slot - kFirstHandle] = std::move(file);
    handle = slot;
    return DosStatus::Success();
  });
}

DosStatus DosHandleTable::CreateCopy(DosHandle source, std::string_view destinationPath, DosHandle& copy) {
  copy = 0;
  const DosOpenFile* from = FileOf(source);
  if (from == nullptr) return DosStatus::Error(kDosInvalidHandle);
  DosHandle slot = 0;
  if (!FreeHandle(slot)) return DosStatus::Error(kDosTooManyOpenFiles);
  // The copy lands under the source's host name, which the copy looks up
  // itself: the destination's own last name is not looked for.
  Resolved r;
  DosStatus status = services_.host.WithRetry(
      [&](bool fresh) { return services_.names.ResolveArgument(destinationPath, fresh, r, /*lookUpFinal=*/false); });
  if (!status.Ok()) return status;
  std::unique_ptr<PendingCopy> file;
  status = PendingCopy::Start(services_, copyNotes_, *from, r, file);
  if (!status.Ok()) return status;
  files_[slot - kFirstHandle] = std::move(file);
  copy = slot;
  return DosStatus::Success();
}

}  // namespace quirval::dos
