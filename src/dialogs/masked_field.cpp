#include "dialogs/masked_field.h"

#include "machine/keymap.h"
#include "machine/platform.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval {

namespace {

using platform::KeyPair;

constexpr uint16_t kOverwriteShape = 0x000D;
constexpr std::string_view kKeypadChars = "789-456+1230.";

struct SecretField {
  platform::Machine& pc;
  std::string text;  // what has been typed, at most width characters
  size_t width = 0;
  int row = 0;
  int column = 0;
  uint16_t attribute = 0;
};

void Redraw(const SecretField& field) {
  std::string shown(field.text.size(), kMaskChar);
  shown.resize(field.width, ' ');
  ScreenPrint(field.pc, shown, 0, field.row, field.column, field.attribute);
}

// The cursor waits after the last character, running on past column 80.
void PlaceCursor(const SecretField& field, uint16_t shape) {
  const int cell = (field.row - 1) * platform::kColumns + (field.column - 1) +
                   static_cast<int>(field.text.size());
  field.pc.SetCursor(0, cell / platform::kColumns + 1, cell % platform::kColumns + 1, shape);
}

// Cursor and keypad keys count as keys without a character; a keypad digit
// typed with Num Lock keeps its digit.
KeyPair Normalise(KeyPair key) {
  using namespace platform;
  if (key.scan >= kScanHome && key.scan <= kScanDel &&
      key.character != static_cast<uint8_t>(kKeypadChars[key.scan - kScanHome])) {
    key.character = 0;
  }
  if (key.scan == kScanCtrlLeft || key.scan == kScanCtrlRight) key.character = 0;
  if (key.scan == kScanCtrlEnd && key.character == 0xE0) key.character = 0;
  return key;
}

// The keys that move or edit inside a visible field have nothing to work on
// in a masked one; they are ignored rather than ending the edit.
bool IsInFieldKey(uint8_t scan) {
  using namespace platform;
  switch (scan) {
    case kScanHome: case kScanLeft: case kScanRight: case kScanEnd: case kScanIns:
    case kScanDel: case kScanCtrlLeft: case kScanCtrlRight: case kScanCtrlEnd:
      return true;
    default:
      return false;
  }
}

// Handles one key; true when the key ends the edit.
bool HandleKey(SecretField& field, KeyPair key) {
  if (key.character == 13 || key.character == 27) return true;
  if (key.character == 8) {
    if (!field.text.empty()) {
      field.text.pop_back();
      Redraw(field);
    }
    return false;
  }
  if (key.character != 0) {
    if (field.text.size() >= field.width) {
      WarningBeep(field.pc);
      return false;
    }
    field.text.push_back(static_cast<char>(key.character));
    Redraw(field);
    return false;
  }
  return !IsInFieldKey(key.scan);
}

}  // namespace

void EditMaskedField(platform::Machine& pc, std::string_view initial, std::string& result, int row,
                     int column, uint16_t& key, uint16_t attribute) {
  if (result.empty() || initial.size() > result.size()) return;
  SecretField field{pc, std::string(initial), result.size(), row, column, attribute};
  Redraw(field);
  KeyPair pressed;
  while (true) {
    PlaceCursor(field, kOverwriteShape);
    pressed = Normalise(pc.ReadKey());
    // Ctrl-C and Break are refused with a beep, as in every field.
    if ((pc.LastKeyShift() & platform::kCtrl) &&
        (pressed.scan == platform::kScanC || pressed.scan == 0)) {
      WarningBeep(pc);
      continue;
    }
    PlaceCursor(field, kHiddenCursor);
    if (HandleKey(field, pressed)) break;
  }
  const size_t last = field.text.find_last_not_of(' ');
  field.text.resize(last == std::string::npos ? 0 : last + 1);
  result = field.text;
  key = pressed.character != 0 ? pressed.character : pressed.scan;
}

}  // namespace quirval
