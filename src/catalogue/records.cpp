/*
 * Builds and reads the fixed-width text fields of catalogue records. It writes decimal numbers
 * left-aligned in a width, filled with nines when they overflow, and two-digit date and time text
 * with separators. It turns DOS packed dates, times and attribute bits into text, and fits record
 * text to the record buffer or strips trailing spaces. The Append forms write into an existing
 * string, and the plain forms wrap them to return a new one. Parsing reverses the date and time
 * formats without checking that the characters are digits.
 */
#include "catalogue/records.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace quirval::catalogue {

namespace {

// Text cut or padded with spaces to width.
std::string Fitted(std::string_view text, int width) {
  // Cut to width, then pad: Fitted("abc", 5) gives "abc  ".
  std::string fitted(text.substr(0, static_cast<size_t>(width)));
  fitted.resize(static_cast<size_t>(width), ' ');
  return fitted;
}

}  // namespace

void AppendDecimalField(std::string& out, uint64_t value, int width) {
  char digits[24];
  // to_chars writes at most 20 digits for a uint64_t, so 24 characters always suffice.
  const size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  const auto room = static_cast<size_t>(std::max(width, 0));
  // A value too wide becomes all nines: 12345 in width 3 gives "999", while 42 in width 5 gives
  // "42   ".
  if (length > room) {
    out.append(room, '9');
    return;
  }
  out.append(digits, length);
  out.append(room - length, ' ');
}

std::string DecimalField(uint64_t value, int width) {
  std::string field;
  AppendDecimalField(field, value, width);
  return field;
}

int64_t LargestFieldNumber(int width) {
  int64_t largest = 0;
  // Width 3 gives 999. The loop stops once another digit could overflow, so every width of 18 or
  // more gives 18 nines, and a width of zero or less gives 0.
  for (int i = 0; i < width && largest < INT64_MAX / 10; ++i) largest = largest * 10 + 9;
  return largest;
}

std::string TwoCharField(int value) {
  std::string text(2, '0');
  // 48 is '0', so 7 gives "07".
  text[0] = static_cast<char>(48 + value / 10);
  text[1] = static_cast<char>(48 + value % 10);
  return text;
}

namespace {

// Three two-character fields with separators between them, as TwoCharField
// writes each.
void AppendThreeFields(std::string& out, int first, int second, int third, char separator) {
  // The layout is two digits, separator, two digits, separator, two digits.
  char text[8] = {0, 0, separator, 0, 0, separator, 0, 0};
  auto put = [&text](size_t at, int value) {
    text[at] = static_cast<char>(48 + value / 10);
    text[at + 1] = static_cast<char>(48 + value % 10);
  };
  put(0, first);
  put(3, second);
  put(6, third);
  out.append(text, sizeof text);
}

}  // namespace

void AppendDateText(std::string& out, int month, int day, int year) {
  // The year is written as year - 1900, so 1995 gives "95".
  AppendThreeFields(out, month, day, year - 1900, '/');
}

void AppendTimeText(std::string& out, int hour, int minute, int second) {
  AppendThreeFields(out, hour, minute, second, ':');
}

std::string DateText(int month, int day, int year) {
  std::string text;
  AppendDateText(text, month, day, year);
  return text;
}

std::string TimeText(int hour, int minute, int second) {
  std::string text;
  AppendTimeText(text, hour, minute, second);
  return text;
}

std::string DateTextFromDos(uint16_t dosDate) {
  // DOS packs the day in bits 0-4, the month in bits 5-8 and years since 1980 in bits 9-15; the
  // time stores seconds halved.
  return DateText((dosDate >> 5) & 0x0F, dosDate & 0x1F, 1980 + (dosDate >> 9));
}

std::string TimeTextFromDos(uint16_t dosTime) {
  return TimeText(dosTime >> 11, (dosTime >> 5) & 0x3F, (dosTime & 0x1F) * 2);
}

namespace {

bool ParseThreeFields(std::string_view text, char separator, int& first, int& second, int& third) {
  if (text.size() != 8 || text[2] != separator || text[5] != separator) return false;
  auto field = [&](size_t at) {
    // Each field is computed from character codes minus 48, with no digit check.
    return (static_cast<uint8_t>(text[at]) - 48) * 10 + (static_cast<uint8_t>(text[at + 1]) - 48);
  };
  first = field(0);
  second = field(3);
  third = field(6);
  return true;
}

}  // namespace

bool ParseDateText(std::string_view text, int& month, int& day, int& year) {
  int yearField = 0;
  if (!ParseThreeFields(text, '/', month, day, yearField)) return false;
  year = 1900 + yearField;
  return true;
}

std::string ShownDateText(std::string_view dateText) {
  int month = 0, day = 0, year = 0;
  std::string shown(dateText);
  // Text that is not three separated fields, or whose year parses below 1900, is returned
  // unchanged. Otherwise the last two characters are replaced with year % 100, so a year field of
  // 105 shows as "05".
  if (!ParseDateText(dateText, month, day, year) || year < 1900) return shown;
  shown.replace(6, 2, TwoCharField(year % 100));
  return shown;
}

bool ParseTimeText(std::string_view text, int& hour, int& minute, int& second) {
  return ParseThreeFields(text, ':', hour, minute, second);
}

void AppendAttributesText(std::string& out, uint8_t dosAttributes) {
  // The DOS read-only, hidden, system and archive bits each give a letter or '.', so the text is
  // always four characters.
  out += (dosAttributes & 0x01) ? 'R' : '.';
  out += (dosAttributes & 0x02) ? 'H' : '.';
  out += (dosAttributes & 0x04) ? 'S' : '.';
  out += (dosAttributes & 0x20) ? 'A' : '.';
}

std::string AttributesText(uint8_t dosAttributes) {
  std::string text;
  AppendAttributesText(text, dosAttributes);
  return text;
}

std::string ToRecordBuffer(std::string_view record) { return Fitted(record, kRecordBufferLength); }

std::string StripTrailingSpaces(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  // Text that is empty or all spaces gives an empty string.
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

}  // namespace quirval::catalogue
