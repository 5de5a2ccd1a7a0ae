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
#include <map>
#include <unordered_map>

namespace quirval::platform {

namespace dos_files_detail {

namespace {

bool IsDeviceGone(int error) {
  switch (error) {
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ESHUTDOWN:
    case ECONNABORTED:
    case ECONNRESET:
      return true;
    default:
      return false;
  }
}

}  // namespace

DosStatus MapErrno(int error, IoKind kind) {
  if (IsDeviceGone(error)) return DosStatus::Device(kDeviceNotReady);
  switch (error) {
    case EIO:
      if (kind == IoKind::kRead) return DosStatus::Device(kDeviceReadFault);
      if (kind == IoKind::kWrite) return DosStatus::Device(kDeviceWriteFault);
      return DosStatus::Device(kDeviceGeneralFailure);
    case ENOENT:
      return DosStatus::Error(kDosFileNotFound);
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return DosStatus::Error(kDosPathNotFound);
    case EMFILE:
    case ENFILE:
      return DosStatus::Error(kDosTooManyOpenFiles);
    case EBADF:
      return DosStatus::Error(kDosInvalidHandle);
    case EXDEV:
      return DosStatus::Error(kDosNotSameDevice);
    default:
      return DosStatus::Error(kDosAccessDenied);
  }
}

DosStatus ListingError(int error, bool driveRoot) {
  if (IsDeviceGone(error) || error == EIO) return DosStatus::Device(kDeviceNotReady);
  if (driveRoot && (error == ENOENT || error == ENOTDIR)) return DosStatus::Device(kDeviceNotReady);
  return DosStatus::Error(kDosPathNotFound);
}

}  // namespace dos_files_detail

// --- Attributes -----------------------------------------------------------------

template <typename RecordRead>
bool HostDosFiles::ReadDosAttribWith(dev_t dev, std::string& bytes, RecordRead&& read) {
  bytes.clear();
  if (noXattrDevices_.count(dev) != 0) return false;
  char buffer[256];
  ++counters.xattrReads;
  const ssize_t length = read(buffer, sizeof buffer);
  if (length < 0) {
    if (errno == ENOTSUP) noXattrDevices_[dev] = true;
    return false;
  }
  bytes.assign(buffer, static_cast<size_t>(length));
  return true;
}

bool HostDosFiles::ReadDosAttribBytes(const std::string& path, int fd, dev_t dev, std::string& bytes) {
  return ReadDosAttribWith(dev, bytes, [&](char* buffer, size_t size) {
    return fd >= 0 ? fgetxattr(fd, kDosAttribXattr, buffer, size) : getxattr(path.c_str(), kDosAttribXattr, buffer, size);
  });
}

bool HostDosFiles::ReadDosAttrib(const std::string& path, int fd, dev_t dev, unsigned& value) {
  std::string bytes;
  return ReadDosAttribBytes(path, fd, dev, bytes) && ParseDosAttributeRecord(bytes, value);
}

// The record is changed in the form it has, its other fields kept.
DosStatus HostDosFiles::WriteDosAttrib(const std::string& path, dev_t dev, unsigned value) {
  if (noXattrDevices_.count(dev) != 0) return DosStatus::Error(kDosAccessDenied);
  std::string stored;
  ReadDosAttribBytes(path, -1, dev, stored);
  const std::string record = UpdateDosAttributeRecord(stored, value);
  ++counters.xattrWrites;
  if (setxattr(path.c_str(), kDosAttribXattr, record.data(), record.size(), 0) != 0) {
    if (errno == ENOTSUP) noXattrDevices_[dev] = true;
    return MapErrno(errno, IoKind::kWrite);
  }
  return DosStatus::Success();
}

namespace dos_files_detail {

// The attributes a file shows, from its permissions, its name and the
// attribute record a file server keeps (when it has one).
uint8_t AttributesFrom(bool hasRecord, unsigned stored, std::string_view hostName, const struct stat& st) {
  uint8_t attributes = 0;
  bool directory = S_ISDIR(st.st_mode);
  if (directory) attributes |= kAttrDirectory;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (hasRecord) {
    // R too: a file server keeps it there without touching the permissions.
    attributes |= static_cast<uint8_t>(stored & (kAttrKeptInXattr | kAttrReadOnly));
  } else if (!directory) {
    attributes |= kAttrArchive;  // DOS sets it on every write
  }
  if (!hostName.empty() && hostName[0] == '.') attributes |= kAttrHidden;
  return attributes;
}

}  // namespace dos_files_detail

namespace {

// getxattrat(2): an attribute record looked up by directory and name, the
// name followed where it is a link, as getxattr(2) follows a path.
struct XattrArguments {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};
constexpr long kGetXattrAtCall = 464;

ssize_t GetXattrAt(int dirFd, const char* name, const char* attribute, char* buffer, size_t size) {
  XattrArguments arguments{reinterpret_cast<uintptr_t>(buffer), static_cast<uint32_t>(size), 0};
  return syscall(kGetXattrAtCall, dirFd, name, 0, attribute, &arguments, sizeof arguments);
}

}  // namespace

uint8_t HostDosFiles::AttributesOf(const std::string& path, std::string_view hostName,
                                   const struct stat& st) {
  unsigned stored = 0;
  const bool hasRecord = ReadDosAttrib(path, -1, st.st_dev, stored);
  return AttributesFrom(hasRecord, stored, hostName, st);
}

uint8_t HostDosFiles::AttributesAt(int dirFd, const std::string& hostDir, const std::string& hostName,
                                   const struct stat& st) {
  if (!xattrByDirectory_) return AttributesOf(JoinHostPath(hostDir, hostName), hostName, st);
  std::string bytes;
  const bool read = ReadDosAttribWith(st.st_dev, bytes, [&](char* buffer, size_t size) {
    const ssize_t length = GetXattrAt(dirFd, hostName.c_str(), kDosAttribXattr, buffer, size);
    if (length >= 0 || (errno != ENOSYS && errno != EPERM)) return length;
    // An older kernel (or a filter that forbids the call): by path from now on.
    xattrByDirectory_ = false;
    return getxattr(JoinHostPath(hostDir, hostName).c_str(), kDosAttribXattr, buffer, size);
  });
  unsigned stored = 0;
  const bool hasRecord = read && ParseDosAttributeRecord(bytes, stored);
  return AttributesFrom(hasRecord, stored, hostName, st);
}

DosStatus HostDosFiles::GetAttributes(std::string_view dosPath, uint8_t& attributes) {
  attributes = 0;
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DosStatus status = ResolveArgument(dosPath, fresh, r);
    if (!status.Ok()) return status;
    if (r.hasFinal && !r.exists) return DosStatus::Error(kDosFileNotFound);
    std::string path = r.hasFinal ? JoinHostPath(r.hostDir, r.hostName) : r.hostDir;
    struct stat st {};
    if (HostStat(path, st) != 0) {
      if (errno == ENOENT) staleSuspect_ = true;
      return MapErrno(errno, IoKind::kOther);
    }
    attributes = AttributesOf(path, r.hasFinal ? r.hostName : std::string{}, st);
    return DosStatus::Success();
  });
}

