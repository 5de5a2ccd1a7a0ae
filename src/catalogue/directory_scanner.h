// The directory scanner: reads a directory, and with recursion everything
// below it (never through a symbolic link), into the record arrays. In file mode it builds one file record
// per listed file in FileArray, reading each candidate file's brand on the
// way; in directory mode one directory record per subdirectory in DirArray
// (the tree's data). It tells a ScanStatus what it does (the directory it
// lists, the count so far, a full array, a failure), asks it whether to
// stop, stops when the array is full, and never writes to the disk. It
// chooses no words, colours, sounds or pauses: the listing prints the
// events on rows 3 and 4, a test writes them down.
//
// Also here: FindEntry, one directory entry from find first/next in the
// text forms the records use, and DirService, the current directory and the
// default drive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "brand/brand_block.h"
#include "catalogue/record_store.h"
#include "dos/dos_files.h"

namespace quirval::catalogue {

class RecordStore;

// ScanDirectory's mode is the search attribute: dos::kAttrAllEntries
// lists every entry; kScanDirectoryMode (the directory bit) walks the
// directories alone, for the drawn tree.
constexpr int kScanDirectoryMode = dos::kAttrDirectory;

// What a scan lists: the levels below the starting directory too
// (recurse, "/S"; a directory scan goes down all the same), branded files
// only ("/B"), brand candidates only ("/X"), and the brand key the brands
// are read with (its file offset also decides which files are candidates).
struct ScanOptions {
  bool recurse = false;
  bool brandedOnly = false;
  bool brandableOnly = false;
  brand::BrandKey brandKey;
};

// FindEntry enumeration modes.
constexpr int kFindFirst = 1;
constexpr int kFindNext = 2;

// FindEntry statuses that end the listing of one directory quietly: no
// more entries, no such file, no such path, drive not ready.
constexpr int kFindNoMoreEntries = 256 + 18;
constexpr int kFindNoSuchFile = 256 + 2;
constexpr int kFindNoSuchPath = 256 + 3;
constexpr int kFindNotReady = 2;

// One directory entry. mode 1 starts an enumeration of searchPath (cut at
// its first zero byte) with the search attributes; mode 2 goes on with the
// same transfer area; any other mode gives status -1. On success name gets
// the entry's name followed by a zero byte at its start (the buffer is made
// 13 characters long at least, the rest kept), attributes the entry's
// attribute byte, size its size, and characters 1-2, 4-5 and 7-8 of the
// time text ("hh:mm:ss") and date text ("mm/dd/yy") its last-write time; the
// separators are left as the caller set them. status: 0, 256 + the DOS
// error, or the device code of a device error.
//
// transfer is the disk transfer area the enumeration lives in: the caller
// keeps it from the first call to the last.
void FindEntry(dos::DosReader& dos, int& attributes, std::string& timeText, std::string& dateText,
               uint64_t& size, std::string_view searchPath, std::string& name, int mode, int& status,
               dos::DosSearch& transfer);

// Function 1: drive gets the default drive (1 = A); unless path is empty,
// path gets the current directory of the drive asked for (in: 0 default,
// 1 = A, ...) without drive letter and leading "\" ("" for the root; no
// zero byte, no length limit). Any other function: status -1. status as
// FindEntry's.
void DirService(dos::DosReader& dos, int function, int& drive, std::string& path, int& status);

// What a scan counts: file records, or directory records for the tree.
enum class ScanKind { kFiles, kDirectories };

// The step of a scan that failed.
enum class ScanStep {
  kNone,             // nothing failed
  kFind,             // find first/next answered an error that is not the end of a listing
  kStoreFile,        // the record store refused a file record for a reason other than room
  kStoreDirectory,   // the same for a directory record
  kReduce,           // a full file array could not give back one of its last records
};

// What a scan tells as it runs, and what it asks of the world around it.
class ScanStatus {
 public:
  virtual ~ScanStatus() = default;
  // The scan lists searchPath ("C:\SUB\*.*"): when a level starts, and
  // again when a level below it has ended.
  virtual void DirectoryEntered(const std::string& searchPath) = 0;
  // count records of the kind are stored now (told after every record).
  virtual void Counted(int count, ScanKind kind) = 0;
  // The array is full: the scan stores nothing more (told once a scan).
  virtual void ArrayFull(ScanKind kind) = 0;
  // A step failed. kReduce: the scan goes on once this returns; any other
  // step ends the scan, and the program must end.
  virtual void Failed(ScanStep step, int code) = 0;
  // The user asked to stop (looked at before every entry; a request is
  // taken, not left waiting).
  virtual bool CancelRequested() = 0;
  // Ticks of the 18.2 Hz timer: how long the count of files left out runs.
  virtual uint32_t Ticks() = 0;
};

// How a scan ended. step kNone: normally (also after a stop, a full array,
// or a directory that could not be read; a failed kReduce is not fatal).
// Otherwise the status was told the failure and the program must end.
//
// A scan that fills its array goes on counting the files it would have
// listed (a directory scan: the directories the tree would have shown),
// without storing or showing them, so the user can be told how many are
// missing: leftOut. The count stops at a stop request or after
// kLeftOutCountTicks; leftOutAtLeast then says the true number is larger.
//
// A path longer than a record holds (kLongestRecord) or than the host takes
// in one call is never listed: tooLong counts those files (in directory
// mode the directories, each left out with everything below it).
struct ScanOutcome {
  ScanStep step = ScanStep::kNone;
  int status = 0;  // the failed step's code: find's status or the store's
  int64_t leftOut = 0;
  bool leftOutAtLeast = false;
  int64_t tooLong = 0;

  bool Failed() const { return step != ScanStep::kNone; }
};

// How long a full scan goes on counting (about two seconds): a tree of a
// million files is not walked just for the number.
constexpr uint32_t kLeftOutCountTicks = 36;

// Scans base (drive, ":\" and directory names each followed by "\") with
// mask (relative to base: the user's mask at the top, "SUB\DIR\*.*" below)
// into records' FileArray (mode dos::kAttrAllEntries) or DirArray
// (kScanDirectoryMode), counting on from count, through dos, telling status.
// Does nothing when abort is non-zero on entry; sets abort to 1 when the
// scan was stopped by a request or a full array. A symbolic link to a
// directory is never entered: the tree it leads to is not this one (in
// directory mode the link gets its record, with nothing below it).
[[nodiscard]] ScanOutcome ScanDirectory(dos::DosReader& dos, RecordStore& records, ScanStatus& status,
                                        const ScanOptions& options, const std::string& base,
                                        const std::string& mask, int& count, int& abort, int mode);

}  // namespace quirval::catalogue
