// The codec of the catalogue's two records: one file record per listed file
// (the file array) and one directory record per directory of the drawn tree
// (the directory array). A record is a code page 437 text whose fields sit
// at fixed columns; this unit alone knows those columns. Everything else
// builds a record from a typed row, reads one through a view and changes
// single fields through an editor.
//
// A file record: the name (12 characters, padded), the size (15 digits,
// left-aligned), the date "mm/dd/yy" and the time "hh:mm:ss", the brand
// position (15 digits), the brand state letter, the tag mark, a spare space,
// the attribute letters ("RHSA", "." for a clear one), the brand text (31
// characters), then the directory path to the end ("C:\DOS\UTIL\").
//
// A directory record: where the tree drew the directory's name (row 2,
// column 2 and length 3 digits, "XXYYLLL" when it is not on the screen),
// its tree line (4 digits, "RRRR" before the tree is laid out), then its
// path to the end ("C:\" or "C:\DOS\UTIL").
//
// Numbers too wide for their field are kept as the field's largest number
// (all nines), never as their leading digits. A view reads a record as the
// store gives it, padded or not: a field past the record's end reads as
// empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quirval::catalogue {

// What the listing knows of a file's brand.
enum class BrandState : char {
  kNone = 'N',      // no brand (or none the listing reads)
  kReadable = 'Y',  // a brand read with the key in force
  kLocked = 'P',    // a brand whose password the key does not hold
  kDeleted = 'D',   // the file is gone: deleted or moved away
};

// The brand states as the brand code's readings and targets name them
// ('Y', 'P', 'N'; 'D' for a file that is gone). A letter that names no
// state reads as kNone, which the commands treat as "no brand".
BrandState BrandStateOfLetter(char letter);
char LetterOfBrandState(BrandState state);

// A listed date, the year whole (1975, 2026, 2107). The default is the
// date of DOS date word 0, "00/00/80".
struct RecordDate {
  int month = 0;
  int day = 0;
  int year = 1980;
  bool operator==(const RecordDate&) const = default;
};

// A listed time of day (seconds in the two-second steps of DOS).
struct RecordTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const RecordTime&) const = default;
};

// The DOS attribute bits a file record keeps.
constexpr uint8_t kAttributeReadOnly = 0x01;
constexpr uint8_t kAttributeHidden = 0x02;
constexpr uint8_t kAttributeSystem = 0x04;
constexpr uint8_t kAttributeArchive = 0x20;
// The three that keep B, U and D away from a file.
constexpr uint8_t kProtectingAttributes = kAttributeReadOnly | kAttributeHidden | kAttributeSystem;

// One listed file, every field typed.
struct FileRow {
  std::string name;          // "NAME.EXT" (cut to 12 characters)
  uint64_t size = 0;
  RecordDate date;
  RecordTime time;
  uint64_t brandPosition = 1;  // 1-based: where the brand data starts, size + 1 without one
  BrandState brandState = BrandState::kNone;
  bool tagged = false;
  uint8_t attributes = 0;    // the bits above; others are not kept
  std::string brandText;     // the owner text (cut to 31 characters; trailing spaces not kept)
  std::string dirPath;       // "C:\DOS\" with its trailing backslash
  bool operator==(const FileRow&) const = default;
};

// Where the tree drew a directory's name.
struct TreeLabelPlace {
  int row = 0;
  int column = 0;
  int length = 0;
  bool operator==(const TreeLabelPlace&) const = default;
};

// One directory of the tree.
struct DirRow {
  std::optional<TreeLabelPlace> label;  // none: not on the screen drawn last
  std::optional<int> treeLine;          // none: the tree is not laid out yet
  std::string path;                     // "C:\" or "C:\DOS\UTIL"
  bool operator==(const DirRow&) const = default;
};

// The record of a row. The second form writes it into record, whose
// storage is used again (the scanner builds one record after another).
std::string EncodeFileRow(const FileRow& row);
void EncodeFileRow(const FileRow& row, std::string& record);
std::string EncodeDirRow(const DirRow& row);
// The record of a directory the tree has not laid out or drawn yet.
std::string EncodeNewDirRow(std::string_view path);

