#include "host/screen_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "machine/cp437.h"
#include "testing/printable_bytes_test_support.h"

namespace quirval::platform {
namespace {

// The sequences of an xterm-256color, written out so that the expected
// bytes below read as what a terminal gets.
TerminalCapabilities Xterm(Palette palette = Palette::kSixteen, bool utf8 = true) {
  TerminalCapabilities terminal;
  TerminalDescription& d = terminal.description;
  d.name = "xterm-256color";
  d.autoMargins = true;
  d.eatsNewline = true;
  d.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
  d.clearScreen = "\x1b[H\x1b[2J";
  d.attributesOff = "\x1b[m";
  d.bold = "\x1b[1m";
  d.reverse = "\x1b[7m";
  d.underline = "\x1b[4m";
  d.blink = "\x1b[5m";
  d.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  d.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  d.lineDrawingOn = "\x1b(0";
  d.lineDrawingOff = "\x1b(B";
  d.lineDrawingPairs = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  d.cursorHidden = "\x1b[?25l";
  d.cursorNormal = "\x1b[?25h";
  d.cursorStyle = "\x1b[%p1%d q";
  d.cursorStyleReset = "\x1b[2 q";
  terminal.palette = palette;
  terminal.utf8 = utf8;
  return terminal;
}

// Light grey blanks, no cursor.
TerminalScreen Blank() {
  TerminalScreen screen;
  for (ScreenCell& cell : screen.cells) cell = ScreenCell{' ', 0x07};
  return screen;
}

void Put(TerminalScreen& screen, int row, int column, std::string_view text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    screen.cells[static_cast<size_t>((row - 1) * kColumns + column - 1) + i] =
        ScreenCell{static_cast<uint8_t>(text[i]), attribute};
  }
}

using testing_support::Printable;

constexpr char kGrey[] = "\x1b[37m\x1b[40m";  // light grey on black, from the normal attributes

TEST(ScreenRenderer, SendsOnlyWhatChangedInItsLook) {
  const struct {
    const char* name;
    TerminalCapabilities terminal;
    int row, column;
    std::string text;
    uint8_t attribute;
    std::string expected;
  } cases[] = {
      {"one cell", Xterm(), 3, 5, "A", 0x07, std::string("\x1b[3;5H") + kGrey + "A\x1b[m"},
      {"a run of cells: one move", Xterm(), 1, 1, "ABC", 0x07, std::string("\x1b[1;1H") + kGrey + "ABC\x1b[m"},
      {"bright white on blue", Xterm(), 2, 1, "X", 0x1F, "\x1b[2;1H\x1b[97m\x1b[44mX\x1b[m"},
      {"eight colours: bright is bold", Xterm(Palette::kEight), 2, 1, "X", 0x1F,
       "\x1b[2;1H\x1b[1m\x1b[37m\x1b[44mX\x1b[m"},
      {"blink", Xterm(), 2, 1, "X", 0x84, "\x1b[2;1H\x1b[5m\x1b[31m\x1b[40mX\x1b[m"},
      {"mono: light grey is plain", Xterm(Palette::kMono), 1, 1, "A", 0x07, "\x1b[1;1HA"},
      {"mono: a background is inverse", Xterm(Palette::kMono), 1, 1, "A", 0x70, "\x1b[1;1H\x1b[7mA\x1b[m"},
      {"mono: bright is bold", Xterm(Palette::kMono), 1, 1, "A", 0x0F, "\x1b[1;1H\x1b[1mA\x1b[m"},
      {"mono: blue is underlined", Xterm(Palette::kMono), 1, 1, "A", 0x01, "\x1b[1;1H\x1b[4mA\x1b[m"},
      {"mono: equal colours show nothing", Xterm(Palette::kMono), 1, 1, "A", 0x08, "\x1b[1;1H "},
      {"attributes going off go off together", Xterm(Palette::kMono), 1, 1, "AB", 0x0F,
       "\x1b[1;1H\x1b[1mAB\x1b[m"},
      {"control bytes are glyphs", Xterm(), 1, 1, std::string("\x1b\x07\x0d\x00", 4), 0x07,
       std::string("\x1b[1;1H") + kGrey + "\u2190\u2022\u266a \x1b[m"},
      {"non-UTF-8: lines in the terminal's set", Xterm(Palette::kSixteen, false), 1, 1,
       "\xC9\xCD\xBB \x82", 0x07, std::string("\x1b[1;1H") + kGrey + "\x1b(0lqk\x1b(B e\x1b[m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalScreen shown = Blank();
    TerminalScreen wanted = shown;
    Put(wanted, c.row, c.column, c.text, c.attribute);
    EXPECT_EQ(Printable(RenderScreen(&shown, wanted, c.terminal)), Printable(c.expected));
    EXPECT_EQ(RenderScreen(&wanted, wanted, c.terminal), "") << "an unchanged screen sends nothing";
  }
}

TEST(ScreenRenderer, ChangesInTwoPlacesMoveBetweenThem) {
  const TerminalScreen shown = Blank();
  TerminalScreen wanted = shown;
  Put(wanted, 1, 80, "A", 0x07);  // the last column: the next cell needs a move
  Put(wanted, 2, 1, "B", 0x07);
  Put(wanted, 2, 3, "C", 0x07);
  EXPECT_EQ(Printable(RenderScreen(&shown, wanted, Xterm())),
            Printable(std::string("\x1b[1;80H") + kGrey + "A\x1b[2;1HB\x1b[2;3HC\x1b[m"));
}

TEST(ScreenRenderer, NonUtf8TerminalWithoutLineDrawingGetsAscii) {
  TerminalCapabilities sun = Xterm(Palette::kMono, false);
  sun.description.lineDrawingOn.clear();
  sun.description.lineDrawingPairs.clear();
  const TerminalScreen shown = Blank();
  TerminalScreen wanted = shown;
  Put(wanted, 1, 1, "\xC9\xCD\xBB \x82t\x82 \xB0", 0x07);
  EXPECT_EQ(Printable(RenderScreen(&shown, wanted, sun)), Printable("\x1b[1;1H+-+\x1b[1;5Hete\x1b[1;9H#"));
}

// With every sequence empty only the glyphs are left: all 256 bytes come
// out as their code page 437 glyphs and never as a control character.
TEST(ScreenRenderer, NoScreenByteReachesTheTerminalRaw) {
  TerminalCapabilities bare;
  bare.palette = Palette::kSixteen;
  const TerminalScreen shown;  // every cell differs from the wanted ones
  TerminalScreen wanted = shown;
  std::string glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    wanted.cells[static_cast<size_t>(byte)] = ScreenCell{static_cast<uint8_t>(byte), 0x07};
    glyphs += byte == 0 ? std::string(" ") : std::string(Cp437ToUtf8(static_cast<uint8_t>(byte)));
  }
  const std::string bytes = RenderScreen(&shown, wanted, bare);
  EXPECT_EQ(bytes, glyphs);
  for (const unsigned char c : bytes) EXPECT_FALSE(c < 0x20 || c == 0x7F) << int(c);
}

TEST(ScreenRenderer, TheCursorFollowsThePage) {
  const struct {
    const char* name;
    CursorLook shown, wanted;
    std::string expected;
  } cases[] = {
      {"shown as a block", {}, {true, 4, 9, true}, "\x1b[5;10H\x1b[?25h\x1b[2 q"},
      {"shown as an underline", {}, {true, 0, 0, false}, "\x1b[1;1H\x1b[?25h\x1b[4 q"},
      {"moved", {true, 4, 9, true}, {true, 24, 79, true}, "\x1b[25;80H"},
      {"another shape", {true, 4, 9, true}, {true, 4, 9, false}, "\x1b[5;10H\x1b[4 q"},
      {"hidden", {true, 4, 9, true}, {}, "\x1b[?25l"},
      {"still hidden", {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalScreen shown = Blank();
    shown.cursor = c.shown;
    TerminalScreen wanted = Blank();
    wanted.cursor = c.wanted;
    EXPECT_EQ(Printable(RenderScreen(&shown, wanted, Xterm())), Printable(c.expected));
  }
}

TEST(ScreenRenderer, TheBiosCursorShapeGivesTheLook) {
  const struct {
    TextCursor cursor;
    CursorLook look;
  } cases[] = {
      {{3, 5, 0x0607}, {true, 2, 4, false}}, {{0, 0, 0x0607}, {}},
      {{12, 40, 0x000D}, {true, 11, 39, true}}, {{12, 40, 0x1600}, {}},  // start after end
      {{25, 80, 0x050D}, {true, 24, 79, false}}, {{5, 5, 0x2607}, {}},  // switched off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cursor.row) + "," + std::to_string(c.cursor.column));
    EXPECT_EQ(LookOf(c.cursor), c.look);
  }
}

// 24 rows: the row left out is not drawn and every row below it moves up
// one; the cursor on it is hidden; another row left out repaints all.
TEST(ScreenRenderer, ATwentyFourRowTerminalLeavesARowOut) {
  TerminalScreen shown = Blank();
  shown.leftOutRow = 12;
  TerminalScreen wanted = shown;
  Put(wanted, 11, 1, "a", 0x07);
  Put(wanted, 12, 1, "b", 0x07);
  Put(wanted, 13, 1, "c", 0x07);
  EXPECT_EQ(Printable(RenderScreen(&shown, wanted, Xterm())),
            Printable(std::string("\x1b[11;1H") + kGrey + "a\x1b[12;1Hc\x1b[m"));

  TerminalScreen cursorOnIt = shown;
  cursorOnIt.cursor = CursorLook{true, 11, 0, true};
  EXPECT_EQ(RenderScreen(&shown, cursorOnIt, Xterm()), "");

  TerminalScreen otherRow = shown;
  otherRow.leftOutRow = 25;
  const std::string repaint = RenderScreen(&shown, otherRow, Xterm());
  const std::string clear = "\x1b[?25l\x1b[m\x1b[H\x1b[2J\x1b[1;1H";
  EXPECT_EQ(Printable(repaint.substr(0, clear.size())), Printable(clear));
  EXPECT_EQ(repaint.find("\x1b[25;"), std::string::npos) << "only 24 rows drawn";
}

TEST(ScreenRenderer, AnUnknownTerminalIsClearedAndDrawnWhole) {
  TerminalScreen wanted = Blank();
  Put(wanted, 25, 80, "Z", 0x07);
  const std::string bytes = RenderScreen(nullptr, wanted, Xterm());
  const std::string clear = "\x1b[?25l\x1b[m\x1b[H\x1b[2J\x1b[1;1H\x1b[37m\x1b[40m";
  EXPECT_EQ(Printable(bytes.substr(0, clear.size())), Printable(clear));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), kRows * kColumns - 1) << "every blank drawn";
  EXPECT_EQ(Printable(bytes.substr(bytes.size() - 4)), Printable("Z\x1b[m"));

  // A terminal that scrolls when its last cell is written never gets it.
  TerminalCapabilities scrolls = Xterm();
  scrolls.description.eatsNewline = false;
  EXPECT_EQ(RenderScreen(nullptr, wanted, scrolls).find('Z'), std::string::npos);
}

TEST(ScreenRenderer, TheNoticeIsWrappedToTheTerminal) {
  const std::string lines[] = {"Quirval needs a terminal of at least 80 x 24.", "This one is 30 x 3.",
                               "Make it larger."};
  TerminalCapabilities small = Xterm(Palette::kMono);
  small.rows = 3;
  small.columns = 30;
  EXPECT_EQ(Printable(RenderNotice(lines, std::size(lines), small)),
            Printable("\x1b[?25l\x1b[m\x1b[H\x1b[2J\x1b[1;1HQuirval needs a terminal of at"
                      "\x1b[2;1H least 80 x 24.\x1b[3;1HThis one is 30 x 3."));
  small.palette = Palette::kEight;
  EXPECT_NE(RenderNotice(lines, 1, small).find("\x1b[37m\x1b[40m\x1b[1;1HQuirval"), std::string::npos);
}

TEST(ScreenRenderer, CapabilitiesGetTheirParameters) {
  const char* const setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  const struct {
    const char* capability;
    int first, second;
    std::string expected;
  } cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", 4, 9, "\x1b[5;10H"},
      {setaf, 3, 0, "\x1b[33m"},
      {setaf, 11, 0, "\x1b[93m"},
      {setaf, 100, 0, "\x1b[38;5;100m"},
      {"\x1bY%p1%' '%+%c%p2%' '%+%c", 2, 3, "\x1bY\"#"},  // VT52: row and column as characters
      {"\x1b[%p1%02d;%p2%3dH$<5>", 7, 8, "\x1b[07;  8H"},  // widths, padding left out
      {"%p1%Pa%ga%ga%*%d", 6, 0, "36"},
      {"%?%p1%t%?%p2%tboth%eone%;%eneither%;", 1, 0, "one"},
      {"100%%", 0, 0, "100%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printable(ExpandCapability(c.capability, c.first, c.second)), Printable(c.expected))
        << Printable(c.capability);
  }
}

}  // namespace
// A list that moves by whole lines is moved by the terminal: the band's
// region is set, scrolled and set back, and only the lines that came in are
// drawn. A terminal without a scrolling region gets every changed line.
TEST(ScreenRenderer, MovesABandOfLinesInsteadOfDrawingThem) {
  TerminalCapabilities scrolling = Xterm();
  scrolling.description.scrollRegion = "\x1b[%i%p1%d;%p2%dr";
  scrolling.description.scrollUp = "\x1b[%p1%dS";
  scrolling.description.scrollUpOne = "\n";
  scrolling.description.scrollDown = "\x1b[%p1%dT";
  scrolling.description.scrollDownOne = "\x1bM";
  TerminalCapabilities oneByOne = scrolling;
  oneByOne.description.scrollUp.clear();
  oneByOne.description.scrollDown.clear();
  const struct {
    const char* name;
    TerminalCapabilities terminal;
    int by;  // lines the list moves up (negative: down)
    std::string moves;  // the region and scroll sequences expected; empty: none
  } cases[] = {
      {"one up", scrolling, 1, "\x1b[9;23r\x1b[23;1H\x1b[1S\x1b[1;25r"},
      {"three down", scrolling, -3, "\x1b[9;23r\x1b[9;1H\x1b[3T\x1b[1;25r"},
      {"two up, one line at a time", oneByOne, 2, "\x1b[9;23r\x1b[23;1H\n\n\x1b[1;25r"},
      {"no scrolling region", Xterm(), 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows 9-23 hold lines 0-14 of a longer list; the wanted picture holds
    // lines `by` further on.
    TerminalScreen shown = Blank();
    TerminalScreen wanted = Blank();
    const auto line = [](int number) { return "|LINE " + std::to_string(100 + number) + "|"; };
    for (int row = 9; row <= 23; ++row) {
      Put(shown, row, 1, line(row - 9), 0x1F);
      Put(wanted, row, 1, line(row - 9 + c.by), 0x1F);
    }
    const std::string bytes = RenderScreen(&shown, wanted, c.terminal);
    // After the move, the cursor goes only to rows whose lines came in.
    const size_t afterMoves = c.moves.empty() ? 0 : bytes.find(c.moves) + c.moves.size();
    for (int row = 9; row <= 23; ++row) {
      const int number = row - 9 + c.by;
      const bool drawn = c.moves.empty() || number < 0 || number > 14;
      const std::string address = "\x1b[" + std::to_string(row) + ";";
      EXPECT_EQ(bytes.find(address, afterMoves) != std::string::npos, drawn) << row << " in " << Printable(bytes);
      if (!c.moves.empty() && drawn) EXPECT_NE(bytes.find(line(number)), std::string::npos) << Printable(bytes);
    }
    if (c.moves.empty()) {
      EXPECT_EQ(bytes.find("r\x1b"), std::string::npos) << Printable(bytes);
    } else {
      EXPECT_EQ(bytes.find(c.moves), bytes.find("\x1b[9;23r")) << Printable(bytes);
      EXPECT_NE(bytes.find(c.moves), std::string::npos) << Printable(bytes);
    }
  }
}

}  // namespace quirval::platform
