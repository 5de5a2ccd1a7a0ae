#include "brand/brand_file.h"

#include <algorithm>
#include <cstdio>

#include "brand/brand_block.h"
#include "platform/dos_pending_files.h"
#include "platform/dos_time.h"

namespace quirval {

using platform::DosHandle;

namespace {

// What a brand write may have to put back: the file's length, the bytes it
// overwrote and its date and time.
struct FileBefore {
  int64_t length = 0;
  std::string bytes;  // from the write offset to the old end
  platform::DosDateTime stamp;
  platform::HostFileTime exact;
};

bool Remember(FileContext& ctx, DosHandle handle, int64_t offset, FileBefore& before) {
  uint64_t end = 0;
  if (!ctx.dos.Seek(handle, 0, platform::kSeekFromEnd, end).Ok()) return false;
  before.length = static_cast<int64_t>(end);
  if (!ctx.dos.GetFileTime(handle, before.stamp).Ok()) return false;
  if (!ctx.dos.GetExactFileTime(handle, before.exact).Ok()) return false;
  const int64_t overwritten = before.length - offset;
  if (overwritten <= 0) return true;
  uint64_t position = 0;
  if (!ctx.dos.Seek(handle, offset, platform::kSeekFromStart, position).Ok()) return false;
  before.bytes.resize(static_cast<size_t>(std::min<int64_t>(overwritten, kBrandBlockLength)));
  uint32_t got = 0;
  if (!ctx.dos.Read(handle, before.bytes.data(), static_cast<uint32_t>(before.bytes.size()), got)
           .Ok()) {
    return false;
  }
  before.bytes.resize(got);
  return true;
}

// Puts the old bytes, length and date and time back.
void PutBack(FileContext& ctx, const std::string& path, int64_t offset, const FileBefore& before) {
  DosHandle handle = 0;
  if (!ctx.dos.Open(path, platform::kOpenReadWrite, handle).Ok()) return;
  uint64_t position = 0;
  uint32_t done = 0;
  if (!before.bytes.empty() && ctx.dos.Seek(handle, offset, platform::kSeekFromStart, position).Ok()) {
    ctx.dos.Write(handle, before.bytes.data(), static_cast<uint32_t>(before.bytes.size()), done);
  }
  // A write of no bytes cuts the file at the position.
  if (ctx.dos.Seek(handle, before.length, platform::kSeekFromStart, position).Ok()) {
    ctx.dos.Write(handle, "", 0, done);
  }
  ctx.dos.SetExactFileTime(handle, before.exact);
  ctx.dos.Close(handle);
}

// Puts the bytes from offset on and the length back through an open handle.
void PutBack(FileContext& ctx, DosHandle handle, int64_t offset, int64_t length, const std::string& bytes) {
  uint64_t position = 0;
  uint32_t done = 0;
  if (ctx.dos.Seek(handle, offset, platform::kSeekFromStart, position).Ok()) {
    ctx.dos.Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
  }
  if (ctx.dos.Seek(handle, length, platform::kSeekFromStart, position).Ok()) ctx.dos.Write(handle, "", 0, done);
}

bool BlockWouldEndFile(const FileBefore& before, int64_t q, size_t blockLength) {
  if (before.length == q - 1) return true;
  return before.length == q - 1 + static_cast<int64_t>(blockLength) &&
         before.bytes.compare(0, kBrandMarkerLength, kBrandMarker) == 0;
}

int WriteAndCheck(FileContext& ctx, std::string_view block, const std::string& path, int64_t q,
                  FileBefore& before, bool& written) {
  DosHandle handle = 0;
  int error = 0;
  FileOpen(ctx, kFileOpenExisting, path, platform::kOpenReadWrite, 0, handle, error);
  if (error != 0) return error;
  if (handle == 0) return kErrorNoBrandHandle;
  if (!Remember(ctx, handle, q - 1, before)) error = 256 + platform::kDosAccessDenied;
  // The block must end the file: it goes after the listed end, or over a
  // block that ends the file. Any other length means the file changed since
  // it was listed (or its block has bytes after it): a write there would
  // overwrite the user's bytes or fill a gap with zeros, so nothing is written.
  if (error == 0 && !BlockWouldEndFile(before, q, block.size())) error = kErrorBrandLength;
  uint32_t count = static_cast<uint32_t>(block.size());
  if (error == 0) {
    // Offset 0 would leave the position where Remember put it.
    uint64_t position = 0;
    if (q - 1 == 0) ctx.dos.Seek(handle, 0, platform::kSeekFromStart, position);
    std::string bytes(block);
    written = true;
    FileBlockIO(ctx, handle, 1, q - 1, bytes.data(), count, error);
    if (error == 0 && count < block.size()) error = kErrorDiskFull;
  }
  int closeError = 0;
  FileOpen(ctx, 0, "", 0, 0, handle, closeError);
  if (closeError != 0) error = closeError;
  if (error != 0) return error;
  platform::DosSearch search;
  const platform::DosStatus found = ctx.dos.FindFirst(path, platform::kAttrAllEntries, search);
  if (!found.Ok()) return found.PrimitiveCode();
  if (static_cast<int64_t>(search.entry.size) != q - 1 + kBrandBlockLength) return kErrorBrandLength;
  return 0;
}

void Say(FileContext& ctx, const std::string& text, uint8_t attr) {
  ctx.report.ClearMessageLine();
  ctx.report.ShowMessage(kMessageColumn, text, attr);
}

}  // namespace

bool HasBrandableEnding(std::string_view hostName) {
  if (hostName.size() < 4) return false;
  std::string ending(hostName.substr(hostName.size() - 4));
  for (char& c : ending) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ending == ".EXE" || ending == ".COM" || ending == ".ZIP";
}

bool BrandableName(FileContext& ctx, const BrandTarget& target) {
  std::string hostPath;
  if (!ctx.dos.HostPath(target.FullPath(), hostPath).Ok()) hostPath = target.name;
  return HasBrandableEnding(std::string_view(hostPath).substr(hostPath.find_last_of('/') + 1));
}

bool TooSmallToBrand(const BrandTarget& target, int fileOffset) {
  return BrandWritePosition(target) - 1 <= std::max(fileOffset, 0);
}

int64_t BrandWritePosition(const BrandTarget& target) {
  return target.brandState == 'Y' ? target.brandPos - 9 : target.brandPos;
}

namespace {

int WriteBrandBlockKeeping(FileContext& ctx, std::string_view block, std::string& path, int64_t q,
                           uint8_t errorAttr, FileBefore& before) {
  int error = 0;
  {
    // From the write to its check (and the putting back), the program does
    // not end: the file is either branded or as it was.
    platform::SignalHold hold;
    bool written = false;
    error = WriteAndCheck(ctx, block, path, q, before, written);
    if (error == 0) return 0;
    // Only a write that happened has anything to put back.
    if (written) PutBack(ctx, path, q - 1, before);
  }
  ctx.report.ClearMessageLine();
  ctx.report.ShowMessage(kMessageColumn,
                         error == kErrorDiskFull
                             ? std::string("Disk FULL!")
                             : "OCLOG 023 Error:" + MessageInteger(error) + " occured in BRANDING files!",
                         errorAttr);
  path.clear();
  ctx.report.Beep();
  WaitSeconds(ctx, 1);
  return error;
}

// The file gets its listed time back with one open and one time set: the
// exact time it had when the listed time still describes it (not just the
// two-second steps of the texts), else the listed time. Returns false when
// the texts hold no time, so the caller gives it back the long way.
bool GiveListedTimeBack(FileContext& ctx, const std::string& path, const BrandTarget& target,
                        const FileBefore& before, uint8_t errorAttr) {
  platform::DosDateTime listed;
  int64_t seconds = 0;
  if (!DosStampFromTexts(target.timeText, target.dateText, listed)) return false;
  platform::HostFileTime time = before.exact;
  if (!(listed == before.stamp)) {
    if (!platform::UnixFromDosStamp(listed, seconds)) return false;
    time = {seconds, 0};
  }
  // The codes RestoreFileTime shows: the open's and close's as primitive
  // codes, the time set's as the bare DOS number.
  DosHandle handle = 0;
  int error = 0;
  FileOpen(ctx, kFileOpenRead, path, 0, 0, handle, error);
  if (error == 0 && handle == 0) error = kErrorNoTimeHandle;
  if (error == 0) error = ctx.dos.SetExactFileTime(handle, time).error;
  if (handle != 0) {
    int closeError = 0;
    FileOpen(ctx, 0, "", 0, 0, handle, closeError);
    if (error == 0) error = closeError;
  }
  if (error != 0) {
    Say(ctx, "OCLOG 031 Error:" + MessageInteger(error) + " occured in resetting file date/time!", errorAttr);
    ctx.report.Beep();
    WaitSeconds(ctx, 1);
  }
  return true;
}

}  // namespace

int WriteBrandBlock(FileContext& ctx, std::string_view block, std::string& path, int64_t q,
                    uint8_t errorAttr) {
  FileBefore before;
  return WriteBrandBlockKeeping(ctx, block, path, q, errorAttr, before);
}

bool BrandFile(FileContext& ctx, BrandTarget& target, std::string_view block, uint8_t alertAttr) {
  std::string path = target.FullPath();
  const int64_t q = BrandWritePosition(target);
  FileBefore before;
  WriteBrandBlockKeeping(ctx, block, path, q, alertAttr, before);
  if (path.empty()) {
    ctx.report.ClearMessageLine();
    return false;
  }
  if (!GiveListedTimeBack(ctx, path, target, before, alertAttr)) {
    RestoreFileTime(ctx, path, target.timeText, target.dateText, alertAttr);
  }
  target.brandState = 'Y';
  target.size = q + kBrandBlockLength - 1;
  target.brandPos = q + kBrandMarkerLength;
  return true;
}

namespace {

// Takes the 40 bytes at offset n out of the open file: what follows them
// moves up, the file is cut and its time given back. The bytes it changes
// are in `before`, so a failure can put them back.
int CutBlock(FileContext& ctx, DosHandle handle, int64_t n, const std::string& after,
             const FileBefore& before) {
  uint64_t position = 0;
  uint32_t done = 0;
  if (!after.empty()) {
    const std::string tail = after.substr(kBrandBlockLength);
    if (!tail.empty()) {
      if (!ctx.dos.Seek(handle, n, platform::kSeekFromStart, position).Ok()) return 256 + platform::kDosAccessDenied;
      const platform::DosStatus wrote = ctx.dos.Write(handle, tail.data(), static_cast<uint32_t>(tail.size()), done);
      if (!wrote.Ok()) return wrote.PrimitiveCode();
      if (done < tail.size()) return kErrorDiskFull;
    }
  }
  const int64_t length = before.length - kBrandBlockLength;
  const platform::DosStatus moved = ctx.dos.Seek(handle, length, platform::kSeekFromStart, position);
  if (!moved.Ok()) return moved.PrimitiveCode();
  // A write of no bytes cuts the file at the position.
  const platform::DosStatus cut = ctx.dos.Write(handle, "", 0, done);
  return cut.PrimitiveCode();
}

// Reads what the cut changes: the block and the bytes after it, checking
// that the marker still starts at n (the file is the one listed).
int ReadBlockAndTail(FileContext& ctx, DosHandle handle, int64_t n, FileBefore& before, std::string& after) {
  uint64_t end = 0;
  if (!ctx.dos.Seek(handle, 0, platform::kSeekFromEnd, end).Ok()) return 256 + platform::kDosAccessDenied;
  before.length = static_cast<int64_t>(end);
  if (n < 0 || before.length < n + kBrandBlockLength) return kErrorBrandLength;
  const int64_t changed = before.length - n;
  if (changed > kMaxUnbrandTail + kBrandBlockLength) return kErrorBrandLength;
  after.assign(static_cast<size_t>(changed), '\0');
  uint32_t got = 0;
  const platform::DosStatus read =
      ctx.dos.ReadAt(handle, static_cast<uint64_t>(n), after.data(), static_cast<uint32_t>(changed), got);
  if (!read.Ok()) return read.PrimitiveCode();
  if (got != changed || after.compare(0, kBrandMarkerLength, kBrandMarker) != 0) return kErrorBrandLength;
  if (!ctx.dos.GetExactFileTime(handle, before.exact).Ok()) return 256 + platform::kDosAccessDenied;
  return 0;
}

}  // namespace

UnbrandResult UnbrandFile(FileContext& ctx, BrandTarget& target, uint8_t alertAttr) {
  UnbrandResult result;
  const std::string path = target.FullPath();
  const int64_t n = target.brandPos - 10;
  DosHandle handle = 0;
  int error = 0;
  FileOpen(ctx, kFileOpenExisting, path, platform::kOpenReadWrite, 0, handle, error);
  if (error == 0 && handle == 0) error = kErrorNoBrandHandle;
  FileBefore before;
  std::string after;
  bool timeKept = true;
  if (error == 0) error = ReadBlockAndTail(ctx, handle, n, before, after);
  if (error == 0) {
    // From the cut to the time given back, the program does not end: the
    // file is either unbranded or as it was.
    platform::SignalHold hold;
    error = CutBlock(ctx, handle, n, after, before);
    if (error != 0) {
      PutBack(ctx, handle, n, before.length, after);
    }
    timeKept = ctx.dos.SetExactFileTime(handle, before.exact).Ok();
  }
  if (handle != 0) {
    int closeError = 0;
    FileOpen(ctx, 0, "", 0, 0, handle, closeError);
  }
  if (error != 0) {
    Say(ctx, "OCLOG 034 Error:" + MessageInteger(error) + " occured in UNBRANDING files!", alertAttr);
    ctx.report.Beep();
    WaitSeconds(ctx, 1);
    result.outcome = UnbrandOutcome::kFailed;
    result.code = error;
    return result;
  }
  if (!timeKept) {
    // Only the file's owner may set its time; the unbrand itself stands.
    Say(ctx, "OCLOG 031 Error:" + MessageInteger(platform::kDosAccessDenied) +
                 " occured in resetting file date/time!",
        alertAttr);
    ctx.report.Beep();
    WaitSeconds(ctx, 1);
  }
  target.brandState = 'N';
  target.size = before.length - kBrandBlockLength;
  target.brandPos = n + 1;
  return result;
}

}  // namespace quirval
