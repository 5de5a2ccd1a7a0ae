// DOS file services (interrupt 21h) on the host file system: drives,
// current directories, find first/next, file handles, attributes, file
// date and time, free space and the volume label.
//
// Everything above the DOS services that touches files goes through them.
// The program makes a HostDosFiles (host_dos_files.h) built from the
// environment and hands it to the code that uses it; a test builds one over
// temporary directories (a DosConfig with its own drives) and hands in that.
//
// DOS paths. "C:\DIR\FILE.EXT", "C:FILE.EXT" (relative to the current
// directory of C:), "\DIR\FILE.EXT" (the default drive) and "FILE.EXT" are
// understood; "/" works as "\" does; letters may be in either case. "." and
// ".." are followed, but ".." at a drive's root stays at the root: no path
// leaves its drive. Every component is looked up in its host directory by
// its DOS name (the name or alias find first/next shows), then by its exact
// host name, then by a unique case-insensitive match.
//
// Names. Host names appear as upper-case 8.3 names. A host name that is a
// valid 8.3 name once upper-cased, and the only one in its directory that
// upper-cases to it, appears as itself; any other gets an alias such as
// MYLONG~1.TXT, which stays the same for the whole run. A file is its host
// file, never its alias: a file this layer creates gets the DOS name in
// lower case as its host name; a rename that keeps the DOS name (a move to
// another directory) keeps the host name; a copy takes its source's host
// name (CreateCopy). No host file other than the one the DOS path names is
// ever replaced or changed.
//
// What the host offers and DOS does not: pipes, sockets and devices are not
// listed; a directory (a symbolic link included) that leads back to one on
// the way from the drive's root is not listed, so no walk loops; /proc, /sys
// and /dev reached from a drive on "/" (and kernel file systems anywhere)
// list nothing but "." and "..". A drive's volume label is the name of its
// host directory, upper-cased, other characters as "_", cut to 11; the host
// root has none.
//
// Errors. Every call answers a DosStatus: a DOS error number (2 file not
// found, 3 path not found, 5 access denied, 15 invalid drive, 18 no more
// files, ...), and for an I/O failure of the device (EIO, a vanished
// medium) also the critical-error device code (2 not ready, 10 write
// fault, 11 read fault); such a failure carries the DOS number 19 + code.
// The file primitives show 256 + n for DOS errors and the bare device code
// for device errors: DosStatus::PrimitiveCode() gives that form, and
// DosStatus::error the delete/rename form (n, or 19 + device code).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos_types.h"

namespace quirval::dos {

// One directory entry as find first/next delivers it.
struct DosDirEntry {
  std::string name;      // "NAME.EXT" upper case, at most 12 characters;
                         // "." and ".."; a volume label as DOS gives it:
                         // its first 8 characters, then "." and the rest
  uint8_t attributes = 0;
  uint64_t size = 0;     // 64-bit; 0 for directories and the label
  DosDateTime stamp;     // last write, local time; before 1980: 01/01/80 00:00:00
  // The last write as the host keeps it (seconds since 1970), for a time
  // the stamp cannot hold; hostTimeKnown false where it was not looked at.
  int64_t hostSeconds = 0;
  bool hostTimeKnown = false;
  // A symbolic link on the host: the fields above describe what it leads to.
  bool hostLink = false;
  // The host path is longer than the host takes: the entry is listed (and a
  // directory entered by the search that delivered it), but no path
  // reaches it.
  bool hostPathTooLong = false;
};

// What find first/next remembers between calls (the disk transfer area):
// the entry last found and where the enumeration stands. A copy shares the
// enumeration with the original (as two pointers to one transfer area);
// a default-constructed one answers find next with 18.
struct DosSearchState;
struct DosSearch {
  DosDirEntry entry;
  std::shared_ptr<DosSearchState> state;
};

// File handles as DOS numbers them: 5 and up (0 is never a valid handle).
using DosHandle = uint16_t;

enum DosOpenMode : uint8_t {
  kOpenRead = 0,
  kOpenWrite = 1,
  kOpenReadWrite = 2,
};

enum DosSeekOrigin : uint8_t {
  kSeekFromStart = 0,
  kSeekFromCurrent = 1,
  kSeekFromEnd = 2,
};

// Free and total space as DOS function 36h reports it. The four register
// values never describe more than 2,147,483,647 bytes; bytesFree and
// bytesTotal are the same figures in bytes (also capped).
struct DosDiskSpace {
  uint16_t sectorsPerCluster = 0;  // AX
  uint16_t freeClusters = 0;       // BX
  uint16_t bytesPerSector = 0;     // CX
  uint16_t totalClusters = 0;      // DX
  uint64_t bytesFree = 0;
  uint64_t bytesTotal = 0;
};
constexpr uint64_t kDosMaxSpaceBytes = 2147483647;

// The calls that only look: drives and current directories, listings,
// reading open files, attributes, and the host behind a DOS name. Code
// that lists and reads takes this; code that changes files takes DosFiles.
class DosReader {
 public:
  virtual ~DosReader() = default;

