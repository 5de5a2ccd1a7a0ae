#include "dos/dos_attribute_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_attribute_record.h"

namespace quirval::dos {

namespace {

constexpr uint8_t kAttrSettable = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
constexpr uint8_t kAttrKeptInXattr = kAttrHidden | kAttrSystem | kAttrArchive;

}  // namespace

template <typename RecordRead>
bool DosAttributeStore::ReadRecordWith(dev_t dev, std::string& bytes, RecordRead&& read) {
  bytes.clear();
  if (KeepsNoRecords(dev)) return false;
  char buffer[256];
  ++host_.counters.xattrReads;
  const ssize_t length = read(buffer, sizeof buffer);
  if (length < 0) {
    if (errno == ENOTSUP) noXattrDevices_[dev] = true;
    return false;
  }
  bytes.assign(buffer, static_cast<size_t>(length));
  return true;
}

bool DosAttributeStore::ReadRecordBytes(const std::string& path, int fd, dev_t dev, std::string& bytes) {
  return ReadRecordWith(dev, bytes, [&](char* buffer, size_t size) {
    return fd >= 0 ? fgetxattr(fd, kDosAttribXattr, buffer, size) : getxattr(path.c_str(), kDosAttribXattr, buffer, size);
  });
}

bool DosAttributeStore::ReadRecord(const std::string& path, int fd, dev_t dev, unsigned& value) {
  std::string bytes;
  return ReadRecordBytes(path, fd, dev, bytes) && ParseDosAttributeRecord(bytes, value);
}

// The record is changed in the form it has, its other fields kept.
DosStatus DosAttributeStore::WriteRecord(const std::string& path, dev_t dev, unsigned value) {
  if (KeepsNoRecords(dev)) return DosStatus::Error(kDosAccessDenied);
  std::string stored;
  ReadRecordBytes(path, -1, dev, stored);
  const std::string record = UpdateDosAttributeRecord(stored, value);
  ++host_.counters.xattrWrites;
  if (setxattr(path.c_str(), kDosAttribXattr, record.data(), record.size(), 0) != 0) {
    if (errno == ENOTSUP) noXattrDevices_[dev] = true;
    return MapErrno(errno, IoKind::kWrite);
  }
  return DosStatus::Success();
}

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

uint8_t DosAttributeStore::AttributesOf(const std::string& path, std::string_view hostName,
                                   const struct stat& st) {
  unsigned stored = 0;
  const bool hasRecord = ReadRecord(path, -1, st.st_dev, stored);
  return AttributesFrom(hasRecord, stored, hostName, st);
}

uint8_t DosAttributeStore::AttributesAt(int dirFd, const std::string& hostDir, const std::string& hostName,
                                   const struct stat& st) {
  if (!xattrByDirectory_) return AttributesOf(JoinHostPath(hostDir, hostName), hostName, st);
  std::string bytes;
  const bool read = ReadRecordWith(st.st_dev, bytes, [&](char* buffer, size_t size) {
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

DosStatus DosAttributeStore::Get(std::string_view dosPath, uint8_t& attributes) {
  attributes = 0;
  return host_.WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DosStatus status = names_.ResolveArgument(dosPath, fresh, r);
    if (!status.Ok()) return status;
    if (r.hasFinal && !r.exists) return DosStatus::Error(kDosFileNotFound);
    std::string path = r.hasFinal ? JoinHostPath(r.hostDir, r.hostName) : r.hostDir;
    struct stat st {};
    if (host_.Stat(path, st) != 0) {
      if (errno == ENOENT) host_.staleSuspect = true;
      return MapErrno(errno, IoKind::kOther);
    }
    attributes = AttributesOf(path, r.hasFinal ? r.hostName : std::string{}, st);
    return DosStatus::Success();
  });
}

DosStatus DosAttributeStore::StoreKeptAttributes(const std::string& path, const std::string& hostName,
                                               const struct stat& st, uint8_t attributes) {
  unsigned stored = 0;
  bool had = ReadRecord(path, -1, st.st_dev, stored);
  // Bits this layer does not own stay as another program stored them.
  unsigned value = (had ? stored & ~0x37u : 0u) | (attributes & (kAttrKeptInXattr | kAttrReadOnly)) |
                   (S_ISDIR(st.st_mode) ? kAttrDirectory : 0);
  DosStatus written = WriteRecord(path, st.st_dev, value);
  if (written.Ok() || !KeepsNoRecords(st.st_dev)) return written;
  // Without a record only what shows anyway can be asked for: A, and H on a
  // name starting with ".".
  bool showsAnyway = (attributes & kAttrSystem) == 0 &&
                     ((attributes & kAttrHidden) == 0 || hostName[0] == '.');
  return showsAnyway ? DosStatus::Success() : DosStatus::Error(kDosAccessDenied);
}

DosStatus DosAttributeStore::Set(std::string_view dosPath, uint8_t attributes) {
  if ((attributes & ~(kAttrSettable | kAttrDirectory)) != 0) return DosStatus::Error(kDosAccessDenied);
  return host_.WithRetry([&](bool fresh) -> DosStatus {
    Resolved r;
    DirRef dir;
    DosStatus status = names_.ReachExistingEntry(dosPath, fresh, r, dir);
    if (!status.Ok()) return status;
    const std::string hostPath = JoinHostPath(r.hostDir, r.hostName);
    // Everything below is done to the file this descriptor holds, reached
    // under the link rules: a name swapped meanwhile changes nothing else.
    HostFd entry;
    struct stat st {};
    ++host_.counters.opens;
    if (const int error = OpenEntry(dir.Get(), r.hostName, O_PATH, host_.rules, entry, st); error != 0) {
      if (error == ENOENT) host_.staleSuspect = true;
      return host_.Failure(error, IoKind::kOther, hostPath);
    }
    const std::string path = DescriptorPath(entry.Get());
    bool directory = S_ISDIR(st.st_mode);
    if (!directory && !S_ISREG(st.st_mode)) return DosStatus::Error(kDosAccessDenied);
    if ((attributes & kAttrDirectory) != 0 && !directory) return DosStatus::Error(kDosAccessDenied);
    uint8_t current = AttributesOf(path, r.hostName, st);
    bool wantReadOnly = (attributes & kAttrReadOnly) != 0;
    auto setMode = [&](mode_t mode) -> DosStatus {
      ++host_.counters.others;
      if (chmod(path.c_str(), mode) != 0) return host_.Failure(errno, IoKind::kOther, hostPath);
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
    names_.EntryChanged(r.hostDir, r.hostName);
    return DosStatus::Success();
  });
}

void DosAttributeStore::SetArchiveBit(int fd, dev_t dev) {
  unsigned stored = 0;
  std::string bytes;
  if (ReadRecordBytes({}, fd, dev, bytes) && ParseDosAttributeRecord(bytes, stored) && (stored & kAttrArchive) == 0) {
    const std::string record = UpdateDosAttributeRecord(bytes, stored | kAttrArchive);
    ++host_.counters.xattrWrites;
    fsetxattr(fd, kDosAttribXattr, record.data(), record.size(), 0);
  }
}

int DosAttributeStore::CarryArchiveOnly(int from, dev_t fromDev, int to) {
  std::string record;
  unsigned stored = 0;
  if (!ReadRecordBytes({}, from, fromDev, record) || !ParseDosAttributeRecord(record, stored)) return 0;
  const std::string plain = UpdateDosAttributeRecord(record, kAttrArchive);
  ++host_.counters.xattrWrites;
  return fsetxattr(to, kDosAttribXattr, plain.data(), plain.size(), 0) == 0 ? 0 : errno;
}

}  // namespace quirval::dos
