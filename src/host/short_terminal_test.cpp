#include "host/short_terminal.h"

#include <string>

#include <gtest/gtest.h>

namespace quirval::host {
namespace {

// A screen drawn from one line of code page 437 bytes per row; a row given
// as fewer than 80 bytes repeats its last byte to the end (a border line
// "\xC0\xC4" is a corner and then a line to the right edge).
struct Screen {
  machine::VideoMemory video;

  Screen() {
    for (int row = 1; row <= machine::kRows; ++row) Row(row, "Some text");
    video.cursor[0] = machine::TextCursor{0, 0, 0x2000};  // hidden
  }
  Screen& Row(int row, const std::string& bytes, uint8_t attribute = 0x07) {
    for (int column = 1; column <= machine::kColumns; ++column) {
      const size_t at = std::min(static_cast<size_t>(column - 1), bytes.size() - 1);
      const int offset = machine::VideoMemory::Offset(0, row, column);
      video.bytes[offset] = static_cast<uint8_t>(bytes[at]);
      video.bytes[offset + 1] = attribute;
    }
    return *this;
  }
  Screen& Paint(int row, int from, int to, uint8_t attribute) {
    for (int column = from; column <= to; ++column) {
      video.bytes[machine::VideoMemory::Offset(0, row, column) + 1] = attribute;
    }
    return *this;
  }
};

const std::string kTopBorder = "\xDA\xC4";      // ┌───
const std::string kBottomBorder = "\xC0\xC4";   // └───
const std::string kSides = "\xB3 ";             // │ (then blanks)
const std::string kBlank = " ";

TEST(ShortTerminal, LeavesOutARowWithoutTextPreferringADoubledBorder) {
  Screen listing;
  listing.Row(2, kTopBorder).Row(19, kBottomBorder).Row(20, kTopBorder).Row(24, kSides);
  Screen help;
  help.Row(2, kBlank).Row(19, kBlank).Row(20, kTopBorder).Row(24, kSides);
  Screen lonelyBorder;
  lonelyBorder.Row(6, kTopBorder).Row(12, kBlank).Row(24, kSides);
  Screen blankAndSides;
  blankAndSides.Row(12, kSides).Row(18, kBlank);
  Screen sidesOnly;
  sidesOnly.Row(9, kSides).Row(24, kSides);
  Screen shadesAreFrame;  // the start-up panel's light shade between box sides
  shadesAreFrame.Row(5, "\xB3\xB0").Row(22, "\xB3\xB0");
  Screen allText;

  const struct {
    const char* name;
    const Screen& screen;
    int previous;
    int expected;
  } cases[] = {
      {"listing: the bottom border above the legend box", listing, 0, 19},
      {"listing: the row left out before, when as good", listing, 20, 20},
      {"listing: a worse row left out before is given up", listing, 24, 19},
      {"help: a border beside a blank row", help, 0, 20},
      {"a border line before a blank row", lonelyBorder, 0, 6},
      {"a blank row before box sides", blankAndSides, 0, 18},
      {"box sides, the topmost", sidesOnly, 0, 9},
      {"box sides, the one left out before", sidesOnly, 24, 24},
      {"shades count as frame", shadesAreFrame, 0, 5},
      {"every row holds text: the last", allText, 3, 25},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RowToLeaveOut(c.screen.video, c.previous), c.expected) << c.name;
  }
}

TEST(ShortTerminal, NeverLeavesOutABarAFieldOrTheCursor) {
  // The bar on an empty list and a blank field are blanks of another colour.
  Screen bar;
  bar.Row(8, kSides).Paint(8, 2, 79, 0x4F).Row(15, kSides);
  EXPECT_EQ(RowToLeaveOut(bar.video, 8), 15);
  Screen field;
  field.Row(13, kBlank).Paint(13, 30, 50, 0x70).Row(20, kBlank);
  EXPECT_EQ(RowToLeaveOut(field.video, 0), 20);
  Screen cursor;
  cursor.Row(10, kBlank).Row(11, kBlank);
  cursor.video.cursor[0] = machine::TextCursor{10, 5, 0x000D};
  EXPECT_EQ(RowToLeaveOut(cursor.video, 10), 11);
}

}  // namespace
}  // namespace quirval::host
