#include "host/terminal_description.h"

#include <gtest/gtest.h>

namespace quirval::platform {
namespace {

TEST(TerminalDescription, ReadsWhatTheHostDecidesAndDrawsBy) {
  const struct {
    const char* asked;
    const char* loaded;
    int colours;
    bool mouse, alternateScreen, lineDrawing, cursorStyle;
    bool backColourErase, columnAddress, cursorRight, erases;  // bce, hpa, cuf, ech
  } cases[] = {
      {"xterm-256color", "xterm-256color", 256, true, true, true, true, true, true, true, true},
      {"xterm", "xterm", 8, true, true, true, true, true, true, true, true},
      {"xterm-mono", "xterm-mono", 0, true, true, true, false, false, false, true, false},
      {"vt100", "vt100", 0, false, false, true, false, false, false, true, false},
      {"linux", "linux", 8, true, false, true, false, true, true, true, true},  // its description has the mouse key
      {"sun", "sun", 0, false, false, false, false, false, false, false, false},
      {"no-such-terminal", "xterm", 8, true, true, true, true, true, true, true, true},  // falls back to xterm
      {"", "xterm", 8, true, true, true, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const TerminalDescription terminal = DescribeTerminal(c.asked, -1);
    EXPECT_EQ(terminal.name, c.loaded);
    EXPECT_EQ(terminal.colours, c.colours);
    EXPECT_EQ(terminal.mouse, c.mouse);
    EXPECT_TRUE(terminal.PlacesCursor());
    EXPECT_FALSE(terminal.attributesOff.empty());
    EXPECT_EQ(!terminal.leaveFullScreen.empty(), c.alternateScreen);
    EXPECT_EQ(!terminal.lineDrawingPairs.empty(), c.lineDrawing);
    EXPECT_EQ(!terminal.cursorStyle.empty(), c.cursorStyle);
    EXPECT_EQ(terminal.cursorStyle.empty(), terminal.cursorStyleReset.empty());
    EXPECT_EQ(terminal.backColourErase, c.backColourErase);
    EXPECT_EQ(!terminal.columnAddress.empty(), c.columnAddress);
    EXPECT_EQ(!terminal.cursorRight.empty(), c.cursorRight);
    EXPECT_EQ(!terminal.eraseCharacters.empty(), c.erases);
  }
}

TEST(TerminalDescription, TerminalsThatCannotPlaceTheCursorSaySo) {
  const TerminalDescription dumb = DescribeTerminal("dumb", -1);
  EXPECT_EQ(dumb.name, "dumb");
  EXPECT_FALSE(dumb.PlacesCursor());
}

}  // namespace
}  // namespace quirval::platform
