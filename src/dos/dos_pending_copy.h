// A copy being written: an open file that takes its place only when it is
// complete, so a failure, Esc or a signal never harms a file that was there.
// It is written as an unnamed file in the target's directory (O_TMPFILE)
// where the file system can hold one, else under a random temporary name
// (QVxxxxxx.$$$) that a signal handler removes (dos_pending_files.h). Start
// picks the target and makes the file, CopyFileBytes fills it holes and
// all, Commit gives it the source's details and its name in one step,
// Abandon (or Close) removes it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "dos/dos_files.h"
#include "dos/dos_name_cache.h"
#include "dos/dos_open_file.h"

namespace quirval::dos {

// What copies learn about devices, kept from one copy to the next.
struct CopyDeviceNotes {
  // Devices whose renames were seen to keep a file's time (most do; FAT
  // through FUSE gives a renamed file the time of the rename).
  std::unordered_set<dev_t> renameKeepsTime;
};

class PendingCopy : public DosOpenFile {
 public:
  PendingCopy(DosFileServices& services, CopyDeviceNotes& notes) : DosOpenFile(services), notes_(notes) {}
  ~PendingCopy() override;

  // A copy of the open file source into the directory destination resolved
  // to, under the source's host name (see DosFiles::CreateCopy).
  static DosStatus Start(DosFileServices& services, CopyDeviceNotes& notes, const DosOpenFile& source,
                         const Resolved& destination, std::unique_ptr<PendingCopy>& copy);
  // Gives the copy the source's details and its name, and closes it; a copy
  // that fails on the way is abandoned.
  DosStatus Commit(const DosOpenFile& source, bool keepEverything);
  // Closes and removes the unfinished copy.
  DosStatus Abandon();
  // An unfinished copy closed as a plain file is given up, not left behind.
  DosStatus Close() override { return Abandon(); }
  PendingCopy* AsPendingCopy() override { return this; }

 private:
  // Where the copy lands in hostDir: sets the directory, the final name
  // and whether it replaces a file there.
  DosStatus ChooseTarget(const DosOpenFile& source, char drive, const std::string& targetDir);
  // Opens the file the copy is written in, unnamed where it can be.
  DosStatus MakeFile();
  // Gives an unnamed copy a temporary name beside its target.
  DosStatus LinkUnderFinalName(const std::string& finalPath);
  DosStatus NameUnnamed();
  // Removes the copy's temporary name, if it has one.
  void DropTemporaryName();
  // The copy is done with: nothing of it is removed any more.
  void Finished();

  CopyDeviceNotes& notes_;
  // Written as an unnamed file: it gets a name only when complete.
  bool unnamed_ = false;
  // Its temporary host path (registered for the signal handler).
  std::string pendingPath_;
  // The name the copy takes in dir when complete, replacing a file there
  // only when replaces_.
  std::string finalName_;
  bool replaces_ = false;
  dev_t targetDev_ = 0;  // the device it is written on
  // The owner and group it was created with, so the commit gives it the
  // source's only when they differ (-1: not known).
  uid_t uid_ = static_cast<uid_t>(-1);
  gid_t gid_ = static_cast<gid_t>(-1);
};

// Copies up to count bytes from in's position to out's (see
// DosFiles::CopyBytes); both positions are kept by the handles.
DosStatus CopyFileBytes(DosHostContext& host, DosOpenFile& in, DosOpenFile& out, uint32_t count, uint32_t& read,
                        uint32_t& written);

}  // namespace quirval::dos
