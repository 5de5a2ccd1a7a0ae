/*
 * Builds the setting pop-ups: each one draws its box and text, reads one or more fields through
 * AskField (or EditMaskedField for the password), and returns either the old value or the new one.
 * Numeric answers are parsed with LeadingNumber and RoundHalfEven, then checked against a range or
 * the old value. EditedSetting results carry a changed flag, while the drive-letter and brand-text
 * dialogs signal no change through an empty or unchanged string. The file-mask form takes over the
 * screen below row 1 and asks its questions in order, stopping at the first Esc or empty mask.
 */
#include "dialogs/setting_dialogs.h"

#include <cmath>
#include <string>

#include "dialogs/masked_field.h"
#include "console/console_output.h"
#include "console/line_edit.h"
#include "console/screen.h"

namespace quirval::dialogs {

using console::ConsoleLocate;
using console::ConsoleWriteLine;
using console::EditField;
using console::ScreenBox;
using console::ScreenPrint;
using console::ScreenPrintKeep;
using console::UpperCaseInPlace;

const std::string_view kReturnLine = "\"\x11\xD9\" for no change, \"Esc\" to return.";

std::string AskField(machine::Machine& pc, std::string_view initial, size_t width, int row,
                     int column, uint16_t attribute, uint16_t& key) {
  // The field is as wide as the blanks it starts with.
  std::string answer(width, ' ');
  // Preset so that a call that never sets the key reads as Esc.
  key = 27;  // Esc
  EditField(pc, initial, answer, row, column, key, attribute);
  return answer;
}

namespace {

constexpr uint16_t kEscKey = 27;
constexpr uint16_t kMinBase = 1;
constexpr uint16_t kMaxBase = 126;
constexpr size_t kSecretWidth = 30;

// Every pop-up: the double-line box in the middle of the list, its heading
// on row 11, the return line on row 12 and its hint on row 14.
void DrawPopUp(machine::Machine& pc, uint16_t boxAttr, int headingColumn, std::string_view heading,
               int fieldLineColumn, std::string_view fieldLine, int hintColumn,
               std::string_view hint) {
  // The box spans rows 10-15 and columns 25-63; only the columns of the texts vary between
  // pop-ups.
  ScreenBox(pc, boxAttr, 2, boxAttr, 0, 10, 25, 15, 63);
  ScreenPrint(pc, heading, 0, 11, headingColumn, boxAttr);
  ScreenPrint(pc, kReturnLine, 0, 12, 27, boxAttr);
  ScreenPrint(pc, fieldLine, 0, 13, fieldLineColumn, boxAttr);
  ScreenPrint(pc, hint, 0, 14, hintColumn, boxAttr);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the number the text starts with (blanks, a sign, digits, a
// decimal point and more digits); 0 when the text starts with no number.
double LeadingNumber(std::string_view text) {
  // Example: " -12.5x" skips the blank, takes the sign, builds 12, adds 0.5 and gives -12.5; both
  // "abc" and "" give 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  double sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  double value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  return sign * value;
}

// Nearest whole number, an exact half going to the even one.
long RoundHalfEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  long whole = static_cast<long>(below);
  // The fraction is always in [0,1), negatives included: 2.5 stays 2 and 3.5 becomes 4; -2.5
  // floors to -3 with 0.5 left, and since -3 is odd the result is -2.
  if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
  return whole;
}

std::string TrimRight(std::string text) {
  const size_t last = text.find_last_not_of(' ');
  // An all-blank text becomes empty.
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

void WriteMaskFormText(machine::Machine& pc) {
  struct Line {
    int row;
    std::string_view text;
  };
  static constexpr Line kLines[] = {
      {5, "Enter the name and/or extension to be used as a search"},
      {6, "argument for the directory listing.  A question mark (?)"},
      {7, "is a 'WILDCARD' which will always match any character"},
      {8, "found in that postion.  An asterisk in the name or"},
      {9, "extension will match that postion and all remaining "},
      {10, "positions.  If an asterisk is not used in both the name and"},
      {11, "extenstion then recursive sub-directories are NOT allowed."},
      {14, "Name=[        ]"},
      {15, "Ext =[   ]"},
      {17, "Name and Extension correct as entered, (Y/N)? [ ]"},
      {19, "Mask for com and exe files only, (Y/N)? [ ]"},
  };
  // Rows 2-25 are wiped with attribute 0 before the form is written, leaving row 1 as it was.
  for (int row = 2; row <= 25; ++row) ScreenPrint(pc, std::string(80, ' '), 0, row, 1, 0x00);
  for (const auto& line : kLines) {
    ConsoleLocate(pc, line.row, 15);
    ConsoleWriteLine(pc, line.text);
  }
}

// Name, extension and confirmation; true when both masks were given and
// confirmed with "Y".
bool AskMasks(machine::Machine& pc, const FileMask& mask, uint16_t fieldAttr, std::string& name,
              std::string& ext) {
  uint16_t key = 0;
  name = AskField(pc, mask.name, 8, 14, 21, fieldAttr, key);
  // An empty name ends the form as if Esc had been pressed, so a half-filled mask is never
  // returned.
  if (key == kEscKey || name.empty()) return false;
  ext = AskField(pc, mask.ext, 3, 15, 21, fieldAttr, key);
  if (key == kEscKey || ext.empty()) return false;
  // The confirmation starts as y, and only Y after upper-casing accepts.
  std::string confirm = AskField(pc, "y", 1, 17, 62, fieldAttr, key);
  UpperCaseInPlace(confirm);
  return key != kEscKey && confirm == "Y";
}

}  // namespace

EditedSetting<uint16_t> AskScrambleBase(machine::Machine& pc, uint16_t base, uint16_t boxAttr,
                                        uint16_t fieldAttr) {
  DrawPopUp(pc, boxAttr, 27, "Enter Number to scramble brand with.", 29, "[   ]", 28,
            "1-126 Valid base numbers.");
  uint16_t key = 0;
  const std::string answer = AskField(pc, std::to_string(base), 3, 13, 30, fieldAttr, key);
  if (key == kEscKey) return {base};
  const double value = LeadingNumber(answer);
  // The value is rounded before the range check: 12.5 gives 12 and 126.5 gives 126, while a blank
  // or non-numeric answer gives 0 and is refused.
  const long newBase = RoundHalfEven(value);
  // The unrounded value is compared with the old base, so retyping the same number reports no
  // change.
  if (newBase < kMinBase || newBase > kMaxBase || value == base) return {base};
  return {static_cast<uint16_t>(newBase), true};
}

std::string AskDriveLetter(machine::Machine& pc, std::string_view currentDrive, uint16_t boxAttr,
                           uint16_t fieldAttr) {
  DrawPopUp(pc, boxAttr, 27, "Enter NEW drive letter below. Press", 35, "NEW Drive ID - [ ]", 31,
            "Vaild letters are A thru Z.");
  uint16_t key = 0;
  // The field starts with the current drive's first character, and a typed "c" comes back as "C".
  std::string answer = AskField(pc, currentDrive.substr(0, 1), 1, 13, 51, fieldAttr, key);
  UpperCaseInPlace(answer);
  // An empty string tells the caller the drive was not changed.
  if (key == kEscKey || answer.size() != 1 || answer[0] < 'A' || answer[0] > 'Z') return "";
  return answer;
}

EditedSetting<FileMask> AskFileMask(machine::Machine& pc, const FileMask& mask, uint16_t fieldAttr) {
  WriteMaskFormText(pc);
  // The current masks are shown in the form before the fields are edited.
  ScreenPrintKeep(pc, mask.name, 0, 14, 21);
  ScreenPrintKeep(pc, mask.ext, 0, 15, 21);
  EditedSetting<FileMask> edited{mask};
  std::string name, ext;
  // Esc or an empty entry anywhere in AskMasks returns the old mask with changed false.
  if (!AskMasks(pc, mask, fieldAttr, name, ext)) return edited;
  edited.value.name = name;
  edited.value.ext = ext;
  edited.changed = true;
  // Subdirectories are searched only with a mask that lets every name in.
  if (mask.recurse && (name != "*" || ext != "*")) edited.value.recurse = false;

  // The key that ends this question is not looked at: Esc keeps whatever
  // the field holds.
  uint16_t key = 0;
  std::string brandable = AskField(pc, mask.brandableOnly ? "y" : "n", 1, 19, 56, fieldAttr, key);
  UpperCaseInPlace(brandable);
  // Only N turns the filter off; a blank answer or any other letter leaves it on.
  edited.value.brandableOnly = brandable != "N";
  return edited;
}

EditedSetting<int16_t> AskOffset(machine::Machine& pc, int16_t offset, uint16_t boxAttr, uint16_t fieldAttr) {
  DrawPopUp(pc, boxAttr, 27, "Enter offset to adjust file search.", 29, "[   ]", 27,
            "Increases offset by number of bytes.");
  uint16_t key = 0;
  // A three-wide field holds at most 999, so the value stays well inside the int16_t range.
  const std::string answer = AskField(pc, std::to_string(offset), 3, 13, 30, fieldAttr, key);
  if (key == kEscKey) return {offset};
  const double value = LeadingNumber(answer);
  // The window only widens: a negative offset changes nothing.
  if (value == offset || value < 0) return {offset};
  // The setting holds a signed 16-bit value.
  return {static_cast<int16_t>(RoundHalfEven(value)), true};
}

EditedSetting<dos::SecretString> AskPassword(machine::Machine& pc, std::string_view password,
                                                  uint16_t boxAttr, uint16_t fieldAttr) {
  DrawPopUp(pc, boxAttr, 29, "Enter NEW Password below.  Press", 29,
            "[" + std::string(kSecretWidth, ' ') + "]", 27, "Lock/unlock brand with this password");
  std::string answer(kSecretWidth, ' ');
  // Preset to Esc because EditMaskedField leaves key untouched when the password is longer than
  // the 30-character field, so in that case the old password is kept.
  uint16_t key = kEscKey;
  EditMaskedField(pc, password, answer, 13, 30, key, fieldAttr);
  if (key == kEscKey) return {dos::SecretString(password)};
  // A blank entry is returned as a changed, empty password.
  return {dos::SecretString(TrimRight(answer)), true};
}

std::string AskBrandText(machine::Machine& pc, const std::string& brandText, uint16_t boxAttr,
                         uint16_t fieldAttr) {
  DrawPopUp(pc, boxAttr, 27, "Enter NEW brand information below.", 29,
            "[" + std::string(kBrandTextLength - 1, ' ') + "]", 28,
            "Brand this information into files");
  uint16_t key = 0;
  // The field is one character shorter than the brand text, and longer text is cut to fit it.
  std::string answer = AskField(pc, brandText.substr(0, kBrandTextLength - 1), kBrandTextLength - 1, 13,
                                30, fieldAttr, key);
  // Esc or a cleared field keeps the old brand text.
  if (key == kEscKey || answer.empty()) return brandText;
  // Padded with blanks to the full brand length, one more than could be typed.
  answer.resize(kBrandTextLength, ' ');
  return answer;
}

}  // namespace quirval::dialogs