  // --- Drives and current directories -----------------------------------
  // Letters are 'A'..'Z' (either case); drive numbers are 0 = default
  // drive, 1 = A, 2 = B, ...
  virtual bool DriveValid(char letter) const = 0;
  virtual bool DriveRemovable(char letter) const = 0;  // A and B
  // Function 19h, as a letter ('C').
  virtual char DefaultDrive() const = 0;
  // Function 47h: the drive's current directory without the drive letter
  // and the leading "\" ("" for the root, "WORK\SRC" below it).
  virtual DosStatus GetCurrentDirectory(uint8_t driveNumber, std::string& path) = 0;

  // --- Find first / next (functions 4Eh, 4Fh) ---------------------------
  // pattern: a DOS path whose last component may hold ? and *; name and
  // extension are matched separately as DOS does ("*.*" matches every
  // name, "*" only names without an extension, "?" also matches nothing
  // at the end of a name). Normal files (attributes R and A only) are
  // always delivered; hidden, system and directory entries only when their
  // bits are in attributes. With bit 3 in attributes the volume label comes
  // first in a root; attributes of exactly 8 find the label alone. A
  // directory below a root starts with "." and "..". Entries come in
  // ascending byte order of their DOS names.
  // Errors: 18 nothing (more) found, 3 the directory does not exist (or
  // cannot be read, or wildcards stand in a directory component), 2 device
  // not ready when the drive's directory has gone.
  // The directory is read once at find first; the entries' sizes, dates
  // and attributes are taken as they are delivered. A find first on the
  // subdirectory just delivered (a nested enumeration) is opened through
  // the enumeration that delivered it, so a tree is walked deeper than a
  // host path reaches. A find first that re-establishes an enumeration
  // right after a nested enumeration of one of its subdirectories ended
  // (the scanner's way of going on after a subdirectory) reuses the listing
  // read before instead of reading again, once one stat shows the
  // directory's entries have not changed since. An enumeration that ends
  // gives back its directory and its entries.
  virtual DosStatus FindFirst(std::string_view pattern, uint8_t attributes, DosSearch& search) = 0;
  virtual DosStatus FindNext(DosSearch& search) = 0;

