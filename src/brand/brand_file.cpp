#include "brand/brand_file.h"

#include <algorithm>
#include <cstdio>

#include "brand/brand_block.h"
#include "dos/dos_pending_files.h"
#include "dos/dos_time.h"

namespace quirval::brand {

using fileops::CloseFile;
using fileops::DosStampFromTexts;
using fileops::FileContext;
using fileops::FileFailure;
using fileops::FileOpen;
using fileops::FileStep;
using fileops::FileWork;
using fileops::SetListedFileTime;
using fileops::TextsFromHostTime;
using fileops::kErrorBrandLength;
using fileops::kErrorDiskFull;
using fileops::kErrorNoBrandHandle;
using fileops::kFileOpenExisting;

using dos::DosHandle;

namespace {

// What a brand write may have to put back: the file's length, the bytes it
// overwrote and its date and time.
struct FileBefore {
  int64_t length = 0;
  std::string bytes;  // from the write offset to the old end
  dos::DosDateTime stamp;
  dos::HostFileTime exact;
};

// The file's length and time, and the bytes the block will overwrite.
bool Remember(FileContext& ctx, DosHandle handle, int64_t offset, FileBefore& before) {
  uint64_t length = 0;
  if (!ctx.dos.GetLengthAndTime(handle, length, before.exact).Ok()) return false;
  before.length = static_cast<int64_t>(length);
  before.stamp = dos::DosStampFromUnix(before.exact.seconds);
  const int64_t overwritten = before.length - offset;
  if (overwritten <= 0) return true;
  before.bytes.resize(static_cast<size_t>(std::min<int64_t>(overwritten, kBrandBlockLength)));
  uint32_t got = 0;
  if (!ctx.dos.ReadAt(handle, static_cast<uint64_t>(offset), before.bytes.data(),
                      static_cast<uint32_t>(before.bytes.size()), got)
           .Ok()) {
    return false;
  }
  before.bytes.resize(got);
  return true;
}

// Puts the old bytes, length and date and time back.
void PutBack(FileContext& ctx, const std::string& path, int64_t offset, const FileBefore& before) {
  DosHandle handle = 0;
  if (!ctx.dos.Open(path, dos::kOpenReadWrite, handle).Ok()) return;
  uint64_t position = 0;
  uint32_t done = 0;
  if (!before.bytes.empty() && ctx.dos.Seek(handle, offset, dos::kSeekFromStart, position).Ok()) {
    ctx.dos.Write(handle, before.bytes.data(), static_cast<uint32_t>(before.bytes.size()), done);
  }
  // A write of no bytes cuts the file at the position.
  if (ctx.dos.Seek(handle, before.length, dos::kSeekFromStart, position).Ok()) {
    ctx.dos.Write(handle, "", 0, done);
  }
  ctx.dos.SetExactFileTime(handle, before.exact);
  ctx.dos.Close(handle);
}

// Puts the bytes from offset on and the length back through an open handle.
void PutBack(FileContext& ctx, DosHandle handle, int64_t offset, int64_t length, const std::string& bytes) {
  uint64_t position = 0;
  uint32_t done = 0;
  if (ctx.dos.Seek(handle, offset, dos::kSeekFromStart, position).Ok()) {
    ctx.dos.Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
  }
  if (ctx.dos.Seek(handle, length, dos::kSeekFromStart, position).Ok()) ctx.dos.Write(handle, "", 0, done);
}

bool BlockWouldEndFile(const FileBefore& before, int64_t q, size_t blockLength) {
  if (before.length == q - 1) return true;
  return before.length == q - 1 + static_cast<int64_t>(blockLength) &&
         before.bytes.compare(0, kBrandMarkerLength, kBrandMarker) == 0;
}

// The time a branded file gets back: the exact time it had when the listed
// time still describes it (not just the two-second steps of the texts),
// else the listed time. False when the texts hold no time.
bool ListedTime(const BrandTarget& listed, const FileBefore& before, dos::HostFileTime& time) {
  dos::DosDateTime stamp;
  if (!DosStampFromTexts(listed.timeText, listed.dateText, stamp)) {
    // A time DOS cannot hold is listed from the host's own: when the texts
    // still describe it, the file gets that exact time back.
    std::string timeText = listed.timeText;
    std::string dateText = listed.dateText;
    if (!TextsFromHostTime(before.exact.seconds, timeText, dateText)) return false;
    if (timeText != listed.timeText || dateText != listed.dateText) return false;
    time = before.exact;
    return true;
  }
  // The texts keep the whole year: a file of 2044 or later is described
  // by its own listing as any other is (a time before 1980 is listed as
  // 01/01/80 00:00:00, and that describes it too).
  if (stamp == before.stamp) {
    time = before.exact;
    return true;
  }
  int64_t seconds = 0;
  if (!dos::UnixFromDosStamp(stamp, seconds)) return false;
  time = {seconds, 0};
  return true;
}

// How a brand write went beyond its error code.
struct WriteOutcome {
  bool written = false;   // the write was made: a failure has something to put back
  bool timeSet = false;   // the listed time was given back through the handle
  int timeError = 0;      // the time set's DOS number when it was refused
};

FileFailure FailedAt(FileStep step, int code) { return {step, code, false}; }

// The block written at q through the open handle, over what `before`
// remembers of the file, and the file's new length checked.
FileFailure WriteRemembered(FileContext& ctx, DosHandle handle, std::string_view block, int64_t q,
                            const FileBefore& before, WriteOutcome& outcome) {
  // The block must end the file: it goes after the listed end, or over a
  // block that ends the file. Any other length means the file changed since
  // it was listed (or its block has bytes after it): a write there would
  // overwrite the user's bytes or fill a gap with zeros, so nothing is written.
  if (!BlockWouldEndFile(before, q, block.size())) return FailedAt(FileStep::kLengthCheck, kErrorBrandLength);
  uint32_t count = 0;
  outcome.written = true;
  int error = ctx.dos.WriteAt(handle, static_cast<uint64_t>(q - 1), block.data(), static_cast<uint32_t>(block.size()),
                              count)
                  .PrimitiveCode();
  if (error != 0) return FailedAt(FileStep::kWrite, error);
  if (count < block.size()) return FailedAt(FileStep::kNoRoom, kErrorDiskFull);
  // Another program may have written meanwhile: the file must end with the block.
  uint64_t length = 0;
  dos::HostFileTime now;
  error = ctx.dos.GetLengthAndTime(handle, length, now).PrimitiveCode();
  if (error != 0) return FailedAt(FileStep::kLengthCheck, error);
  if (static_cast<int64_t>(length) != q - 1 + kBrandBlockLength) {
    return FailedAt(FileStep::kLengthCheck, kErrorBrandLength);
  }
  return {};
}

// A listed file the block would be appended to that already ends with a
// block: it is not the file that was listed (another took its name
// meanwhile, or its brand could not be read then), and a second block is
// never stacked on the first.
bool EndsWithBlockTheListingMissed(FileContext& ctx, DosHandle handle, const FileBefore& before, int64_t q) {
  const int64_t tailAt = q - 1 - kBrandBlockLength;
  if (before.length != q - 1 || tailAt < 0) return false;
  std::string tail(kBrandMarkerLength, '\0');
  uint32_t got = 0;
  if (!ctx.dos.ReadAt(handle, static_cast<uint64_t>(tailAt), tail.data(), static_cast<uint32_t>(tail.size()), got)
           .Ok()) {
    return false;
  }
  return got == tail.size() && tail.compare(0, kBrandMarkerLength, kBrandMarker) == 0;
}

// One open for the whole write: what the block overwrites is remembered,
// the block written in its place, the file's new length checked and its
// listed time given back before the close.
FileFailure WriteAndCheck(FileContext& ctx, std::string_view block, std::string_view path, int64_t q,
                          const BrandTarget& listed, FileBefore& before, WriteOutcome& outcome) {
  DosHandle handle = 0;
  int error = 0;
  FileOpen(ctx, kFileOpenExisting, path, dos::kOpenReadWrite, 0, handle, error);
  if (error != 0) return FailedAt(FileStep::kOpen, error);
  if (handle == 0) return FailedAt(FileStep::kOpen, kErrorNoBrandHandle);
  FileFailure failure;
  if (!Remember(ctx, handle, q - 1, before)) failure = FailedAt(FileStep::kRead, 256 + dos::kDosAccessDenied);
  if (!failure.Failed() && EndsWithBlockTheListingMissed(ctx, handle, before, q)) {
    failure = FailedAt(FileStep::kLengthCheck, kErrorBrandLength);
  }
  if (!failure.Failed()) failure = WriteRemembered(ctx, handle, block, q, before, outcome);
  dos::HostFileTime time;
  if (!failure.Failed() && ListedTime(listed, before, time)) {
    outcome.timeSet = true;
    outcome.timeError = ctx.dos.SetExactFileTime(handle, time).error;
  }
  int closeError = 0;
  CloseFile(ctx, handle, closeError);
  if (closeError != 0) failure = FailedAt(FileStep::kClose, closeError);
  return failure;
}

}  // namespace

bool HasBrandableEnding(std::string_view hostName) {
  if (hostName.size() < 4) return false;
  std::string ending(hostName.substr(hostName.size() - 4));
  for (char& c : ending) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ending == ".EXE" || ending == ".COM" || ending == ".ZIP";
}

bool BrandableName(FileContext& ctx, const BrandTarget& target) {
  std::string hostName;
  if (!ctx.dos.HostName(target.FullPath(), hostName).Ok()) hostName = target.name;
  return HasBrandableEnding(hostName);
}

bool TooSmallToBrand(const BrandTarget& target, int fileOffset) {
  return BrandWritePosition(target) - 1 <= std::max(fileOffset, 0);
}

int64_t BrandWritePosition(const BrandTarget& target) {
  return target.brandState == 'Y' ? target.brandPos - 9 : target.brandPos;
}

namespace {

FileFailure WriteBlockKeeping(FileContext& ctx, std::string_view block, std::string_view path, int64_t q,
                              const BrandTarget& listed, WriteOutcome& outcome) {
  FileFailure failure;
  {
    // From the write to its check (and the putting back), the program does
    // not end: the file is either branded or as it was.
    dos::SignalHold hold;
    FileBefore before;
    failure = WriteAndCheck(ctx, block, path, q, listed, before, outcome);
    if (!failure.Failed()) return failure;
    // Only a write that happened has anything to put back.
    if (outcome.written) PutBack(ctx, std::string(path), q - 1, before);
  }
  ctx.status.Failed(FileWork::kBrand, failure);
  return failure;
}

}  // namespace

BrandResult BrandListedFile(FileContext& ctx, BrandTarget& target, std::string_view block) {
  BrandResult result;
  const std::string path = target.FullPath();
  const int64_t q = BrandWritePosition(target);
  WriteOutcome outcome;
  result.failure = WriteBlockKeeping(ctx, block, path, q, target, outcome);
  if (result.failure.Failed()) return result;
  if (!outcome.timeSet) {
    result.timeRestore = SetListedFileTime(ctx, FileWork::kBrand, path, target.timeText, target.dateText);
  } else if (outcome.timeError != 0) {
    // Only the file's owner may set its time; the brand itself stands.
    result.timeRestore = FailedAt(FileStep::kTimeRestore, outcome.timeError);
    ctx.status.Failed(FileWork::kBrand, result.timeRestore);
  }
  target.brandState = 'Y';
  target.size = q + kBrandBlockLength - 1;
  target.brandPos = q + kBrandMarkerLength;
  return result;
}

namespace {

// Takes the 40 bytes at offset n out of the open file: what follows them
// moves up and the file is cut. The bytes it changes are in `before`, so a
// failure can put them back.
FileFailure CutBlock(FileContext& ctx, DosHandle handle, int64_t n, const std::string& after,
                     const FileBefore& before) {
  uint64_t position = 0;
  uint32_t done = 0;
  if (!after.empty()) {
    const std::string tail = after.substr(kBrandBlockLength);
    if (!tail.empty()) {
      if (!ctx.dos.Seek(handle, n, dos::kSeekFromStart, position).Ok()) {
        return FailedAt(FileStep::kWrite, 256 + dos::kDosAccessDenied);
      }
      const dos::DosStatus wrote = ctx.dos.Write(handle, tail.data(), static_cast<uint32_t>(tail.size()), done);
      if (!wrote.Ok()) return FailedAt(FileStep::kWrite, wrote.PrimitiveCode());
      if (done < tail.size()) return FailedAt(FileStep::kNoRoom, kErrorDiskFull);
    }
  }
  const int64_t length = before.length - kBrandBlockLength;
  const dos::DosStatus moved = ctx.dos.Seek(handle, length, dos::kSeekFromStart, position);
  if (!moved.Ok()) return FailedAt(FileStep::kWrite, moved.PrimitiveCode());
  // A write of no bytes cuts the file at the position.
  const dos::DosStatus cut = ctx.dos.Write(handle, "", 0, done);
  return cut.Ok() ? FileFailure{} : FailedAt(FileStep::kWrite, cut.PrimitiveCode());
}

// Reads what the cut changes, the block and the bytes after it, from a file
// of before.length bytes (taken from known, the file's last bytes, when they
// reach back to n), checking that the marker still starts at n (the file is
// the one listed).
FileFailure ReadBlockAndTailOf(FileContext& ctx, DosHandle handle, int64_t n, const FileBefore& before,
                               std::string_view known, std::string& after) {
  if (n < 0 || before.length < n + kBrandBlockLength) return FailedAt(FileStep::kLengthCheck, kErrorBrandLength);
  const int64_t changed = before.length - n;
  if (changed > kMaxUnbrandTail + kBrandBlockLength) return FailedAt(FileStep::kLengthCheck, kErrorBrandLength);
  if (static_cast<int64_t>(known.size()) >= changed) {
    after.assign(known.substr(known.size() - static_cast<size_t>(changed)));
  } else {
    after.assign(static_cast<size_t>(changed), '\0');
    uint32_t got = 0;
    const dos::DosStatus read =
        ctx.dos.ReadAt(handle, static_cast<uint64_t>(n), after.data(), static_cast<uint32_t>(changed), got);
    if (!read.Ok()) return FailedAt(FileStep::kRead, read.PrimitiveCode());
    if (got != changed) return FailedAt(FileStep::kLengthCheck, kErrorBrandLength);
  }
  if (after.compare(0, kBrandMarkerLength, kBrandMarker) != 0) {
    return FailedAt(FileStep::kLengthCheck, kErrorBrandLength);
  }
  return {};
}

// The same after reading the file's length and time through the handle.
FileFailure ReadBlockAndTail(FileContext& ctx, DosHandle handle, int64_t n, FileBefore& before,
                             std::string& after) {
  uint64_t end = 0;
  if (!ctx.dos.GetLengthAndTime(handle, end, before.exact).Ok()) {
    return FailedAt(FileStep::kRead, 256 + dos::kDosAccessDenied);
  }
  before.length = static_cast<int64_t>(end);
  return ReadBlockAndTailOf(ctx, handle, n, before, {}, after);
}

// The cut itself, signals held: on a failure the bytes are put back; the
// file gets its time back either way. False when the time could not be set.
bool CutKeeping(FileContext& ctx, DosHandle handle, int64_t n, const std::string& after, const FileBefore& before,
                FileFailure& failure) {
  // From the cut to the time given back, the program does not end: the
  // file is either unbranded or as it was.
  dos::SignalHold hold;
  failure = CutBlock(ctx, handle, n, after, before);
  if (failure.Failed()) PutBack(ctx, handle, n, before.length, after);
  return ctx.dos.SetExactFileTime(handle, before.exact).Ok();
}

// What an unbrand that went through tells and leaves in target.
void UnbrandDone(FileContext& ctx, bool timeKept, int64_t n, const FileBefore& before, BrandTarget& target,
                 BrandResult& result) {
  if (!timeKept) {
    // Only the file's owner may set its time; the unbrand itself stands.
    result.timeRestore = FailedAt(FileStep::kTimeRestore, dos::kDosAccessDenied);
    ctx.status.Failed(FileWork::kUnbrand, result.timeRestore);
  }
  target.brandState = 'N';
  target.size = before.length - kBrandBlockLength;
  target.brandPos = n + 1;
}

}  // namespace

BrandResult UnbrandListedFile(FileContext& ctx, BrandTarget& target) {
  BrandResult result;
  const std::string path = target.FullPath();
  const int64_t n = target.brandPos - 10;
  DosHandle handle = 0;
  int error = 0;
  FileOpen(ctx, kFileOpenExisting, path, dos::kOpenReadWrite, 0, handle, error);
  if (error != 0) {
    result.failure = FailedAt(FileStep::kOpen, error);
  } else if (handle == 0) {
    result.failure = FailedAt(FileStep::kOpen, kErrorNoBrandHandle);
  }
  FileBefore before;
  std::string after;
  bool timeKept = true;
  if (!result.failure.Failed()) result.failure = ReadBlockAndTail(ctx, handle, n, before, after);
  if (!result.failure.Failed()) timeKept = CutKeeping(ctx, handle, n, after, before, result.failure);
  if (handle != 0) {
    int closeError = 0;
    CloseFile(ctx, handle, closeError);
  }
  if (result.failure.Failed()) {
    ctx.status.Failed(FileWork::kUnbrand, result.failure);
    return result;
  }
  UnbrandDone(ctx, timeKept, n, before, target, result);
  return result;
}

BrandResult BrandOpenFile(FileContext& ctx, const OpenBrandFile& file, BrandTarget& target, std::string_view block) {
  BrandResult result;
  const int64_t q = BrandWritePosition(target);
  FileBefore before;
  before.length = file.length;
  before.exact = file.time;
  before.stamp = dos::DosStampFromUnix(file.time.seconds);
  const int64_t overwritten = std::min<int64_t>(before.length - (q - 1), kBrandBlockLength);
  if (overwritten > 0) {
    // The bytes the block lands on: from the caller's last bytes when they reach back so far.
    const int64_t fromEnd = before.length - (q - 1);
    if (static_cast<int64_t>(file.tail.size()) >= fromEnd) {
      before.bytes.assign(file.tail.substr(file.tail.size() - static_cast<size_t>(fromEnd),
                                           static_cast<size_t>(overwritten)));
    } else {
      before.bytes.resize(static_cast<size_t>(overwritten));
      uint32_t got = 0;
      if (!ctx.dos.ReadAt(file.handle, static_cast<uint64_t>(q - 1), before.bytes.data(),
                          static_cast<uint32_t>(before.bytes.size()), got)
               .Ok()) {
        result.failure = FailedAt(FileStep::kRead, 256 + dos::kDosAccessDenied);
        ctx.status.Failed(FileWork::kBrand, result.failure);
        return result;
      }
      before.bytes.resize(got);
    }
  }
  {
    // From the write to its check (and the putting back), the program does
    // not end: the file is either branded or as it was, with its time.
    dos::SignalHold hold;
    WriteOutcome outcome;
    result.failure = WriteRemembered(ctx, file.handle, block, q, before, outcome);
    if (result.failure.Failed() && outcome.written) PutBack(ctx, file.handle, q - 1, before.length, before.bytes);
    const dos::DosStatus timeSet =
        outcome.written ? ctx.dos.SetExactFileTime(file.handle, before.exact) : dos::DosStatus::Success();
    if (!result.failure.Failed() && !timeSet.Ok()) {
      // Only the file's owner may set its time; the brand itself stands.
      result.timeRestore = FailedAt(FileStep::kTimeRestore, timeSet.error);
    }
  }
  if (result.failure.Failed()) {
    ctx.status.Failed(FileWork::kBrand, result.failure);
    return result;
  }
  if (result.timeRestore.Failed()) ctx.status.Failed(FileWork::kBrand, result.timeRestore);
  target.brandState = 'Y';
  target.size = q + kBrandBlockLength - 1;
  target.brandPos = q + kBrandMarkerLength;
  return result;
}

BrandResult UnbrandOpenFile(FileContext& ctx, const OpenBrandFile& file, BrandTarget& target) {
  BrandResult result;
  const int64_t n = target.brandPos - 10;
  FileBefore before;
  before.length = file.length;
  before.exact = file.time;
  std::string after;
  result.failure = ReadBlockAndTailOf(ctx, file.handle, n, before, file.tail, after);
  bool timeKept = true;
  if (!result.failure.Failed()) timeKept = CutKeeping(ctx, file.handle, n, after, before, result.failure);
  if (result.failure.Failed()) {
    ctx.status.Failed(FileWork::kUnbrand, result.failure);
    return result;
  }
  UnbrandDone(ctx, timeKept, n, before, target, result);
  return result;
}

}  // namespace quirval::brand
