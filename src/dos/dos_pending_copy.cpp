#include "dos/dos_pending_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

#include "dos/dos_pending_files.h"

namespace quirval::dos {

namespace {

// The process's file mode mask, read once: nothing in the program changes it.
mode_t CurrentUmask() {
  static const mode_t mask = [] {
    const mode_t value = umask(0);
    umask(value);
    return value;
  }();
  return mask;
}

}  // namespace

namespace {

// File systems that look names up ignoring case (FAT, exFAT, NTFS): there a
// look-up of one name can find a file of another.
bool KnownToIgnoreCase(int dirFd) {
  struct statfs fs {};
  if (fstatfs(dirFd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44:      // FAT
    case 0x2011BAB0:  // exFAT
    case 0x5346544e:  // NTFS
    case 0x7366746e:  // NTFS (ntfs3)
      return true;
    default:
      return false;
  }
}

// The directory holds an entry of exactly this name (not one that differs
// in case alone).
bool HoldsExactName(int dirFd, const std::string& name) {
  const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (name == entry->d_name) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The name looked up in the directory found another file's, one that
// differs from it in case alone. A file system served by a program (FUSE:
// FAT through fusefat) or over the network shows no type to know it by, and
// its inode numbers may follow the name looked up rather than the file:
// where the name in other letters answers too, the listing decides.
bool FoundUnderAnotherCase(int dirFd, const std::string& name, HostCallCounters& counters) {
  if (!KnownToIgnoreCase(dirFd)) {
    std::string other = UpperAscii(name);
    if (other == name) other = LowerAscii(name);
    if (other == name) return false;  // no letters to differ in
    struct stat st {};
    ++counters.stats;
    if (fstatat(dirFd, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  }
  return !HoldsExactName(dirFd, name);
}

// A temporary name nobody can guess ahead: "QV" and six random letters or
// digits, ".$$$".
std::string RandomTemporaryName() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 2654435761u ^ static_cast<uint64_t>(getpid());
    for (auto& byte : random) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005u + 1442695040888963407u;
    }
  }
  std::string name = "QV";
  for (unsigned char byte : random) name.push_back(kLetters[byte % 36]);
  return name + ".$$$";
}

// Unnamed files can be linked into place through /proc without privilege.
bool ProcFdAvailable() {
  static const bool available = access("/proc/self/fd", X_OK) == 0;
  return available;
}

}  // namespace

namespace {

// Bytes from one descriptor to another at the given offsets, in the
// kernel where it can, else through a buffer. Answers the count moved (0
// at the end of the source), or -1 with errno.
ssize_t MoveBytes(int in, off_t& inAt, int out, off_t& outAt, size_t count) {
  const ssize_t moved = copy_file_range(in, &inAt, out, &outAt, count, 0);
  if (moved >= 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
    return moved;
  }
  char buffer[65536];
  const ssize_t got = pread(in, buffer, std::min(count, sizeof buffer), inAt);
  if (got <= 0) return got;
  const ssize_t put = pwrite(out, buffer, static_cast<size_t>(got), outAt);
  if (put < 0) return -1;
  inAt += put;
  outAt += put;
  return put;
}

bool OutOfRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace

namespace {

// A permission the target's file system cannot hold (FAT keeps no owner,
// no mode but read-only, no extended attributes) is left behind, as cp -p
// completes such a copy; anything else is a failure. A FUSE file system
// that has no call for it at all answers ENOSYS (fusefat has no chmod and
// no chown).
bool CannotHold(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Every extended attribute of one file onto another. Namespaces the user
// may not write (trusted, security) are left, as mv leaves them.
bool CopyExtendedAttributes(int from, int to) {
  std::vector<char> names(4096);
  ssize_t length = flistxattr(from, names.data(), names.size());
  if (length < 0 && errno == ERANGE) {
    length = flistxattr(from, nullptr, 0);
    if (length < 0) return false;
    names.resize(static_cast<size_t>(length));
    length = flistxattr(from, names.data(), names.size());
  }
  if (length < 0) return errno == ENOTSUP;
  for (ssize_t at = 0; at < length;) {
    const char* name = names.data() + at;
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) continue;
    std::vector<char> value(static_cast<size_t>(size));
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got < 0) continue;
    if (fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) != 0 && !CannotHold(errno)) return false;
  }
  return true;
}

}  // namespace

PendingCopy::~PendingCopy() { DropTemporaryName(); }

void PendingCopy::Finished() {
  hostName.clear();
  pendingPath_.clear();
  unnamed_ = false;
}

DosStatus PendingCopy::ChooseTarget(const DosOpenFile& source, char drive, const std::string& targetDir) {
  DosHostContext& host = services_.host;
  replaces_ = false;
  hostDir = targetDir;
  finalName_ = source.hostName;
  if (const int error = host.OpenDirectoryOf(drive, targetDir, dir); error != 0) {
    return host.Failure(error, IoKind::kOther, targetDir);
  }
  struct stat st {};
  ++host.counters.stats;
  if (fstatat(dir.Get(), finalName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return DosStatus::Success();
    return host.Failure(errno, IoKind::kOther, JoinHostPath(targetDir, finalName_));
  }
  if (S_ISLNK(st.st_mode)) {
    // A link of the source's name: the copy is written through it, to the
    // file it points to (never through a dangling one, nor through another
    // user's link to a file that user does not own).
    ReachedEntry reached;
    if (const int error = ReachEntry(dir.Get(), finalName_, host.rules, reached); error != 0) {
      host.lastError = HostErrorInfo{error, JoinHostPath(targetDir, finalName_)};
      return DosStatus::Error(kDosAccessDenied);
    }
    if (reached.name == ".") return DosStatus::Error(kDosAccessDenied);
    st = reached.status;
    dir.Own(std::move(reached.directory));
    finalName_ = reached.name;
    hostDir = KernelPathOf(dir.Get(), targetDir);
  } else if (FoundUnderAnotherCase(dir.Get(), finalName_, host.counters)) {
    // The name found is another file's that differs in case alone: never
    // replaced, and this file system cannot hold both.
    host.lastError = HostErrorInfo{EEXIST, JoinHostPath(targetDir, finalName_)};
    return DosStatus::Error(kDosAccessDenied);
  }
  if (!S_ISREG(st.st_mode)) return DosStatus::Error(kDosAccessDenied);
  struct stat own {};
  ++host.counters.stats;
  if (fstat(source.fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) {
    return DosStatus::Error(kDosAccessDenied);  // the source itself
  }
  unsigned stored = 0;
  HostFd target(openat(dir.Get(), finalName_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  const bool recordSaysReadOnly =
      target.Valid() && services_.attributes.ReadRecord(DescriptorPath(target.Get()), -1, st.st_dev, stored) &&
      (stored & kAttrReadOnly) != 0;
  if ((st.st_mode & S_IWUSR) == 0 || recordSaysReadOnly) return DosStatus::Error(kDosAccessDenied);
  replaces_ = true;
  return DosStatus::Success();
}

DosStatus PendingCopy::Start(DosFileServices& services, CopyDeviceNotes& notes, const DosOpenFile& source,
                             const Resolved& destination, std::unique_ptr<PendingCopy>& copy) {
  auto file = std::make_unique<PendingCopy>(services, notes);
  DosStatus status = file->ChooseTarget(source, destination.drive, destination.hostDir);
  if (!status.Ok()) return status;
  services.names.CheckTableCurrent(file->hostDir);
  status = file->MakeFile();
  if (!status.Ok()) return status;
  file->access = kOpenReadWrite;
  file->dev = source.dev;
  file->offsetAtStart = true;
  copy = std::move(file);
  return DosStatus::Success();
}

DosStatus PendingCopy::MakeFile() {
  DosHostContext& host = services_.host;
  struct stat dirStat {};
  ++host.counters.stats;
  if (fstat(dir.Get(), &dirStat) == 0) {
    // What a new file there is given: our owner, and the directory's group
    // where the directory passes its group on.
    uid_ = host.euid;
    gid_ = (dirStat.st_mode & S_ISGID) != 0 ? dirStat.st_gid : host.egid;
    targetDev_ = dirStat.st_dev;
  }
  // An unnamed file first: nobody can take its name or find it, and a
  // kill leaves nothing behind. Readable by its owner alone until complete.
  ++host.counters.opens;
  if (ProcFdAvailable()) {
    fd = openat(dir.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    unnamed_ = fd >= 0;
  }
  for (int n = 0; n < 100 && fd < 0; ++n) {
    const std::string name = RandomTemporaryName();
    fd = openat(dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      hostName = name;
      pendingPath_ = JoinHostPath(hostDir, name);
    } else if (errno != EEXIST) {
      return host.Failure(errno, IoKind::kWrite, JoinHostPath(hostDir, name));
    }
  }
  if (fd < 0) return DosStatus::Error(kDosAccessDenied);
  if (!unnamed_) RegisterPendingFile(pendingPath_);
  return DosStatus::Success();
}

DosStatus CopyFileBytes(DosHostContext& host, DosOpenFile& inFile, DosOpenFile& outFile, uint32_t count,
                        uint32_t& read, uint32_t& written) {
  read = written = 0;
  DosOpenFile* in = &inFile;
  DosOpenFile* out = &outFile;
  // Both positions are kept by the handles, not the descriptors: a copy in
  // many steps costs no seeks between them.
  off_t inAt = in->PositionOf();
  off_t outAt = out->PositionOf();
  if (inAt < 0 || outAt < 0) return MapErrno(errno, IoKind::kRead);
  DosStatus status = DosStatus::Success();
  while (read < count) {
    const off_t want = count - read;
    if (!in->mayHaveHoles && in->dataFrom < 0) {
      // All data: moved until the system says the source has ended.
      in->dataFrom = 0;
      in->dataEnd = std::numeric_limits<off_t>::max();
    }
    if (inAt < in->dataFrom || inAt >= in->dataEnd) {
      in->dataFrom = in->dataEnd = -1;
      ++host.counters.seeks;
      off_t dataAt = lseek(in->fd, inAt, SEEK_DATA);
      if (dataAt < 0 && errno == ENXIO) {
        // No data from here on: the end, or a hole up to it.
        struct stat st {};
        ++host.counters.stats;
        if (fstat(in->fd, &st) != 0 || st.st_size <= inAt) break;
        dataAt = st.st_size;
      } else if (dataAt < 0) {
        dataAt = inAt;  // no hole information: all of it is data
      }
      const off_t hole = std::min(want, dataAt - inAt);
      if (hole > 0) {
        // A hole is passed over in both files; the copy's length follows.
        ++host.counters.others;
        if (ftruncate(out->fd, outAt + hole) != 0) {
          if (!OutOfRoom(errno)) status = MapErrno(errno, IoKind::kWrite);
          read += static_cast<uint32_t>(hole);
          break;
        }
        inAt += hole;
        outAt += hole;
        read += static_cast<uint32_t>(hole);
        written += static_cast<uint32_t>(hole);
        continue;
      }
      ++host.counters.seeks;
      const off_t holeAt = lseek(in->fd, inAt, SEEK_HOLE);
      in->dataFrom = inAt;
      in->dataEnd = holeAt > inAt ? holeAt : inAt + want;
    }
    const off_t run = std::min(want, in->dataEnd - inAt);
    ++host.counters.writes;
    const ssize_t moved = MoveBytes(in->fd, inAt, out->fd, outAt, static_cast<size_t>(run));
    if (moved < 0) {
      if (errno == EINTR) continue;
      if (OutOfRoom(errno)) {
        read += static_cast<uint32_t>(run);  // the source had them; the copy has no room
      } else {
        status = MapErrno(errno, IoKind::kWrite);
      }
      break;
    }
    if (moved == 0) {
      in->dataFrom = in->dataEnd = -1;  // the source ends sooner than it did
      break;
    }
    read += static_cast<uint32_t>(moved);
    written += static_cast<uint32_t>(moved);
  }
  in->position = inAt;
  out->position = outAt;
  return status;
}

DosStatus PendingCopy::Commit(const DosOpenFile& source, bool keepEverything) {
  DosHostContext& host = services_.host;
  const DosOpenFile* in = &source;
  const std::string finalPath = JoinHostPath(hostDir, finalName_);
  struct stat st {};
  ++host.counters.stats;
  DosStatus status = DosStatus::Success();
  if (fstat(in->fd, &st) != 0) status = host.Failure(errno, IoKind::kRead, finalPath);
  // The superuser's copy keeps the file's owner; anyone else's copy is
  // theirs, as a copy made with cp is.
  const bool ownerDiffers = st.st_uid != uid_ || st.st_gid != gid_;
  if (status.Ok() && ownerDiffers) {
    ++host.counters.others;
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && !CannotHold(errno)) {
      status = host.Failure(errno, IoKind::kWrite, finalPath);
    }
  }
  // A copy is a plain new file (its owner may write it) with the source's
  // permission bits, as cp gives a new file; a move keeps the bits it had,
  // setuid and setgid included.
  const mode_t mode = keepEverything ? (st.st_mode & 07777)
                                     : (((st.st_mode & 0777) | S_IWUSR) & ~CurrentUmask());
  ++host.counters.others;
  if (status.Ok() && fchmod(fd, mode) != 0 && !CannotHold(errno)) {
    status = host.Failure(errno, IoKind::kWrite, finalPath);
  }
  if (status.Ok() && keepEverything) {
    ++host.counters.xattrWrites;
    if (!CopyExtendedAttributes(in->fd, fd)) status = host.Failure(errno, IoKind::kWrite, finalPath);
  } else if (status.Ok()) {
    // Samba's record travels with the copy, saying archive only.
    const int error = services_.attributes.CarryArchiveOnly(in->fd, in->dev, fd);
    if (error != 0 && !CannotHold(error)) status = host.Failure(error, IoKind::kWrite, finalPath);
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ++host.counters.others;
  if (status.Ok() && futimens(fd, times) != 0 && !CannotHold(errno)) {
    status = host.Failure(errno, IoKind::kWrite, finalPath);
  }
  // The time as the file system keeps it (FAT: in two-second steps), to see
  // below that it came through the close and the rename.
  // Looked at until a device has shown that its renames keep the time.
  if (status.Ok() && unnamed_ && !replaces_) return LinkUnderFinalName(finalPath);
  struct stat stamped {};
  const dev_t targetDev = targetDev_;
  const bool timeMayMove = notes_.renameKeepsTime.count(targetDev) == 0;
  if (timeMayMove) ++host.counters.stats;
  const bool stampKnown = timeMayMove && status.Ok() && fstat(fd, &stamped) == 0;
  if (status.Ok() && unnamed_) status = NameUnnamed();
  if (!status.Ok()) {
    Abandon();
    return status;
  }
  const int descriptor = fd;
  fd = -1;
  if (host.Close(descriptor) != 0 && errno != EINTR) {
    const int error = errno;
    DropTemporaryName();
    Finished();
    return host.Failure(error, IoKind::kWrite, finalPath);
  }
  // The complete copy takes its name in one step, in the directory it was
  // written in; a new name never replaces a file that appeared there
  // meanwhile.
  ++host.counters.others;
  const int dirFd = dir.Get();
  const int error = replaces_
                        ? (renameat(dirFd, hostName.c_str(), dirFd, finalName_.c_str()) == 0 ? 0 : errno)
                        : RenameNoReplaceAt(dirFd, hostName, dirFd, finalName_);
  if (error != 0) {
    DropTemporaryName();
    Finished();
    if (error == EEXIST) return DosStatus::Error(kDosAccessDenied);
    return host.Failure(error, IoKind::kWrite, finalPath);
  }
  ForgetPendingFile(pendingPath_);
  // A file system may give a renamed file the time of the rename (FAT
  // through fusefat): the copy gets its time again, under the name it has
  // just taken.
  if (stampKnown) {
    struct stat placed {};
    ++host.counters.stats;
    if (fstatat(dirFd, finalName_.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0) {
      if (placed.st_mtim.tv_sec != stamped.st_mtim.tv_sec || placed.st_mtim.tv_nsec != stamped.st_mtim.tv_nsec) {
        ++host.counters.others;
        utimensat(dirFd, finalName_.c_str(), times, AT_SYMLINK_NOFOLLOW);
      } else {
        notes_.renameKeepsTime.insert(targetDev);
      }
    }
  }
  Finished();
  if (replaces_) {
    services_.names.DirectoryChanged(hostDir);
    services_.names.EntryChanged(hostDir, finalName_);
  } else {
    services_.names.EntryAdded(hostDir, finalName_);
  }
  return DosStatus::Success();
}

// A complete unnamed copy that replaces nothing takes its final name in one
// link: the link fails when a file of that name appeared meanwhile, as the
// rename of a named copy does, and a link keeps the file's time.
DosStatus PendingCopy::LinkUnderFinalName(const std::string& finalPath) {
  DosHostContext& host = services_.host;
  ++host.counters.others;
  if (linkat(AT_FDCWD, DescriptorPath(fd).c_str(), dir.Get(), finalName_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    const int error = errno;
    Abandon();
    if (error == EEXIST) return DosStatus::Error(kDosAccessDenied);
    return host.Failure(error, IoKind::kWrite, finalPath);
  }
  struct stat linked {};
  const bool known = fstat(fd, &linked) == 0;
  const int descriptor = fd;
  fd = -1;
  if (host.Close(descriptor) != 0 && errno != EINTR) {
    const int error = errno;
    // The name goes again only while it still names this copy.
    struct stat named {};
    if (known && fstatat(dir.Get(), finalName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == linked.st_dev && named.st_ino == linked.st_ino) {
      unlinkat(dir.Get(), finalName_.c_str(), 0);
    }
    Finished();
    services_.names.DirectoryChanged(hostDir);
    return host.Failure(error, IoKind::kWrite, finalPath);
  }
  Finished();
  services_.names.EntryAdded(hostDir, finalName_);
  return DosStatus::Success();
}

DosStatus PendingCopy::NameUnnamed() {
  DosHostContext& host = services_.host;
  // A name of its own first, then the final one as a named copy takes it.
  for (int n = 0; n < 100; ++n) {
    const std::string name = RandomTemporaryName();
    ++host.counters.others;
    if (linkat(AT_FDCWD, DescriptorPath(fd).c_str(), dir.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      unnamed_ = false;
      hostName = name;
      pendingPath_ = JoinHostPath(hostDir, name);
      RegisterPendingFile(pendingPath_);
      return DosStatus::Success();
    }
    if (errno != EEXIST) return host.Failure(errno, IoKind::kWrite, hostDir);
  }
  return DosStatus::Error(kDosAccessDenied);
}

void PendingCopy::DropTemporaryName() {
  DosHostContext& host = services_.host;
  if (hostName.empty() || unnamed_) return;
  ++host.counters.others;
  unlinkat(dir.Get(), hostName.c_str(), 0);
  ForgetPendingFile(pendingPath_);
}

DosStatus PendingCopy::Abandon() {
  services_.host.Close(fd);
  fd = -1;
  DropTemporaryName();
  const bool named = !unnamed_;
  Finished();
  if (named) services_.names.DirectoryChanged(hostDir);
  return DosStatus::Success();
}

}  // namespace quirval::dos
