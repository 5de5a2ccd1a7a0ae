// A field that takes a secret: every character typed shows as "*", so the
// text never appears on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace quirval::dialogs {

// The character that stands for each character of a secret.
constexpr char kMaskChar = '*';

// Edits a secret in a field as wide as result (which the caller fills with
// that many spaces) at (row, column) of page 0, with the line editor every
// dialog uses (typing, Ins, Backspace, Del, Home, End, Left, Right,
// Ctrl-Left, Ctrl-Right, Ctrl-End), every character shown as "*". The
// field starts with the initial text, shown masked, and the cursor after
// it. Ends like EditField: result is the text without trailing blanks, key
// the ending key's character code, or its scan code when that is 0 (13
// Enter, 27 Esc). An initial text longer than the field leaves result and
// key untouched.
void EditMaskedField(machine::Machine& pc, std::string_view initial, std::string& result, int row,
                     int column, uint16_t& key, uint16_t attribute);

}  // namespace quirval::dialogs
