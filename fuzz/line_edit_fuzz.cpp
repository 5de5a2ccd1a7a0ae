// Fuzzes the field editor with arbitrary keys. The first bytes choose the
// field's column, width, start position and initial text (all within the
// row, as the dialogs' fields are); the rest are keys
// (character code, scan code, shift state), and an Enter ends the edit. The
// editor must end, write nothing outside its own row, and hand back a text
// that fits the field: LineEdit's working copy with its NUL, EditField's
// without trailing blanks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "testing/fuzz_test_support.h"
#include "machine/keymap.h"
#include "testing/test_machine.h"
#include "console/line_edit.h"

namespace {

using quirval::testing_support::FuzzReader;
using quirval::testing_support::Require;

using namespace quirval::console;
using namespace quirval::machine;
using quirval::testing_support::TestMachine;
using quirval::testing_support::ScriptEnded;

// Every row but the field's as it was.
bool OtherRowsKept(const VideoMemory& before, const VideoMemory& after, int fieldRow) {
  for (int row = 1; row <= kRows; ++row) {
    if (row == fieldRow) continue;
    for (int column = 1; column <= kColumns; ++column) {
      if (before.Char(row, column) != after.Char(row, column) ||
          before.Attr(row, column) != after.Attr(row, column)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  FuzzReader in{bytes, length};
  const bool useLineEdit = in.Byte() & 1;
  // Fields lie within their row, as every dialog's do.
  const int column = 1 + in.Byte() % kColumns;
  const int width = 1 + in.Byte() % (kColumns + 1 - column);
  const uint16_t start = in.Byte() % (width + 3);
  std::string initial(in.Byte() % (width + 1), ' ');
  // The NUL marks the end of the working copy; no caller's text holds one.
  for (char& c : initial) c = static_cast<char>(1 + in.Byte() % 255);

  TestMachine pc;
  while (in.size >= 3) {
    const uint8_t character = in.Byte();
    const uint8_t scan = in.Byte();
    pc.host.PushKey(KeyPair{character, scan}, in.Byte() & 0x0F);
  }
  pc.host.PushKey(CharKey('\r'));
  const VideoMemory before = pc.machine.Video();
  constexpr int kRow = 12;
  std::string result(static_cast<size_t>(width), ' ');
  try {
    if (useLineEdit) {
      uint16_t shift = 0, scanCode = 0, charCode = 0, position = start;
      LineEdit(pc, initial, 0x1F, 0x0607, 0x0007, ' ', kRow, column, 0, shift, scanCode, charCode,
               result, position);
      if (position < kFieldWidthError) {
        Require(result.size() >= static_cast<size_t>(width));
        Require(position >= 1 && position <= width + 1);
      }
    } else {
      uint16_t key = 0;
      EditField(pc, initial, result, kRow, column, key, 0x1F);
      Require(result.size() <= static_cast<size_t>(width));
      Require(result.empty() || result.back() != ' ');
    }
  } catch (const ScriptEnded&) {
    // A key that does not end the edit came last; Enter was taken as text.
  }
  Require(OtherRowsKept(before, pc.machine.Video(), kRow));
  return 0;
}
