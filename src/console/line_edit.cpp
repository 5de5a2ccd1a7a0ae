/*
 * Runs a one-line text field edited in place on the screen. LineEdit pads the initial text to the
 * caller's buffer width, then loops: it reads a key, redraws the field and places the cursor,
 * until Enter, Esc or an unhandled key ends it. The text, cursor position and insert flag live in
 * Field, which every key handler changes and Redraw shows, masked when a mask character is given.
 * The result comes back with a NUL after its last character, together with the ending key's codes
 * and a shift summary. EditField wraps this for page 0 with space fill and hands back the text cut
 * at the NUL.
 */
#include "console/line_edit.h"

#include "machine/keymap.h"
#include "machine/machine.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::console {

namespace {

using namespace quirval::machine;

constexpr std::string_view kKeypadChars = "789-456+1230.";
constexpr uint16_t kOverwriteShape = 0x000D;
constexpr uint16_t kInsertShape = 0x050D;

struct Field {
  explicit Field(Machine& machine) : pc(machine) {}
  Machine& pc;
  std::string text;  // exactly width cells
  int width = 0;
  // pos is 1-based and may be width + 1, just past the last cell, where typing and Delete only
  // beep.
  int pos = 1;
  bool insert = false;
  uint16_t attribute = 0;
  int row = 0;
  int column = 0;
  uint16_t page = 0;
  char mask = '\0';
};

void Redraw(const Field& field) {
  ScreenPrint(field.pc, field.mask != '\0' ? MaskedText(field.text, field.mask) : field.text, field.page,
              field.row, field.column, field.attribute);
}

void PlaceCursor(const Field& field, uint16_t shape) {
  // Cells are counted from the page's top left, so a field running past column 80 puts the cursor
  // on the next row. For example, row 1, column 79 and pos 3 give cell 80, which is row 2, column
  // 1.
  const int cell = (field.row - 1) * kColumns + (field.column - 1) + (field.pos - 1);
  field.pc.SetCursor(field.page, cell / kColumns + 1, cell % kColumns + 1, shape);
}

bool IsBlank(char c, uint8_t fill) { return c == ' ' || static_cast<uint8_t>(c) == fill; }

int StartPosition(std::string_view initial, uint8_t fill) {
  for (size_t i = 0; i < initial.size(); ++i) {
    if (!IsBlank(initial[i], fill)) return static_cast<int>(i) + 1;
  }
  return 1;
}

// Cursor and keypad keys count as keys without a character; a keypad digit
// typed with Num Lock keeps its digit.
KeyPair Normalise(KeyPair key) {
  if (key.scan >= kScanHome && key.scan <= kScanDel) {
    // Scan codes from Home to Del index the keypad characters. A character matching the key's
    // keypad character is kept; any other becomes 0, so the key acts as a cursor key.
    if (key.character != static_cast<uint8_t>(kKeypadChars[key.scan - kScanHome])) key.character = 0;
  }
  if (key.scan == kScanCtrlLeft || key.scan == kScanCtrlRight) key.character = 0;
  // For Ctrl+End the 0xE0 prefix character is dropped.
  if (key.scan == kScanCtrlEnd && key.character == 0xE0) key.character = 0;
  return key;
}

uint16_t ShiftSummary(uint8_t shift) {
  uint16_t summary = 0;
  // Either Shift adds 1, so both give 2; Ctrl adds 4 and Alt adds 8.
  if (shift & kRightShift) summary += 1;
  if (shift & kLeftShift) summary += 1;
  if (shift & kCtrl) summary += 4;
  if (shift & kAlt) summary += 8;
  return summary;
}

void DeleteAt(Field& field) {
  if (field.pos > field.width) {
    WarningBeep(field.pc);
    return;
  }
  // The cells after pos move left one place and a space fills the last cell, keeping the text at
  // width.
  field.text.erase(field.pos - 1, 1);
  field.text.push_back(' ');
  Redraw(field);
}

void TypeChar(Field& field, uint8_t character) {
  if (field.pos > field.width) {
    WarningBeep(field.pc);
    return;
  }
  if (field.insert) {
    // In insert mode the last cell drops off, so the width holds.
    field.text.insert(field.text.begin() + (field.pos - 1), static_cast<char>(character));
    field.text.pop_back();
  } else {
    field.text[field.pos - 1] = static_cast<char>(character);
  }
  ++field.pos;
  Redraw(field);
}

char CellAt(const Field& field, int pos) { return field.text[pos - 1]; }

void WordLeft(Field& field) {
  if (field.pos == 1) return;
  if (field.pos == field.width + 1) {
    field.pos = field.width;
    return;
  }
  while (true) {
    // Steps left until pos 1 or a space; on reaching a space it steps one more, onto the cell
    // before it.
    --field.pos;
    if (field.pos == 1) return;
    if (CellAt(field, field.pos) == ' ') {
      --field.pos;
      return;
    }
  }
}

void WordRight(Field& field) {
  // Does nothing past the end or on a space. Otherwise it steps right until a space and stops just
  // after it, and never goes past width.
  if (field.pos > field.width || CellAt(field, field.pos) == ' ') return;
  while (true) {
    ++field.pos;
    if (field.pos >= field.width) {
      field.pos = field.width;
      return;
    }
    if (CellAt(field, field.pos) == ' ') {
      ++field.pos;
      return;
    }
  }
}

void EndOfText(Field& field) {
  // Only spaces count as blank here, so fill characters count as text, and an all-space field
  // leaves pos where it is.
  const size_t last = field.text.find_last_not_of(' ');
  if (last == std::string::npos) return;
  field.pos = static_cast<int>(last) + 2;
}

// Handles one key; true when the key ends the edit.
bool HandleKey(Field& field, KeyPair key) {
  // Enter (13) and Esc (27) end the edit; the caller tells which from charCode.
  if (key.character == 13 || key.character == 27) return true;
  if (key.character == 8) {
    // Backspace at pos 1 does nothing; elsewhere it deletes the cell to the left.
    if (field.pos > 1) {
      --field.pos;
      DeleteAt(field);
    }
    return false;
  }
  if (key.character != 0) {
    TypeChar(field, key.character);
    return false;
  }
  switch (key.scan) {
    case kScanIns: field.insert = !field.insert; return false;
    case kScanDel: DeleteAt(field); return false;
    case kScanHome: field.pos = 1; return false;
    case kScanLeft: if (field.pos > 1) --field.pos; return false;
    case kScanRight:
      if (field.pos < field.width) ++field.pos; else WarningBeep(field.pc);
      return false;
    case kScanEnd: EndOfText(field); return false;
    case kScanCtrlLeft: WordLeft(field); return false;
    case kScanCtrlRight: WordRight(field); return false;
    case kScanCtrlEnd:
      if (field.pos <= field.width) {
        // Ctrl+End blanks the text with spaces from pos to the end.
        field.text.replace(field.pos - 1, std::string::npos, field.width - field.pos + 1, ' ');
        Redraw(field);
      }
      return false;
    // Any other key without a character ends the edit, so the caller gets back keys the field does
    // not use.
    default: return true;
  }
}

// The working copy ends after its last character: a NUL goes right after
// it (into the first cell when the field is blank, nowhere when it is full).
void MarkEnd(std::string& text, uint8_t fill) {
  size_t end = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // NUL cells count as blank too when finding the end.
    if (!IsBlank(text[i], fill) && text[i] != '\0') end = i + 1;
  }
  if (end < text.size()) text[end] = '\0';
}

}  // namespace

