// The texts the fields of the catalogue's records are written in: decimal
// numbers, dates, times and attribute letters, and the record buffer. Which
// field sits where is the codec's business (record_codec.h).
//
// Readers fetch a record into a buffer of at least kRecordBufferLength
// characters (a shorter record is padded with spaces), change single fields
// in place through the codec's editors (the record's length never changes),
// and store it back with StripTrailingSpaces applied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quirval::catalogue {

// Every reader fetches records into a buffer of this many characters.
constexpr int kRecordBufferLength = 164;

// A decimal number as a field holds it: digits left-aligned, padded with
// spaces to width. A number too wide for the field is kept as the field's
// largest number (all nines), never as its leading digits, which would read
// back as a smaller, wrong number.
std::string DecimalField(uint64_t value, int width);
// The same text appended to out (the codec builds a whole record at once).
void AppendDecimalField(std::string& out, uint64_t value, int width);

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
// The same texts appended to out.
void AppendDateText(std::string& out, int month, int day, int year);
void AppendTimeText(std::string& out, int hour, int minute, int second);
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
void AppendAttributesText(std::string& out, uint8_t dosAttributes);

// A record padded with spaces (or cut) to the 164-character buffer.
std::string ToRecordBuffer(std::string_view record);
// A buffer ready to be stored back: trailing spaces removed.
std::string StripTrailingSpaces(std::string_view text);


}  // namespace quirval::catalogue
