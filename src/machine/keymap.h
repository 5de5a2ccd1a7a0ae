// Key pairs of the PC keyboard: what a typed character, a Ctrl or Alt
// combination or a named key delivers. Shared by the real terminal's input
// decoder and the test scripts.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace quirval::machine {

// Scan codes of the keys without a character.
enum ScanCode : uint8_t {
  kScanEsc = 1,
  kScanBackspace = 14,
  kScanTab = 15,
  kScanEnter = 28,
  kScanC = 46,
  kScanF1 = 59,
  kScanF10 = 68,
  kScanBreak = 70,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanShiftF1 = 84,
  kScanCtrlF1 = 94,
  kScanAltF1 = 104,
  kScanCtrlLeft = 115,
  kScanCtrlRight = 116,
  kScanCtrlEnd = 117,
  kScanCtrlPgDn = 118,
  kScanCtrlHome = 119,
  kScanAltDigit1 = 120,
  kScanCtrlPgUp = 132,
  kScanF11 = 133,
  kScanF12 = 134,
};

// The scan code of the key that types this ASCII character (0 if none).
uint8_t ScanCodeOfChar(uint8_t character);

// A character typed on its own (Enter, Esc, Tab, Backspace, letters...).
KeyPair CharKey(uint8_t character);
// Ctrl with a letter: control code and the letter's scan code.
KeyPair CtrlKey(char letter);
// Alt with a letter or digit: character 0 and the key's scan code.
KeyPair AltKey(char letter);
// A key known only by its scan code (cursor and function keys).
KeyPair ScanKey(uint8_t scan);
// F1..F12.
KeyPair FunctionKey(int number);

}  // namespace quirval::machine
