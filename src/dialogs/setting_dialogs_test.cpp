/*
 * Tests the six setting forms by queuing keystrokes on a test machine's host before each call,
 * since the form reads them in order, and then checking the returned value, the changed flag and
 * the cells and colours left on screen. Most tests are tables of cases, and each case builds a
 * fresh TestMachine so no queued key, bell or screen cell carries over into the next case. A key
 * left unread, or a form that needs a key that was never queued, shows up as a wrong value or a
 * non-zero Pending count.
 */
#include "dialogs/setting_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/keymap.h"
#include "testing/test_machine.h"
#include "console/screen.h"

namespace quirval::dialogs {

using console::ScreenPrint;
namespace {

using namespace quirval::dos; using namespace quirval::machine; using namespace quirval::testing_support;

// The box and field colours differ, so an attribute check alone tells a field cell from a box
// cell.
constexpr uint16_t kBox = 0x20;
constexpr uint16_t kField = 0x2F;
// Used only where the layout test needs some base to show.
constexpr uint16_t kDefaultBase = 42;

const KeyPair kEnter = CharKey('\r');
const KeyPair kEsc = CharKey('\x1b');
const KeyPair kBackspace = CharKey('\b');
// Ctrl-End from the first cell empties the whole field.
const KeyPair kClearToEnd = ScanKey(kScanCtrlEnd);

// The keys that empty a field from its first cell, type text and end the edit.
void Replace(TestMachine& pc, std::string_view text, KeyPair ending = kEnter) {
  // Clearing first matters: the base field's cursor starts on its first cell and typing
  // overwrites, so "1" typed over "42" would give 12, not 1.
  pc.host.PushKey(kClearToEnd);
  pc.host.PushText(text);
  pc.host.PushKey(ending);
}

// Shared by the base and offset tables; expectedChanged is written as 0 or 1.
struct NumberCase {
  const char* name;
  int start;
  std::string typed;
  KeyPair ending;
  int expected;
  bool expectedChanged;
};

// Accepted answers lie in 1..126 after rounding half to even (2.5 gives 2, 3.5 gives 4, 0.6 gives
// 1). ".4" rounds to 0 and is refused. Only the leading number counts, so "7x" gives 7. The same
// base again is not a change, and any ending key but Esc accepts.
TEST(AskScrambleBaseTest, AcceptedAndRefusedAnswers) {
  const NumberCase cases[] = {
      {"new base", 42, "100", kEnter, 100, 1},
      {"lowest", 42, "1", kEnter, 1, 1},
      {"highest", 42, "126", kEnter, 126, 1},
      {"127 out of range", 42, "127", kEnter, 42, 0},
      {"0 out of range", 42, "0", kEnter, 42, 0},
      {"negative", 42, "-5", kEnter, 42, 0},
      {".4 rounds to 0", 42, ".4", kEnter, 42, 0},
      {"no number", 42, "abc", kEnter, 42, 0},
      {"empty field", 42, "", kEnter, 42, 0},
      {"0.6 rounds to 1", 42, "0.6", kEnter, 1, 1},
      {"half goes to even below", 42, "2.5", kEnter, 2, 1},
      {"half goes to even above", 42, "3.5", kEnter, 4, 1},
      {"leading number only", 42, "7x", kEnter, 7, 1},
      {"same base again", 42, "42", kEnter, 42, 0},
      {"esc after typing", 42, "100", kEsc, 42, 0},
      {"another ending key accepts", 42, "99", ScanKey(kScanUp), 99, 1},
  };
  for (const auto& c : cases) {
    TestMachine pc;
    Replace(pc, c.typed, c.ending);
    const EditedSetting<uint16_t> base = AskScrambleBase(pc, static_cast<uint16_t>(c.start), kBox, kField);
    EXPECT_EQ(c.expected, base.value) << c.name;
    EXPECT_EQ(c.expectedChanged, base.changed) << c.name;
  }
}

TEST(AskScrambleBaseTest, FieldStartsWithTheCurrentBase) {
  TestMachine pc;
  // Nothing clears the field, so the 3 replaces the 7 on the first cell and \r ends the edit.
  pc.host.PushText("3\r");  // overwrites the 7
  EXPECT_EQ(3, AskScrambleBase(pc, 7, kBox, kField).value);
}

// A negative answer is refused and the old value is kept. An emptied field or text with no number
// sets 0, which counts as changed only when the old value was not already 0. 999 fills the three
// cells between columns 30 and 32.
TEST(AskOffsetTest, AcceptedAndRefusedAnswers) {
  const NumberCase cases[] = {
      {"positive", 0, "12", kEnter, 12, 1},
      {"negative: the window only widens", 0, "-99", kEnter, 0, 0},
      {"negative over a setting", 25, "-40", kEnter, 25, 0},
      {"highest a field holds", 0, "999", kEnter, 999, 1},
      {"emptied field sets 0", 25, "", kEnter, 0, 1},
      {"emptied field, already 0", 0, "", kEnter, 0, 0},
      {"same value again", -5, "-5", kEnter, -5, 0},
      {"half goes to even", 0, "2.5", kEnter, 2, 1},
      {"no number sets 0", 8, "x", kEnter, 0, 1},
      {"esc", 3, "50", kEsc, 3, 0},
  };
  for (const auto& c : cases) {
    TestMachine pc;
    Replace(pc, c.typed, c.ending);
    const EditedSetting<int16_t> offset = AskOffset(pc, static_cast<int16_t>(c.start), kBox, kField);
    EXPECT_EQ(c.expected, offset.value) << c.name;
    EXPECT_EQ(c.expectedChanged, offset.changed) << c.name;
  }
}

TEST(AskOffsetTest, NegativeOffsetIsShownWithItsSign) {
  TestMachine pc;
  // Esc alone lets the form draw and end at once, so only its drawing is checked.
  pc.host.PushKey(kEsc);
  AskOffset(pc, -12, kBox, kField);
  // Row strings are 0-based, so substr(29, 3) covers screen columns 30 to 32, the three field
  // cells.
  EXPECT_EQ("-12", pc.Row(13).substr(29, 3));
}

// A lower-case letter comes back upper-case, and Enter alone returns the current drive. A digit, a
// non-letter, a blanked field or Esc after typing all return the empty text that means no change.
TEST(AskDriveLetterTest, Answers) {
  struct Case {
    const char* name;
    std::vector<KeyPair> keys;
    std::string expected;
  };
  const Case cases[] = {
      {"lower-case letter", {CharKey('d'), kEnter}, "D"},
      {"upper-case letter", {CharKey('Z'), kEnter}, "Z"},
      {"enter keeps the current drive", {kEnter}, "C"},
      {"digit", {CharKey('1'), kEnter}, ""},
      {"not a letter", {CharKey('['), kEnter}, ""},
      {"blanked", {kClearToEnd, kEnter}, ""},
      {"esc after typing", {CharKey('E'), kEsc}, ""},
  };
  for (const auto& c : cases) {
    TestMachine pc;
    for (const auto& key : c.keys) pc.host.PushKey(key);
    EXPECT_EQ(c.expected, AskDriveLetter(pc, "C", kBox, kField)) << c.name;
  }
}

TEST(AskBrandTextTest, Answers) {
  // 9 characters plus 22 spaces make the stored length of 31.
  const std::string old = "OLD OWNER" + std::string(22, ' ');
  struct Case {
    const char* name;
    std::vector<KeyPair> keys;
    std::string expected;
  };
  // Four typed letters come back with 27 spaces, making 31. An emptied field, Esc, or Enter alone
  // all give back the old text unchanged.
  const Case cases[] = {
      {"new text padded to 31",
       {kClearToEnd, CharKey('A'), CharKey('B'), CharKey('C'), CharKey('D'), kEnter},
       "ABCD" + std::string(27, ' ')},
      {"emptied field keeps the old text", {kClearToEnd, kEnter}, old},
      {"esc keeps the old text", {CharKey('X'), kEsc}, old},
      {"enter alone keeps the same text", {kEnter}, old},
  };
  for (const auto& c : cases) {
    TestMachine pc;
    for (const auto& key : c.keys) pc.host.PushKey(key);
    EXPECT_EQ(c.expected, AskBrandText(pc, old, kBox, kField)) << c.name;
  }
}

TEST(AskBrandTextTest, ThirtyCharactersFillTheField) {
  TestMachine pc;
  // The field holds 30 characters, so the typed 'v' is dropped with one beep, and the result is
  // padded with a single space to 31.
  Replace(pc, std::string(30, 'w') + "v");  // the 31st only beeps
  EXPECT_EQ(std::string(30, 'w') + " ", AskBrandText(pc, std::string(kBrandTextLength, ' '), kBox, kField));
  EXPECT_EQ(1, pc.host.Bells());
}

// The five pop-ups share the box and the return line; each has its own
// heading, field line and hint.
struct PopUpCase {
  const char* name;
  std::function<void(machine::Machine&)> run;
  int headingColumn;
  std::string heading;
  int fieldLineColumn;
  std::string fieldLine;
  int hintColumn;
  std::string hint;
  int fieldColumn;
  int closeColumn;  // the bracket after the field
};

// Every pop-up draws the same box from row 10, column 25 to row 15, column 63 in the box colour.
// Only the heading, the row-13 field line and the row-14 hint change. Video uses 1-based rows and
// columns, while Row() strings are 0-based, hence the column - 1 in each substr.
TEST(PopUpTest, LayoutTextsAndColours) {
  const std::string blankBrand(kBrandTextLength, ' ');
  const PopUpCase cases[] = {
      {"base", [](machine::Machine& pc) { AskScrambleBase(pc, kDefaultBase, kBox, kField); }, 27,
       "Enter Number to scramble brand with.", 29, "[", 28, "1-126 Valid base numbers.", 30, 33},
      {"drive", [](machine::Machine& pc) { AskDriveLetter(pc, "C", kBox, kField); }, 27,
       "Enter NEW drive letter below. Press", 35, "NEW Drive ID - [", 31, "Vaild letters are A thru Z.",
       51, 52},
      {"offset", [](machine::Machine& pc) { AskOffset(pc, 0, kBox, kField); }, 27,
       "Enter offset to adjust file search.", 29, "[", 27, "Increases offset by number of bytes.",
       30, 33},
      {"password", [](machine::Machine& pc) { AskPassword(pc, "", kBox, kField); }, 29,
       "Enter NEW Password below.  Press", 29, "[", 27, "Lock/unlock brand with this password", 30,
       60},
      {"brand", [&](machine::Machine& pc) { AskBrandText(pc, blankBrand, kBox, kField); }, 27,
       "Enter NEW brand information below.", 29, "[", 28, "Brand this information into files", 30,
       60},
  };
  // 36 characters, checked at columns 27 to 62 of row 12.
  const std::string returnLine = "\"\x11\xD9\" for no change, \"Esc\" to return.";
  for (const auto& c : cases) {
    TestMachine pc;
    // Each form ends on this first key, so only what it draws is compared.
    pc.host.PushKey(kEsc);
    c.run(pc);
    auto& video = pc.machine.Video();
    // Opposite corners of the box, which bound rows 10 to 15 and columns 25 to 63.
    EXPECT_EQ('\xC9', static_cast<char>(video.Char(10, 25))) << c.name;
    EXPECT_EQ('\xBC', static_cast<char>(video.Char(15, 63))) << c.name;
    EXPECT_EQ(kBox, video.Attr(10, 25)) << c.name;
    EXPECT_EQ(kBox, video.Attr(11, 40)) << c.name;
    EXPECT_EQ(c.heading, pc.Row(11).substr(c.headingColumn - 1, c.heading.size())) << c.name;
    EXPECT_EQ(returnLine, pc.Row(12).substr(26, 36)) << c.name;
    EXPECT_EQ(kBox, video.Attr(12, 27)) << c.name;
    EXPECT_EQ(c.fieldLine, pc.Row(13).substr(c.fieldLineColumn - 1, c.fieldLine.size())) << c.name;
    EXPECT_EQ(c.hint, pc.Row(14).substr(c.hintColumn - 1, c.hint.size())) << c.name;
    EXPECT_EQ(kBox, video.Attr(14, c.hintColumn)) << c.name;
    // The field's first cell is in the field colour and the cell before it, the opening bracket,
    // in the box colour. The ']' at closeColumn gives the field's width: three cells for base and
    // offset, one for drive, thirty for password and brand.
    EXPECT_EQ(kField, video.Attr(13, c.fieldColumn)) << c.name;
    EXPECT_EQ(kBox, video.Attr(13, c.fieldColumn - 1)) << c.name;
    EXPECT_EQ(']', static_cast<char>(video.Char(13, c.closeColumn))) << c.name;
  }
}

// "secret" shows as six asterisks in the thirty-cell field, and no row of the screen holds the
// plain text.
TEST(AskPasswordTest, TheTypedPasswordNeverShows) {
  TestMachine pc;
  pc.host.PushText("secret\r");
  const EditedSetting<SecretString> password = AskPassword(pc, "", kBox, kField);
  EXPECT_EQ("secret", password.value.View());
  EXPECT_TRUE(password.changed);
  // Columns 29 to 60: the bracket, the thirty masked cells and the closing bracket.
  EXPECT_EQ("[******" + std::string(24, ' ') + "]", pc.Row(13).substr(28, 32));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(std::string::npos, pc.Row(row).find("secret"));
  EXPECT_EQ(kField, pc.machine.Video().Attr(13, 30));
}

TEST(AskPasswordTest, Answers) {
  struct Case {
    const char* name;
    std::string start;
    std::vector<KeyPair> keys;
    std::string expected;
    bool expectedChanged;
  };
  const auto bs = kBackspace;
  // Unlike the base field, typing here goes after the old password, so "ab" plus 'c' gives "abc".
  // Enter alone still counts as a change. Trailing spaces are cut while leading ones stay. Any
  // ending key but Esc accepts the edit.
  const Case cases[] = {
      {"typing adds to the old password", "ab", {CharKey('c'), kEnter}, "abc", 1},
      {"emptied field clears the password", "ab", {bs, bs, bs, kEnter}, "", 1},
      {"enter alone keeps it and reports a change", "ab", {kEnter}, "ab", 1},
      {"esc keeps it", "ab", {bs, CharKey('x'), kEsc}, "ab", 0},
      {"trailing spaces removed", "", {CharKey('p'), CharKey(' '), CharKey(' '), kEnter}, "p", 1},
      {"leading spaces kept", "", {CharKey(' '), CharKey('p'), kEnter}, " p", 1},
      // The keys of every field work here too, on the hidden text.
      {"home and del", "ab", {ScanKey(kScanHome), ScanKey(kScanDel), kEnter}, "b", 1},
      {"home then typing overwrites", "ab", {ScanKey(kScanHome), CharKey('x'), kEnter}, "xb", 1},
      {"left and ins insert", "ab", {ScanKey(kScanLeft), ScanKey(kScanLeft), ScanKey(kScanIns), CharKey('x'), kEnter},
       "xab", 1},
      {"ctrl-end clears to the end", "abc", {ScanKey(kScanHome), ScanKey(kScanRight), ScanKey(kScanCtrlEnd), kEnter},
       "a", 1},
      {"end goes after the text", "ab", {ScanKey(kScanHome), ScanKey(kScanEnd), CharKey('c'), kEnter}, "abc", 1},
      {"up ends the edit, accepted", "", {CharKey('q'), ScanKey(kScanUp)}, "q", 1},
      {"ctrl-c is refused", "", {CtrlKey('c'), CharKey('z'), kEnter}, "z", 1},
  };
  for (const auto& c : cases) {
    TestMachine pc;
    for (const auto& key : c.keys) {
      // Character 3 is what Ctrl-C yields, so only that key is pushed with the Ctrl modifier.
      pc.host.PushKey(key, key.character == 3 ? kCtrl : 0);
    }
    const EditedSetting<SecretString> password = AskPassword(pc, c.start, kBox, kField);
    EXPECT_EQ(c.expected, password.value.View()) << c.name;
    EXPECT_EQ(c.expectedChanged, password.changed) << c.name;
  }
}

TEST(AskPasswordTest, ThirtyCharactersAtMost) {
  TestMachine pc;
  // 31 letters, then Enter: the last letter beeps and is dropped, leaving 30.
  pc.host.PushText(std::string(31, 'k') + "\r");
  EXPECT_EQ(std::string(30, 'k'), AskPassword(pc, "", kBox, kField).value.View());
  EXPECT_EQ(1, pc.host.Bells());
}

// The file-mask form: name, extension, confirmation, COM/EXE question.
struct MaskCase {
  const char* name;
  FileMask start;
  std::vector<KeyPair> keys;
  FileMask expected;
  bool expectedChanged;
};

// Same keys as Replace, gathered in a vector so Join can chain several fields.
std::vector<KeyPair> Typed(std::string_view text, KeyPair ending = kEnter) {
  std::vector<KeyPair> keys{kClearToEnd};
  for (const char c : text) keys.push_back(CharKey(static_cast<uint8_t>(c)));
  keys.push_back(ending);
  return keys;
}

// Joins the keys in order, so a case lists the keys for name, extension, confirmation and COM/EXE
// question in turn.
std::vector<KeyPair> Join(std::initializer_list<std::vector<KeyPair>> parts) {
  std::vector<KeyPair> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// Esc or an empty answer on the name or extension, or n, Esc or a blank on the confirmation,
// leaves the mask unchanged. Once confirmed, the result counts as changed whatever the COM/EXE
// answer. There, n turns the switch off, any other text or a blank turns it on, Esc with nothing
// typed keeps the old setting, and Esc after typing n still turns it off.
TEST(AskFileMaskTest, Answers) {
  const FileMask recursive{"*", "*", true, false};
  const FileMask brandable{"*", "*", false, true};
  const std::vector<KeyPair> enter{kEnter};
  const std::vector<KeyPair> esc{kEsc};
  const MaskCase cases[] = {
      {"*.EXE turns recursion off",
       recursive,
       Join({Typed("*"), Typed("EXE"), enter, enter}),
       {"*", "EXE", false, false},
       1},
      {"*.* leaves recursion on", recursive, Join({enter, enter, enter, enter}), recursive, 1},
      {"wildcards kept as typed",
       {},
       Join({Typed("A?C*"), Typed("co?"), enter, enter}),
       {"A?C*", "co?", false, false},
       1},
      {"esc on the name", recursive, Typed("X", kEsc), recursive, 0},
      {"empty name", recursive, Join({Typed("")}), recursive, 0},
      {"empty extension after editing the name", recursive, Join({Typed("NEW"), Typed("")}),
       recursive, 0},
      {"esc on the extension", recursive, Join({Typed("NEW"), Typed("EXE", kEsc)}), recursive, 0},
      {"confirmation answered n", recursive, Join({Typed("NEW"), enter, Typed("n")}), recursive, 0},
      {"confirmation esc", recursive, Join({Typed("NEW"), enter, esc}), recursive, 0},
      {"confirmation blanked", recursive, Join({Typed("NEW"), enter, Typed("")}), recursive, 0},
      {"confirmation upper-case Y",
       {},
       Join({Typed("NEW"), enter, Typed("Y"), enter}),
       {"NEW", "*", false, false},
       1},
      {"com/exe esc with nothing typed keeps it on", brandable, Join({enter, enter, enter, esc}),
       brandable, 1},
      {"com/exe esc with nothing typed keeps it off", {}, Join({enter, enter, enter, esc}), {}, 1},
      {"com/exe answered n",
       brandable,
       Join({enter, enter, enter, Typed("n")}),
       {"*", "*", false, false},
       1},
      {"com/exe answered y", {}, Join({enter, enter, enter, Typed("y")}), brandable, 1},
      {"com/exe any other answer means yes",
       {},
       Join({enter, enter, enter, Typed("q")}),
       brandable,
       1},
      {"com/exe blanked means yes", {}, Join({enter, enter, enter, Typed("")}), brandable, 1},
      {"com/exe esc after typing n",
       brandable,
       Join({enter, enter, enter, Typed("n", kEsc)}),
       {"*", "*", false, false},
       1},
  };
  for (const auto& c : cases) {
    TestMachine pc;
    for (const auto& key : c.keys) pc.host.PushKey(key);
    const EditedSetting<FileMask> mask = AskFileMask(pc, c.start, 0x07);
    EXPECT_EQ(c.expected.name, mask.value.name) << c.name;
    EXPECT_EQ(c.expected.ext, mask.value.ext) << c.name;
    EXPECT_EQ(c.expected.recurse, mask.value.recurse) << c.name;
    EXPECT_EQ(c.expected.brandableOnly, mask.value.brandableOnly) << c.name;
    EXPECT_EQ(c.expectedChanged, mask.changed) << c.name;
    // Every queued key was read, so the form neither stopped before its last field nor waited for
    // more keys.
    EXPECT_EQ(0u, pc.host.Pending()) << c.name;
  }
}

TEST(AskFileMaskTest, FormTextsAndColours) {
  TestMachine pc;
  FileMask mask;
  mask.name = "AB?";
  mask.ext = "EXE";
  // The screen is filled with '#' so the test can see which rows the form blanks and which it
  // leaves.
  for (int row = 1; row <= 25; ++row) ScreenPrint(pc, std::string(80, '#'), 0, row, 1, 0x17);
  pc.host.PushKey(kEsc);
  const EditedSetting<FileMask> edited = AskFileMask(pc, mask, 0x0F);
  const std::pair<int, std::string> lines[] = {
      {5, "Enter the name and/or extension to be used as a search"},
      {6, "argument for the directory listing.  A question mark (?)"},
      {7, "is a 'WILDCARD' which will always match any character"},
      {8, "found in that postion.  An asterisk in the name or"},
      {9, "extension will match that postion and all remaining "},
      {10, "positions.  If an asterisk is not used in both the name and"},
      {11, "extenstion then recursive sub-directories are NOT allowed."},
      {14, "Name=[AB?     ]"},
      {15, "Ext =[EXE]"},
      {17, "Name and Extension correct as entered, (Y/N)? [ ]"},
      {19, "Mask for com and exe files only, (Y/N)? [ ]"},
  };
  auto& video = pc.machine.Video();
  for (const auto& [row, text] : lines) {
    // Each text line starts at column 15 and is padded to 80 characters. Its text is in colour
    // 0x07, and the margin before it is in 0x00.
    EXPECT_EQ(std::string(14, ' ') + text + std::string(66 - text.size(), ' '), pc.Row(row)) << row;
    EXPECT_EQ(0x07, video.Attr(row, 15)) << row;
    EXPECT_EQ(0x00, video.Attr(row, 14)) << row;
  }
  // Rows in the form's area without text are blanked in colour 0x00, while row 1 is left as it
  // was.
  for (const int row : {2, 3, 4, 12, 13, 16, 18, 20, 25}) {
    EXPECT_EQ(std::string(80, ' '), pc.Row(row)) << row;
    EXPECT_EQ(0x00, video.Attr(row, 40)) << row;
  }
  EXPECT_EQ(std::string(80, '#'), pc.Row(1));
  EXPECT_EQ(0x0F, video.Attr(14, 21));  // the name field in the field colour
  // Esc on the name ends the form, so the extension field is drawn but never edited in the field
  // colour.
  EXPECT_EQ(0x07, video.Attr(15, 21));  // the extension was never reached
  EXPECT_FALSE(edited.changed);
}

// With a default mask, the confirmation field starts as "y" at column 62 and the COM/EXE field as
// "n" at column 56, so four Enters accept both.
TEST(AskFileMaskTest, QuestionFieldsSitInTheirBrackets) {
  TestMachine pc;
  pc.host.PushKey(kEnter);
  pc.host.PushKey(kEnter);
  pc.host.PushKey(kEnter);
  pc.host.PushKey(kEnter);
  AskFileMask(pc, FileMask{}, 0x0F);
  EXPECT_EQ("[y]", pc.Row(17).substr(60, 3));
  EXPECT_EQ("[n]", pc.Row(19).substr(54, 3));
  EXPECT_EQ(0x0F, pc.machine.Video().Attr(17, 62));
  EXPECT_EQ(0x0F, pc.machine.Video().Attr(19, 56));
}

}  // namespace
}  // namespace quirval::dialogs
