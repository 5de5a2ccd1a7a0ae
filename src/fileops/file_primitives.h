// File primitives and the copy routine: the small operations every command
// that changes files is built on (brand, unbrand, copy, move, delete,
// rename, attributes).
//
// They take the DOS file services explicitly, answer what failed as a
// FileFailure (the step and its code) and tell a FileOpsStatus as it
// happens. They choose no words, colours, sounds or pauses: the listing
// prints the events on its message line, the batch tool in sentences on
// standard error, a test writes them down.
//
// Error codes. 0 success; 1-12 a device error (2 drive not ready, 10 write
// fault, 11 read fault, ...); 256 + n the system call failed with DOS error
// n (258 file not found, 261 access denied). DeleteFile and RenameFile give
// the bare DOS number n (19 + device code for a device error); callers add
// 256 before they show it. The copy and the brand routines add 10 (fewer
// bytes written than given: the disk is full), 499 (Esc), 500 to 504 (no
// handle came back) and 501 (the file is not the length it should be).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_files.h"

namespace quirval::fileops {

// The piece of work a failure belongs to.
enum class FileWork {
  kCopy,         // copying a file (C, and M across drives)
  kBrand,        // writing a brand block
  kUnbrand,      // taking a brand block out
};

// The step of the work that failed.
enum class FileStep {
  kNone,         // nothing failed
  kPath,         // the path names no file (empty, or a zero byte in it)
  kOpen,         // opening the file (the source of a copy)
  kCreate,       // creating the copy under its temporary name
  kRead,         // reading what the work keeps or moves
  kCopy,         // moving bytes from the source to the copy
  kWrite,        // writing the block, or the bytes after it
  kNoRoom,       // fewer bytes written than given: no space left on the device
  kCancel,       // Esc was pressed
  kLengthCheck,  // the file is not the length it was read with: it changed meanwhile
  kCommit,       // putting the complete copy in its place
  kClose,        // closing the file
  kTimeRestore,  // giving the file its date and time back
};

// What failed, and what was done about it. step kNone: nothing failed.
struct FileFailure {
  FileStep step = FileStep::kNone;
  int code = 0;                     // the primitive's code (see above)
  bool partialCopyRemoved = false;  // an unfinished copy was deleted again

