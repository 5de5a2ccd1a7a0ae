// Copies that lose nothing: written under a temporary name beside the
// file they replace or join, holes kept, the details carried over, and put
// in place in one step when complete.
#include <fcntl.h>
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

DosStatus HostDosFiles::CopyTarget(const OpenFile& source, const std::string& hostDir,
                                       std::string& finalPath, bool& replaces) {
  finalPath = JoinHostPath(hostDir, source.hostName);
  replaces = false;
  struct stat st {};
  ++counters.stats;
  if (lstat(finalPath.c_str(), &st) != 0) {
    return errno == ENOENT ? DosStatus::Success() : MapErrno(errno, IoKind::kOther);
  }
  if (S_ISLNK(st.st_mode)) {
    // A link of the source's name: the copy is written through it, to the
    // file it points to (never through a dangling one).
    char* resolved = realpath(finalPath.c_str(), nullptr);
    if (resolved == nullptr) return DosStatus::Error(kDosAccessDenied);
    finalPath = resolved;
    free(resolved);
    if (HostStat(finalPath, st) != 0) return DosStatus::Error(kDosAccessDenied);
  }
  if (!S_ISREG(st.st_mode)) return DosStatus::Error(kDosAccessDenied);
  struct stat own {};
  ++counters.stats;
  if (fstat(source.fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) {
    return DosStatus::Error(kDosAccessDenied);  // the source itself
  }
  const size_t slash = finalPath.rfind('/');
  const std::string name = finalPath.substr(slash + 1);
  if ((AttributesOf(finalPath, name, st) & kAttrReadOnly) != 0) return DosStatus::Error(kDosAccessDenied);
  replaces = true;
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
  status = CopyTarget(*from, r.hostDir, file.finalPath, file.replaces);
  if (!status.Ok()) return status;
  const std::string directory = file.finalPath.substr(0, file.finalPath.rfind('/'));
  struct stat dirStat {};
  if (CheckTableCurrent(directory.empty() ? "/" : directory, &dirStat)) {
    // What a new file there is given: our owner, and the directory's group
    // where the directory passes its group on.
    file.uid = euid_;
    file.gid = (dirStat.st_mode & S_ISGID) != 0 ? dirStat.st_gid : egid_;
  }
  for (int n = 0; n < 1000 && file.fd < 0; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "QVTMP%03d.$$$", n);
    const std::string temp = JoinHostPath(directory.empty() ? "/" : directory, name);
    // Readable by its owner alone until it is complete and given its mode.
    file.fd = HostOpen(temp, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (file.fd >= 0) {
      file.pendingPath = temp;
      file.hostName = name;
    } else if (errno != EEXIST) {
      return MapErrno(errno, IoKind::kWrite);
    }
  }
  if (file.fd < 0) return DosStatus::Error(kDosAccessDenied);
  RegisterPendingFile(file.pendingPath);
  file.hostDir = directory;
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
    if (fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) != 0 && errno != ENOTSUP &&
        errno != EPERM) {
      return false;
    }
  }
  return true;
}

}  // namespace

DosStatus HostDosFiles::CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) {
  OpenFile* in = FileOf(source);
  OpenFile* out = FileOf(copy);
  if (in == nullptr || out == nullptr || out->pendingPath.empty()) {
    return DosStatus::Error(kDosInvalidHandle);
  }
  struct stat st {};
  ++counters.stats;
  DosStatus status = DosStatus::Success();
  if (fstat(in->fd, &st) != 0) status = MapErrno(errno, IoKind::kRead);
  // The superuser's copy keeps the file's owner; anyone else's copy is
  // theirs, as a copy made with cp is.
  const bool ownerDiffers = st.st_uid != out->uid || st.st_gid != out->gid;
  if (status.Ok() && ownerDiffers) {
    ++counters.others;
    if (fchown(out->fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) status = MapErrno(errno, IoKind::kWrite);
  }
  // A copy is a plain new file (its owner may write it) with the source's
  // permission bits, as cp gives a new file; a move keeps the bits it had,
  // setuid and setgid included.
  const mode_t mode = keepEverything ? (st.st_mode & 07777)
                                     : (((st.st_mode & 0777) | S_IWUSR) & ~CurrentUmask());
  ++counters.others;
  if (status.Ok() && fchmod(out->fd, mode) != 0) status = MapErrno(errno, IoKind::kWrite);
  if (status.Ok() && keepEverything) {
    ++counters.xattrWrites;
    if (!CopyExtendedAttributes(in->fd, out->fd)) status = MapErrno(errno, IoKind::kWrite);
  } else if (status.Ok()) {
    // Samba's record travels with the copy, saying archive only.
    std::string record;
    unsigned stored = 0;
    if (ReadDosAttribBytes({}, in->fd, in->dev, record) && ParseDosAttributeRecord(record, stored)) {
      const std::string plain = UpdateDosAttributeRecord(record, kAttrArchive);
      ++counters.xattrWrites;
      if (fsetxattr(out->fd, kDosAttribXattr, plain.data(), plain.size(), 0) != 0 && errno != ENOTSUP) {
        status = MapErrno(errno, IoKind::kWrite);
      }
    }
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ++counters.others;
  if (status.Ok() && futimens(out->fd, times) != 0) status = MapErrno(errno, IoKind::kWrite);
  if (!status.Ok()) {
    AbandonCopy(copy);
    return status;
  }
  const int fd = out->fd;
  out->fd = -1;
  if (HostClose(fd) != 0 && errno != EINTR) {
    const int error = errno;
    out->fd = -1;
    unlink(out->pendingPath.c_str());
    ForgetPendingFile(out->pendingPath);
    *out = OpenFile{};
    return MapErrno(error, IoKind::kWrite);
  }
  // The complete copy takes its name in one step; a new name never
  // replaces a file that appeared there meanwhile.
  ++counters.others;
  const int error = out->replaces ? (rename(out->pendingPath.c_str(), out->finalPath.c_str()) == 0 ? 0 : errno)
                                  : RenameNoReplace(out->pendingPath, out->finalPath);
  if (error != 0) {
    unlink(out->pendingPath.c_str());
    ForgetPendingFile(out->pendingPath);
    *out = OpenFile{};
    return error == EEXIST ? DosStatus::Error(kDosAccessDenied) : MapErrno(error, IoKind::kWrite);
  }
  ForgetPendingFile(out->pendingPath);
  const size_t slash = out->finalPath.rfind('/');
  const std::string directory = slash == 0 ? "/" : out->finalPath.substr(0, slash);
  const std::string name = out->finalPath.substr(slash + 1);
  if (out->replaces) {
    DirectoryChanged(directory);
    EntryChanged(directory, name);
  } else {
    EntryAdded(directory, name);
  }
  *out = OpenFile{};
  return DosStatus::Success();
}

DosStatus HostDosFiles::AbandonCopy(DosHandle copy) {
  OpenFile* out = FileOf(copy);
  if (out == nullptr || out->pendingPath.empty()) return DosStatus::Error(kDosInvalidHandle);
  HostClose(out->fd);
  ++counters.others;
  unlink(out->pendingPath.c_str());
  ForgetPendingFile(out->pendingPath);
  const std::string directory = out->hostDir;
  *out = OpenFile{};
  DirectoryChanged(directory);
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
