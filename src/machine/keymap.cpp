/*
 * Turns ASCII characters and named keys into the character and scan code pairs of a US PC
 * keyboard. ScanCodeOfChar is the base: CharKey, CtrlKey and AltKey take their scan code from it,
 * while ScanKey and FunctionKey use scan codes from the keymap.h enum directly.
 */
#include "machine/keymap.h"

#include <cctype>

namespace quirval::machine {

namespace {

// Scan codes of the printable ASCII characters 32..126 on a US keyboard;
// shifted characters share the scan code of their key.
constexpr uint8_t kPrintableScan[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  // ' '../
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10,                          // 0..9
    39, 39, 51, 13, 52, 53, 3,                                       // :..@
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // N..Z
    26, 43, 27, 7,  12, 41,                                          // [..`
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // a..m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // n..z
    26, 43, 27, 41,                                                  // {..~
};

}  // namespace

uint8_t ScanCodeOfChar(uint8_t character) {
  switch (character) {
    case 8: return kScanBackspace;
    case 9: return kScanTab;
    case 13: return kScanEnter;
    case 27: return kScanEsc;
    default: break;
  }
  // The table is indexed by character minus 32, so 'A' (65) reads index 33 and gives 30, the same
  // code as 'a'.
  if (character >= 32 && character <= 126) return kPrintableScan[character - 32];
  if (character >= 1 && character <= 26) {  // Ctrl-letter
    // Codes 1..26 take the scan code of their lowercase letter: 3 reads the entry for 'c' and
    // gives 46. Codes 8, 9 and 13 were already taken by the switch above.
    return kPrintableScan['a' + character - 1 - 32];
  }
  // 0, 127 and 128..255 have no key here.
  return 0;
}

KeyPair CharKey(uint8_t character) { return {character, ScanCodeOfChar(character)}; }

KeyPair CtrlKey(char letter) {
  const auto lower = static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(letter)));
  // 'C' becomes 'c' (99), and 99 & 0x1F gives 3, with scan code 46.
  return {static_cast<uint8_t>(lower & 0x1F), ScanCodeOfChar(lower)};
}

KeyPair AltKey(char letter) {
  const auto lower = static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(letter)));
  // Digits use the Alt-digit scan codes with '0' last: '1' gives 120 and '0' gives 129.
  if (lower >= '1' && lower <= '9') return {0, static_cast<uint8_t>(kScanAltDigit1 + lower - '1')};
  if (lower == '0') return {0, static_cast<uint8_t>(kScanAltDigit1 + 9)};
  return {0, ScanCodeOfChar(lower)};
}

KeyPair ScanKey(uint8_t scan) { return {0, scan}; }

KeyPair FunctionKey(int number) {
  if (number >= 1 && number <= 10) return ScanKey(static_cast<uint8_t>(kScanF1 + number - 1));
  if (number == 11) return ScanKey(kScanF11);
  if (number == 12) return ScanKey(kScanF12);
  // Any other number gives the empty pair {0, 0}.
  return {};
}

}  // namespace quirval::machine
