/*
 * Tests console output against the test machine's video memory. It checks colour and cursor after
 * a line, running on past column 80, scrolling at row 25, tab stops, and the number forms.
 */
#include "console/console_output.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_machine.h"
#include "console/screen.h"

namespace quirval::console {
namespace {

using namespace quirval::testing_support;

TEST(ConsoleOutputTest, LineGoesAtTheCursorInGreyAndCursorMovesToNextRow) {
  TestMachine pc;
  // Row 5 is first painted black on black, so the test can see which cells the line recolours.
  ScreenPrint(pc, std::string(80, ' '), 0, 5, 1, 0x00);
  ConsoleLocate(pc, 5, 15);
  ConsoleWriteLine(pc, "Name=[ ]\x11\x1B");
  auto& video = pc.machine.Video();
  EXPECT_EQ("Name=[ ]\x11\x1B", pc.Row(5).substr(14, 10));
  EXPECT_EQ(0x07, video.Attr(5, 15));
  EXPECT_EQ(0x07, video.Attr(5, 24));
  EXPECT_EQ(0x00, video.Attr(5, 25));  // cells after the text keep their colour
  EXPECT_EQ(6, video.cursor[0].row);
  EXPECT_EQ(1, video.cursor[0].column);
}

TEST(ConsoleOutputTest, LongLineRunsOnWithoutAnExtraBlankRow) {
  TestMachine pc;
  ConsoleLocate(pc, 3, 41);
  // The 40th character lands in column 80, so the next line starts at row 4, column 1, with no
  // blank row between.
  ConsoleWriteLine(pc, std::string(40, 'a'));  // fills row 3 up to column 80
  ConsoleWriteLine(pc, "b");
  EXPECT_EQ('b', pc.machine.Video().Char(4, 1));
  ConsoleLocate(pc, 7, 79);
  // The characters 'x' and 'y' fill columns 79 and 80, and 'z' runs on to row 8, column 1, leaving
  // the cursor at column 2.
  ConsoleWrite(pc, "xyz");
  EXPECT_EQ('z', pc.machine.Video().Char(8, 1));
  EXPECT_EQ(2, pc.machine.Video().cursor[0].column);
}

TEST(ConsoleOutputTest, LineOnRow25ScrollsTheScreenUp) {
  TestMachine pc;
  ScreenPrint(pc, "top", 0, 1, 1, 0x1F);
  ScreenPrint(pc, "second", 0, 2, 1, 0x07);
  ConsoleLocate(pc, 25, 1);
  ConsoleWriteLine(pc, "last");
  EXPECT_EQ("second", pc.Row(1).substr(0, 6));
  EXPECT_EQ("last", pc.Row(24).substr(0, 4));
  // The row freed by the scroll is blank, and the cursor stays on row 25.
  EXPECT_EQ(std::string(80, ' '), pc.Row(25));
  EXPECT_EQ(25, pc.machine.Video().cursor[0].row);
}

TEST(ConsoleOutputTest, TabMovesAlongTheRowOrToTheNextOne) {
  TestMachine pc;
  auto& video = pc.machine.Video();
  ConsoleLocate(pc, 4, 1);
  ConsoleWrite(pc, "label");
  ConsoleTab(pc, 40);
  ConsoleWrite(pc, "x");
  EXPECT_EQ('x', video.Char(4, 40));
  ConsoleTab(pc, 40);  // already past it: the same column of the next row
  EXPECT_EQ(5, video.cursor[0].row);
  EXPECT_EQ(40, video.cursor[0].column);
  ConsoleTab(pc, 40);  // already there: stays
  EXPECT_EQ(5, video.cursor[0].row);
}

TEST(ConsoleOutputTest, NumbersCarryASignPlaceAndATrailingSpace) {
  EXPECT_EQ(" 0 ", ConsoleNumber(0));
  EXPECT_EQ(" 25 ", ConsoleNumber(25));
  EXPECT_EQ("-12 ", ConsoleNumber(-12));
  // A number past 32 bits keeps all its digits.
  EXPECT_EQ(" 2147483648 ", ConsoleNumber(2147483648LL));
}

}  // namespace
}  // namespace quirval::console
