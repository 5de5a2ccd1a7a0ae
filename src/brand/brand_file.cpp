#include "brand/brand_file.h"

#include <cstdio>

#include "brand/brand_block.h"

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
  // Only the file's owner may set its time: a file whose time could not be
  // given back after the write is not written at all.
  if (error == 0 && !ctx.dos.SetExactFileTime(handle, before.exact).Ok()) {
    error = 256 + platform::kDosAccessDenied;
  }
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

std::string Stem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// NAME.BAK, or the first free NAME.B00 to NAME.B99.
bool FreeBackupName(FileContext& ctx, const BrandTarget& target, std::string& name) {
  for (int n = -1; n < 100; ++n) {
    char extension[8];
    if (n < 0) {
      std::snprintf(extension, sizeof extension, "BAK");
    } else {
      std::snprintf(extension, sizeof extension, "B%02d", n);
    }
    name = Stem(target.name) + "." + extension;
    uint8_t attributes = 0;
    const platform::DosStatus status = ctx.dos.GetAttributes(target.directory + name, attributes);
    if (status.error == platform::kDosFileNotFound) return true;
    if (!status.Ok()) return false;
  }
  return false;
}

// 0 when the brand marker still starts at the 0-based offset: the file is
// the one listed. Otherwise the DOS error of reading it, or 501.
int MarkerStillAt(FileContext& ctx, const std::string& path, int64_t offset) {
  DosHandle handle = 0;
  const platform::DosStatus opened = ctx.dos.Open(path, platform::kOpenRead, handle);
  if (!opened.Ok()) return opened.PrimitiveCode();
  std::string bytes(kBrandMarkerLength, '\0');
  uint64_t position = 0;
  uint32_t got = 0;
  const bool read = ctx.dos.Seek(handle, offset, platform::kSeekFromStart, position).Ok() &&
                    ctx.dos.Read(handle, bytes.data(), kBrandMarkerLength, got).Ok();
  ctx.dos.Close(handle);
  return read && got == kBrandMarkerLength && bytes == kBrandMarker ? 0 : kErrorBrandLength;
}

void Say(FileContext& ctx, const std::string& text, uint8_t attr) {
  ctx.report.ClearMessageLine();
  ctx.report.ShowMessage(kMessageColumn, text, attr);
}

}  // namespace

int64_t BrandWritePosition(const BrandTarget& target) {
  return target.brandState == 'Y' ? target.brandPos - 9 : target.brandPos;
}

namespace {

int WriteBrandBlockKeeping(FileContext& ctx, std::string_view block, std::string& path, int64_t q,
                           uint8_t errorAttr, FileBefore& before) {
  bool written = false;
  const int error = WriteAndCheck(ctx, block, path, q, before, written);
  if (error == 0) return 0;
  // Only a write that happened has anything to put back.
  if (written) PutBack(ctx, path, q - 1, before);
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

// The listed time still describes the file's own: it gets its exact time
// back, not just the two-second steps of the texts.
void KeepExactTime(FileContext& ctx, const std::string& path, const BrandTarget& target,
                   const FileBefore& before) {
  platform::DosDateTime listed;
  if (!DosStampFromTexts(target.timeText, target.dateText, listed) || !(listed == before.stamp)) return;
  DosHandle handle = 0;
  if (!ctx.dos.Open(path, platform::kOpenRead, handle).Ok()) return;
  ctx.dos.SetExactFileTime(handle, before.exact);
  ctx.dos.Close(handle);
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
  if (RestoreFileTime(ctx, path, target.timeText, target.dateText, alertAttr) == 0) {
    KeepExactTime(ctx, path, target, before);
  }
  target.brandState = 'Y';
  target.size = q + kBrandBlockLength - 1;
  target.brandPos = q + kBrandMarkerLength;
  return true;
}

UnbrandResult UnbrandFile(FileContext& ctx, BrandTarget& target, const UnbrandColours& colours,
                          std::vector<uint16_t>& copyBuffer) {
  UnbrandResult result;
  const std::string path = target.FullPath();
  const int64_t n = target.brandPos - 10;
  if (!FreeBackupName(ctx, target, result.backupName)) {
    result.outcome = UnbrandOutcome::kCopyFailed;
    Say(ctx, target.name + " OCLOG 024 Error: no free backup name", colours.alert);
    ctx.report.Beep();
    WaitSeconds(ctx, 1);
    return result;
  }
  // A file changed since the listing would lose what now follows n.
  if (const int changed = MarkerStillAt(ctx, path, n); changed != 0) {
    result.outcome = UnbrandOutcome::kCopyFailed;
    Say(ctx, "OCLOG 024 Error:" + MessageInteger(changed) + " occured in copying files!", colours.alert);
    ctx.report.Beep();
    WaitSeconds(ctx, 2);
    ctx.report.ClearMessageLine();
    return result;
  }
  const std::string backup = target.directory + result.backupName;
  Say(ctx, "Copying " + target.name + " to " + result.backupName, colours.title);
  std::string source = path, destination = backup;
  int error = 0;
  CopyFileData(ctx, source, destination, n, colours.alert, false, copyBuffer, error);
  if (source.empty()) {
    ctx.report.ClearMessageLine();
    result.outcome = UnbrandOutcome::kCopyFailed;
    return result;
  }
  Say(ctx, "Deleting " + target.name, colours.panel);
  DeleteFile(ctx, path, error);
  if (error != 0) {
    // The branded file stays as it was; its copy goes.
    ctx.dos.Delete(backup);
    result.outcome = UnbrandOutcome::kDeleteFailed;
    result.code = error;
    return result;
  }
  Say(ctx, "Renaming " + result.backupName + " to " + target.name, colours.title);
  RenameFile(ctx, backup, path, error);
  if (error != 0) {
    result.outcome = UnbrandOutcome::kRenameFailed;
    result.code = error;
    return result;
  }
  target.brandState = 'N';
  target.size = n;
  target.brandPos = n + 1;
  return result;
}

}  // namespace quirval
