/*
 * Checks the screen writers against a test machine's video memory: page limits, runs that wrap
 * rows or stop at a page's end, which half of each cell each writer changes, reads capped by the
 * buffer, and box shapes, styles and fill. The fixture reads single cells by row, column and page,
 * and whole runs through ScreenRead, so reading back goes through the same clipping being tested.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include "testing/test_machine.h"

namespace quirval::console {
namespace {

using testing_support::TestMachine;

class ScreenTest : public ::testing::Test {
 protected:
  uint8_t Char(int row, int column, int page = 0) { return pc.machine.Video().Char(row, column, page); }
  uint8_t Attr(int row, int column, int page = 0) { return pc.machine.Video().Attr(row, column, page); }
  // Border and inside characters of a box, row by row, as text.
  std::string Cells(int row, int column, int count) {
    std::string text(count, ' ');
    ScreenRead(pc, text, 0, row, column, count);
    return text;
  }
  // Google Test builds a new fixture for each test, so each test starts on a fresh machine.
  TestMachine pc;
};

TEST_F(ScreenTest, PagesOutsideZeroToThreeAreIgnored) {
  // A snapshot of every byte shows that pages 4 and 7 change nothing at all.
  const auto before = pc.machine.Video().bytes;
  ScreenPrint(pc, "X", 4, 1, 1, 0x1F);
  ScreenPrintKeep(pc, "X", 7, 1, 1);
  ScreenPaint(pc, 4, 1, 1, 0x1F, 5);
  EXPECT_EQ(before, pc.machine.Video().bytes);
  std::string buffer = "abc";
  ScreenRead(pc, buffer, 4, 1, 1, 3);
  EXPECT_EQ("abc", buffer);
}

TEST_F(ScreenTest, PagesAreSeparate) {
  ScreenPrint(pc, "P3", 3, 25, 79, 0x70);
  EXPECT_EQ('P', Char(25, 79, 3));
  EXPECT_EQ(0x70, Attr(25, 80, 3));
  EXPECT_EQ(' ', Char(25, 79, 0));
}

TEST_F(ScreenTest, TextRunsOnIntoTheNextRow) {
  // Columns 75 to 80 take 012345, and 6789 runs on at row 2; column 5 there keeps the 0x07 a fresh
  // screen has.
  ScreenPrint(pc, "0123456789", 0, 1, 75, 0x4F);
  EXPECT_EQ("012345", pc.Row(1).substr(74));
  EXPECT_EQ("6789", pc.Row(2).substr(0, 4));
  EXPECT_EQ(0x4F, Attr(2, 4));
  EXPECT_EQ(0x07, Attr(2, 5));
}

TEST_F(ScreenTest, KeepAndPaintChangeOneHalfOfEachCell) {
  ScreenPrint(pc, "abc", 0, 5, 10, 0x1F);
  ScreenPrintKeep(pc, "XY", 0, 5, 10);
  ScreenPaint(pc, 0, 5, 11, 0x70, 2);
  EXPECT_EQ("XYc", Cells(5, 10, 3));
  EXPECT_EQ(0x1F, Attr(5, 10));
  EXPECT_EQ(0x70, Attr(5, 11));
  EXPECT_EQ(0x70, Attr(5, 12));
  // A count of 0 paints nothing.
  ScreenPaint(pc, 0, 5, 10, 0x0F, 0);
  EXPECT_EQ(0x1F, Attr(5, 10));
}

TEST_F(ScreenTest, ScreenPrintUsesOnlyTheLowByteOfTheAttribute) {
  ScreenPrint(pc, "a", 0, 1, 1, 0x121F);
  EXPECT_EQ(0x1F, Attr(1, 1));
}

TEST_F(ScreenTest, ReadTakesAtMostTheBufferLength) {
  ScreenPrint(pc, "ABCDEFGHIJKLMNOP", 0, 3, 1, 7);
  std::string buffer(12, '.');
  // A count of 78 exceeds the 12-character buffer, so only 12 are read; a count of 5 fills only
  // the front.
  ScreenRead(pc, buffer, 0, 3, 1, 78);
  EXPECT_EQ("ABCDEFGHIJKL", buffer);
  buffer.assign(12, '.');
  ScreenRead(pc, buffer, 0, 3, 1, 5);
  EXPECT_EQ("ABCDE.......", buffer);
  std::string empty;
  ScreenRead(pc, empty, 0, 3, 1, 5);
  EXPECT_TRUE(empty.empty());
}

TEST_F(ScreenTest, RunsStopAtTheEndOfThePage) {
  // A and B fill the page's last two cells; C and D are dropped rather than written to page 1.
  ScreenPrint(pc, "ABCD", 0, 25, 79, 0x1F);
  EXPECT_EQ('B', Char(25, 80));
  EXPECT_EQ(' ', Char(1, 1, 1));
}

TEST_F(ScreenTest, DoubleBoxWithFill) {
  ScreenPrint(pc, std::string(80, '#'), 0, 11, 1, 7);
  // The box spans rows 10-15 and columns 25-63 over a row of # at row 11. Column 24 stays #, and
  // the inside takes the box attribute.
  ScreenBox(pc, 0x20, 2, 0x20, 0, 10, 25, 15, 63);
  EXPECT_EQ("\xC9" + std::string(37, '\xCD') + "\xBB", Cells(10, 25, 39));
  EXPECT_EQ("\xBA" + std::string(37, ' ') + "\xBA", Cells(11, 25, 39));
  EXPECT_EQ("\xC8" + std::string(37, '\xCD') + "\xBC", Cells(15, 25, 39));
  EXPECT_EQ('#', Char(11, 24));
  EXPECT_EQ(0x20, Attr(12, 40));
}

TEST_F(ScreenTest, BoxWithoutFillKeepsTheInside) {
  ScreenPrint(pc, std::string(80, '#'), 0, 11, 1, 7);
  // With fill 0 the # characters inside keep their own attribute, 0x07.
  ScreenBox(pc, 0, 1, 0x17, 0, 10, 1, 12, 80);
  EXPECT_EQ("\xB3" + std::string(78, '#') + "\xB3", pc.Row(11));
  EXPECT_EQ(0x07, Attr(11, 2));
}

TEST_F(ScreenTest, BoxCornersSwapAndDegenerateShapes) {
  struct Case {
    const char* name;
    int row1, column1, row2, column2;
    uint16_t style;
    std::vector<std::string> rows;  // from row 2, column 2
  };
  const Case cases[] = {
      {"rows exchanged", 4, 2, 2, 5, 1, {"\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9", "    "}},
      {"one column", 2, 2, 4, 2, 1, {"\xDA   ", "\xB3   ", "\xC0   "}},
      {"two columns", 2, 2, 4, 3, 2, {"\xC9\xBB  ", "\xBA\xBA  ", "\xC8\xBC  "}},
      {"one row", 2, 2, 2, 5, 3, {"\xD5\xCD\xCD\xB8", "    "}},
      {"style 4", 2, 2, 3, 4, 4, {"\xD6\xC4\xB7 ", "\xD3\xC4\xBD "}},
      {"style 32", 2, 2, 3, 3, 32, {"    ", "    "}},
      {"style 219", 2, 2, 3, 3, 219, {"\xDB\xDB  ", "\xDB\xDB  "}},
  };
  for (const auto& c : cases) {
    TestMachine fresh;
    // Each case draws on its own machine, so earlier boxes do not show through.
    ScreenBox(fresh, 1, c.style, 0x1F, 0, c.row1, c.column1, c.row2, c.column2);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      // substr(1, 4) takes columns 2 to 5, where every box starts.
      EXPECT_EQ(c.rows[i], fresh.Row(static_cast<int>(i) + 2).substr(1, 4)) << c.name << " row " << i;
    }
  }
}

TEST_F(ScreenTest, BoxLeavesTheCursorAlone) {
  // The box writes only video bytes, so the cursor set here stays where it is.
  pc.machine.SetCursor(0, 7, 9, 0x0607);
  ScreenBox(pc, 1, 2, 0x20, 0, 10, 25, 15, 63);
  const auto cursor = pc.machine.Video().cursor[0];
  EXPECT_EQ(7, cursor.row);
  EXPECT_EQ(9, cursor.column);
}

TEST(UpperCaseInPlaceTest, OnlyAsciiLettersChange) {
  // 0x84, { and ` lie outside a to z and stay unchanged.
  std::string text = "a.exe\x84z{`";
  UpperCaseInPlace(text);
  EXPECT_EQ("A.EXE\x84Z{`", text);
  std::string empty;
  UpperCaseInPlace(empty);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace quirval::console
