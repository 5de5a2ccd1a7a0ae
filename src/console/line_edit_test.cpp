/*
 * Drives the field editor through EditField and LineEdit on a test machine whose host has the keys
 * queued before the call, so each edit runs to its ending key. A table feeds most EditField
 * checks, each editing a blank field of the case's width and comparing the returned text and
 * ending key. Other tests count bells, read the drawn cells back, and check LineEdit's error
 * answers and output words.
 */
#include "console/line_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/keymap.h"
#include "testing/test_machine.h"

namespace quirval::console {
namespace {

using namespace quirval::machine; using namespace quirval::testing_support;

// One queued keystroke: the key pair the host returns and the shift state pushed with it.
struct Typed {
  KeyPair key;
  uint8_t shift = 0;
};

Typed Text(char c) { return {CharKey(static_cast<uint8_t>(c))}; }
Typed Scan(uint8_t scan) { return {ScanKey(scan)}; }
const Typed kEnter = Text('\r');
const Typed kEsc = Text('\x1b');
const Typed kBackspace = Text('\b');

struct EditCase {
  const char* name;
  std::string initial;
  int width;
  std::vector<Typed> keys;
  std::string expected;
  uint16_t expectedKey;
};

// Runs EditField on a fresh machine with the keys queued.
std::string Edit(const std::string& initial, int width, const std::vector<Typed>& keys,
                 uint16_t& key, int* bells = nullptr) {
  // A fresh machine per call keeps one case's screen and key queue out of the next.
  TestMachine pc;
  for (const auto& typed : keys) pc.host.PushKey(typed.key, typed.shift);
  std::string result(width, ' ');
  EditField(pc, initial, result, 10, 30, key, 0x20);
  if (bells) *bells = pc.host.Bells();
  return result;
}

TEST(EditFieldTest, KeysOfTheEditor) {
  // Worked cases: "  ab" plus X gives "  Xb", so editing starts on the first non-blank character.
  // Ins then Z on a full "abc" gives "Zab", and the c drops off. Right then Ctrl-End on "abcd"
  // leaves "a". Ctrl-Right from the start of "ab cd" lands on the c. A pair of character '7' and
  // the Home scan types 7, while 0xE0 with the End scan counts as End.
  const EditCase cases[] = {
      {"overwrite from first character", "12", 3, {Text('5'), kEnter}, "52", 13},
      {"esc keeps the edited text", "12", 3, {Text('5'), kEsc}, "52", 27},
      {"leading blanks kept, start on first character", "  ab", 6, {Text('X'), kEnter}, "  Xb", 13},
      {"empty initial text", "", 4, {Text('h'), Text('i'), kEnter}, "hi", 13},
      {"all blank gives empty text", "   ", 3, {kEnter}, "", 13},
      {"up ends the edit", "ab", 4, {Scan(kScanUp)}, "ab", 72},
      {"f1 ends the edit", "ab", 4, {Scan(kScanF1)}, "ab", 59},
      {"tab is stored as text", "", 3, {Text('\t'), Text('x'), kEnter}, "\tx", 13},
      {"insert mode shifts right, drops last cell", "abc", 3, {Scan(kScanIns), Text('Z'), kEnter}, "Zab", 13},
      {"ins toggles back to overwrite", "abc", 3,
       {Scan(kScanIns), Scan(kScanIns), Text('Z'), kEnter}, "Zbc", 13},
      {"backspace at first cell does nothing", "ab", 3, {kBackspace, kEnter}, "ab", 13},
      {"backspace deletes left", "abc", 4, {Scan(kScanEnd), kBackspace, kEnter}, "ab", 13},
      {"del pulls the rest left", "abcd", 4, {Scan(kScanRight), Scan(kScanDel), kEnter}, "acd", 13},
      {"home then type", "abc", 5, {Scan(kScanEnd), Scan(kScanHome), Text('X'), kEnter}, "Xbc", 13},
      {"end goes past the last character", "ab", 5, {Scan(kScanEnd), Text('c'), kEnter}, "abc", 13},
      {"left stops at first cell", "ab", 3, {Scan(kScanLeft), Scan(kScanLeft), Text('X'), kEnter}, "Xb", 13},
      {"ctrl-end clears to the end", "abcd", 4, {Scan(kScanRight), Scan(kScanCtrlEnd), kEnter}, "a", 13},
      {"ctrl-left from past the end", "ab cd", 5,
       {Scan(kScanEnd), Scan(kScanCtrlLeft), Text('X'), kEnter}, "ab cX", 13},
      {"ctrl-left stops left of a space", "ab cd", 5,
       {Scan(kScanEnd), Scan(kScanLeft), Scan(kScanCtrlLeft), Text('X'), kEnter}, "aX cd", 13},
      {"ctrl-right stops right of a space", "ab cd", 5, {Scan(kScanCtrlRight), Text('X'), kEnter}, "ab Xd", 13},
      {"ctrl-right on a space stays", "a bc", 4,
       {Scan(kScanRight), Scan(kScanCtrlRight), Text('X'), kEnter}, "aXbc", 13},
      {"keypad digit keeps its character", "", 3, {{KeyPair{'7', kScanHome}}, kEnter}, "7", 13},
      {"cursor key with E0 counts as cursor key", "ab", 3,
       {{KeyPair{0xE0, kScanEnd}}, Text('c'), kEnter}, "abc", 13},
      {"ctrl-c is ignored", "ab", 3, {{CtrlKey('c'), kCtrl}, kEnter}, "ab", 13},
  };
  for (const auto& c : cases) {
    uint16_t key = 0;
    // Trailing blanks are stripped, so an all-blank field comes back as the empty string.
    EXPECT_EQ(c.expected, Edit(c.initial, c.width, c.keys, key)) << c.name;
    // key is the character code when there is one, else the scan code, as Up gives 72.
    EXPECT_EQ(c.expectedKey, key) << c.name;
  }
}

TEST(EditFieldTest, TypingPastTheLastCellBeepsAndBackspaceDeletesLast) {
  uint16_t key = 0;
  int bells = 0;
  // The fourth character finds no free cell: it is dropped with one bell.
  EXPECT_EQ("abc", Edit("", 3, {Text('a'), Text('b'), Text('c'), Text('d'), kEnter}, key, &bells));
  EXPECT_EQ(1, bells);
  EXPECT_EQ("ab", Edit("", 3, {Text('a'), Text('b'), Text('c'), kBackspace, kEnter}, key));
}

TEST(EditFieldTest, CtrlCBeeps) {
  uint16_t key = 0;
  int bells = 0;
  Edit("ab", 3, {{CtrlKey('c'), kCtrl}, kEnter}, key, &bells);
  EXPECT_EQ(1, bells);
}

TEST(EditFieldTest, RightAtLastCellBeeps) {
  uint16_t key = 0;
  int bells = 0;
  // The first Right reaches the last of the two cells; the second Right beeps, and X then
  // overwrites the b.
  EXPECT_EQ("aX", Edit("ab", 2, {Scan(kScanRight), Scan(kScanRight), Text('X'), kEnter}, key, &bells));
  EXPECT_EQ(1, bells);
}

TEST(EditFieldTest, FieldIsDrawnAndRedrawnInItsAttribute) {
  TestMachine pc;
  pc.host.PushText("Q\r");
  std::string result(5, ' ');
  uint16_t key = 0;
  // From column 79 the five cells cover columns 79-80 of row 3 and columns 1-3 of row 4.
  EditField(pc, "ab", result, 3, 79, key, 0x20);
  // The field runs on into the next row past column 80.
  EXPECT_EQ("Qb", pc.Row(3).substr(78, 2));
  // Row 4, column 3 is the fifth cell, drawn in the field attribute; column 1 is blank because the
  // text ends on row 3.
  EXPECT_EQ(0x20, pc.machine.Video().Attr(4, 3));
  EXPECT_EQ(' ', pc.machine.Video().Char(4, 1));
}

TEST(EditFieldTest, BadFieldsDoNotRun) {
  struct Case {
    const char* name;
    std::string initial;
    int width;
  };
  // Widths 0 and 256 and a text longer than its field each fail the editor's checks, so result
  // keeps its blanks and key stays 0.
  const Case cases[] = {{"width 256", "", 256}, {"width 0", "", 0}, {"text longer than field", "abcd", 3}};
  for (const auto& c : cases) {
    TestMachine pc;
    std::string result(c.width, ' ');
    uint16_t key = 0;
    EditField(pc, c.initial, result, 1, 1, key, 0x07);
    EXPECT_EQ(std::string(c.width, ' '), result) << c.name;
    EXPECT_EQ(0, key) << c.name;
  }
}

TEST(LineEditTest, ErrorCodesInCheckOrder) {
  struct Case {
    int width;
    uint16_t page;
    std::string initial;
    uint16_t expected;
  };
  // Cases that fail two checks show which check comes first: width before page, and page before
  // text length.
  const Case cases[] = {{0, 9, "x", kFieldWidthError},
                        {3, 4, "abcd", kFieldPageError},
                        {3, 0, "abcd", kFieldTextTooLong}};
  for (const auto& c : cases) {
    TestMachine pc;
    std::string result(c.width, '.');
    // The outputs start at 9 so that an error which wrote them would show.
    uint16_t shift = 9, scan = 9, character = 9, position = 0;
    LineEdit(pc, c.initial, 7, 0x0D, 0x050D, ' ', 1, 1, c.page, shift, scan, character, result,
             position);
    EXPECT_EQ(c.expected, position);
    EXPECT_EQ(std::string(c.width, '.'), result);
    EXPECT_EQ(9, scan);
  }
}

TEST(LineEditTest, ResultHoldsTheWholeWorkingCopyAndTheEndingKey) {
  TestMachine pc;
  // Left Shift adds 1 and Alt adds 8, so the summary comes back as 9.
  pc.host.PushKey(ScanKey(kScanDown), kLeftShift | kAlt);
  std::string result(5, ' ');
  uint16_t shift = 0, scan = 0, character = 0, position = 0;
  LineEdit(pc, "ab", 7, 0x0D, 0x050D, ' ', 1, 1, 0, shift, scan, character, result, position);
  // result holds the whole working copy: "ab", a NUL, then blanks to the field's width.
  EXPECT_EQ(std::string("ab\0  ", 5), result);
  EXPECT_EQ(kScanDown, scan);
  EXPECT_EQ(0, character);
  EXPECT_EQ(9, shift);
  EXPECT_EQ(1, position);
}

}  // namespace
}  // namespace quirval::console