  // --- Reading open files ---------------------------------------------------
  // Function 3Dh: opens an existing file; mode 0 read, 1 write, 2 both (the
  // sharing bits above bit 2 are ignored). Writing a read-only file: 5.
  // Only regular files open (a pipe, socket or device put in a file's place
  // since the listing: 5), and opening never waits.
  virtual DosStatus Open(std::string_view dosPath, uint8_t mode, DosHandle& handle) = 0;
  // Function 3Fh. transferred < count at the end of the file.
  virtual DosStatus Read(DosHandle handle, void* buffer, uint32_t count, uint32_t& transferred) = 0;
  // Reads from position without moving the file's position (one positioned
  // read where a seek and a read would take two). transferred < count at
  // the end of the file.
  virtual DosStatus ReadAt(DosHandle handle, uint64_t position, void* buffer, uint32_t count,
                           uint32_t& transferred) = 0;
  // Function 42h, 64-bit: moves the position and reports it.
  virtual DosStatus Seek(DosHandle handle, int64_t offset, uint8_t origin, uint64_t& position) = 0;
  // Function 3Eh.
  virtual DosStatus Close(DosHandle handle) = 0;
  // Function 5700h: the date and time of an open file.
  virtual DosStatus GetFileTime(DosHandle handle, DosDateTime& stamp) = 0;
  // The modification time of an open file to the nanosecond, to be given
  // back later: DOS time words keep only every second second.
  virtual DosStatus GetExactFileTime(DosHandle handle, HostFileTime& time) = 0;
  // The length and the exact modification time of an open file, read in
  // one look (a seek to the end and a time query would take two).
  virtual DosStatus GetLengthAndTime(DosHandle handle, uint64_t& length, HostFileTime& time) = 0;
  // same: both paths name one existing host file (two drive letters on one
  // host directory, a directory reached through a symbolic link), so a copy
  // of one onto the other would replace the original.
  virtual DosStatus SameFile(std::string_view pathA, std::string_view pathB, bool& same) = 0;

  // Function 4300h: R H S A (and D for a directory).
  virtual DosStatus GetAttributes(std::string_view dosPath, uint8_t& attributes) = 0;

  // --- Drive information ----------------------------------------------------
  // Function 36h for a drive number (0 default, 1 = A).
  virtual DosStatus DiskFreeSpace(uint8_t driveNumber, DosDiskSpace& space) = 0;
  // The label find first shows in the drive's root, "" when it has none
  // (at most 11 characters, no dot inserted).
  virtual DosStatus VolumeLabel(char letter, std::string& label) = 0;

  // --- The host behind a DOS name ---------------------------------------------
  // The host name of the last component of a DOS path: the name the existing
  // file or directory has on the host, or the one a file created under that
  // path would get (the host directory must exist). A path that names a
  // directory by its trailing "\" ("C:\", "C:\DIR\") gives that directory's
  // host name.
  virtual DosStatus HostName(std::string_view dosPath, std::string& hostName) = 0;
  // What the existing entry a DOS path names is when it is a symbolic link:
  // the link's text and what it leads to (see HostLinkInfo).
  virtual DosStatus LinkInfo(std::string_view dosPath, HostLinkInfo& info) = 0;
  // The host's own account of the last call of these services that failed
  // on the host (errno and the host path it was about), for a user who asks
  // what an error number stood for. errnoValue 0: none failed yet.
  virtual HostErrorInfo LastHostError() const = 0;
};

// The interface the logic calls. Virtual so a test can wrap or fake it
// (a disk that fills up, a drive that is not ready).
class DosFiles : public DosReader {
 public:
  // --- Drives and current directories -----------------------------------
  // Function 0Eh. 15 when the letter is not mapped.
  virtual DosStatus SetDefaultDrive(char letter) = 0;
  // Function 3Bh: makes an existing directory the current one of its drive.
  virtual DosStatus ChangeDirectory(std::string_view dosPath) = 0;

  // --- Handles ------------------------------------------------------------
  // Function 3Ch: creates the file or empties an existing one (5 if that is
  // read-only or a directory). attributes: R makes it read-only after this
  // handle is closed, H and S are stored as on SetAttributes. The handle is
  // open for reading and writing.
  virtual DosStatus Create(std::string_view dosPath, uint8_t attributes, DosHandle& handle) = 0;
  // Function 40h. A full disk gives transferred < count and no error. A
  // write of 0 bytes sets the file's length to the current position, as
  // DOS does.
  virtual DosStatus Write(DosHandle handle, const void* buffer, uint32_t count,
                          uint32_t& transferred) = 0;
  // Writes at position without moving the file's position (one positioned
  // write where a seek and a write would take two). A full disk or the size
  // limit gives transferred < count and no error.
  virtual DosStatus WriteAt(DosHandle handle, uint64_t position, const void* buffer, uint32_t count,
                            uint32_t& transferred) = 0;
  // Function 5701h: sets the date and time of an open file, keeping the
  // file's finer time (sub-second, odd second) when the words already
  // describe it.
  virtual DosStatus SetFileTime(DosHandle handle, DosDateTime stamp) = 0;

