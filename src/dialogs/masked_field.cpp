/*
 * Shows the masked initial text, then hands a copy of the caller's blank field to the line editor
 * together with the mask character, and cleans what comes back into result and key. Nothing is
 * drawn or changed when the field is empty, wider than 255, or narrower than the initial text.
 */
#include "dialogs/masked_field.h"

#include "console/line_edit.h"
#include "console/screen.h"

namespace quirval::dialogs {

using console::LineEdit;
using console::MaskedText;
using console::ScreenPrint;

namespace {

constexpr uint16_t kOverwriteShape = 0x000D;
constexpr uint16_t kInsertShape = 0x050D;

}  // namespace

void EditMaskedField(machine::Machine& pc, std::string_view initial, std::string& result, int row,
                     int column, uint16_t& key, uint16_t attribute) {
  if (result.empty() || initial.size() > result.size() || result.size() > 255) return;
  std::string shown(initial);
  shown.resize(result.size(), ' ');
  ScreenPrint(pc, MaskedText(shown, kMaskChar), 0, row, column, attribute);
  uint16_t shiftSummary = 0, scanCode = 0, charCode = 0;
  // 1-based cursor column just after the initial text: "abc" puts it at 4.
  auto position = static_cast<uint16_t>(initial.size() + 1);
  std::string working = result;
  LineEdit(pc, initial, attribute, kOverwriteShape, kInsertShape, ' ', row, column, 0, shiftSummary, scanCode,
           charCode, working, position, kMaskChar);
  // The text is cut at the first NUL and then stripped of trailing blanks, so a field left blank
  // gives an empty result.
  const size_t nul = working.find('\0');
  if (nul != std::string::npos) working.resize(nul);
  const size_t last = working.find_last_not_of(' ');
  working.resize(last == std::string::npos ? 0 : last + 1);
  result = working;
  key = charCode != 0 ? charCode : scanCode;
}

}  // namespace quirval::dialogs