std::string MaskedText(std::string_view text, char mask) {
  const size_t last = text.find_last_not_of(' ');
  const size_t shown = last == std::string_view::npos ? 0 : last + 1;
  std::string masked(shown, mask);
  // Masks up to the last non-space and keeps the rest as spaces, so the shown text has the text's
  // length.
  masked.resize(text.size(), ' ');
  return masked;
}

void LineEdit(Machine& pc, std::string_view initial, uint16_t attribute, uint16_t overwriteShape,
              uint16_t insertShape, uint8_t fill, int row, int column, uint16_t page,
              uint16_t& shiftSummary, uint16_t& scanCode, uint16_t& charCode, std::string& result,
              uint16_t& position, char mask) {
  // The width is the size of the caller's result buffer. Errors come back in position and leave
  // result unchanged.
  const int width = static_cast<int>(result.size());
  if (width == 0 || width > 255) {
    position = kFieldWidthError;
    return;
  }
  if (page > 3) {
    position = kFieldPageError;
    return;
  }
  if (static_cast<int>(initial.size()) > width) {
    position = kFieldTextTooLong;
    return;
  }
  Field field(pc);
  field.text = std::string(initial);
  field.text.resize(width, static_cast<char>(fill));
  field.width = width;
  // A position from 1 to width + 1 is kept; 0 or a larger one starts at the first cell that is not
  // blank.
  field.pos = position != 0 && position <= width + 1 ? position : StartPosition(initial, fill);
  field.attribute = attribute;
  field.row = row;
  field.column = column;
  field.page = page;
  field.mask = mask;

  KeyPair key;
  uint8_t shift = 0;
  while (true) {
    PlaceCursor(field, field.insert ? insertShape : overwriteShape);
    key = Normalise(pc.ReadKey());
    shift = pc.LastKeyShift();
    // Ctrl with C, or Ctrl with a key of scan 0, only beeps and is not handled.
    if ((shift & kCtrl) && (key.scan == kScanC || key.scan == 0)) {
      WarningBeep(pc);
      continue;
    }
    // The cursor stays hidden while the key is handled and the field redrawn.
    PlaceCursor(field, kHiddenCursor);
    if (HandleKey(field, key)) break;
  }
  MarkEnd(field.text, fill);
  result = field.text;
  shiftSummary = ShiftSummary(shift);
  scanCode = key.scan;
  charCode = key.character;
  position = static_cast<uint16_t>(field.pos);
}

void EditField(Machine& pc, std::string_view initial, std::string& result, int row, int column,
               uint16_t& key, uint16_t attribute) {
  ScreenPrint(pc, initial, 0, row, column, attribute);
  uint16_t shiftSummary = 0, scanCode = 0, charCode = 0, position = 0;
  // The size of result sets the field width, and result itself is replaced only when the edit ran.
  std::string working = result;
  LineEdit(pc, initial, attribute, kOverwriteShape, kInsertShape, ' ', row, column, 0,
           shiftSummary, scanCode, charCode, working, position);
  if (position == kFieldWidthError || position == kFieldTextTooLong || position == kFieldPageError) {
    return;
  }
  const size_t nul = working.find('\0');
  if (nul != std::string::npos) working.resize(nul);
  result = working;
  // A key with a character returns that character; otherwise its scan code.
  key = charCode != 0 ? charCode : scanCode;
}

}  // namespace quirval::console
