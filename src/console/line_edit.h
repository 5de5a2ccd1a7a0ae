// The one-line field editor every dialog takes its text with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace quirval::console {

// Position word answers when the field cannot be edited.
constexpr uint16_t kFieldWidthError = 0x0101;
constexpr uint16_t kFieldTextTooLong = 0x0102;
constexpr uint16_t kFieldPageError = 0x0103;

// Edits a field of result.size() cells at (page, row, column). The key that
// ends the edit comes back in shiftSummary (1 right Shift, +1 left Shift,
// +4 Ctrl, +8 Alt), scanCode and charCode; result receives the whole
// working copy with a NUL after its last character; position is the start
// position on entry (0: the editor chooses) and the final one on return, or
// one of the errors above, in which case nothing else is written.
// mask: when not 0, every cell up to the last character of the text is
// drawn as this character (a secret never shows), the cells after it blank.
void LineEdit(machine::Machine& pc, std::string_view initial, uint16_t attribute,
              uint16_t overwriteShape, uint16_t insertShape, uint8_t fill, int row, int column,
              uint16_t page, uint16_t& shiftSummary, uint16_t& scanCode, uint16_t& charCode,
              std::string& result, uint16_t& position, char mask = '\0');

// The text of a field as a masked field shows it (see LineEdit's mask).
std::string MaskedText(std::string_view text, char mask);

// Prints the initial text, edits it in a field as wide as result (which the
// caller fills with that many spaces) and returns the text without its
// trailing blanks. key is the ending key's character code, or its scan code
// when that is 0 (13 Enter, 27 Esc, 72 Up, 59 F1).
void EditField(machine::Machine& pc, std::string_view initial, std::string& result, int row,
               int column, uint16_t& key, uint16_t attribute);

}  // namespace quirval::console
