// One open DOS file handle: the host descriptor, the directory it was
// opened in, and its own read, write, seek, time and close. The handle
// table (dos_handle_table.h) opens files and numbers them; a copy being
// written is a PendingCopy (dos_pending_copy.h), an open file that takes
// its name only when complete.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "dos/dos_attribute_store.h"
#include "dos/dos_files.h"
#include "dos/dos_host_context.h"
#include "dos/dos_name_cache.h"
#include "dos/host_walk.h"

namespace quirval::dos {

class PendingCopy;

// The parts of the services an open file reaches back to: the counted host
// calls, the names it tells of its changes, the attribute records.
struct DosFileServices {
  DosHostContext& host;
  DosNameCache& names;
  DosAttributeStore& attributes;
};

class DosOpenFile {
 public:
  explicit DosOpenFile(DosFileServices& services) : services_(services) {}
  virtual ~DosOpenFile();
  DosOpenFile(const DosOpenFile&) = delete;
  DosOpenFile& operator=(const DosOpenFile&) = delete;

  bool IsOpen() const { return fd >= 0; }
  virtual PendingCopy* AsPendingCopy() { return nullptr; }

  // Reads and writes at position, or (position null) at the handle's own,
  // which then moves on.
  DosStatus Read(const uint64_t* position, void* buffer, uint32_t count, uint32_t& transferred);
  DosStatus Write(const uint64_t* position, const void* buffer, uint32_t count, uint32_t& transferred);
  // A write of nothing: the file is cut (or extended) at the position.
  DosStatus CutAtPosition();
  DosStatus Seek(int64_t offset, uint8_t origin, uint64_t& position);
  // Closes the descriptor; the handle is free afterwards whatever the answer.
  virtual DosStatus Close();
  DosStatus GetFileTime(DosDateTime& stamp);
  DosStatus SetFileTime(DosDateTime stamp);
  DosStatus GetExactTime(HostFileTime& time);
  DosStatus SetExactTime(HostFileTime time);
  DosStatus GetLengthAndTime(uint64_t& length, HostFileTime& time);
  // What find first would show for the file, read from the open file (one
  // fstat and its attribute record), with its exact time.
  DosStatus Describe(DosDirEntry& entry, HostFileTime& time);

  // Brings the descriptor's offset to the handle's position.
  bool SyncPosition();
  // Where the handle stands, without moving anything.
  off_t PositionOf();

  int fd = -1;
  // The directory holding the file as it was opened (for a copy: the one
  // it is put into), so every later change is made beside that file.
  DirRef dir;
  // The permission bits when opened: a write by anyone but the superuser
  // makes the kernel drop setuid and setgid, and they are given back.
  mode_t modeAtOpen = 0;
  // The status read at the open, good while nothing was written through
  // this handle; and whether the file had an attribute record then
  // (-1: not looked at), so a close after a write knows whether there
  // is an archive bit to set.
  struct stat openStatus {};
  bool openStatusKnown = false;
  int hadRecord = -1;
  std::string hostDir;
  std::string hostName;
  std::string dosName;
  uint8_t access = kOpenRead;
  bool written = false;
  bool readOnlyOnClose = false;
  dev_t dev = 0;
  // The handle's position while the descriptor's own offset lags behind
  // it (a copy moves bytes by explicit offsets); -1: the offset is the
  // position.
  off_t position = -1;
  // A run of data the source holds, [dataFrom, dataEnd), as the last look
  // for holes found it: later copy steps within it need no new look.
  off_t dataFrom = -1;
  off_t dataEnd = -1;
  // The descriptor's offset is still 0: nothing read, written or moved
  // through it since the open.
  bool offsetAtStart = true;
  // The open found fewer blocks than the length needs: holes are looked
  // for. A file with all its blocks is data from end to end.
  bool mayHaveHoles = true;

 protected:
  // The file may be written through this handle (refusal set otherwise);
  // its directory entry counts as changed from now on.
  bool StartWrite(DosStatus& refusal);
  // The setuid and setgid bits a write by the file's owner made the kernel
  // drop, given back. false: they could not be.
  bool KeepSetIdBits();

  DosFileServices& services_;
};

}  // namespace quirval::dos
