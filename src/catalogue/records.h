// The two record layouts of the catalogue: one FileRecord per listed file
// (file array, array 1) and one DirRecord per directory (directory array,
// array 2). A record is a plain code page 437 byte string whose fields sit
// at fixed 1-based character positions; numbers are decimal text.
//
// Readers fetch a record into a buffer of exactly kRecordBufferLength
// characters (GetRecord pads a shorter record with spaces), change single
// fields in place with SetField (the record's length never changes), and
// store it back with StripTrailingSpaces applied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quirval {

// Every reader fetches records into a buffer of this many characters.
constexpr int kRecordBufferLength = 164;

// A field of a record: 1-based position and width in characters. A width
// of 0 marks the variable-length field that runs to the end of the record.
struct RecordField {
  int position;
  int width;
};

// Layout of a file record (length 96 + length of dirPath).
struct FileRecord {
  static constexpr RecordField name{1, 12};         // "NAME.EXT", padded
  static constexpr RecordField size{13, 15};        // decimal bytes
  static constexpr RecordField date{28, 8};         // mm/dd/yy
  static constexpr RecordField time{36, 8};         // hh:mm:ss
  static constexpr RecordField brandPos{44, 15};    // decimal, 1-based
  static constexpr RecordField brandState{59, 1};   // Y, P, N or D
  static constexpr RecordField tagMark{60, 1};      // "T" or space
  static constexpr RecordField spare{61, 1};        // always a space
  static constexpr RecordField attrs{62, 4};        // "RHSA" or "."
  static constexpr RecordField brandText{66, 31};   // owner text
  static constexpr RecordField dirPath{97, 0};      // "C:\DOS\UTIL\"
  static constexpr int kFixedLength = 96;
};

// Brand states kept in FileRecord::brandState.
constexpr char kBrandReadable = 'Y';
constexpr char kBrandLocked = 'P';
constexpr char kBrandNone = 'N';
constexpr char kBrandDeleted = 'D';

// The text written over brandText (positions 66-95) when the file is gone.
constexpr std::string_view kDeletedBrandText = "File has been deleted!        ";

// Layout of a directory record (length 11 + length of path).
struct DirRecord {
  static constexpr RecordField labelRow{1, 2};     // "07" or "XX"
  static constexpr RecordField labelColumn{3, 2};  // "12" or "YY"
  static constexpr RecordField labelLength{5, 3};  // "008" or "LLL"
  static constexpr RecordField treeLine{8, 4};     // "0012" or "RRRR"
  static constexpr RecordField path{12, 0};        // "C:\" or "C:\DOS\UTIL"
  static constexpr int kFixedLength = 11;
};

// The eleven characters every new directory record starts with.
constexpr std::string_view kNewDirRecordHead = "XXYYLLLRRRR";

// What the scanner knows about one file, in numbers, before it becomes a
// record.
struct FileEntryValues {
  std::string name;             // "NAME.EXT" as the directory entry gives it
  uint64_t size = 0;
  uint16_t dosDate = 0;         // DOS date word: year-1980 << 9 | month << 5 | day
  uint16_t dosTime = 0;         // DOS time word: hour << 11 | minute << 5 | second / 2
  uint64_t brandPos = 1;        // size + 1 for a file without a brand
  char brandState = kBrandNone;
  uint8_t attributes = 0;       // DOS attribute byte (01h R, 02h H, 04h S, 20h A)
  std::string brandText;        // cut or padded to 31 characters
  std::string dirPath;          // "C:\DOS\" with trailing backslash
};

// Builds the full file record of an entry (no trailing-space stripping:
// dirPath ends in "\").
std::string BuildFileRecord(const FileEntryValues& entry);

// "XXYYLLLRRRR" followed by the path.
std::string BuildDirRecord(std::string_view path);

// The characters of a field (the variable field: everything from its
// position). Positions beyond the record give fewer characters or none.
std::string_view FieldText(std::string_view record, RecordField field);

// Field text with trailing spaces removed (for name, dirPath, path).
std::string FieldTrimmed(std::string_view record, RecordField field);

// The decimal number at the start of a field: its leading digits, 0 when
// there are none (for size, brandPos, treeLine).
int64_t FieldNumber(std::string_view record, RecordField field);

// Writes value into the field in place: cut or padded with spaces to the
// field's width, never changing the record's length. For the variable field
// the value replaces everything from its position.
void SetField(std::string& record, RecordField field, std::string_view value);

// A decimal number as a field holds it: digits left-aligned, padded with
// spaces to width. A number too wide for the field is kept as the field's
// largest number (all nines), never as its leading digits, which would read
// back as a smaller, wrong number.
std::string DecimalField(uint64_t value, int width);

// The largest number a field of width digits holds: a number field at this
// value may stand for any larger one.
int64_t LargestFieldNumber(int width);

// Two characters for a date or time field of value v: codes 48 + v div 10
// and 48 + v mod 10 (so 105 gives ":5").
std::string TwoCharField(int value);

// "mm/dd/yy" with the year field = year - 1900: the field keeps the whole
// year (2026 is "<6", 2107 "D7"), so the texts of every year 1980 to 2107
// read back to that year and order by it. ShownDateText is how a person
// sees it.
std::string DateText(int month, int day, int year);
// "hh:mm:ss".
std::string TimeText(int hour, int minute, int second);
// The same texts from DOS date and time words.
std::string DateTextFromDos(uint16_t dosDate);
std::string TimeTextFromDos(uint16_t dosTime);

// A record's date text as the listing shows it: the year as its last two
// digits ("12/13/<6" shows "12/13/26"). A text that is not a date is shown
// as it is.
std::string ShownDateText(std::string_view dateText);

// Reads the texts back by the same rule; false when a text is not eight
// characters with "/" or ":" separators. The year comes back as 1900 + field.
bool ParseDateText(std::string_view text, int& month, int& day, int& year);
bool ParseTimeText(std::string_view text, int& hour, int& minute, int& second);

// "RHSA" with "." for every attribute not set.
std::string AttributesText(uint8_t dosAttributes);

// A record padded with spaces (or cut) to the 164-character buffer.
std::string ToRecordBuffer(std::string_view record);
// A buffer ready to be stored back: trailing spaces removed.
std::string StripTrailingSpaces(std::string_view text);

// Depth of a directory record: the number of "\" characters in it.
int DirDepth(std::string_view dirRecord);

}  // namespace quirval
