// Putting a brand block into a file and taking it out again, one file at a
// time, on the file primitives. The commands that walk the selection (the
// browser's B and U, the batch tool) are built on these.
//
// Either the operation completes, or the file is left as it was: content,
// inode, host name, date and time, permission bits. Both work in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fileops/file_primitives.h"

namespace quirval::brand {

// A listed file as the brand operations see it.
struct BrandTarget {
  std::string directory;  // "C:\WORK\", with its trailing backslash
  std::string name;       // "PROG.EXE"
  int64_t size = 0;
  int64_t brandPos = 1;   // 1-based position of the first brand data byte
  char brandState = 'N';  // 'Y', 'P', 'N' or 'D'
  std::string timeText = "00:00:00";  // as listed
  std::string dateText = "00/00/00";

  std::string FullPath() const { return directory + name; }
};

// Where the block of a file goes (1-based): after its end, or over its old
// block.
int64_t BrandWritePosition(const BrandTarget& target);

// How a brand or unbrand of one file went. Every failure in it was told to
// the status as it happened.
struct BrandResult {
  fileops::FileFailure failure;      // the work failed: the file is as it was
  fileops::FileFailure timeRestore;  // the work stands, but the file's time could not be given back

  bool Done() const { return !failure.Failed(); }
};

// Brands one file with the block (state N or Y): the 40 bytes go at
// BrandWritePosition and the file must then end with them. A file whose
// length says the block would not end it (it changed since it was listed,
// or bytes follow its old block), or one the block would be appended to
// that already ends with a block, is refused with 501 (step kLengthCheck)
// before anything is written. On failure the file gets its old bytes,
// length and date and time back, and the failure is told to the status
// (work kBrand). When done, the file keeps its listed date and time and
// target gets its new size, brandPos and state 'Y'.
BrandResult BrandListedFile(fileops::FileContext& ctx, BrandTarget& target, std::string_view block);

// The most bytes that may follow a block (found with the file offset) for
// an unbrand to move them up.
inline constexpr int64_t kMaxUnbrandTail = 1 << 20;

// Unbrands one file in state Y in place: exactly the 40 bytes of its block
// leave it (bytes after the block move up), and the file keeps its inode,
// so its name, mode, owner, extended attributes and links stay; through a
// symbolic link the file it points to is unbranded. Its time is given back
// (where the user may not set it, timeRestore holds DOS error 5 and the
// unbrand stands). A file whose marker no longer starts at brandPos - 10
// has changed since it was listed and is left alone (501, step
// kLengthCheck). A failure leaves the file as it was.
BrandResult UnbrandListedFile(fileops::FileContext& ctx, BrandTarget& target);

// A file the caller holds open for reading and writing, and what it found
// through that handle: the file's length and exact time, and its last bytes.
struct OpenBrandFile {
  dos::DosHandle handle = 0;
  int64_t length = 0;
  dos::HostFileTime time;
  std::string tail;  // the file's last tail.size() bytes (any number of them, all at most)
};

// BrandListedFile and UnbrandListedFile on a file the caller holds open:
// nothing is opened or closed, the length is the one read through the
// handle and the file gets the time read then back. The bytes the work
// needs are taken from file.tail when it holds them, and read otherwise.
// The same checks and guarantees: a file whose length or block is not as
// target says is left alone (501), a failure leaves the file as it was.
BrandResult BrandOpenFile(fileops::FileContext& ctx, const OpenBrandFile& file, BrandTarget& target, std::string_view block);
BrandResult UnbrandOpenFile(fileops::FileContext& ctx, const OpenBrandFile& file, BrandTarget& target);

// A Linux file name that ends in .exe, .com or .zip (any case).
bool HasBrandableEnding(std::string_view hostName);

// The file's host name ends in .exe, .com or .zip (any case): its DOS
// name alone can be an alias ("notes.community" shows as NOTES~1.COM).
bool BrandableName(fileops::FileContext& ctx, const BrandTarget& target);

// A brand written at q could not be read back: the file would be no longer
// than the search window (the file offset + 40 bytes).
bool TooSmallToBrand(const BrandTarget& target, int fileOffset);

}  // namespace quirval::brand
