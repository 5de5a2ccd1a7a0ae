#include "host/screen_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/cp437.h"
#include "testing/model_terminal.h"
#include "testing/printable_bytes_test_support.h"

namespace quirval::host {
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
// xterm-256color as it is: also home, hpa, cuf, cuf1, ech, bce and the
// scrolling sequences.
TerminalCapabilities XtermWithMoves(Palette palette = Palette::kSixteen, bool utf8 = true) {
  TerminalCapabilities terminal = Xterm(palette, utf8);
  TerminalDescription& d = terminal.description;
  d.attributesOff = "\x1b(B\x1b[m";
  d.backColourErase = true;
  d.cursorHome = "\x1b[H";
  d.columnAddress = "\x1b[%i%p1%dG";
  d.cursorRight = "\x1b[%p1%dC";
  d.cursorRightOne = "\x1b[C";
  d.eraseCharacters = "\x1b[%p1%dX";
  d.scrollRegion = "\x1b[%i%p1%d;%p2%dr";
  d.scrollUp = "\x1b[%p1%dS";
  d.scrollUpOne = "\n";
  d.scrollDown = "\x1b[%p1%dT";
  d.scrollDownOne = "\x1bM";
  return terminal;
}

TerminalScreen Blank() {
  TerminalScreen screen;
  for (ScreenCell& cell : screen.cells) cell = ScreenCell{' ', 0x07};
  return screen;
}

void Put(TerminalScreen& screen, int row, int column, std::string_view text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    screen.cells[static_cast<size_t>((row - 1) * machine::kColumns + column - 1) + i] =
        ScreenCell{static_cast<uint8_t>(text[i]), attribute};
  }
}

using testing_support::Printable;

constexpr char kGrey[] = "\x1b[37;40m";  // light grey on black, from the normal attributes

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
      {"bright white on blue", Xterm(), 2, 1, "X", 0x1F, "\x1b[2;1H\x1b[97;44mX\x1b[m"},
      {"eight colours: bright is bold", Xterm(Palette::kEight), 2, 1, "X", 0x1F,
       "\x1b[2;1H\x1b[1;37;44mX\x1b[m"},
      {"blink", Xterm(), 2, 1, "X", 0x84, "\x1b[2;1H\x1b[5;31;40mX\x1b[m"},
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

