// File primitives and the copy routine: the small operations every command
// that changes files is built on (brand, unbrand, copy, move, delete,
// rename, attributes).
//
// They take the DOS file services explicitly and tell the user what went
// wrong through a FileOpsReport: in the program that is the message line
// (row 24), in a batch tool standard error, in a test a recording.
//
// Error codes. 0 success; 1-12 a device error (2 drive not ready, 10 write
// fault, 11 read fault, ...); 256 + n the system call failed with DOS error
// n (258 file not found, 261 access denied). DeleteFile and RenameFile give
// the bare DOS number n (19 + device code for a device error); callers add
// 256 before they show it. CopyFileData adds 10 (fewer bytes written than
// read: "Disk FULL!"), 499 (Esc), 502 and 503 (no handle came back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace quirval {

// Where the file operations report, and what they ask of the world around
// them while they run.
class FileOpsReport {
 public:
  virtual ~FileOpsReport() = default;
  // Blanks the message line (keeping its colours).
  virtual void ClearMessageLine() = 0;
  // Text on the message line from the 1-based column, in the attribute.
  virtual void ShowMessage(int column, std::string_view text, uint8_t attr) = 0;
  virtual void Beep() = 0;
  // Lets ticks of the 18.2 Hz timer pass.
  virtual void WaitTicks(uint32_t ticks) = 0;
  // Esc waits in the keyboard buffer (it is left there).
  virtual bool EscPending() = 0;
  // Free memory for the large copy buffer, in bytes.
  virtual int64_t FreeMemoryBytes() = 0;
  // Milliseconds from a monotonic clock: how long a copy step took.
  virtual uint64_t Milliseconds() = 0;
};

// Column of the message line where messages start, and its width.
constexpr int kMessageColumn = 2;
constexpr int kMessageWidth = 78;
constexpr int kTempMessageColumn = 55;

// The services a file operation runs on.
struct FileContext {
  platform::DosFiles& dos;
  FileOpsReport& report;
};

// CopyFileData's transfer buffer: 15,001 words, 30,001 for a large copy.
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

// Opens, creates or (empty path) closes. code 1 creates (an existing file
// is emptied) with the attribute word; codes 0 and 2 open an existing file
// with the access mode (0 read, 2 read and write); other codes: error 1.
// An empty path closes handle whatever the code, as CloseFile does.
void FileOpen(FileContext& ctx, int code, std::string_view path, uint8_t mode, uint16_t attributes,
              platform::DosHandle& handle, int& error);

// Closes the file; handle becomes 0 either way.
void CloseFile(FileContext& ctx, platform::DosHandle& handle, int& error);

// Reads (code 0) or writes (code 1) count bytes; count comes back as the
// bytes transferred. A non-zero offset first moves to that absolute offset.
// Codes 2 to 9: error 3.
void FileBlockIO(FileContext& ctx, platform::DosHandle handle, int code, int64_t offset, void* buffer,
                 uint32_t& count, int& error);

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
// mm/dd/yy; only characters 1-2, 4-5 and 7-8 are written), 2 sets them from
// the texts. Texts shorter than 8 characters: error 2; other functions:
// error 1. Set answers the DOS number on failure.
void FileTime(FileContext& ctx, platform::DosHandle handle, int function, std::string& timeText,
              std::string& dateText, int& error);

// About n seconds: n x 18 ticks, and n div 5 more when n is 5 or more.
void WaitSeconds(FileContext& ctx, int n);

// Copies the source (at most limit bytes with the normal buffer; to its end
// with the large one) with its date and time. The copy lands in the
// destination's directory under the source's host name, written under a
// temporary name and put in place only when complete: a failure, Esc or a
// signal never harms a file that was there before, and it replaces only a
// file of that same host name. A copy is a plain file (not read-only,
// hidden or system) with the source's permission bits, writable by its
// owner; keepEverything (a move)
// keeps every permission bit, the owner where allowed and every extended
// attribute. Holes stay holes. On failure the error is shown on the message
// line ("Disk FULL!" for 10, "OCLOG 024 Error: n occured in copying files!"
// otherwise, "Removing Temp file!" when a partial copy was removed), and
// both paths are emptied; callers test the source path's length. copyBuffer
// is re-made for a large copy and given its normal size back afterwards.
void CopyFileData(FileContext& ctx, std::string& sourcePath, std::string& destinationPath,
                  int64_t limit, uint8_t errorAttr, bool largeBuffer,
                  std::vector<uint16_t>& copyBuffer, int& error, bool keepEverything = false,
                  int64_t* copiedBytes = nullptr);

// Gives the file the listed date and time; failures are shown on the
// message line ("OCLOG 031 Error: n occured in resetting file date/time!").
// Returns the error code.
int RestoreFileTime(FileContext& ctx, std::string_view path, const std::string& timeText,
                    const std::string& dateText, uint8_t errorAttr);

// " 5" or "-1": integers as the messages show them.
std::string MessageInteger(int64_t value);

// Date and time words from the record texts and back.
bool DosStampFromTexts(std::string_view timeText, std::string_view dateText,
                       platform::DosDateTime& stamp);
void TextsFromDosStamp(platform::DosDateTime stamp, std::string& timeText, std::string& dateText);

}  // namespace quirval
