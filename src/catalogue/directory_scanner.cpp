#include "catalogue/directory_scanner.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "brand/brand_block.h"
#include "brand/brand_file.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "catalogue/records.h"

namespace quirval::catalogue {

using brand::BrandReading;
using brand::HasBrandableEnding;
using brand::IsBrandCandidate;
using brand::ReadFileBrand;
using fileops::TextsFromHostTime;

namespace {

constexpr int kNameBufferLength = 13;

// Writes three two-character fields into characters 1-2, 4-5 and 7-8 of an
// eight-character text, leaving its separators alone.
void WriteThreeFields(std::string& text, std::string_view defaultText, int first, int second,
                      int third) {
  if (text.size() < 8) text = defaultText;
  // The characters TwoCharField gives, written in place.
  auto put = [&text](size_t at, int value) {
    text[at] = static_cast<char>(48 + value / 10);
    text[at + 1] = static_cast<char>(48 + value % 10);
  };
  put(0, first);
  put(3, second);
  put(6, third);
}

}  // namespace

void FindEntry(dos::DosReader& dos, int& attributes, std::string& timeText, std::string& dateText,
               uint64_t& size, std::string_view searchPath, std::string& name, int mode, int& status,
               dos::DosSearch& transfer) {
  dos::DosStatus result;
  if (mode == kFindFirst) {
    searchPath = searchPath.substr(0, searchPath.find('\0'));
    result = dos.FindFirst(searchPath, static_cast<uint8_t>(attributes & 0xFF), transfer);
  } else if (mode == kFindNext) {
    result = dos.FindNext(transfer);
  } else {
    status = -1;
    return;
  }
  status = result.PrimitiveCode();
  if (status != 0) return;

  const dos::DosDirEntry& entry = transfer.entry;
  if (name.size() < kNameBufferLength) name.resize(kNameBufferLength, ' ');
  const size_t length = std::min<size_t>(entry.name.size(), kNameBufferLength - 1);
  std::copy_n(entry.name.begin(), length, name.begin());
  name[length] = '\0';
  attributes = entry.attributes;
  size = entry.size;
  const uint16_t time = entry.stamp.time;
  const uint16_t date = entry.stamp.date;
  WriteThreeFields(timeText, "00:00:00", time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  // All seven bits of the year count: a year after 2043 must not come back
  // as an older one when the text is turned into a time stamp again.
  WriteThreeFields(dateText, "00/00/00", (date >> 5) & 0x0F, date & 0x1F, (date >> 9) + 80);
  // A time the DOS words cannot hold (before 1980, after 2107) is listed
  // with its own year, as the host keeps it.
  if (entry.hostTimeKnown) TextsFromHostTime(entry.hostSeconds, timeText, dateText);
}

void DirService(dos::DosReader& dos, int function, int& drive, std::string& path, int& status) {
  if (function != 1) {
    status = -1;
    return;
  }
  status = 0;
  if (!path.empty()) {
    std::string current;
    const dos::DosStatus result =
        drive < 0 || drive > 26 ? dos::DosStatus::Error(dos::kDosInvalidDrive)
                                : dos.GetCurrentDirectory(static_cast<uint8_t>(drive), current);
    status = result.PrimitiveCode();
    if (status == 0) path = current;
  }
  drive = dos.DefaultDrive() - 'A' + 1;
}

namespace {

constexpr std::string_view kEveryEntry = "*.*";

// One scan: the services and arguments every level shares, the levels open
// now, and how it ended. The levels are kept in a list rather than on the
// call stack, and the directories of the innermost one's search path are
// shared by all of them: a tree of any depth costs a few bytes per level.
class Scanner {
 public:
  Scanner(dos::DosReader& dos, RecordStore& records, ScanStatus& status, const ScanOptions& options,
          const std::string& base, int& count, int& abort, int mode)
      : dos_(dos), records_(records), status_(status), options_(options), base_(base), count_(count), abort_(abort),
        directoryMode_(mode == kScanDirectoryMode) {}

  // Lists the starting directory and the directories below it; returns
  // when the listing ends, the scan is stopped or a fatal error occurred.
  void Run(const std::string& mask);

  ScanOutcome outcome;

 private:
  // One directory being listed. Each keeps its own transfer area, so its
  // enumeration goes on where it stood once the levels below it are done.
  struct Level {
    dos::DosSearch transfer;
    size_t directoryLength = 0;  // of searchPath_: the directory, up to its last "\"
    int findMode = kFindFirst;
  };
  enum class Next { kGoOn, kLevelEnded, kStop };

  // A full file array stops the listing but not the count of what is left.
  bool Stopped() const {
    return (abort_ != 0 && !counting_) || stopped_ || outcome.Failed();
  }
  // Looks at the next entry of the innermost level.
  Next Step();
  bool KeepCounting();
  void EnterDirectory(const std::string& name, const dos::DosDirEntry& entry);
  void StoreDirectory(const std::string& path);
  // false when the scan must end (a fatal error).
  bool StoreFile(std::string_view dirPath, const std::string& name, const dos::DosDirEntry& entry,
                 const std::string& dateText, const std::string& timeText);
  void ArrayFull(ScanKind kind);
  void ReduceFullArray();
  void CountLeftOut(const std::string& dirPath, const std::string& name, uint64_t size);
  bool Candidate(std::string_view dirPath, const std::string& name, int64_t size);
  void CountTooLong(const std::string& name, uint64_t size);
  void Fatal(ScanStep step, int code);
  std::string_view Directory() const {
    return std::string_view(searchPath_).substr(0, levels_.back().directoryLength);
  }

  dos::DosReader& dos_;
  RecordStore& records_;
  ScanStatus& status_;
  const ScanOptions& options_;
  const std::string& base_;
  int& count_;
  int& abort_;
  bool directoryMode_;
  bool stopped_ = false;   // a stop request, or the count of files left out ran out of time
  bool counting_ = false;  // the file array is full: files are only counted
  uint32_t countStart_ = 0;
  std::vector<Level> levels_;
  // The innermost level's search path: its directory, then the user's mask
  // at the top or "*.*" below it.
  std::string searchPath_;
  std::string topMask_;
  // The record of the file in hand; its storage serves every file.
  std::string record_;
};

void Scanner::Fatal(ScanStep step, int code) {
  outcome.step = step;
  outcome.status = code;
  status_.Failed(step, code);
}

void Scanner::Run(const std::string& mask) {
  const size_t slash = mask.rfind('\\');
  const size_t maskStart = slash == std::string::npos ? 0 : slash + 1;
  searchPath_ = base_ + mask;
  topMask_ = mask.substr(maskStart);
  levels_.push_back(Level{{}, base_.size() + maskStart});
  status_.DirectoryEntered(searchPath_);
  while (true) {
    const Next next = Step();
    if (next == Next::kStop) return;
    if (next == Next::kGoOn) continue;
    levels_.pop_back();
    if (levels_.empty()) return;
    // The level above goes on: its search path is shown again.
    searchPath_.resize(levels_.back().directoryLength);
    searchPath_ += levels_.size() == 1 ? std::string_view(topMask_) : kEveryEntry;
    status_.DirectoryEntered(searchPath_);
  }
}

Scanner::Next Scanner::Step() {
  if (status_.CancelRequested()) {
    abort_ = 1;
    stopped_ = true;
    outcome.leftOutAtLeast = counting_;
    return Next::kStop;
  }
  if (counting_ && !KeepCounting()) return Next::kStop;
  Level& level = levels_.back();
  int attributes = dos::kAttrAllEntries;
  std::string name(kNameBufferLength, ' ');
  std::string timeText = "00:00:00";
  std::string dateText = "00/00/00";
  uint64_t size = 0;
  int status = 0;
  FindEntry(dos_, attributes, timeText, dateText, size, searchPath_, name, level.findMode, status, level.transfer);
  if (status == kFindNoMoreEntries || status == kFindNoSuchFile || status == kFindNoSuchPath ||
      status == kFindNotReady) {
    return Next::kLevelEnded;
  }
  if (status != 0) {
    Fatal(ScanStep::kFind, status);
    return Next::kStop;
  }
  name.resize(std::min(name.find('\0'), name.size()));
  level.findMode = kFindNext;

  if (attributes & dos::kAttrVolumeLabel) return Next::kGoOn;
  if (attributes & dos::kAttrDirectory) {
    if (name == "." || name == "..") return Next::kGoOn;
    if (!directoryMode_ && !options_.recurse) return Next::kGoOn;
    EnterDirectory(name, level.transfer.entry);
    return Stopped() ? Next::kStop : Next::kGoOn;
  }
  if (directoryMode_) return Next::kGoOn;
  return StoreFile(Directory(), name, level.transfer.entry, dateText, timeText) ? Next::kGoOn : Next::kStop;
}

// A subdirectory: its record in directory mode, and a level of its own
// (the innermost from now on). A link to a directory is not entered: the
// tree it leads to is not this one, and may hold this one.
void Scanner::EnterDirectory(const std::string& name, const dos::DosDirEntry& entry) {
  const size_t directoryLength = levels_.back().directoryLength;
  if (directoryMode_) {
    // A directory the tree cannot name is left out with everything below it.
    if (entry.hostPathTooLong ||
        DirRecordLength(directoryLength + name.size()) > static_cast<size_t>(kLongestRecord)) {
      ++outcome.tooLong;
      return;
    }
    // A full directory array: the directories below are only counted.
    if (counting_) {
      ++outcome.leftOut;
    } else {
      StoreDirectory(std::string(Directory()) + name);
    }
    if (Stopped()) return;
  }
  if (entry.hostLink) return;
  searchPath_.resize(directoryLength);
  searchPath_ += name;
  searchPath_ += '\\';
  levels_.push_back(Level{{}, searchPath_.size()});
  searchPath_ += kEveryEntry;
  status_.DirectoryEntered(searchPath_);
}

// The first fill of a scan is told; the scan stops storing from then on.
void Scanner::ArrayFull(ScanKind kind) {
  if (abort_ != 0) return;
  abort_ = 1;
  status_.ArrayFull(kind);
}

void Scanner::StoreDirectory(const std::string& path) {
  ++count_;
  status_.Counted(count_, ScanKind::kDirectories);
  int status = 0;
  records_.PutRecord(DirArray, count_, EncodeNewDirRow(path), status);
  if (status == kStoreBadElement || status == kStoreFull) {
    ArrayFull(ScanKind::kDirectories);
    --count_;
    // The walk goes on counting the directories the tree will not show.
    outcome.leftOut = 1;
    counting_ = true;
    countStart_ = status_.Ticks();
  } else if (status != 0) {
    Fatal(ScanStep::kStoreDirectory, status);
  }
}

// The row of a file the listing shows; its texts are moved into it.
FileRow ListedRow(const std::string& name, const dos::DosDirEntry& entry, const std::string& dateText,
                  const std::string& timeText, BrandReading&& brand, std::string&& directory) {
  FileRow row;
  row.name = name;
  row.size = entry.size;
  ParseDateText(dateText, row.date.month, row.date.day, row.date.year);
  ParseTimeText(timeText, row.time.hour, row.time.minute, row.time.second);
  row.brandPosition = brand.position;
  row.brandState = BrandStateOfLetter(brand.state);
  row.attributes = static_cast<uint8_t>(entry.attributes);
  row.brandText = std::move(brand.text);
  row.dirPath = std::move(directory);
  return row;
}

bool Scanner::StoreFile(std::string_view dirPath, const std::string& name, const dos::DosDirEntry& entry,
                        const std::string& dateText, const std::string& timeText) {
  const uint64_t size = entry.size;
  // A path no record can hold, or no host call can take, is not listed:
  // counted, so the listing can say so.
  if (entry.hostPathTooLong || FileRecordLength(dirPath.size()) > static_cast<size_t>(kLongestRecord)) {
    CountTooLong(name, size);
    return true;
  }
  std::string directory(dirPath);
  if (counting_) {
    CountLeftOut(directory, name, size);
    return true;
  }
  const auto fileSize = static_cast<int64_t>(size);
  const bool candidate = Candidate(dirPath, name, fileSize);
  BrandReading brand;
  brand.position = size + 1;
  if (candidate) brand = ReadFileBrand(dos_, directory, name, fileSize, options_.brandKey);
  if (BrandStateOfLetter(brand.state) == BrandState::kNone &&
      ((options_.brandableOnly && !candidate) || options_.brandedOnly)) {
    return true;
  }

  EncodeFileRow(ListedRow(name, entry, dateText, timeText, std::move(brand), std::move(directory)), record_);

  ++count_;
  status_.Counted(count_, ScanKind::kFiles);
  int status = 0;
  records_.PutRecord(FileArray, count_, record_, status);
  if (status == 0) return true;
  if (status != kStoreBadElement && status != kStoreFull) {
    Fatal(ScanStep::kStoreFile, status);
    return false;
  }
  ArrayFull(ScanKind::kFiles);
  --count_;
  const int stored = count_;
  ReduceFullArray();
  // The file that did not fit and the eleven given back are left out too.
  outcome.leftOut = 1 + (stored - count_);
  counting_ = true;
  countStart_ = status_.Ticks();
  return true;
}

// A file whose brand is read: large enough for the search window, and a
// Linux name that ends in .exe, .com or .zip, as B and U ask. A DOS name
// shown as it is ends as its host name does; an alias (it always holds a
// "~") may not: "notes.community" shows as NOTES~1.COM.
bool Scanner::Candidate(std::string_view dirPath, const std::string& name, int64_t size) {
  if (!IsBrandCandidate(name, size, options_.brandKey.fileOffset)) return false;
  if (name.find('~') == std::string::npos) return true;
  std::string hostName;
  if (!dos_.HostName(std::string(dirPath) + name, hostName).Ok()) return false;
  return HasBrandableEnding(hostName);
}

// Whether the count of files left out may go on; when its time is up the
// number shown is a lower bound.
bool Scanner::KeepCounting() {
  if (status_.Ticks() - countStart_ < kLeftOutCountTicks) return true;
  stopped_ = true;
  outcome.leftOutAtLeast = true;
  return false;
}

// A file met after the array filled: counted when the filters would have
// listed it. Only "/B" needs the brand read for that.
void Scanner::CountLeftOut(const std::string& dirPath, const std::string& name, uint64_t size) {
  const auto fileSize = static_cast<int64_t>(size);
  const bool candidate = Candidate(dirPath, name, fileSize);
  if (options_.brandableOnly && !candidate) return;
  if (options_.brandedOnly) {
    if (!candidate) return;
    const BrandReading brand = ReadFileBrand(dos_, dirPath, name, fileSize, options_.brandKey);
    if (BrandStateOfLetter(brand.state) == BrandState::kNone) return;
  }
  ++outcome.leftOut;
}

// A file whose path is too long, counted when the switches would have
// listed it. Its brand cannot be read: with "/B" every candidate counts.
void Scanner::CountTooLong(const std::string& name, uint64_t size) {
  const bool candidate = IsBrandCandidate(name, static_cast<int64_t>(size), options_.brandKey.fileOffset);
  if ((options_.brandableOnly || options_.brandedOnly) && !candidate) return;
  ++outcome.tooLong;
}

// A full file array gives back its last eleven records, highest first. A
// record that cannot be given back is told, and the rest are tried all the
// same: the count below leaves them out of the listing either way.
void Scanner::ReduceFullArray() {
  for (int element = count_; element >= std::max(count_ - 10, 1); --element) {
    int status = 0;
    records_.PutRecord(FileArray, element, std::string(1, '\0'), status);
    if (status != 0) status_.Failed(ScanStep::kReduce, status);
  }
  count_ = std::max(count_ - 11, 0);
}

}  // namespace

ScanOutcome ScanDirectory(dos::DosReader& dos, RecordStore& records, ScanStatus& status,
                          const ScanOptions& options, const std::string& base, const std::string& mask,
                          int& count, int& abort, int mode) {
  if (abort != 0) return {};
  Scanner scanner(dos, records, status, options, base, count, abort, mode);
  scanner.Run(mask);
  return scanner.outcome;
}

}  // namespace quirval::catalogue