// Between two cells to draw, the unchanged ones are written again when
// that is shorter than moving past them in the pen already in use;
// otherwise the shortest move the terminal has.
TEST(ScreenRenderer, BetweenTwoChangesItWritesOrMovesWhicheverIsShorter) {
  const struct {
    const char* name;
    TerminalCapabilities terminal;
    int firstColumn, secondColumn;
    uint8_t between;  // the attribute of the unchanged cells between them
    std::string expected;
  } cases[] = {
      {"a short gap is written again", Xterm(), 1, 3, 0x07, std::string("\x1b[2;1H") + kGrey + "B C\x1b[m"},
      {"a gap in another pen is moved over", Xterm(), 1, 3, 0x1F,
       std::string("\x1b[2;1H") + kGrey + "B\x1b[2;3HC\x1b[m"},
      {"one step right", XtermWithMoves(), 1, 3, 0x1F, std::string("\x1b[2;1H") + kGrey + "B\x1b[CC\x1b[m"},
      {"a long gap: the column address", XtermWithMoves(), 1, 30, 0x07,
       std::string("\x1b[2;1H") + kGrey + "B\x1b[30GC\x1b[m"},
      {"steps right when that is shorter", XtermWithMoves(), 20, 26, 0x07,
       std::string("\x1b[2;20H") + kGrey + "B\x1b[5CC\x1b[m"},
      {"without column moves: the address", Xterm(), 1, 30, 0x07,
       std::string("\x1b[2;1H") + kGrey + "B\x1b[2;30HC\x1b[m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalScreen shown = Blank();
    for (int column = c.firstColumn + 1; column < c.secondColumn; ++column) Put(shown, 2, column, " ", c.between);
    TerminalScreen wanted = shown;
    Put(wanted, 2, c.firstColumn, "B", 0x07);
    Put(wanted, 2, c.secondColumn, "C", 0x07);
    EXPECT_EQ(Printable(RenderScreen(&shown, wanted, c.terminal)), Printable(c.expected));
  }
  // After the last column the cursor's place is not known: an address.
  const TerminalScreen shown = Blank();
  TerminalScreen wanted = shown;
  Put(wanted, 1, 80, "A", 0x07);
  Put(wanted, 2, 1, "B", 0x07);
  EXPECT_EQ(Printable(RenderScreen(&shown, wanted, XtermWithMoves())),
            Printable(std::string("\x1b[1;80H") + kGrey + "A\x1b[2;1HB\x1b[m"));
}

TEST(ScreenRenderer, NonUtf8TerminalWithoutLineDrawingGetsAscii) {
  TerminalCapabilities sun = Xterm(Palette::kMono, false);
  sun.description.lineDrawingOn.clear();
  sun.description.lineDrawingPairs.clear();
  const TerminalScreen shown = Blank();
  TerminalScreen wanted = shown;
  Put(wanted, 1, 1, "\xC9\xCD\xBB \x82t\x82 \xB0", 0x07);
  EXPECT_EQ(Printable(RenderScreen(&shown, wanted, sun)), Printable("\x1b[1;1H+-+ ete #"));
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
    glyphs += byte == 0 ? std::string(" ") : std::string(machine::Cp437ToUtf8(static_cast<uint8_t>(byte)));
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
    machine::TextCursor cursor;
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
  const std::string clear = "\x1b[?25l\x1b[m\x1b[H\x1b[2J\x1b[1;1H\x1b[37;40m";
  EXPECT_EQ(Printable(bytes.substr(0, clear.size())), Printable(clear));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), machine::kRows * machine::kColumns - 1) << "every blank drawn";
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
  EXPECT_NE(RenderNotice(lines, 1, small).find("\x1b[37;40m\x1b[1;1HQuirval"), std::string::npos);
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

// ------------------------------------------------ what the terminal shows

using testing_support::ModelTerminal;

// A model terminal of the renderer's size and sort, showing `screen` as a
// terminal that knew nothing before gets it.
ModelTerminal Showing(const TerminalScreen& screen, const TerminalCapabilities& terminal) {
  ModelTerminal model(terminal.rows, terminal.columns, terminal.description.eatsNewline,
                      terminal.description.backColourErase);
  EXPECT_TRUE(model.Run(RenderScreen(nullptr, screen, terminal))) << model.Error();
  return model;
}

// Every cell of the terminal after `bytes` looks as it does on a terminal
// that drew `wanted` afresh (the same terminal, or `drawnBy`), and the
// attributes and the scrolling region are back to normal.
void ExpectShows(ModelTerminal& model, const std::string& bytes, const TerminalScreen& wanted,
                 const TerminalCapabilities& terminal, const TerminalCapabilities* drawnBy = nullptr) {
  ASSERT_TRUE(model.Run(bytes)) << model.Error() << " in " << Printable(bytes);
  ModelTerminal afresh = Showing(wanted, drawnBy != nullptr ? *drawnBy : terminal);
  int wrong = 0;
  for (int row = 0; row < terminal.rows; ++row) {
    for (int column = 0; column < terminal.columns && wrong < 3; ++column) {
      if (model.Look(row, column) == afresh.Look(row, column)) continue;
      ++wrong;
      ADD_FAILURE() << "row " << row + 1 << " column " << column + 1 << " shows " << model.Look(row, column)
                    << ", not " << afresh.Look(row, column) << " after " << Printable(bytes);
    }
  }
  EXPECT_TRUE(model.SettledNormal()) << Printable(bytes);
  if (afresh.CursorVisible()) {
    EXPECT_EQ(model.CursorRow(), afresh.CursorRow()) << Printable(bytes);
    EXPECT_EQ(model.CursorColumn(), afresh.CursorColumn()) << Printable(bytes);
  }
  EXPECT_EQ(model.CursorVisible(), afresh.CursorVisible());
}