  bool Failed() const { return step != FileStep::kNone; }
};

// What the file operations tell as they run, and what they ask of the
// world around them.
class FileOpsStatus {
 public:
  virtual ~FileOpsStatus() = default;
  // A step of the work failed; the files are already as the work leaves them.
  virtual void Failed(FileWork work, const FileFailure& failure) = 0;
  // Bytes copied so far, after each step of a copy.
  virtual void CopyProgress(int64_t bytesCopied) = 0;
  // The user asked to stop (Esc waits in the keyboard buffer; it is left there).
  virtual bool CancelRequested() = 0;
  // Free memory for the large copy buffer, in bytes.
  virtual int64_t FreeMemoryBytes() = 0;
  // Milliseconds from a monotonic clock: how long a copy step took.
  virtual uint64_t Milliseconds() = 0;
};

// The services a file operation runs on.
struct FileContext {
  dos::DosFiles& dos;
  FileOpsStatus& status;
};

// CopyFile's transfer buffer: 15,001 words, 30,001 for a large copy.
constexpr int kCopyBufferWords = 15001;
constexpr int kLargeCopyBufferWords = 30001;
constexpr int kCopyChunk = 30000;
constexpr int kLargeCopyChunk = 60000;
constexpr int64_t kLargeBufferMemoryNeeded = 30008;
// A copy moves a chunk at first; while steps are quick it moves twice as
// much a step (up to kMaxCopyStepChunks chunks), and half as much again when
// a step was slow, so Esc is still looked at every kCopyEscLookMillis or sooner.
constexpr uint64_t kCopyEscLookMillis = 100;
constexpr uint64_t kCopyQuickStepMillis = 20;
constexpr uint32_t kMaxCopyStepChunks = 1024;

// Error codes of the file primitives and the routines built on them.
constexpr int kErrorDiskFull = 10;
constexpr int kErrorEscPressed = 499;
constexpr int kErrorNoBrandHandle = 500;
constexpr int kErrorBrandLength = 501;
constexpr int kErrorNoSourceHandle = 502;
constexpr int kErrorNoDestinationHandle = 503;
constexpr int kErrorNoTimeHandle = 504;

// FileOpen function codes.
constexpr int kFileOpenRead = 0;
constexpr int kFileCreate = 1;
constexpr int kFileOpenExisting = 2;

// Opens or creates. code 1 creates (an existing file is emptied) with the
// attribute word; codes 0 and 2 open an existing file with the access mode
// (0 read, 2 read and write); other codes: error 1.
void FileOpen(FileContext& ctx, int code, std::string_view path, uint8_t mode, uint16_t attributes,
              dos::DosHandle& handle, int& error);

// Closes the file; handle becomes 0 either way.
void CloseFile(FileContext& ctx, dos::DosHandle& handle, int& error);

// Deletes the file. error is the DOS number (not 256 + n). An empty path,
// or one with a zero byte in it, names no file: error 2. A path is never cut
// short, whatever its length, so no other file is ever touched.
void DeleteFile(FileContext& ctx, std::string_view path, int& error);

// Renames (moves within a drive). Same rules as DeleteFile for both paths;
// an existing target is never replaced.
void RenameFile(FileContext& ctx, std::string_view oldPath, std::string_view newPath, int& error);

// function 1 gets, 2 sets the attribute word (1 R, 2 H, 4 S, 32 A).
void FileAttributes(FileContext& ctx, std::string_view path, int function, uint16_t& attributes,
                    int& error);

// function 1 gets the file's time and date into the texts (hh:mm:ss,
// mm/dd/yy with the year field the year less 1900, as the listing keeps
// it; only characters 1-2, 4-5 and 7-8 are written), 2 sets them from the
// texts. Texts shorter than 8 characters: error 2; other functions: error
// 1, and so do texts that hold no date of 1980 to 2107. Set answers the
// DOS number on failure.
void FileTime(FileContext& ctx, dos::DosHandle handle, int function, std::string& timeText,
              std::string& dateText, int& error);

// Copies the source (at most limit bytes with the normal buffer; to its end
// with the large one) with its date and time. The copy lands in the
// destination's directory under the source's host name, written under a
// temporary name and put in place only when complete: a failure, Esc or a
// signal never harms a file that was there before, and it replaces only a
// file of that same host name. A copy is a plain file (not read-only,
// hidden or system) with the source's permission bits, writable by its
// owner; keepEverything (a move) keeps every permission bit, the owner
// where allowed and every extended attribute. Holes stay holes. A failure
// is told to the status (work kCopy) and answered; copiedBytes gets the
// bytes read from the source. copyBuffer is re-made for a large copy and
// given its normal size back afterwards.
FileFailure CopyFile(FileContext& ctx, std::string_view sourcePath, std::string_view destinationPath,
                     int64_t limit, bool largeBuffer, std::vector<uint16_t>& copyBuffer,
                     bool keepEverything = false, int64_t* copiedBytes = nullptr);

// Gives the file the listed date and time. A failure (step kTimeRestore) is
// told to the status as the work's and answered.
FileFailure SetListedFileTime(FileContext& ctx, FileWork work, std::string_view path,
                              const std::string& timeText, const std::string& dateText);

// Date and time words from the record texts and back. The year field is
// the year less 1900 in the two characters 48 + v div 10 and 48 + v mod 10
// ("<6" for 2026), so every year DOS keeps, 1980 to 2107, comes back as
// itself. False (stamp untouched) when the texts hold no such date: a
// month, day, hour, minute or second out of range, or a year before 1980
// or after 2107.
bool DosStampFromTexts(std::string_view timeText, std::string_view dateText,
                       dos::DosDateTime& stamp);
void TextsFromDosStamp(dos::DosDateTime stamp, std::string& timeText, std::string& dateText);
// The texts of a host time that DOS time words cannot hold (before 1980,
// after 2107), with the year as it is, as the listing writes them. False
// for a time DOS holds (its stamp gives the texts) or one the texts cannot
// (before 1900); the texts are then left as they were.
bool TextsFromHostTime(int64_t seconds, std::string& timeText, std::string& dateText);

}  // namespace quirval::fileops
