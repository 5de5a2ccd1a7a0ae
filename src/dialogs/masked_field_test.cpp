/*
 * Checks EditMaskedField on a test machine fed with queued keys. Typing and editing keys must act
 * on the hidden text while only stars reach the screen, and the field must wrap past column 80
 * onto the next row. An initial text longer than the field must leave result, key and screen
 * untouched, and Backspace on an empty field must ring no bell.
 */
#include "dialogs/masked_field.h"

#include <gtest/gtest.h>

#include <string>

#include "console/line_edit.h"
#include "machine/keymap.h"
#include "testing/test_machine.h"

namespace quirval::dialogs {

using console::MaskedText;
namespace {

using namespace quirval::machine; using namespace quirval::testing_support;

TEST(EditMaskedFieldTest, ShowsOneStarPerCharacterAndWaitsAfterTheLast) {
  TestMachine pc;
  pc.host.PushText("xy");
  pc.host.PushKey(CharKey('\b'));
  pc.host.PushKey(ScanKey(kScanF1));
  std::string result(6, ' ');
  uint16_t key = 0;
  // Typing "xy" after "abc" and deleting the y leaves "abcx"; F1 has no character code, so its
  // scan code is returned.
  EditMaskedField(pc, "abc", result, 5, 78, key, 0x2F);
  EXPECT_EQ("abcx", result);
  EXPECT_EQ(kScanF1, key);
  // Four stars and two blanks, running on into row 6.
  EXPECT_EQ("***", pc.Row(5).substr(77, 3));
  EXPECT_EQ("*  ", pc.Row(6).substr(0, 3));
  // The part that wrapped onto row 6 keeps the field's colour.
  EXPECT_EQ(0x2F, pc.machine.Video().Attr(6, 3));
}

// The line editor's keys work on the hidden text; the stars follow it.
TEST(EditMaskedFieldTest, EditingKeysWorkAndOnlyStarsShow) {
  TestMachine pc;
  pc.host.PushKey(ScanKey(kScanHome));
  pc.host.PushKey(ScanKey(kScanDel));   // "bcd"
  pc.host.PushKey(ScanKey(kScanRight));
  // Ins switches to insert mode, so the space goes between b and c instead of replacing c.
  pc.host.PushKey(ScanKey(kScanIns));
  pc.host.PushKey(CharKey(' '));        // "b cd": a space inside shows as a star
  pc.host.PushKey(ScanKey(kScanEnd));
  pc.host.PushKey(CharKey('e'));        // "b cde"
  pc.host.PushKey(CharKey('\r'));
  std::string result(8, ' ');
  uint16_t key = 0;
  EditMaskedField(pc, "abcd", result, 3, 10, key, 0x2F);
  EXPECT_EQ("b cde", result);
  EXPECT_EQ(13, key);
  EXPECT_EQ("*****   ", pc.Row(3).substr(9, 8));
  // Spaces inside the text are masked, but trailing blanks are not.
  EXPECT_EQ("*****   ", MaskedText("b cde   ", '*'));
  EXPECT_EQ("        ", MaskedText("        ", '*'));
}

TEST(EditMaskedFieldTest, InitialTextLongerThanTheFieldDoesNotRun) {
  TestMachine pc;
  std::string result(3, ' ');
  uint16_t key = 27;
  EditMaskedField(pc, "abcd", result, 1, 1, key, 0x07);
  EXPECT_EQ("   ", result);
  EXPECT_EQ(27, key);
  // Nothing was printed, so the cell still holds a blank.
  EXPECT_EQ(' ', pc.machine.Video().Char(1, 1));
}

TEST(EditMaskedFieldTest, KeypadDigitIsTypedAndBackspaceOnEmptyDoesNothing) {
  TestMachine pc;
  pc.host.PushKey(CharKey('\b'));
  // A key with both a character and a scan code is typed as its character, not taken as Home.
  pc.host.PushKey(KeyPair{'7', kScanHome});
  pc.host.PushKey(CharKey('\r'));
  std::string result(4, ' ');
  uint16_t key = 0;
  EditMaskedField(pc, "", result, 1, 1, key, 0x07);
  EXPECT_EQ("7", result);
  EXPECT_EQ(13, key);
  EXPECT_EQ(0, pc.host.Bells());
}

}  // namespace
}  // namespace quirval::dialogs