// A list in rows 9-23 (page rows from 1) whose lines `by` further on are
// wanted, column 80 a scroll bar with its thumb on row `thumb`.
struct ListScreens {
  TerminalScreen shown = Blank();
  TerminalScreen wanted = Blank();
};

// A line of the list, blanks to column 79 included.
std::string ListLine(int number) {
  std::string line = "|LINE " + std::to_string(100 + number) + " " + std::string(8, static_cast<char>('A' + number % 26)) +
                     "|   size " + std::to_string((number + 10) * 7919);
  line.resize(79, ' ');
  return line;
}

// Whether the bytes from `from` on address the cursor to the row (from 1).
bool AddressesRow(const std::string& bytes, size_t from, int row) {
  const std::string start = "\x1b[" + std::to_string(row) + ";";
  for (size_t at = bytes.find(start, from); at != std::string::npos; at = bytes.find(start, at + 1)) {
    const size_t end = bytes.find_first_not_of("0123456789", at + start.size());
    if (end != std::string::npos && bytes[end] == 'H') return true;
  }
  return false;
}

ListScreens List(int by, int shownThumb, int wantedThumb) {
  ListScreens screens;
  for (int row = 9; row <= 23; ++row) {
    Put(screens.shown, row, 1, ListLine(row - 9), 0x1F);
    Put(screens.wanted, row, 1, ListLine(row - 9 + by), 0x1F);
    Put(screens.shown, row, 80, row == shownThumb ? "\xB2" : "\xB0", 0x17);
    Put(screens.wanted, row, 80, row == wantedThumb ? "\xB2" : "\xB0", 0x17);
  }
  return screens;
}

