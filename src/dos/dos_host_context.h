// What every part of the host DOS file services shares: the drive map, the
// link rules and the process's owner, the last host failure, the flag that
// asks for a second try with freshly read directories, and the host calls
// counted by kind. Private to the services (host_dos_files.h owns one).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "dos/dos_files.h"
#include "dos/drive_map.h"
#include "dos/host_walk.h"

namespace quirval::dos {

// Host system calls made so far, by kind, so a benchmark can report what a
// scan costs per file.
struct HostCallCounters {
  uint64_t directoryReads = 0;    // directories listed (open, read all, close)
  uint64_t directoryEntries = 0;  // entries those listings returned
  uint64_t stats = 0;             // stat, fstat, fstatat, statfs, statvfs
  uint64_t xattrReads = 0;
  uint64_t xattrWrites = 0;
  uint64_t opens = 0;             // files opened (directories count as reads)
  uint64_t reads = 0;             // read() calls on files
  uint64_t writes = 0;            // write() calls on files
  uint64_t seeks = 0;
  uint64_t closes = 0;            // files closed
  uint64_t others = 0;            // rename, unlink, chmod, utimens, truncate
  uint64_t directoryOpens = 0;    // directories reached to act on a file in them (open and close)
  uint64_t Total() const {
    return directoryReads + stats + xattrReads + xattrWrites + opens + reads + writes + seeks +
           closes + others + 2 * directoryOpens;
  }
};

enum class IoKind { kRead, kWrite, kOther };

// A host error as a DOS status: a vanished device is "not ready", EIO a
// read or write fault, the rest the nearest DOS error.
DosStatus MapErrno(int error, IoKind kind);
// A listing that failed: the drive's own root missing means the drive is
// not ready (an empty drive); a directory below it is a path not found.
DosStatus ListingError(int error, bool driveRoot);

// renameat() that never replaces: EEXIST when the target is there.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to);

class DosHostContext {
 public:
  explicit DosHostContext(const DosConfig& config);

  // The directory a resolved host directory is, reached through
  // descriptors from the drive's root (see host_walk.h). 0 or errno.
  int OpenDirectoryOf(char drive, const std::string& hostDir, DirRef& dir);
  // A host call failed on path: kept for LastHostError, then mapped.
  DosStatus Failure(int error, IoKind kind, const std::string& path);
  // Host calls, counted.
  int Stat(const std::string& path, struct stat& st);
  int Close(int fd);

  // Runs an operation, and once more with freshly listed directories when
  // the host said a name the tables knew is not there.
  template <typename Operation>
  DosStatus WithRetry(Operation operation) {
    staleSuspect = false;
    DosStatus status = operation(false);
    if (staleSuspect) {
      staleSuspect = false;
      status = operation(true);
    }
    return status;
  }

  DriveMap drives;
  // The process's own owner and group: what a file it creates gets.
  uid_t euid = 0;
  gid_t egid = 0;
  // Which links a command may be steered through (see host_walk.h).
  WalkRules rules;
  HostCallCounters counters;
  // The last host call that failed (see DosFiles::LastHostError).
  HostErrorInfo lastError;
  // A name the tables showed was not there on the host: the operation is
  // worth a second try with the directories read again.
  bool staleSuspect = false;
};

}  // namespace quirval::dos
