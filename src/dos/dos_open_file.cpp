/*
 * Carries out the host side of one file a DOS program has open: reads, writes, seeks, truncation,
 * time stamps, description and close, all on the descriptor `fd`. A seek target may be held back
 * in `position` and applied by SyncPosition just before the next sequential read or write.
 * Transfers given an offset use pread/pwrite instead and leave the descriptor's offset untouched.
 * The first write sets `written`, which makes Close put back the archive bit, setuid/setgid bits
 * and any read-only mode. Every host call is counted in services_.host.counters.
 */
#include "dos/dos_open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_attribute_record.h"
#include "dos/dos_time.h"

namespace quirval::dos {

DosOpenFile::~DosOpenFile() {
  if (fd >= 0) close(fd);
}

// `position` of -1 means no move is pending and the kernel offset is already right. On a failed
// lseek it returns false with errno left for the caller to map, and the pending position stays.
bool DosOpenFile::SyncPosition() {
  offsetAtStart = false;  // the descriptor is about to be read, written or moved
  if (position < 0) return true;
  ++services_.host.counters.seeks;
  if (lseek(fd, position, SEEK_SET) < 0) return false;
  position = -1;
  return true;
}

// Returns the pending position, or 0 while the descriptor has not been touched since open, and
// otherwise asks the kernel. A failed lseek gives -1, which CutAtPosition checks.
off_t DosOpenFile::PositionOf() {
  if (position >= 0) return position;
  if (offsetAtStart) return 0;
  ++services_.host.counters.seeks;
  return lseek(fd, 0, SEEK_CUR);
}

DosStatus DosOpenFile::Read(const uint64_t* at, void* buffer, uint32_t count, uint32_t& transferred) {
  transferred = 0;
  if (access == kOpenWrite) return DosStatus::Error(kDosAccessDenied);
  // Only sequential reads depend on the descriptor's offset, so only they apply a pending seek
  // first.
  if (at == nullptr && !SyncPosition()) return MapErrno(errno, IoKind::kRead);
  auto* bytes = static_cast<char*>(buffer);
  // Short reads are repeated until count is met, end of file is reached or EAGAIN occurs. A
  // partial count is still a success: for count 100 with 40 bytes left, transferred is 40.
  while (transferred < count) {
    ++services_.host.counters.reads;
    const ssize_t got = at == nullptr ? read(fd, bytes + transferred, count - transferred)
                                      : pread(fd, bytes + transferred, count - transferred,
                                              static_cast<off_t>(*at + transferred));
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

// Fails only for read-only opens. The names service is told of the change once, on the first
// write, since `written` stays set afterwards.
bool DosOpenFile::StartWrite(DosStatus& refusal) {
  if (access == kOpenRead) {
    refusal = DosStatus::Error(kDosAccessDenied);
    return false;
  }
  if (!written) services_.names.EntryChanged(hostDir, hostName);
  written = true;
  return true;
}

DosStatus DosOpenFile::Write(const uint64_t* at, const void* buffer, uint32_t count, uint32_t& transferred) {
  transferred = 0;
  DosStatus refusal;
  if (!StartWrite(refusal)) return refusal;
  if (at == nullptr && !SyncPosition()) return MapErrno(errno, IoKind::kWrite);
  const auto* bytes = static_cast<const char*>(buffer);
  while (transferred < count) {
    ++services_.host.counters.writes;
    const ssize_t put = at == nullptr ? write(fd, bytes + transferred, count - transferred)
                                      : pwrite(fd, bytes + transferred, count - transferred,
                                               static_cast<off_t>(*at + transferred));
    if (put < 0) {
      if (errno == EINTR) continue;
      // A full disk is a short write, which the caller checks.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return MapErrno(errno, IoKind::kWrite);
    }
    if (put == 0) break;
    transferred += static_cast<uint32_t>(put);
  }
  return DosStatus::Success();
}

DosStatus DosOpenFile::CutAtPosition() {
  DosStatus refusal;
  if (!StartWrite(refusal)) return refusal;
  // DOS: a write of nothing cuts (or extends) the file at the position.
  const off_t at = PositionOf();
  ++services_.host.counters.others;
  if (at < 0 || ftruncate(fd, at) != 0) return MapErrno(errno, IoKind::kWrite);
  return DosStatus::Success();
}

DosStatus DosOpenFile::Seek(int64_t offset, uint8_t origin, uint64_t& moved) {
  // Origins past kSeekFromEnd are refused, and the remaining two map to SEEK_CUR and SEEK_END.
  if (origin > kSeekFromEnd) return DosStatus::Error(kDosInvalidFunction);
  int whence = origin == kSeekFromStart ? SEEK_SET : origin == kSeekFromCurrent ? SEEK_CUR : SEEK_END;
  // A relative move must start from the pending position, not from the stale kernel offset, so
  // that position is applied first.
  if (whence == SEEK_CUR && !SyncPosition()) return DosStatus::Error(kDosAccessDenied);
  offsetAtStart = false;
  ++services_.host.counters.seeks;
  off_t result = lseek(fd, static_cast<off_t>(offset), whence);
  // EINVAL, which lseek gives for instance for a negative resulting offset, becomes an invalid
  // function; every other failure becomes access denied.
  if (result < 0) return DosStatus::Error(errno == EINVAL ? kDosInvalidFunction : kDosAccessDenied);
  position = -1;
  moved = static_cast<uint64_t>(result);
  return DosStatus::Success();
}

DosStatus DosOpenFile::Close() {
  // A stored attribute record gets its archive bit back, as every DOS write sets it.
  if (written && hadRecord != 0) services_.attributes.SetArchiveBit(fd, dev);
  // Writes by an unprivileged process may make the kernel clear setuid and setgid, so the mode
  // seen at open is restored.
  if (written) KeepSetIdBits();
  if (readOnlyOnClose) {
    struct stat st {};
    ++services_.host.counters.stats;
    ++services_.host.counters.others;
    // The mask 07555 drops every write bit and keeps the read, execute, setid and sticky bits.
    if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
  }
  const int result = services_.host.Close(fd);
  // errno is saved before EntryChanged can overwrite it.
  const int error = errno;
  fd = -1;
  if (written) services_.names.EntryChanged(hostDir, hostName);
  // A close interrupted by EINTR is not reported, because `fd` is already given up.
  if (result != 0 && error != EINTR) return MapErrno(error, IoKind::kWrite);
  return DosStatus::Success();
}

bool DosOpenFile::KeepSetIdBits() {
  // The check is skipped for root and for files that had no setid bit at open. It returns false
  // when fstat or fchmod fails or when the bits still differ afterwards.
  if ((modeAtOpen & (S_ISUID | S_ISGID)) == 0 || services_.host.euid == 0) return true;
  struct stat st {};
  ++services_.host.counters.stats;
  if (fstat(fd, &st) != 0) return false;
  // The mask 07777 compares the permission bits together with setuid, setgid and sticky.
  const mode_t wanted = modeAtOpen & 07777;
  if ((st.st_mode & 07777) == wanted) return true;
  ++services_.host.counters.others;
  // The kernel quietly leaves setgid off for a group the owner is not in:
  // looked at again.
  if (fchmod(fd, wanted) != 0 || fstat(fd, &st) != 0) return false;
  return (st.st_mode & 07777) == wanted;
}

DosStatus DosOpenFile::GetFileTime(DosDateTime& stamp) {
  struct stat st {};
  ++services_.host.counters.stats;
  if (fstat(fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  stamp = DosStampFromUnix(st.st_mtim.tv_sec);
  return DosStatus::Success();
}

DosStatus DosOpenFile::SetFileTime(DosDateTime stamp) {
  struct stat st {};
  ++services_.host.counters.stats;
  if (fstat(fd, &st) != 0) return MapErrno(errno, IoKind::kOther);
  // The finer time the file has stays when the words still describe it.
  if (DosStampFromUnix(st.st_mtim.tv_sec) == stamp) return DosStatus::Success();
  int64_t seconds = 0;
  // A stamp that does not convert to host time is refused as access denied.
  if (!UnixFromDosStamp(stamp, seconds)) return DosStatus::Error(kDosAccessDenied);
  // The access time is left alone, and the modification time is set to whole seconds.
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ++services_.host.counters.others;
  if (futimens(fd, times) != 0) return MapErrno(errno, IoKind::kOther);
  services_.names.EntryChanged(hostDir, hostName);
  return DosStatus::Success();
}

DosStatus DosOpenFile::GetExactTime(HostFileTime& time) {
  struct stat st {};
  ++services_.host.counters.stats;
  if (fstat(fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  time = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return DosStatus::Success();
}

DosStatus DosOpenFile::GetLengthAndTime(uint64_t& length, HostFileTime& time) {
  struct stat st {};
  ++services_.host.counters.stats;
  if (fstat(fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  length = static_cast<uint64_t>(st.st_size);
  time = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return DosStatus::Success();
}

DosStatus DosOpenFile::SetExactTime(HostFileTime time) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time.seconds, time.nanoseconds}};
  ++services_.host.counters.others;
  if (futimens(fd, times) != 0) return MapErrno(errno, IoKind::kWrite);
  services_.names.EntryChanged(hostDir, hostName);
  // The file's details are given back with its time: setuid and setgid too.
  if (written && !KeepSetIdBits()) return DosStatus::Error(kDosAccessDenied);
  return DosStatus::Success();
}

DosStatus DosOpenFile::Describe(DosDirEntry& entry, HostFileTime& time) {
  // What the open read still holds while nothing was written.
  struct stat st = openStatus;
  // After a write, the snapshot taken at open may be stale in size and time, so the status is read
  // again.
  if (written || !openStatusKnown) {
    ++services_.host.counters.stats;
    if (fstat(fd, &st) != 0) return MapErrno(errno, IoKind::kRead);
  }
  unsigned stored = 0;
  std::string bytes;
  const bool recordThere = services_.attributes.ReadRecordBytes({}, fd, st.st_dev, bytes);
  // hadRecord is only recorded while nothing has been written. That way Close sees whether a
  // record existed before this handle changed the file.
  if (!written) hadRecord = recordThere ? 1 : 0;
  const bool hasRecord = recordThere && ParseDosAttributeRecord(bytes, stored);
  entry.name = dosName;
  entry.attributes = AttributesFrom(hasRecord, stored, hostName, st);
  // Only regular files report a size; others show 0.
  entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  entry.stamp = DosStampFromUnix(st.st_mtim.tv_sec);
  time = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return DosStatus::Success();
}

}  // namespace quirval::dos