// A list that moves by whole lines is moved by the terminal: the band's
// region is set and scrolled, only the lines that came in and the cells
// that differ in the moved ones are drawn, and the region is set back.
TEST(ScreenRenderer, MovesABandOfLinesInsteadOfDrawingThem) {
  TerminalCapabilities noBce = XtermWithMoves();
  noBce.description.backColourErase = false;
  TerminalCapabilities oneByOne = XtermWithMoves();
  oneByOne.description.scrollUp.clear();
  oneByOne.description.scrollDown.clear();
  TerminalCapabilities scrollsOnLastCell = XtermWithMoves();
  scrollsOnLastCell.description.eatsNewline = false;
  const struct {
    const char* name;
    TerminalCapabilities terminal;
    int by;  // lines the list moves up (negative: down)
    int shownThumb, wantedThumb;
    std::string moves;  // the region and scroll sequences expected; empty: none
    std::vector<int> drawnRows;  // rows addressed after the move
  } cases[] = {
      {"one up: ind is shorter than indn", noBce, 1, 9, 9, "\x1b[9;23r\x1b[23;1H\n", {9}},
      {"three down", noBce, -3, 9, 9, "\x1b[9;23r\x1b[9;1H\x1b[3T", {10, 11, 12}},
      {"two up, one line at a time", oneByOne, 2, 9, 9, "\x1b[97;44m\x1b[9;23r\x1b[23;1H\n\n", {9, 22}},
      {"the thumb staying put splits no band", noBce, 1, 15, 15, "\x1b[9;23r\x1b[23;1H\n", {14, 15}},
      {"nor does the thumb moving", noBce, 1, 15, 16, "\x1b[9;23r\x1b[23;1H\n", {14, 16}},
      {"with bce the region scrolls in the incoming blanks' pen", XtermWithMoves(), 1, 9, 9,
       "\x1b[97;44m\x1b[9;23r\x1b[23;1H\n", {9}},
      {"a terminal that scrolls on its last cell gets its region back at once", scrollsOnLastCell, 1, 9, 9,
       "\x1b[97;44m\x1b[9;23r\x1b[23;1H\n\x1b[1;25r", {9, 23}},
      {"no scrolling region", Xterm(), 1, 9, 9, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListScreens list = List(c.by, c.shownThumb, c.wantedThumb);
    const std::string bytes = RenderScreen(&list.shown, list.wanted, c.terminal);
    ModelTerminal model = Showing(list.shown, c.terminal);
    ExpectShows(model, bytes, list.wanted, c.terminal);
    if (c.moves.empty()) {
      EXPECT_EQ(bytes.find("r\x1b"), std::string::npos) << Printable(bytes);
      continue;
    }
    ASSERT_EQ(bytes.find(c.moves), 0u) << Printable(bytes);
    // After the move the cursor is addressed only to rows with cells to draw.
    for (int row = 1; row <= 25; ++row) {
      const bool drawn = std::find(c.drawnRows.begin(), c.drawnRows.end(), row) != c.drawnRows.end();
      EXPECT_EQ(AddressesRow(bytes, c.moves.size(), row), drawn) << row << " in " << Printable(bytes);
    }
  }
}

// A row counts as moved only when it differs from the shifted line in a few
// cells and clearly fewer than from the line it shows now.
TEST(ScreenRenderer, OnlyLinesCloseToTheirShiftedSelvesMove) {
  const struct {
    const char* name;
    int changedCells;  // cells of every wanted line changed after the shift
    bool sameLines;    // all list lines alike, so a row's own line is as close as the shifted one
    bool scrolls;
  } cases[] = {
      {"three cells changed: moved", 3, false, true},
      {"eight cells changed: moved", 8, false, true},
      {"nine cells changed: drawn", 9, false, false},
      {"alike lines, one cell changed in place: drawn", 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListScreens list = List(1, 0, 0);  // no thumb
    if (c.sameLines) list = ListScreens{};
    for (int row = 9; row <= 23; ++row) {
      if (c.sameLines) {
        Put(list.shown, row, 1, "|SAME LINE|", 0x1F);
        Put(list.wanted, row, 1, "|SAME LINE|", 0x1F);
      }
      for (int i = 0; i < c.changedCells; ++i) Put(list.wanted, row, 40 + i * 2, "#", 0x1F);
    }
    const std::string bytes = RenderScreen(&list.shown, list.wanted, XtermWithMoves());
    EXPECT_EQ(bytes.find("\x1b[9;23r") != std::string::npos, c.scrolls) << Printable(bytes);
    ModelTerminal model = Showing(list.shown, XtermWithMoves());
    ExpectShows(model, bytes, list.wanted, XtermWithMoves());
  }
}

// A vt100's description asks for delays after attributes, moves and
// clearing ($<2>, $<5>, $<50>) that no terminal on today's lines needs (it
// paces the line with xon/xoff): none goes out as text, and a list drawn,
// moved up and moved down (csr, ind, ri) shows what an xterm shows, lines
// in the vt100's own set (G1, made reachable by enacs) where the locale is
// not UTF-8.
TEST(ScreenRenderer, AVt100ShowsThePictureWithoutItsDelays) {
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "not UTF-8");
    TerminalCapabilities vt100;
    vt100.description = DescribeTerminal("vt100", -1);
    ASSERT_EQ(vt100.description.name, "vt100");
    vt100.palette = Palette::kMono;
    vt100.utf8 = utf8;
    const TerminalCapabilities xterm = Xterm(Palette::kMono, utf8);
    std::vector<TerminalScreen> pictures;
    for (const int by : {0, 2, -3}) {
      TerminalScreen picture = List(by, 12 + by, 12 + by).wanted;
      Put(picture, 1, 1, "\xC9\xCD\xCD\xBB Quirval 1.0c ", 0x70);  // a frame piece and a title in reverse
      Put(picture, 25, 1, "Esc", 0x0F);                                // bold
      Put(picture, 25, 5, "Leave", 0x01);                              // underlined
      picture.cursor = CursorLook{true, 24, 10, false};
      pictures.push_back(picture);
    }
    ModelTerminal model(vt100.rows, vt100.columns, vt100.description.eatsNewline,
                        vt100.description.backColourErase);
    const TerminalScreen* shown = nullptr;
    for (const TerminalScreen& picture : pictures) {
      const std::string bytes = RenderScreen(shown, picture, vt100);
      EXPECT_EQ(bytes.find("$<"), std::string::npos) << Printable(bytes);
      ExpectShows(model, bytes, picture, vt100, &xterm);
      shown = &picture;
    }
  }
}