DosStatus HostDosFiles::StoreKeptAttributes(const std::string& path, const std::string& hostName,
                                               const struct stat& st, uint8_t attributes) {
  unsigned stored = 0;
  bool had = ReadDosAttrib(path, -1, st.st_dev, stored);
  // Bits this layer does not own stay as another program stored them.
  unsigned value = (had ? stored & ~0x37u : 0u) | (attributes & (kAttrKeptInXattr | kAttrReadOnly)) |
                   (S_ISDIR(st.st_mode) ? kAttrDirectory : 0);
  DosStatus written = WriteDosAttrib(path, st.st_dev, value);
  if (written.Ok() || noXattrDevices_.count(st.st_dev) == 0) return written;
  // Without a record only what shows anyway can be asked for: A, and H on a
  // name starting with ".".
  bool showsAnyway = (attributes & kAttrSystem) == 0 &&
                     ((attributes & kAttrHidden) == 0 || hostName[0] == '.');
  return showsAnyway ? DosStatus::Success() : DosStatus::Error(kDosAccessDenied);
}

DosStatus HostDosFiles::SetAttributes(std::string_view dosPath, uint8_t attributes) {
  if ((attributes & ~(kAttrSettable | kAttrDirectory)) != 0) return DosStatus::Error(kDosAccessDenied);
  return WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DirRef dir;
    DosStatus status = ReachExistingEntry(dosPath, fresh, r, dir);
    if (!status.Ok()) return status;
    const std::string hostPath = JoinHostPath(r.hostDir, r.hostName);
    // Everything below is done to the file this descriptor holds, reached
    // under the link rules: a name swapped meanwhile changes nothing else.
    HostFd entry;
    struct stat st {};
    ++counters.opens;
    if (const int error = OpenEntry(dir.Get(), r.hostName, O_PATH, rules_, entry, st); error != 0) {
      if (error == ENOENT) staleSuspect_ = true;
      return HostFailure(error, static_cast<int>(IoKind::kOther), hostPath);
    }
    const std::string path = DescriptorPath(entry.Get());
    bool directory = S_ISDIR(st.st_mode);
    if (!directory && !S_ISREG(st.st_mode)) return DosStatus::Error(kDosAccessDenied);
    if ((attributes & kAttrDirectory) != 0 && !directory) return DosStatus::Error(kDosAccessDenied);
    uint8_t current = AttributesOf(path, r.hostName, st);
    bool wantReadOnly = (attributes & kAttrReadOnly) != 0;
    auto setMode = [&](mode_t mode) -> DosStatus {
      ++counters.others;
      if (chmod(path.c_str(), mode) != 0) return HostFailure(errno, static_cast<int>(IoKind::kOther), hostPath);
      return DosStatus::Success();
    };
    // Read-only is the owner's write bit alone: the group's and others'
    // bits, setuid, setgid and an ACL's mask stay as they are.
    const bool ownerMayWrite = (st.st_mode & S_IWUSR) != 0;
    // Write permission first when it is being given back, so the record can be written.
    if (!wantReadOnly && !ownerMayWrite) {
      status = setMode((st.st_mode & 07777) | S_IWUSR);
      if (!status.Ok()) return status;
    }
    constexpr uint8_t kRecorded = kAttrKeptInXattr | kAttrReadOnly;
    if ((attributes & kRecorded) != (current & kRecorded)) {
      status = StoreKeptAttributes(path, r.hostName, st, attributes);
      if (!status.Ok()) {
        if (!wantReadOnly && !ownerMayWrite) setMode(st.st_mode & 07777);
        return status;
      }
    }
    if (wantReadOnly && ownerMayWrite) {
      status = setMode((st.st_mode & 07777) & ~S_IWUSR);
      if (!status.Ok()) return status;
    }
    EntryChanged(r.hostDir, r.hostName);
    return DosStatus::Success();
  });
}

}  // namespace quirval::platform
