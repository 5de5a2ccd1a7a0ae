// The directory scanner: reads a directory, and with recursion everything
// below it, into the record arrays. In file mode it builds one file record
// per listed file in FileArray, reading each candidate file's brand on the
// way; in directory mode one directory record per subdirectory in DirArray
// (the tree's data). It shows its progress on rows 3 and 4, stops on Esc or
// when the array is full, and never writes to the disk.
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
#include "core/settings.h"

namespace quirval {

// ScanDirectory's mode is the search attribute: platform::kAttrAllEntries
// lists every entry; kScanDirectoryMode (the directory bit) walks the
// directories alone, for the drawn tree.
constexpr int kScanDirectoryMode = platform::kAttrDirectory;

// The brand key in force: base, password, master password and file offset.
BrandKey BrandKeyOf(const Settings& settings);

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
// transfer is the disk transfer area the enumeration lives in; the overload
// without it uses the program's one shared area, as DOS does.
void FindEntry(platform::DosFiles& dos, int& attributes, std::string& timeText, std::string& dateText,
               uint64_t& size, std::string_view searchPath, std::string& name, int mode, int& status,
               platform::DosSearch& transfer);
void FindEntry(platform::DosFiles& dos, int& attributes, std::string& timeText, std::string& dateText, uint64_t& size,
               std::string_view searchPath, std::string& name, int mode, int& status);

// Function 1: drive gets the default drive (1 = A); unless path is empty,
// path gets the current directory of the drive asked for (in: 0 default,
// 1 = A, ...) without drive letter and leading "\" ("" for the root; no
// zero byte, no length limit). Any other function: status -1. status as
// FindEntry's.
void DirService(platform::DosFiles& dos, int function, int& drive, std::string& path, int& status);

// How a scan ended. status 0: normally (also after Esc, a full array, or a
// directory that could not be read). Otherwise the program must end: the
// caller clears the screen, prints an empty line and message, and ends.
//
// A file scan that fills the array goes on counting the files it would
// have listed, without storing or showing them, so the user can be told how
// many are missing: leftOut. The count stops at Esc or after
// kLeftOutCountTicks; leftOutAtLeast then says the true number is larger.
struct ScanOutcome {
  int status = 0;
  std::string message;  // e.g. "Orvendacraft Error in finding files OCLOG 008 Error= 277"
  int64_t leftOut = 0;
  bool leftOutAtLeast = false;
};

// How long a full scan goes on counting (about two seconds): a tree of a
// million files is not walked just for the number.
constexpr uint32_t kLeftOutCountTicks = 36;

// Scans base (drive, ":\" and directory names each followed by "\") with
// mask (relative to base: the user's mask at the top, "SUB\DIR\*.*" below)
// into FileArray (mode 63) or DirArray (mode 16), counting on from count.
// Does nothing when abort is non-zero on entry; sets abort to 1 when the
// scan was stopped by Esc or a full array. Reads NoRecursion, BrandedOnly,
// BrandableOnly, FileOffset, ScrambleBase, Password and MasterPassword.
[[nodiscard]] ScanOutcome ScanDirectory(platform::DosFiles& dos, RecordStore& records, const Settings& settings,
                                        const std::string& base, const std::string& mask, int& count,
                                        int& abort, int mode);


}  // namespace quirval
