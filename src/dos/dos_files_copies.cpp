// Copies that lose nothing: written under a temporary name beside the
// file they replace or join, holes kept, the details carried over, and put
// in place in one step when complete.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "dos/dos_attribute_record.h"

#include "dos/dos_files_impl.h"

namespace quirval::platform {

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

// --- Copies ----------------------------------------------------------------------------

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

DosStatus HostDosFiles::CopyTarget(const OpenFile& source, char drive, const std::string& hostDir,
                                   OpenFile& copy) {
  copy.replaces = false;
  copy.hostDir = hostDir;
  copy.finalName = source.hostName;
  if (const int error = OpenDirectoryOf(drive, hostDir, copy.dir); error != 0) {
    return HostFailure(error, static_cast<int>(IoKind::kOther), hostDir);
  }
  struct stat st {};
  ++counters.stats;
  if (fstatat(copy.dir.Get(), copy.finalName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return DosStatus::Success();
    return HostFailure(errno, static_cast<int>(IoKind::kOther), JoinHostPath(hostDir, copy.finalName));
  }
  if (S_ISLNK(st.st_mode)) {
    // A link of the source's name: the copy is written through it, to the
    // file it points to (never through a dangling one, nor through another
    // user's link to a file that user does not own).
    ReachedEntry reached;
    if (const int error = ReachEntry(copy.dir.Get(), copy.finalName, rules_, reached); error != 0) {
      lastError_ = HostErrorInfo{error, JoinHostPath(hostDir, copy.finalName)};
      return DosStatus::Error(kDosAccessDenied);
    }
    if (reached.name == ".") return DosStatus::Error(kDosAccessDenied);
    st = reached.status;
    copy.dir.Own(std::move(reached.directory));
    copy.finalName = reached.name;
    copy.hostDir = KernelPathOf(copy.dir.Get(), hostDir);
  } else if (FoundUnderAnotherCase(copy.dir.Get(), copy.finalName, counters)) {
    // The name found is another file's that differs in case alone: never
    // replaced, and this file system cannot hold both.
    lastError_ = HostErrorInfo{EEXIST, JoinHostPath(hostDir, copy.finalName)};
    return DosStatus::Error(kDosAccessDenied);
  }
  if (!S_ISREG(st.st_mode)) return DosStatus::Error(kDosAccessDenied);
  struct stat own {};
  ++counters.stats;
  if (fstat(source.fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) {
    return DosStatus::Error(kDosAccessDenied);  // the source itself
  }
  unsigned stored = 0;
  HostFd target(openat(copy.dir.Get(), copy.finalName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  const bool recordSaysReadOnly =
      target.Valid() && ReadDosAttrib(DescriptorPath(target.Get()), -1, st.st_dev, stored) &&
      (stored & kAttrReadOnly) != 0;
  if ((st.st_mode & S_IWUSR) == 0 || recordSaysReadOnly) return DosStatus::Error(kDosAccessDenied);
  copy.replaces = true;
  return DosStatus::Success();
}

DosStatus HostDosFiles::CreateCopy(DosHandle source, std::string_view destinationPath,
                                       DosHandle& copy) {
  copy = 0;
  OpenFile* from = FileOf(source);
  if (from == nullptr) return DosStatus::Error(kDosInvalidHandle);
  DosHandle slot = 0;
  if (!FreeHandle(slot)) return DosStatus::Error(kDosTooManyOpenFiles);
  from = FileOf(source);  // the table may have grown
  // The copy lands under the source's host name, which CopyTarget looks up
  // itself: the destination's own last name is not looked for.
  Resolved r;
  DosStatus status =
      WithRetry([&](bool fresh) { return ResolveArgument(destinationPath, fresh, r, /*lookUpFinal=*/false); });
  if (!status.Ok()) return status;
  OpenFile file;
  status = CopyTarget(*from, r.drive, r.hostDir, file);
  if (!status.Ok()) return status;
  CheckTableCurrent(file.hostDir);
  struct stat dirStat {};
  ++counters.stats;
  if (fstat(file.dir.Get(), &dirStat) == 0) {
    // What a new file there is given: our owner, and the directory's group
    // where the directory passes its group on.
    file.uid = euid_;
    file.gid = (dirStat.st_mode & S_ISGID) != 0 ? dirStat.st_gid : egid_;
    file.targetDev = dirStat.st_dev;
  }
  // An unnamed file first: nobody can take its name or find it, and a
  // kill leaves nothing behind. Readable by its owner alone until complete.
  ++counters.opens;
  if (ProcFdAvailable()) {
    file.fd = openat(file.dir.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    file.unnamed = file.fd >= 0;
  }
  for (int n = 0; n < 100 && file.fd < 0; ++n) {
    const std::string name = RandomTemporaryName();
    file.fd = openat(file.dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd >= 0) {
      file.hostName = name;
      file.pendingPath = JoinHostPath(file.hostDir, name);
    } else if (errno != EEXIST) {
      return HostFailure(errno, static_cast<int>(IoKind::kWrite), JoinHostPath(file.hostDir, name));
    }
  }
  if (file.fd < 0) return DosStatus::Error(kDosAccessDenied);
  if (!file.unnamed) RegisterPendingFile(file.pendingPath);
  file.copy = true;
  file.access = kOpenReadWrite;
  file.dev = from->dev;
  file.offsetAtStart = true;
  files_[slot - kFirstHandle] = std::move(file);
  copy = slot;
  return DosStatus::Success();
}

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

DosStatus HostDosFiles::CopyBytes(DosHandle source, DosHandle copy, uint32_t count, uint32_t& read,
                                      uint32_t& written) {
  read = written = 0;
  OpenFile* in = FileOf(source);
  OpenFile* out = FileOf(copy);
  if (in == nullptr || out == nullptr) return DosStatus::Error(kDosInvalidHandle);
  // Both positions are kept by the handles, not the descriptors: a copy in
  // many steps costs no seeks between them.
  off_t inAt = PositionOf(*in);
  off_t outAt = PositionOf(*out);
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
      ++counters.seeks;
      off_t dataAt = lseek(in->fd, inAt, SEEK_DATA);
      if (dataAt < 0 && errno == ENXIO) {
        // No data from here on: the end, or a hole up to it.
        struct stat st {};
        ++counters.stats;
        if (fstat(in->fd, &st) != 0 || st.st_size <= inAt) break;
        dataAt = st.st_size;
      } else if (dataAt < 0) {
        dataAt = inAt;  // no hole information: all of it is data
      }
      const off_t hole = std::min(want, dataAt - inAt);
      if (hole > 0) {
        // A hole is passed over in both files; the copy's length follows.
        ++counters.others;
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
      ++counters.seeks;
      const off_t holeAt = lseek(in->fd, inAt, SEEK_HOLE);
      in->dataFrom = inAt;
      in->dataEnd = holeAt > inAt ? holeAt : inAt + want;
    }
    const off_t run = std::min(want, in->dataEnd - inAt);
    ++counters.writes;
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

DosStatus HostDosFiles::CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) {
  OpenFile* in = FileOf(source);
  OpenFile* out = FileOf(copy);
  if (in == nullptr || out == nullptr || !out->copy) return DosStatus::Error(kDosInvalidHandle);
  const std::string finalPath = JoinHostPath(out->hostDir, out->finalName);
  struct stat st {};
  ++counters.stats;
  DosStatus status = DosStatus::Success();
  if (fstat(in->fd, &st) != 0) status = HostFailure(errno, static_cast<int>(IoKind::kRead), finalPath);
  // The superuser's copy keeps the file's owner; anyone else's copy is
  // theirs, as a copy made with cp is.
  const bool ownerDiffers = st.st_uid != out->uid || st.st_gid != out->gid;
  if (status.Ok() && ownerDiffers) {
    ++counters.others;
    if (fchown(out->fd, st.st_uid, st.st_gid) != 0 && !CannotHold(errno)) {
      status = HostFailure(errno, static_cast<int>(IoKind::kWrite), finalPath);
    }
  }
  // A copy is a plain new file (its owner may write it) with the source's
  // permission bits, as cp gives a new file; a move keeps the bits it had,
  // setuid and setgid included.
  const mode_t mode = keepEverything ? (st.st_mode & 07777)
                                     : (((st.st_mode & 0777) | S_IWUSR) & ~CurrentUmask());
  ++counters.others;
  if (status.Ok() && fchmod(out->fd, mode) != 0 && !CannotHold(errno)) {
    status = HostFailure(errno, static_cast<int>(IoKind::kWrite), finalPath);
  }
  if (status.Ok() && keepEverything) {
    ++counters.xattrWrites;
    if (!CopyExtendedAttributes(in->fd, out->fd)) status = HostFailure(errno, static_cast<int>(IoKind::kWrite), finalPath);
  } else if (status.Ok()) {
    // Samba's record travels with the copy, saying archive only.
    std::string record;
    unsigned stored = 0;
    if (ReadDosAttribBytes({}, in->fd, in->dev, record) && ParseDosAttributeRecord(record, stored)) {
      const std::string plain = UpdateDosAttributeRecord(record, kAttrArchive);
      ++counters.xattrWrites;
      if (fsetxattr(out->fd, kDosAttribXattr, plain.data(), plain.size(), 0) != 0 && !CannotHold(errno)) {
        status = HostFailure(errno, static_cast<int>(IoKind::kWrite), finalPath);
      }
    }
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ++counters.others;
  if (status.Ok() && futimens(out->fd, times) != 0 && !CannotHold(errno)) {
    status = HostFailure(errno, static_cast<int>(IoKind::kWrite), finalPath);
  }
  // The time as the file system keeps it (FAT: in two-second steps), to see
  // below that it came through the close and the rename.
  // Looked at until a device has shown that its renames keep the time.
  struct stat stamped {};
  const dev_t targetDev = out->targetDev;
  const bool timeMayMove = renameKeepsTime_.count(targetDev) == 0;
  if (timeMayMove) ++counters.stats;
  const bool stampKnown = timeMayMove && status.Ok() && fstat(out->fd, &stamped) == 0;
  if (status.Ok() && out->unnamed) status = NameUnnamedCopy(*out);
  if (!status.Ok()) {
    AbandonCopy(copy);
    return status;
  }
  const int fd = out->fd;
  out->fd = -1;
  if (HostClose(fd) != 0 && errno != EINTR) {
    const int error = errno;
    DropTemporaryName(*out);
    *out = OpenFile{};
    return HostFailure(error, static_cast<int>(IoKind::kWrite), finalPath);
  }
  // The complete copy takes its name in one step, in the directory it was
  // written in; a new name never replaces a file that appeared there
  // meanwhile.
  ++counters.others;
  const int dirFd = out->dir.Get();
  const int error = out->replaces
                        ? (renameat(dirFd, out->hostName.c_str(), dirFd, out->finalName.c_str()) == 0 ? 0 : errno)
                        : RenameNoReplaceAt(dirFd, out->hostName, dirFd, out->finalName);
  if (error != 0) {
    DropTemporaryName(*out);
    *out = OpenFile{};
    if (error == EEXIST) return DosStatus::Error(kDosAccessDenied);
    return HostFailure(error, static_cast<int>(IoKind::kWrite), finalPath);
  }
  ForgetPendingFile(out->pendingPath);
  // A file system may give a renamed file the time of the rename (FAT
  // through fusefat): the copy gets its time again, under the name it has
  // just taken.
  if (stampKnown) {
    struct stat placed {};
    ++counters.stats;
    if (fstatat(dirFd, out->finalName.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0) {
      if (placed.st_mtim.tv_sec != stamped.st_mtim.tv_sec || placed.st_mtim.tv_nsec != stamped.st_mtim.tv_nsec) {
        ++counters.others;
        utimensat(dirFd, out->finalName.c_str(), times, AT_SYMLINK_NOFOLLOW);
      } else {
        renameKeepsTime_.insert(targetDev);
      }
    }
  }
  const std::string directory = out->hostDir;
  const std::string name = out->finalName;
  const bool replaced = out->replaces;
  *out = OpenFile{};
  if (replaced) {
    DirectoryChanged(directory);
    EntryChanged(directory, name);
  } else {
    EntryAdded(directory, name);
  }
  return DosStatus::Success();
}

DosStatus HostDosFiles::NameUnnamedCopy(OpenFile& out) {
  // A name of its own first, then the final one as a named copy takes it.
  for (int n = 0; n < 100; ++n) {
    const std::string name = RandomTemporaryName();
    ++counters.others;
    if (linkat(AT_FDCWD, DescriptorPath(out.fd).c_str(), out.dir.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      out.unnamed = false;
      out.hostName = name;
      out.pendingPath = JoinHostPath(out.hostDir, name);
      RegisterPendingFile(out.pendingPath);
      return DosStatus::Success();
    }
    if (errno != EEXIST) return HostFailure(errno, static_cast<int>(IoKind::kWrite), out.hostDir);
  }
  return DosStatus::Error(kDosAccessDenied);
}

void HostDosFiles::DropTemporaryName(OpenFile& out) {
  if (out.hostName.empty() || out.unnamed) return;
  ++counters.others;
  unlinkat(out.dir.Get(), out.hostName.c_str(), 0);
  ForgetPendingFile(out.pendingPath);
}

DosStatus HostDosFiles::AbandonCopy(DosHandle copy) {
  OpenFile* out = FileOf(copy);
  if (out == nullptr || !out->copy) return DosStatus::Error(kDosInvalidHandle);
  HostClose(out->fd);
  out->fd = -1;
  DropTemporaryName(*out);
  const std::string directory = out->hostDir;
  const bool named = !out->unnamed;
  *out = OpenFile{};
  if (named) DirectoryChanged(directory);
  return DosStatus::Success();
}

DosStatus HostDosFiles::GetExactFileTime(DosHandle handle, HostFileTime& time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(file->fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  time = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return DosStatus::Success();
}

DosStatus HostDosFiles::GetLengthAndTime(DosHandle handle, uint64_t& length, HostFileTime& time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  struct stat st {};
  ++counters.stats;
  if (fstat(file->fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  length = static_cast<uint64_t>(st.st_size);
  time = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return DosStatus::Success();
}

DosStatus HostDosFiles::SetExactFileTime(DosHandle handle, HostFileTime time) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosStatus::Error(kDosInvalidHandle);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time.seconds, time.nanoseconds}};
  ++counters.others;
  if (futimens(file->fd, times) != 0) return MapErrno(errno, IoKind::kWrite);
  EntryChanged(file->hostDir, file->hostName);
  // The file's details are given back with its time: setuid and setgid too.
  if (file->written && !KeepSetIdBits(*file)) return DosStatus::Error(kDosAccessDenied);
  return DosStatus::Success();
}

DosStatus HostDosFiles::SameFile(std::string_view pathA, std::string_view pathB, bool& same) {
  same = false;
  Resolved a, b;
  DosStatus status = Resolve(pathA, false, a);
  if (status.Ok()) status = Resolve(pathB, false, b, /*lookUpFinal=*/false);
  if (!status.Ok()) return status;
  // A file that is not there is no other file's twin. Two paths through
  // different directories are taken for different files without a look at
  // the second name: one file under two names in two directories (a hard
  // link) is the copy's own business, and it never replaces its source.
  if (!a.exists || !b.hasFinal || !SameHostDirectory(a.hostDir, b.hostDir)) {
    return DosStatus::Success();
  }
  status = Resolve(pathB, false, b);
  if (!status.Ok()) return status;
  if (!b.exists) return DosStatus::Success();
  struct stat sa {}, sb {};
  if (HostStat(JoinHostPath(b.hostDir, b.hostName), sb) != 0 ||
      HostStat(JoinHostPath(a.hostDir, a.hostName), sa) != 0) {
    return DosStatus::Success();
  }
  same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return DosStatus::Success();
}

}  // namespace quirval::platform
