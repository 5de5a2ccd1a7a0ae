#include "catalogue/records.h"

#include <gtest/gtest.h>

namespace quirval {
namespace {

uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

FileEntryValues SampleEntry() {
  FileEntryValues entry;
  entry.name = "TOOL.EXE";
  entry.size = 12345;
  entry.dosDate = DosDate(1993, 1, 5);
  entry.dosTime = DosTime(14, 7, 58);
  entry.brandPos = 12346;
  entry.attributes = 0x20;
  entry.dirPath = "C:\\DOS\\UTIL\\";
  return entry;
}

TEST(FileRecordTest, FieldsSitAtTheirPositions) {
  FileEntryValues entry = SampleEntry();
  entry.brandState = kBrandReadable;
  entry.brandText = "Owner";
  const std::string record = BuildFileRecord(entry);
  ASSERT_EQ(96u + entry.dirPath.size(), record.size());
  EXPECT_EQ("TOOL.EXE    ", FieldText(record, FileRecord::name));
  EXPECT_EQ("12345          ", FieldText(record, FileRecord::size));
  EXPECT_EQ("01/05/93", FieldText(record, FileRecord::date));
  EXPECT_EQ("14:07:58", FieldText(record, FileRecord::time));
  EXPECT_EQ("12346          ", FieldText(record, FileRecord::brandPos));
  EXPECT_EQ("Y", FieldText(record, FileRecord::brandState));
  EXPECT_EQ(" ", FieldText(record, FileRecord::tagMark));
  EXPECT_EQ(" ", FieldText(record, FileRecord::spare));
  EXPECT_EQ("...A", FieldText(record, FileRecord::attrs));
  EXPECT_EQ("Owner" + std::string(26, ' '), FieldText(record, FileRecord::brandText));
  EXPECT_EQ("C:\\DOS\\UTIL\\", FieldText(record, FileRecord::dirPath));
  EXPECT_EQ(12345, FieldNumber(record, FileRecord::size));
  EXPECT_EQ("TOOL.EXE", FieldTrimmed(record, FileRecord::name));
}

TEST(FileRecordTest, EdgeEntries) {
  struct Case {
    const char* what;
    FileEntryValues entry;
    RecordField field;
    std::string expected;
  };
  FileEntryValues empty = SampleEntry();
  empty.size = 0;
  empty.brandPos = 1;
  FileEntryValues shortName = SampleEntry();
  shortName.name = "A";
  FileEntryValues allAttrs = SampleEntry();
  allAttrs.attributes = 0x27;
  FileEntryValues noAttrs = SampleEntry();
  noAttrs.attributes = 0x10;  // the directory bit is not listed
  FileEntryValues longText = SampleEntry();
  longText.brandText = std::string(40, 'x');
  const Case cases[] = {
      {"empty file size", empty, FileRecord::size, "0" + std::string(14, ' ')},
      {"empty file brandPos", empty, FileRecord::brandPos, "1" + std::string(14, ' ')},
      {"name without extension", shortName, FileRecord::name, "A" + std::string(11, ' ')},
      {"all attributes", allAttrs, FileRecord::attrs, "RHSA"},
      {"no attributes", noAttrs, FileRecord::attrs, "...."},
      {"brand text cut to 31", longText, FileRecord::brandText, std::string(31, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, FieldText(BuildFileRecord(c.entry), c.field)) << c.what;
  }
}

TEST(DateTimeTextTest, TwoCharacterFieldsFollowTheDigitRule) {
  struct Case {
    int month, day, year;
    const char* expected;
  };
  const Case cases[] = {
      {1, 1, 1980, "01/01/80"},
      {12, 31, 1999, "12/31/99"},
      {1, 1, 2000, "01/01/:0"},  // year field 100
      {6, 15, 2005, "06/15/:5"},
      {12, 31, 2043, "12/31/>3"},  // year field 143
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, DateText(c.month, c.day, c.year));
    EXPECT_EQ(c.expected, DateTextFromDos(DosDate(c.year, c.month, c.day)));
    int month = 0, day = 0, year = 0;
    ASSERT_TRUE(ParseDateText(c.expected, month, day, year));
    EXPECT_EQ(c.month, month);
    EXPECT_EQ(c.day, day);
    EXPECT_EQ(c.year, year);
  }
  EXPECT_EQ("00:00:00", TimeTextFromDos(DosTime(0, 0, 0)));
  EXPECT_EQ("23:59:58", TimeTextFromDos(DosTime(23, 59, 59)));  // seconds in 2-second steps
  int hour = 0, minute = 0, second = 0;
  ASSERT_TRUE(ParseTimeText("09:05:02", hour, minute, second));
  EXPECT_EQ(9, hour);
  EXPECT_EQ(5, minute);
  EXPECT_EQ(2, second);
  EXPECT_FALSE(ParseTimeText("09-05-02", hour, minute, second));
  EXPECT_FALSE(ParseDateText("1/5/93", hour, minute, second));
}

// The record keeps the whole year (the year less 1900 in two characters,
// so the texts order by year); the listing shows its last two digits.
TEST(DateTimeTextTest, EveryYearDosKeepsIsShownAsItsLastTwoDigits) {
  struct Case {
    int year;
    const char* record;
    const char* shown;
  };
  const Case cases[] = {
      {1980, "12/13/80", "12/13/80"}, {1999, "12/13/99", "12/13/99"}, {2000, "12/13/:0", "12/13/00"},
      {2026, "12/13/<6", "12/13/26"}, {2043, "12/13/>3", "12/13/43"}, {2044, "12/13/>4", "12/13/44"},
      {2107, "12/13/D7", "12/13/07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(c.record, DateTextFromDos(DosDate(c.year, 12, 13)));
    EXPECT_EQ(c.shown, ShownDateText(c.record));
    int month = 0, day = 0, year = 0;
    ASSERT_TRUE(ParseDateText(c.record, month, day, year));
    EXPECT_EQ(c.year, year);
  }
  // Not a date: shown as it is.
  EXPECT_EQ("00:00:00", ShownDateText("00:00:00"));
  EXPECT_EQ("", ShownDateText(""));
}

TEST(DirRecordTest, NewRecordsAndDepth) {
  EXPECT_EQ("XXYYLLLRRRRC:\\", BuildDirRecord("C:\\"));
  const std::string util = BuildDirRecord("C:\\DOS\\UTIL");
  EXPECT_EQ("XXYYLLLRRRRC:\\DOS\\UTIL", util);
  EXPECT_EQ("C:\\DOS\\UTIL", FieldText(util, DirRecord::path));
  EXPECT_EQ(1, DirDepth(BuildDirRecord("C:\\")));
  EXPECT_EQ(1, DirDepth(BuildDirRecord("C:\\DOS")));
  EXPECT_EQ(2, DirDepth(util));
  EXPECT_EQ(0, FieldNumber(util, DirRecord::treeLine));  // "RRRR" has no digits
  std::string laidOut = util;
  SetField(laidOut, DirRecord::treeLine, "0012");
  EXPECT_EQ(12, FieldNumber(laidOut, DirRecord::treeLine));
}

TEST(RecordBufferTest, PaddingCuttingAndStripping) {
  const std::string hundred(100, 'r');
  const std::string buffer = ToRecordBuffer(hundred);
  ASSERT_EQ(164u, buffer.size());
  EXPECT_EQ(hundred + std::string(64, ' '), buffer);
  EXPECT_EQ(std::string(164, 'r'), ToRecordBuffer(std::string(200, 'r')));
  EXPECT_EQ(hundred, StripTrailingSpaces(buffer));
  EXPECT_EQ("", StripTrailingSpaces("    "));
  EXPECT_EQ(" a", StripTrailingSpaces(" a "));
}

TEST(SetFieldTest, NeverChangesTheRecordLength) {
  std::string record = BuildFileRecord(SampleEntry());
  const size_t length = record.size();
  SetField(record, FileRecord::tagMark, "T");
  SetField(record, FileRecord::brandText, "new owner text that is much longer than the field");
  SetField(record, FileRecord::size, "7");
  EXPECT_EQ(length, record.size());
  EXPECT_EQ("T", FieldText(record, FileRecord::tagMark));
  EXPECT_EQ("new owner text that is much lon", FieldText(record, FileRecord::brandText));
  EXPECT_EQ("7" + std::string(14, ' '), FieldText(record, FileRecord::size));
  // A field past the end of a short record leaves it alone.
  std::string shortRecord = "ABC";
  SetField(shortRecord, FileRecord::dirPath, "C:\\");
  EXPECT_EQ("ABC", shortRecord);
  EXPECT_EQ("", FieldText(shortRecord, FileRecord::dirPath));
}

TEST(DecimalFieldTest, LeftAlignedDigits) {
  EXPECT_EQ("0    ", DecimalField(0, 5));
  EXPECT_EQ("4294967296     ", DecimalField(4294967296ull, 15));  // sizes past 32 bits
  EXPECT_EQ(4294967296ll, FieldNumber(DecimalField(4294967296ull, 15), RecordField{1, 15}));
}

}  // namespace
}  // namespace quirval
