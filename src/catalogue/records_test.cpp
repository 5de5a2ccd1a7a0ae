/*
 * Tests the field texts from records.h. It covers date and time texts built directly and from DOS
 * words, read back, and shown in the listing. It also covers padding, cutting and stripping of the
 * record buffer, and decimal fields, including a size past 32 bits taken through the file-row
 * codec and read back.
 */
#include "catalogue/records.h"

#include <gtest/gtest.h>

#include "catalogue/record_codec.h"

namespace quirval::catalogue {
namespace {

// Packs a DOS date word: years since 1980 from bit 9, the month in bits 5 to 8, the day in bits 0
// to 4. For example, 2005-06-15 gives 25 << 9 | 6 << 5 | 15.
uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Packs a DOS time word: the hour from bit 11, the minute in bits 5 to 10, and second / 2 in bits
// 0 to 4, so an odd second reads back one lower.
uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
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
  // The date parser rejects a text that is not eight characters, whatever variables it is given.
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
  // 2107 is the last year a DOS date word holds (1980 + 127). Its year field is 207, which gives
  // code 48 + 20, 'D', then '7', and it is shown as 07.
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
  // An empty text is not a date either, so it is shown as the empty text.
  EXPECT_EQ("", ShownDateText(""));
}

TEST(RecordBufferTest, PaddingCuttingAndStripping) {
  const std::string hundred(100, 'r');
  const std::string buffer = ToRecordBuffer(hundred);
  ASSERT_EQ(164u, buffer.size());
  EXPECT_EQ(hundred + std::string(64, ' '), buffer);
  // A 200-character record is cut to its first 164 characters.
  EXPECT_EQ(std::string(164, 'r'), ToRecordBuffer(std::string(200, 'r')));
  EXPECT_EQ(hundred, StripTrailingSpaces(buffer));
  EXPECT_EQ("", StripTrailingSpaces("    "));
  // Only trailing spaces go; a leading space is kept.
  EXPECT_EQ(" a", StripTrailingSpaces(" a "));
}

TEST(DecimalFieldTest, LeftAlignedDigits) {
  EXPECT_EQ("0    ", DecimalField(0, 5));
  EXPECT_EQ("4294967296     ", DecimalField(4294967296ull, 15));  // sizes past 32 bits
  FileRow row;
  row.size = 4294967296ull;
  // Encodes a row and reads the size back through the codec, so a size above 32 bits survives the
  // round trip through the record text.
  EXPECT_EQ(4294967296ll, FileRowView(EncodeFileRow(row)).Size());
}

}  // namespace
}  // namespace quirval::catalogue
