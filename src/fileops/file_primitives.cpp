#include "fileops/file_primitives.h"

#include <algorithm>
#include <cstdio>

namespace quirval {

using platform::DosDateTime;
using platform::DosHandle;
using platform::DosStatus;

namespace {

// A path the system can take whole: not empty and without a zero byte.
bool UsablePath(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

std::string DirectoryOf(std::string_view path) {
  const size_t slash = path.find_last_of("\\:");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

int TwoDigits(std::string_view text, size_t at) {
  return (static_cast<unsigned char>(text[at]) - 48) * 10 + (static_cast<unsigned char>(text[at + 1]) - 48);
}

void PutTwoDigits(std::string& text, size_t at, int value) {
  text[at] = static_cast<char>(48 + value / 10);
  text[at + 1] = static_cast<char>(48 + value % 10);
}

void ShowError(FileContext& ctx, const std::string& text, uint8_t attr) {
  ctx.report.ClearMessageLine();
  ctx.report.ShowMessage(kMessageColumn, text, attr);
}

// A free name for the copy in progress in the destination's directory.
bool FreeTempPath(FileContext& ctx, const std::string& directory, std::string& temp) {
  for (int n = 0; n < 1000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "QVTMP%03d.$$$", n);
    uint8_t attributes = 0;
    const DosStatus status = ctx.dos.GetAttributes(directory + name, attributes);
    if (status.error == platform::kDosFileNotFound) {
      temp = directory + name;
      return true;
    }
    if (!status.Ok()) return false;
  }
  return false;
}

// The copy loop itself: everything but the reporting.
struct CopyJob {
  FileContext& ctx;
  const std::string& source;
  const std::string& destination;
  int64_t limit;
  bool large;
  std::vector<uint16_t>& buffer;
  DosHandle in = 0;
  DosHandle out = 0;
  std::string temp;

  int Run() {
    int error = 0;
    FileOpen(ctx, kFileOpenRead, source, 0, 0, in, error);
    if (error != 0) return error;
    if (in == 0) return kErrorNoSourceHandle;
    if (const int refused = DestinationRefused(); refused != 0) return refused;
    const int chunk = large ? kLargeCopyChunk : kCopyChunk;
    int64_t copied = 0;
    while (true) {
      uint32_t r = static_cast<uint32_t>(chunk);
      if (!large && copied + chunk >= limit) r = static_cast<uint32_t>(std::max<int64_t>(limit - copied, 0));
      FileBlockIO(ctx, in, 0, 0, buffer.data(), r, error);
      if (error != 0) return error;
      copied += r;
      if (ctx.report.EscPending()) return kErrorEscPressed;
      if (out == 0) {
        if (!FreeTempPath(ctx, DirectoryOf(destination), temp)) return 256 + platform::kDosAccessDenied;
        FileOpen(ctx, kFileCreate, temp, 0, 0, out, error);
        if (error != 0) {
          temp.clear();
          return error;
        }
        if (out == 0) return kErrorNoDestinationHandle;
      }
      uint32_t written = r;
      FileBlockIO(ctx, out, 1, 0, buffer.data(), written, error);
      if (error != 0) return error;
      if (written < r) return kErrorDiskFull;
      if (r != static_cast<uint32_t>(chunk)) break;
    }
    std::string timeText = "00:00:00", dateText = "00/00/00";
    FileTime(ctx, in, 1, timeText, dateText, error);
    if (error == 0) FileTime(ctx, out, 2, timeText, dateText, error);
    if (error == 0) error = ctx.dos.CopyFileDetails(in, out).PrimitiveCode();
    return error;
  }

  // An existing destination that may not be written keeps the copy out, as
  // creating over it would.
  int DestinationRefused() {
    uint8_t attributes = 0;
    const DosStatus status = ctx.dos.GetAttributes(destination, attributes);
    if (status.Ok() && (attributes & (platform::kAttrReadOnly | platform::kAttrDirectory)) != 0) {
      return 256 + platform::kDosAccessDenied;
    }
    if (!status.Ok() && status.error != platform::kDosFileNotFound) return status.PrimitiveCode();
    return 0;
  }

  // Closes what is open; a failing close replaces the error. A complete copy
  // then takes the destination's name.
  int Finish(int error) {
    int closeError = 0;
    if (in != 0) {
      FileOpen(ctx, 0, "", 0, 0, in, closeError);
      if (closeError != 0) error = closeError;
    }
    if (out != 0) {
      FileOpen(ctx, 0, "", 0, 0, out, closeError);
      if (closeError != 0) error = closeError;
    }
    if (error == 0 && !temp.empty()) {
      error = ctx.dos.ReplaceFile(temp, destination).PrimitiveCode();
      if (error == 0) temp.clear();
    }
    return error;
  }
};

}  // namespace

std::string MessageInteger(int64_t value) {
  return (value < 0 ? "" : " ") + std::to_string(value);
}

void FileOpen(FileContext& ctx, int code, std::string_view path, uint8_t mode, uint16_t attributes,
              DosHandle& handle, int& error) {
  error = 0;
  if (path.empty()) {
    error = ctx.dos.Close(handle).PrimitiveCode();
    handle = 0;
    return;
  }
  if (code > 3 || code < 0) {
    error = 1;
    return;
  }
  if (path.find('\0') != std::string_view::npos) {
    error = 256 + platform::kDosPathNotFound;
    return;
  }
  DosStatus status = code == kFileCreate
                         ? ctx.dos.Create(path, static_cast<uint8_t>(attributes), handle)
                         : ctx.dos.Open(path, mode, handle);
  if (!status.Ok()) handle = 0;
  error = status.PrimitiveCode();
}

void FileBlockIO(FileContext& ctx, DosHandle handle, int code, int64_t offset, void* buffer,
                 uint32_t& count, int& error) {
  error = 0;
  if (code != 0 && code != 1) {
    count = 0;
    error = 3;
    return;
  }
  if (offset != 0) {
    uint64_t position = 0;
    const DosStatus moved = ctx.dos.Seek(handle, offset, platform::kSeekFromStart, position);
    if (!moved.Ok()) {
      count = 0;
      error = moved.PrimitiveCode();
      return;
    }
  }
  const uint32_t requested = count;
  count = 0;
  const DosStatus status = code == 0 ? ctx.dos.Read(handle, buffer, requested, count)
                                     : ctx.dos.Write(handle, buffer, requested, count);
  error = status.PrimitiveCode();
}

void DeleteFile(FileContext& ctx, std::string_view path, int& error) {
  if (!UsablePath(path)) {
    error = platform::kDosFileNotFound;
    return;
  }
  error = ctx.dos.Delete(path).error;
}

void RenameFile(FileContext& ctx, std::string_view oldPath, std::string_view newPath, int& error) {
  if (!UsablePath(oldPath) || !UsablePath(newPath)) {
    error = platform::kDosFileNotFound;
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
    error = 256 + platform::kDosFileNotFound;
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
    error = 256 + platform::kDosAccessDenied;
    return;
  }
  error = ctx.dos.SetAttributes(path, static_cast<uint8_t>(attributes)).PrimitiveCode();
}

bool DosStampFromTexts(std::string_view timeText, std::string_view dateText, DosDateTime& stamp) {
  if (timeText.size() < 8 || dateText.size() < 8) return false;
  const int hour = TwoDigits(timeText, 0), minute = TwoDigits(timeText, 3),
            second = TwoDigits(timeText, 6);
  const int month = TwoDigits(dateText, 0), day = TwoDigits(dateText, 3),
            year = TwoDigits(dateText, 6) - 80;
  stamp.time = static_cast<uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) | ((second / 2) & 0x1F));
  stamp.date = static_cast<uint16_t>(((year & 0x7F) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
  return true;
}

void TextsFromDosStamp(DosDateTime stamp, std::string& timeText, std::string& dateText) {
  PutTwoDigits(timeText, 0, stamp.time >> 11);
  PutTwoDigits(timeText, 3, (stamp.time >> 5) & 0x3F);
  PutTwoDigits(timeText, 6, (stamp.time & 0x1F) * 2);
  PutTwoDigits(dateText, 0, (stamp.date >> 5) & 0x0F);
  PutTwoDigits(dateText, 3, stamp.date & 0x1F);
  // The year count since 1980 taken modulo 64, plus 80: 2005 reads ":5".
  PutTwoDigits(dateText, 6, ((stamp.date >> 9) % 64) + 80);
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
  DosStampFromTexts(timeText, dateText, stamp);
  error = ctx.dos.SetFileTime(handle, stamp).error;
}

void WaitSeconds(FileContext& ctx, int n) {
  if (n <= 0) return;
  uint32_t ticks = static_cast<uint32_t>(n) * 18;
  if (n >= 5) ticks += static_cast<uint32_t>(n / 5);
  ctx.report.WaitTicks(ticks);
}

void CopyFileData(FileContext& ctx, std::string& sourcePath, std::string& destinationPath,
                  int64_t limit, uint8_t errorAttr, bool largeBuffer,
                  std::vector<uint16_t>& copyBuffer, int& error) {
  const bool large = largeBuffer && ctx.report.FreeMemoryBytes() >= kLargeBufferMemoryNeeded;
  copyBuffer.assign(large ? kLargeCopyBufferWords : kCopyBufferWords, 0);
  CopyJob job{ctx, sourcePath, destinationPath, limit, large, copyBuffer};
  if (!UsablePath(sourcePath) || !UsablePath(destinationPath)) {
    error = 256 + platform::kDosFileNotFound;
  } else {
    error = job.Run();
  }
  error = job.Finish(error);
  if (error != 0) {
    ShowError(ctx,
              error == kErrorDiskFull
                  ? std::string("Disk FULL!")
                  : "OCLOG 024 Error:" + MessageInteger(error) + " occured in copying files!",
              errorAttr);
    if (!job.temp.empty()) {
      ctx.report.ShowMessage(kTempMessageColumn, "Removing Temp file!", errorAttr);
      ctx.dos.Delete(job.temp);
    }
    ctx.report.Beep();
    WaitSeconds(ctx, 2);
    sourcePath.clear();
    destinationPath.clear();
  }
  if (large) copyBuffer.assign(kCopyBufferWords, 0);
}

int RestoreFileTime(FileContext& ctx, std::string_view path, const std::string& timeText,
                    const std::string& dateText, uint8_t errorAttr) {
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
    FileOpen(ctx, 0, "", 0, 0, handle, closeError);
    if (error == 0) error = closeError;
  }
  if (error != 0) {
    ShowError(ctx,
              "OCLOG 031 Error:" + MessageInteger(error) + " occured in resetting file date/time!",
              errorAttr);
    ctx.report.Beep();
    WaitSeconds(ctx, 1);
  }
  return error;
}

}  // namespace quirval