// The longest run of spaces the bytes hold.
size_t LongestSpaceRun(const std::string& bytes) {
  size_t longest = 0;
  size_t run = 0;
  for (const char c : bytes) {
    run = c == ' ' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Blanks a terminal leaves as they should be are not written: cells that
// scrolled in on a terminal that erases in the current background (bce),
// and runs that ech erases. Without bce only blanks in the terminal's own
// background are left, which in colour none is.
TEST(ScreenRenderer, BlanksAreLeftToTheTerminalWhereItErasesThemRight) {
  TerminalCapabilities noBce = XtermWithMoves();
  noBce.description.backColourErase = false;
  TerminalCapabilities noBceMono = XtermWithMoves(Palette::kMono);
  noBceMono.description.backColourErase = false;
  TerminalCapabilities noEch = XtermWithMoves();
  noEch.description.eraseCharacters.clear();
  const struct {
    const char* name;
    TerminalCapabilities terminal;
    bool scrolls;  // the list moves up a line; otherwise its row 9 changes colour
    uint8_t before, after;  // the attribute of the list's lines before and after
    bool blanksWritten;
    const char* erase;  // the ech expected, or nullptr for none
  } cases[] = {
      {"bce: scrolled-in blanks are left", XtermWithMoves(), true, 0x1F, 0x1F, false, nullptr},
      {"no bce, colour: written", noBce, true, 0x1F, 0x1F, true, nullptr},
      {"no bce, monochrome: left", noBceMono, true, 0x07, 0x07, false, nullptr},
      {"bce, a run in a new colour: erased", XtermWithMoves(), false, 0x1F, 0x4F, false, "\x1b[47X"},
      {"no bce, a run in a new colour: written", noBce, false, 0x1F, 0x4F, true, nullptr},
      {"no ech: written", noEch, false, 0x1F, 0x4F, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalScreen shown = Blank();
    TerminalScreen wanted = Blank();
    const int by = c.scrolls ? 1 : 0;
    for (int row = 9; row <= 23; ++row) {
      Put(shown, row, 1, ListLine(row - 9), c.before);
      Put(wanted, row, 1, ListLine(row - 9 + by), c.scrolls || row == 9 ? c.after : c.before);
    }
    const std::string bytes = RenderScreen(&shown, wanted, c.terminal);
    EXPECT_EQ(LongestSpaceRun(bytes) > 40, c.blanksWritten) << Printable(bytes);
    EXPECT_EQ(bytes.find("X") != std::string::npos, c.erase != nullptr) << Printable(bytes);
    if (c.erase != nullptr) {
      EXPECT_NE(bytes.find(c.erase), std::string::npos) << Printable(bytes);
    }
    ModelTerminal model = Showing(shown, c.terminal);
    ExpectShows(model, bytes, wanted, c.terminal);
  }
}

// Moves are weighed by the bytes they take whichever way the terminal
// description spells its sequences: written out with terminfo's arithmetic,
// conditions and padding they expand to the same bytes as the short forms,
// so every update comes out byte for byte the same.
TEST(ScreenRenderer, SequencesSpelledOtherwiseGiveTheSameBytes) {
  TerminalCapabilities longhand = XtermWithMoves();
  TerminalDescription& d = longhand.description;
  d.cursorAddress = "\x1b[%p1%{1}%+%d;%p2%{1}%+%dH";
  d.columnAddress = "\x1b[%p1%{1}%+%dG$<2>";
  d.cursorRight = "\x1b[%?%p1%{0}%>%t%p1%d%;C";
  d.eraseCharacters = "\x1b[%p1%dX$<5/>";
  d.scrollRegion = "\x1b[%p1%{1}%+%d;%p2%{1}%+%dr";
  d.scrollUp = "\x1b[%p1%dS$<3*>";
  const TerminalCapabilities shortForms = XtermWithMoves();
  // Updates that move bands, erase runs and step over cells, the steps
  // ending on both sides of column 10, where a column's number gains a
  // digit and a step right may or may not be shorter.
  std::vector<ListScreens> updates = {List(1, 9, 9), List(-3, 9, 12), List(2, 15, 16), List(0, 9, 10)};
  ListScreens recoloured = List(0, 0, 0);
  for (int row = 9; row <= 12; ++row) Put(recoloured.wanted, row, 1, ListLine(row - 9), 0x4F);
  updates.push_back(recoloured);
  ListScreens steps = List(0, 0, 0);
  for (const int column : {3, 9, 10, 11, 25}) Put(steps.wanted, 10 + column % 4, column, "#", 0x1F);
  for (const int column : {2, 10, 40}) Put(steps.wanted, 20, column, "#", 0x1F);
  updates.push_back(steps);
  for (size_t at = 0; at < updates.size(); ++at) {
    SCOPED_TRACE("update " + std::to_string(at));
    const ListScreens& update = updates[at];
    const std::string bytes = RenderScreen(&update.shown, update.wanted, longhand);
    EXPECT_EQ(Printable(bytes), Printable(RenderScreen(&update.shown, update.wanted, shortForms)));
    ModelTerminal model = Showing(update.shown, longhand);
    ExpectShows(model, bytes, update.wanted, longhand);
  }
  EXPECT_EQ(Printable(RenderScreen(nullptr, updates[0].wanted, longhand)),
            Printable(RenderScreen(nullptr, updates[0].wanted, shortForms)));
}

// Whatever the pictures and whatever the terminal has, the bytes leave it
// showing exactly the wanted picture. Pictures are made of a few lines and
// attributes, so that lines repeat, move and differ in a few cells.
TEST(ScreenRenderer, AnyUpdateLeavesTheTerminalShowingTheWantedPicture) {
  std::vector<TerminalCapabilities> terminals;
  for (const Palette palette : {Palette::kSixteen, Palette::kEight, Palette::kMono}) {
    for (const bool utf8 : {true, false}) {
      TerminalCapabilities full = XtermWithMoves(palette, utf8);
      terminals.push_back(full);
      TerminalCapabilities noBce = full;
      noBce.description.backColourErase = false;
      terminals.push_back(noBce);
      TerminalCapabilities bare = Xterm(palette, utf8);  // no scrolling, column moves or ech
      terminals.push_back(bare);
      TerminalCapabilities scrollsOnLastCell = full;
      scrollsOnLastCell.description.eatsNewline = false;
      terminals.push_back(scrollsOnLastCell);
    }
  }
  const uint8_t attributes[] = {0x07, 0x07, 0x1F, 0x70, 0x4E, 0x08, 0x87, 0x01, 0x00};
  const uint8_t characters[] = {' ', ' ', ' ', 'A', 'b', 0xB0, 0xB2, 0xC4, 0xB3, 0x00, 0x1B, 0xFF};
  uint32_t seed = 12345;
  const auto random = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  const auto randomLine = [&](TerminalScreen& screen, int row) {
    const uint8_t attribute = attributes[random(std::size(attributes))];
    for (int column = 0; column < machine::kColumns; ++column) {
      const bool own = random(4) == 0;
      screen.cells[static_cast<size_t>(row * machine::kColumns + column)] =
          ScreenCell{characters[random(std::size(characters))], own ? attributes[random(std::size(attributes))] : attribute};
    }
  };
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    TerminalCapabilities terminal = terminals[static_cast<size_t>(trial) % terminals.size()];
    TerminalScreen shown;
    for (int row = 0; row < machine::kRows; ++row) randomLine(shown, row);
    if (random(3) == 0) {
      shown.leftOutRow = 1 + static_cast<int>(random(machine::kRows));
      terminal.rows = machine::kRows - 1;
    }
    shown.cursor = CursorLook{random(2) == 0, static_cast<int>(random(machine::kRows)), static_cast<int>(random(machine::kColumns)),
                              random(2) == 0};
    // The wanted picture: a band of shown lines moved, some lines new, some
    // cells changed, the cursor elsewhere.
    TerminalScreen wanted = shown;
    const int first = static_cast<int>(random(machine::kRows));
    const int last = std::min(machine::kRows - 1, first + static_cast<int>(random(machine::kRows)));
    const int by = static_cast<int>(random(7)) - 3;
    for (int row = first; row <= last; ++row) {
      const int from = row + by;
      if (from >= 0 && from < machine::kRows) {
        std::copy_n(shown.cells.begin() + from * machine::kColumns, machine::kColumns, wanted.cells.begin() + row * machine::kColumns);
      } else {
        randomLine(wanted, row);
      }
    }
    for (int changes = static_cast<int>(random(12)); changes > 0; --changes) {
      wanted.cells[random(machine::kRows * machine::kColumns)] = ScreenCell{characters[random(std::size(characters))],
                                                          attributes[random(std::size(attributes))]};
    }
    if (random(2) == 0) wanted.cursor = CursorLook{random(2) == 0, static_cast<int>(random(machine::kRows)), 0, false};
    ModelTerminal model = Showing(shown, terminal);
    ExpectShows(model, RenderScreen(&shown, wanted, terminal), wanted, terminal);
    if (HasFailure()) break;
  }
}

// Drawn afresh, each cell shows its glyph in its colours: the check the
// comparisons above stand on.
TEST(ScreenRenderer, DrawnAfreshEachCellShowsItsGlyphInItsColours) {
  TerminalScreen wanted;
  for (int cell = 0; cell < machine::kRows * machine::kColumns; ++cell) {
    wanted.cells[static_cast<size_t>(cell)] = ScreenCell{static_cast<uint8_t>(cell * 7), static_cast<uint8_t>(cell * 13)};
  }
  for (const TerminalCapabilities& terminal : {XtermWithMoves(), Xterm()}) {
    const ModelTerminal model = Showing(wanted, terminal);
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int cell = 0; cell < machine::kRows * machine::kColumns; ++cell) {
      const ScreenCell screen = wanted.cells[static_cast<size_t>(cell)];
      const bool lastCell = cell == machine::kRows * machine::kColumns - 1;
      if (lastCell && !terminal.description.eatsNewline) continue;
      const int foreground = kAnsi[screen.attribute & 7] + (screen.attribute & 8);
      const int background = kAnsi[(screen.attribute >> 4) & 7];
      std::string look;
      if (machine::Cp437ToUnicode(screen.character) == U' ') {
        look = "blank on " + std::to_string(background);
      } else {
        look = "'" + std::string(machine::Cp437ToUtf8(screen.character)) + "' in " + std::to_string(foreground) + " on " +
               std::to_string(background) + ((screen.attribute & 0x80) ? ", blinking" : "");
      }
      ASSERT_EQ(model.Look(cell / machine::kColumns, cell % machine::kColumns), look) << "cell " << cell;
    }
  }
}

}  // namespace
}  // namespace quirval::host
