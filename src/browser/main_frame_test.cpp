/*
 * Draws the title bar, frame and legend onto a test machine and checks characters and attributes
 * at chosen cells. pc.Row gives a row as a string indexed from 0, while Attr and the drawing calls
 * use columns from 1, so Row(6)[13] is column 14. LegendKeyAt is tested on its own, without
 * drawing.
 */
#include "browser/main_frame.h"

#include <gtest/gtest.h>

#include "machine/keymap.h"
#include "testing/test_machine.h"
#include "browser/title_bar.h"

namespace quirval::browser {
namespace {

using namespace quirval::machine; using namespace quirval::testing_support;

// The theme starts default-constructed, and a test may replace it before calling Draw.
class MainFrameTest : public ::testing::Test {
 protected:
  void Draw() {
    DrawTitleBar(pc, theme);
    DrawMainFrame(pc, theme.colours.NormalAttr, theme.colours.HeadAttr);
    DrawKeyLegend(pc, theme.colours.TitleAttr, theme.colours.PanelAttr, volumeLabel);
  }
  uint8_t Attr(int row, int column) { return pc.machine.Video().Attr(row, column); }
  TestMachine pc;
  Theme theme;
  std::string volumeLabel;
};

TEST_F(MainFrameTest, FrameLines) {
  Draw();
  EXPECT_EQ("\xDA" + std::string(78, '\xC4') + "\xBF", pc.Row(2));
  EXPECT_EQ("\xB3" + std::string(78, ' ') + "\xB3", pc.Row(4));
  EXPECT_EQ(
      "\xB3   File     \xB3     Size      \xB3  Date  \xB3"
      "Attr\xB3      Brand Information            \xB3",
      pc.Row(7));
  // Indices 13 and 43 are columns 14 and 44, the first and fourth joints of the separator. Index
  // 29 on row 19 is column 30.
  EXPECT_EQ('\xC2', pc.Row(6)[13]);
  EXPECT_EQ('\xC2', pc.Row(6)[43]);
  EXPECT_EQ('\x18', pc.Row(8)[79]);
  EXPECT_EQ('\xB0', pc.Row(12)[79]);
  EXPECT_EQ('\x19', pc.Row(18)[79]);
  EXPECT_EQ('\xC1', pc.Row(19)[29]);
  EXPECT_EQ('\xD9', pc.Row(19)[79]);
}

TEST_F(MainFrameTest, HeadAttributesAndScrollArrows) {
  Draw();
  struct Case {
    int row, column;
    uint8_t attr;
  };
  // Each head field is checked on both sides of its edges. Column 13 is inside the file head and
  // 14 is outside; 74 is the brand head's last cell and 75 is past it. Row 12 in column 80 keeps
  // the frame attribute.
  const Case cases[] = {{7, 1, 0x07}, {7, 2, 0x2F},  {7, 13, 0x2F}, {7, 14, 0x07}, {7, 31, 0x2F},
                        {7, 44, 0x07}, {7, 74, 0x2F}, {7, 75, 0x07}, {7, 79, 0x07}, {8, 80, 0x70},
                        {18, 80, 0x70}, {12, 80, 0x07}};
  for (const auto& c : cases) EXPECT_EQ(c.attr, Attr(c.row, c.column)) << c.row << "," << c.column;
}

TEST_F(MainFrameTest, ScrollArrowsStayGreyOnMono) {
  // With ThemeFor(true), the arrows keep their fixed attribute, and on that theme the head cell
  // shows the same value.
  theme = ThemeFor(true);
  Draw();
  EXPECT_EQ(0x70, Attr(8, 80));
  EXPECT_EQ(0x70, Attr(7, 2));
}

TEST_F(MainFrameTest, LegendReadsAsItsWords) {
  Draw();
  // substr(1, ...) starts at column 2. Each expected string shows the labels filling the gaps in
  // the legend text to make whole words.
  EXPECT_EQ("F1=UNselect Brand Unbrand Sort Time F10=chg drive/path Info sEt/brand Attrib",
            pc.Row(21).substr(1, 76));
  EXPECT_EQ("\x11\xD9=Select \x1B=Display Left \x1A=Display Right Esc=exit Help Only Recursive Quick",
            pc.Row(22).substr(1, 75));
  EXPECT_EQ("Password F9=file SELECTion argument Copy Move reName Delete adJust miX Fresh",
            pc.Row(23).substr(1, 76));
  // The label cell carries the hot-key attribute, and the next cell keeps the panel attribute.
  EXPECT_EQ(0x1F, Attr(21, 14));  // B
  EXPECT_EQ(0x17, Attr(21, 15));  // rand
  EXPECT_EQ('\xDA', pc.Row(20)[0]);
  EXPECT_EQ(std::string(78, ' '), pc.Row(24).substr(1, 78));
}

TEST_F(MainFrameTest, VolumeLabelIsElevenCells) {
  // Covers one short label that needs padding and one long label that must be cut to 11 cells. The
  // check on column 80 shows the label ends there in the title attribute.
  for (const std::string label : {"DATA", "AVERYLONGLABELTEXT"}) {
    volumeLabel = label;
    Draw();
    std::string expected = label.substr(0, 11);
    expected.resize(11, ' ');
    EXPECT_EQ(expected, pc.Row(1).substr(69, 11));
    EXPECT_EQ(0x1F, Attr(1, 80));
  }
}

TEST(LegendKeyAtTest, WordsGapsAndOtherRows) {
  struct Case {
    int row, column;
    bool onLegend;
    KeyPair key;
  };
  // Covers both ends of a span, a gap (21,13), a span that starts before its label (21,62), the
  // last span on each row, a cell past F's span (23,78), and rows 20 and 24, where the result is
  // false and the key is not checked.
  const Case cases[] = {
      {21, 2, true, FunctionKey(1)},   {21, 12, true, FunctionKey(1)}, {21, 13, true, {0, 0xFF}},
      {21, 62, true, CharKey('e')},    {22, 10, true, CharKey(13)},    {22, 41, true, ScanKey(kScanRight)},
      {23, 48, true, CharKey('n')},    {23, 71, true, CharKey('x')},   {23, 77, true, CharKey('f')},
      {23, 78, true, {0, 0xFF}},       {20, 5, false, {}},             {24, 5, false, {}},
  };
  for (const auto& c : cases) {
    KeyPair key;
    EXPECT_EQ(c.onLegend, LegendKeyAt(c.row, c.column, key)) << c.row << "," << c.column;
    if (c.onLegend) {
      EXPECT_EQ(c.key, key) << c.row << "," << c.column;
    }
  }
}

}  // namespace
}  // namespace quirval::browser