  // --- Names ----------------------------------------------------------------
  // Function 41h. A read-only file or a directory: 5. A symbolic link is
  // removed itself, whatever the file it points to is.
  virtual DosStatus Delete(std::string_view dosPath) = 0;
  // Whether the entry could be removed now, asked before a move copies it
  // so that a source that must stay never leaves a copy behind: 5 when its
  // directory may not be written, it or its directory is immutable or
  // append-only, or a sticky directory keeps it for its owner.
  virtual DosStatus CanRemove(std::string_view dosPath) = 0;
  // Function 56h. The target must not exist (5); another drive: 17.
  // Moves between directories of one drive.
  virtual DosStatus Rename(std::string_view fromPath, std::string_view toPath) = 0;
  // Function 4301h: sets R H S A. R is the write permission; H, S, A are
  // kept in the extended attribute user.DOSATTRIB ("0x20"). Turning H or S
  // on where the file system keeps no user extended attributes: 5.
  // Bits 8 or 16 (on a file) or above 32: 5.
  virtual DosStatus SetAttributes(std::string_view dosPath, uint8_t attributes) = 0;

  // --- What the host offers beyond DOS, for copies that lose nothing -------
  // A copy is written under a temporary name and takes its place only when
  // complete, so a failure, Esc or a signal never harms a file that was
  // there. It lands in the directory of destinationPath under the host name
  // of the file open as source (the last component of destinationPath is
  // not used): it replaces only a file of that same host name (through a
  // symbolic link of that name, the file the link points to), never another
  // file that shows the same DOS name. A destination that is read-only, a
  // directory, something other than a regular file, a dangling link or the
  // source itself: 5. The temporary file is open for writing in copy.
  virtual DosStatus CreateCopy(DosHandle source, std::string_view destinationPath,
                               DosHandle& copy) = 0;
  // Copies up to count bytes from the source's position to the copy's;
  // read is what the source had, written what reached the copy (less on a
  // full disk or at the size limit, without an error). A stretch the
  // source holds as a hole stays a hole.
  virtual DosStatus CopyBytes(DosHandle source, DosHandle copy, uint32_t count, uint32_t& read,
                              uint32_t& written) = 0;
  // Finishes the copy and closes it. A copy is a plain new file: not
  // read-only, hidden or system (its DOS attribute record, if the source
  // has one, says archive only), the source's permission bits less the
  // umask with the owner's write bit, the owner when the superuser copies, and the source's modification time to the
  // nanosecond. A move (keepEverything) keeps the permission bits (setuid
  // included), the owner where allowed and every extended attribute.
  virtual DosStatus CommitCopy(DosHandle source, DosHandle copy, bool keepEverything) = 0;
  // Closes and removes an unfinished copy.
  virtual DosStatus AbandonCopy(DosHandle copy) = 0;
  // Gives back a time GetExactFileTime read.
  virtual DosStatus SetExactFileTime(DosHandle handle, HostFileTime time) = 0;
};

struct DosConfig {
  std::vector<DriveMapping> drives;  // later entries replace earlier letters
  char defaultDrive = 'C';
};

// C: = the process's current directory, Z: = "/", then QUIRVAL_DRIVES
// ("D=/mnt/usb;E=/srv/share"; "D=" removes D). Entries that cannot be
// understood are listed in warnings (one line each).
DosConfig DosConfigFromEnvironment(std::vector<std::string>* warnings = nullptr);

}  // namespace quirval::dos