// The row a record holds; none when a field is not one the codec writes
// (a date or time that is not one, an unknown brand state, tag mark or
// attribute letter). Missing characters read as spaces, as in a record
// buffer.
std::optional<FileRow> DecodeFileRow(std::string_view record);
std::optional<DirRow> DecodeDirRow(std::string_view record);

// The length of the record of a file in a directory with a path of this
// length, and of a directory with a path of this length: the scanner leaves
// out what the store cannot hold.
size_t FileRecordLength(size_t dirPathLength);
size_t DirRecordLength(size_t pathLength);

// The fields of a file record read in place, without building a row: for
// the listing's drawing, tagging and commands. The view does not own the
// record, which must outlive it.
class FileRowView {
 public:
  explicit FileRowView(std::string_view record) : record_(record) {}

  std::string_view Name() const;        // without its padding
  std::string_view PaddedName() const;  // the 12 characters as kept
  int64_t Size() const;                 // 15 digits at most: always fits
  std::string_view SizeDigits() const;  // the digits as kept, without padding
  // The size is the field's largest number: the real size may be larger.
  bool SizeAtLimit() const;
  std::string_view DateText() const;    // "mm/dd/yy", the year field = year - 1900
  std::string_view TimeText() const;    // "hh:mm:ss"
  int64_t BrandPosition() const;
  BrandState Brand() const;
  bool Deleted() const { return Brand() == BrandState::kDeleted; }
  bool Tagged() const;
  // The attribute bits. A place that is not "." counts as set: a record
  // that cannot say counts as protected.
  uint8_t Attributes() const;
  bool Protected() const { return (Attributes() & kProtectingAttributes) != 0; }
  std::string_view AttributeLetters() const;  // "R.SA"
  std::string_view BrandText() const;         // the 31 characters as kept
  std::string_view DirPath() const;           // without padding
  std::string_view PaddedDirPath() const;     // to the end of the record buffer

 private:
  std::string_view record_;
};

// Changes single fields of a file record in place. The record never
// changes its length: a value is cut or padded to its field, and a field
// past the record's end is left alone.
class FileRowEditor {
 public:
  explicit FileRowEditor(std::string& record) : record_(record) {}

  void SetName(std::string_view name);
  void SetSize(uint64_t size);
  void SetBrandPosition(uint64_t position);
  void SetBrand(BrandState state);
  void SetTagged(bool tagged);
  void SetAttributes(uint8_t attributes);
  void SetBrandText(std::string_view text);
  // State kDeleted, and the notice over the first 30 characters of the
  // brand text, which the listing shows in its place.
  void MarkDeleted();

 private:
  std::string& record_;
};

// The fields of a directory record read in place.
class DirRowView {
 public:
  explicit DirRowView(std::string_view record) : record_(record) {}

  std::optional<TreeLabelPlace> Label() const;
  std::optional<int> TreeLine() const;
  std::string_view Path() const;  // without padding
  int Depth() const;              // the "\" characters of the path

 private:
  std::string_view record_;
};

// Changes the tree's fields of a directory record in place (the path
// stays).
class DirRowEditor {
 public:
  explicit DirRowEditor(std::string& record) : record_(record) {}

  void SetLabel(const std::optional<TreeLabelPlace>& place);
  void SetTreeLine(const std::optional<int>& line);

 private:
  std::string& record_;
};

// A run of a file record's characters that the listing orders by: 1-based
// start and length. Names, paths and times order as their texts do; a date
// by its year, month and day runs (its year field keeps the whole year).
struct RecordRun {
  int start = 1;
  int length = 0;
};
struct FileRowOrder {
  static constexpr RecordRun kName{1, 12};
  static constexpr RecordRun kDirPath{97, 66};
  static constexpr RecordRun kTime{36, 8};
  static constexpr RecordRun kDateYear{34, 2};
  static constexpr RecordRun kDateMonth{28, 2};
  static constexpr RecordRun kDateDay{31, 2};
};

}  // namespace quirval::catalogue
