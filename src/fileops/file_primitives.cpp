#include "fileops/file_primitives.h"

#include <algorithm>
#include <cstdio>

#include "dos/dos_time.h"

namespace quirval::fileops {

using dos::DosDateTime;
using dos::DosHandle;
using dos::DosStatus;

namespace {

// A path the system can take whole: not empty and without a zero byte.
bool UsablePath(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

int TwoDigits(std::string_view text, size_t at) {
  return (static_cast<unsigned char>(text[at]) - 48) * 10 + (static_cast<unsigned char>(text[at + 1]) - 48);
}

void PutTwoDigits(std::string& text, size_t at, int value) {
  text[at] = static_cast<char>(48 + value / 10);
  text[at + 1] = static_cast<char>(48 + value % 10);
}

// The bytes the next copy step moves: about twice as many after a quick
// step, half as many after one that kept Esc waiting too long, never less
// than the chunk. A grown step ends on a whole number of pages of the file
// (the system copies those without splitting any).
uint32_t NextStep(uint32_t step, uint32_t chunk, int64_t copied, uint64_t tookMillis) {
  constexpr int64_t kPageRun = 1 << 16;
  int64_t next = step;
  if (tookMillis < kCopyQuickStepMillis) {
    next = std::min<int64_t>(int64_t{step} * 2, int64_t{chunk} * kMaxCopyStepChunks);
  } else if (tookMillis > kCopyEscLookMillis / 2) {
    next = step / 2;
  }
  if (next > chunk) next = (copied + next) / kPageRun * kPageRun - copied;
  return static_cast<uint32_t>(std::max<int64_t>(next, chunk));
}

FileFailure FailedAt(FileStep step, int code) { return {step, code, false}; }

// The copy loop itself: everything but the closing and the reporting.
struct CopyJob {
  FileContext& ctx;
  std::string_view source;
  std::string_view destination;
  int64_t limit;
  bool large;
  bool keepEverything;
  DosHandle in = 0;
  DosHandle out = 0;  // the copy under its temporary name
  int64_t copied = 0;

  FileFailure Run() {
    int error = 0;
    FileOpen(ctx, kFileOpenRead, source, 0, 0, in, error);
    if (error != 0) return FailedAt(FileStep::kOpen, error);
    if (in == 0) return FailedAt(FileStep::kOpen, kErrorNoSourceHandle);
    const uint32_t chunk = large ? kLargeCopyChunk : kCopyChunk;
    uint32_t step = chunk;
    while (true) {
      uint32_t r = step;
      if (!large && copied + step >= limit) r = static_cast<uint32_t>(std::max<int64_t>(limit - copied, 0));
      const uint64_t started = ctx.status.Milliseconds();
      if (out == 0) {
        error = ctx.dos.CreateCopy(in, destination, out).PrimitiveCode();
        if (error != 0) return FailedAt(FileStep::kCreate, error);
        if (out == 0) return FailedAt(FileStep::kCreate, kErrorNoDestinationHandle);
      }
      uint32_t read = 0, written = 0;
      error = ctx.dos.CopyBytes(in, out, r, read, written).PrimitiveCode();
      if (error != 0) return FailedAt(FileStep::kCopy, error);
      copied += read;
      if (written < read) return FailedAt(FileStep::kNoRoom, kErrorDiskFull);
      ctx.status.CopyProgress(copied);
      if (ctx.status.CancelRequested()) return FailedAt(FileStep::kCancel, kErrorEscPressed);
      if (read != step) break;
      step = NextStep(step, chunk, copied, ctx.status.Milliseconds() - started);
    }
    error = ctx.dos.CommitCopy(in, out, keepEverything).PrimitiveCode();
    out = 0;  // committed, or given up by the commit
    return error == 0 ? FileFailure{} : FailedAt(FileStep::kCommit, error);
  }

  // Closes the source; an unfinished copy is removed. A failing close
  // replaces the failure.
  FileFailure Finish(FileFailure failure) {
    failure.partialCopyRemoved = out != 0;
    if (out != 0) ctx.dos.AbandonCopy(out);
    out = 0;
    if (in != 0) {
      int closeError = 0;
      CloseFile(ctx, in, closeError);
      if (closeError != 0) {
        failure.step = FileStep::kClose;
        failure.code = closeError;
      }
    }
    return failure;
  }
};

}  // namespace

void FileOpen(FileContext& ctx, int code, std::string_view path, uint8_t mode, uint16_t attributes,
              DosHandle& handle, int& error) {
  error = 0;
  if (code > 3 || code < 0) {
    error = 1;
    return;
  }
  if (path.find('\0') != std::string_view::npos) {
    error = 256 + dos::kDosPathNotFound;
    return;
  }
  DosStatus status = code == kFileCreate
                         ? ctx.dos.Create(path, static_cast<uint8_t>(attributes), handle)
                         : ctx.dos.Open(path, mode, handle);
  if (!status.Ok()) handle = 0;
  error = status.PrimitiveCode();
}

void CloseFile(FileContext& ctx, DosHandle& handle, int& error) {
  error = ctx.dos.Close(handle).PrimitiveCode();
  handle = 0;
}

void DeleteFile(FileContext& ctx, std::string_view path, int& error) {
  if (!UsablePath(path)) {
    error = dos::kDosFileNotFound;
    return;
  }
  error = ctx.dos.Delete(path).error;
}

void RenameFile(FileContext& ctx, std::string_view oldPath, std::string_view newPath, int& error) {
  if (!UsablePath(oldPath) || !UsablePath(newPath)) {
    error = dos::kDosFileNotFound;
    return;
  }
  error = ctx.dos.Rename(oldPath, newPath).error;
}

void FileAttributes(FileContext& ctx, std::string_view path, int function, uint16_t& attributes,
                    int& error) {
  if (function != 1 && function != 2) {
    error = 1;
    return;
  }
  if (!UsablePath(path)) {
    error = 256 + dos::kDosFileNotFound;
    return;
  }
  if (function == 1) {
    uint8_t value = 0;
    const DosStatus status = ctx.dos.GetAttributes(path, value);
    if (status.Ok()) attributes = value;
    error = status.PrimitiveCode();
    return;
  }
  if (attributes > 0xFF) {
    error = 256 + dos::kDosAccessDenied;
    return;
  }
  error = ctx.dos.SetAttributes(path, static_cast<uint8_t>(attributes)).PrimitiveCode();
}

bool DosStampFromTexts(std::string_view timeText, std::string_view dateText, DosDateTime& stamp) {
  if (timeText.size() < 8 || dateText.size() < 8) return false;
  const int hour = TwoDigits(timeText, 0), minute = TwoDigits(timeText, 3),
            second = TwoDigits(timeText, 6);
  // The year field is the year less 1900, never cut to two digits: "<6"
  // is 2026, "D7" 2107 (the texts TextsFromDosStamp and the listing write).
  const int month = TwoDigits(dateText, 0), day = TwoDigits(dateText, 3),
            year = TwoDigits(dateText, 6) + 1900 - dos::kDosFirstYear;
  if (year < 0 || year > dos::kDosLastYear - dos::kDosFirstYear || month < 1 || month > 12 ||
      day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return false;
  }
  stamp.time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  stamp.date = static_cast<uint16_t>((year << 9) | (month << 5) | day);
  return true;
}

void TextsFromDosStamp(DosDateTime stamp, std::string& timeText, std::string& dateText) {
  PutTwoDigits(timeText, 0, stamp.time >> 11);
  PutTwoDigits(timeText, 3, (stamp.time >> 5) & 0x3F);
  PutTwoDigits(timeText, 6, (stamp.time & 0x1F) * 2);
  PutTwoDigits(dateText, 0, (stamp.date >> 5) & 0x0F);
  PutTwoDigits(dateText, 3, stamp.date & 0x1F);
  // The whole year count, plus 80 (the year less 1900): 2005 reads ":5",
  // 2044 ">4" and 2107 "D7", as the listing writes them. Cut to 64 years
  // it would wrap, and a file of 2044 would get a time of 1980 back.
  PutTwoDigits(dateText, 6, (stamp.date >> 9) + 80);
}

bool TextsFromHostTime(int64_t seconds, std::string& timeText, std::string& dateText) {
  dos::LocalTimeFields local;
  if (!dos::LocalTimeFromUnix(seconds, local)) return false;
  // The year field is two characters from '0' on: up to year 3979.
  const bool dosHoldsIt = local.year >= 1980 && local.year <= 2107;
  if (dosHoldsIt || local.year < 1900 || local.year > 3979) return false;
  if (timeText.size() < 8) timeText = "00:00:00";
  if (dateText.size() < 8) dateText = "00/00/00";
  PutTwoDigits(timeText, 0, local.hour);
  PutTwoDigits(timeText, 3, local.minute);
  PutTwoDigits(timeText, 6, local.second & ~1);  // two-second steps, as every listed time
  PutTwoDigits(dateText, 0, local.month);
  PutTwoDigits(dateText, 3, local.day);
  PutTwoDigits(dateText, 6, local.year - 1900);
  return true;
}

void FileTime(FileContext& ctx, DosHandle handle, int function, std::string& timeText,
              std::string& dateText, int& error) {
  if (timeText.size() < 8 || dateText.size() < 8) {
    error = 2;
    return;
  }
  if (function == 1) {
    DosDateTime stamp;
    const DosStatus status = ctx.dos.GetFileTime(handle, stamp);
    error = status.PrimitiveCode();
    if (status.Ok()) TextsFromDosStamp(stamp, timeText, dateText);
    return;
  }
  if (function != 2) {
    error = 1;
    return;
  }
  DosDateTime stamp;
  if (!DosStampFromTexts(timeText, dateText, stamp)) {
    // Texts that describe no date DOS can keep: no time is set.
    error = dos::kDosInvalidFunction;
    return;
  }
  error = ctx.dos.SetFileTime(handle, stamp).error;
}

FileFailure CopyFile(FileContext& ctx, std::string_view sourcePath, std::string_view destinationPath,
                     int64_t limit, bool largeBuffer, std::vector<uint16_t>& copyBuffer,
                     bool keepEverything, int64_t* copiedBytes) {
  const bool large = largeBuffer && ctx.status.FreeMemoryBytes() >= kLargeBufferMemoryNeeded;
  copyBuffer.assign(large ? kLargeCopyBufferWords : kCopyBufferWords, 0);
  CopyJob job{ctx, sourcePath, destinationPath, limit, large, keepEverything};
  FileFailure failure = UsablePath(sourcePath) && UsablePath(destinationPath)
                            ? job.Run()
                            : FailedAt(FileStep::kPath, 256 + dos::kDosFileNotFound);
  failure = job.Finish(failure);
  if (failure.Failed()) ctx.status.Failed(FileWork::kCopy, failure);
  if (large) copyBuffer.assign(kCopyBufferWords, 0);
  if (copiedBytes != nullptr) *copiedBytes = job.copied;
  return failure;
}

FileFailure SetListedFileTime(FileContext& ctx, FileWork work, std::string_view path,
                              const std::string& timeText, const std::string& dateText) {
  DosHandle handle = 0;
  int error = 0;
  FileOpen(ctx, kFileOpenRead, path, 0, 0, handle, error);
  if (error == 0 && handle == 0) error = kErrorNoTimeHandle;
  if (error == 0) {
    std::string timeCopy = timeText, dateCopy = dateText;
    FileTime(ctx, handle, 2, timeCopy, dateCopy, error);
  }
  if (handle != 0) {
    int closeError = 0;
    CloseFile(ctx, handle, closeError);
    if (error == 0) error = closeError;
  }
  if (error == 0) return {};
  const FileFailure failure = FailedAt(FileStep::kTimeRestore, error);
  ctx.status.Failed(work, failure);
  return failure;
}

}  // namespace quirval::fileops
