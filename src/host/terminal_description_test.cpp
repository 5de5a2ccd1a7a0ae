/*
 * Checks DescribeTerminal and ResolvePadding against the terminfo descriptions installed where the
 * tests run. One table names a terminal and expects which description loaded, its colour count and
 * mouse flag, and which sequences came out present or empty, including the fallback to xterm for
 * an unknown or empty name. A second test loads several descriptions both with no line and on a
 * pseudo-terminal slowed to 9600 baud, and looks in every sequence for a leftover delay or NUL. A
 * third gives ResolvePadding hand-made rules, so the padding arithmetic is checked without any
 * description.
 */
#include "host/terminal_description.h"

#include <termios.h>

#include <gtest/gtest.h>

#include "testing/printable_bytes_test_support.h"
#include "testing/pty_capture.h"

namespace quirval::host {
namespace {

using testing_support::Printable;

TEST(TerminalDescription, ReadsWhatTheHostDecidesAndDrawsBy) {
  // Each flag says only whether the matching sequence or switch is present, not what bytes it
  // holds.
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
    // Every case here, sun and the fallbacks too, must have cursor addressing and sgr0; a terminal
    // without cup is tested on its own below.
    EXPECT_TRUE(terminal.PlacesCursor());
    EXPECT_FALSE(terminal.attributesOff.empty());
    EXPECT_EQ(!terminal.leaveFullScreen.empty(), c.alternateScreen);
    EXPECT_EQ(!terminal.lineDrawingPairs.empty(), c.lineDrawing);
    EXPECT_EQ(!terminal.cursorStyle.empty(), c.cursorStyle);
    // Ss and Se are kept as a pair or not at all, since ReadLoaded stores the style only when both
    // loaded.
    EXPECT_EQ(terminal.cursorStyle.empty(), terminal.cursorStyleReset.empty());
    EXPECT_EQ(terminal.backColourErase, c.backColourErase);
    EXPECT_EQ(!terminal.columnAddress.empty(), c.columnAddress);
    EXPECT_EQ(!terminal.cursorRight.empty(), c.cursorRight);
    EXPECT_EQ(!terminal.eraseCharacters.empty(), c.erases);
  }
}

// Every sequence the host may send, for the checks that hold for all.
constexpr std::string TerminalDescription::*kSequences[] = {
    &TerminalDescription::cursorAddress,    &TerminalDescription::cursorHome,
    &TerminalDescription::columnAddress,    &TerminalDescription::cursorRight,
    &TerminalDescription::cursorRightOne,   &TerminalDescription::eraseCharacters,
    &TerminalDescription::clearScreen,      &TerminalDescription::attributesOff,
    &TerminalDescription::bold,             &TerminalDescription::reverse,
    &TerminalDescription::underline,        &TerminalDescription::blink,
    &TerminalDescription::foreground,       &TerminalDescription::background,
    &TerminalDescription::lineDrawingOn,    &TerminalDescription::lineDrawingOff,
    &TerminalDescription::lineDrawingPairs, &TerminalDescription::lineDrawingEnable,
    &TerminalDescription::cursorHidden,     &TerminalDescription::cursorNormal,
    &TerminalDescription::cursorStyle,      &TerminalDescription::cursorStyleReset,
    &TerminalDescription::enterFullScreen,  &TerminalDescription::leaveFullScreen,
    &TerminalDescription::audibleBell,      &TerminalDescription::scrollRegion,
    &TerminalDescription::scrollUp,         &TerminalDescription::scrollUpOne,
    &TerminalDescription::scrollDown,       &TerminalDescription::scrollDownOne,
};

// The descriptions ask for delays ($<2>, $<50>) that these terminals, all
// paced by xon/xoff, never need: none is left in a sequence, even on a
// slow line, and what was around it stays.
TEST(TerminalDescription, NoSequenceHoldsADelay) {
  // A pseudo-terminal gives a real fd whose output speed can be set, so LineBaud reads 9600 from
  // it; fd -1 makes LineBaud return 0 instead, and then no delay is sent.
  testing_support::PtyCapture slowLine(25, 80);
  ASSERT_TRUE(slowLine.Ok());
  termios modes{};
  ASSERT_EQ(tcgetattr(slowLine.TerminalFd(), &modes), 0);
  cfsetospeed(&modes, B9600);
  ASSERT_EQ(tcsetattr(slowLine.TerminalFd(), TCSANOW, &modes), 0);
  for (const int fd : {-1, slowLine.TerminalFd()}) {
    for (const char* name : {"vt100", "vt220", "linux", "xterm-256color"}) {
      SCOPED_TRACE(std::string(name) + (fd < 0 ? "" : " on a 9600 baud line"));
      const TerminalDescription terminal = DescribeTerminal(name, fd);
      ASSERT_EQ(terminal.name, name);
      for (const auto sequence : kSequences) {
        EXPECT_EQ((terminal.*sequence).find("$<"), std::string::npos) << Printable(terminal.*sequence);
        // PaddingRule::pad is NUL unless the description names one, so a delay that went out as
        // padding would show up here.
        EXPECT_EQ((terminal.*sequence).find('\0'), std::string::npos) << Printable(terminal.*sequence);
      }
    }
  }
  const TerminalDescription vt100 = DescribeTerminal("vt100", -1);
  EXPECT_EQ(Printable(vt100.clearScreen), Printable("\x1b[H\x1b[J"));
  EXPECT_EQ(Printable(vt100.attributesOff), Printable("\x1b[m\x0f"));
  // cup stays a template with its % parameters; only delays are taken out at load time.
  EXPECT_EQ(Printable(vt100.cursorAddress), Printable("\x1b[%i%p1%d;%p2%dH"));
  EXPECT_EQ(Printable(vt100.lineDrawingEnable), Printable("\x1b(B\x1b)0"));
}

// Where a terminal does need a delay it gets pad characters, as many as the
// line carries in that time at ten bits a character.
TEST(TerminalDescription, DelaysAreWaitedOutWithPadCharactersWhereNeeded) {
  // ordinaryDelays defaults to false, so under this rule only mandatory (/) delays produce pad
  // characters.
  PaddingRule paced;  // xon/xoff: only mandatory delays
  paced.baud = 9600;
  PaddingRule unpaced = paced;
  unpaced.ordinaryDelays = true;
  PaddingRule fast = unpaced;
  fast.baud = 38400;
  PaddingRule ownPad = unpaced;
  ownPad.pad = '\x7f';
  PaddingRule noPad = unpaced;
  noPad.padCharacter = false;
  PaddingRule unknownSpeed = unpaced;
  unknownSpeed.baud = 0;
  // 50 ms is 500 tenths; 500 × 9600 / 10000 = 480 bits, and 480 / 10 = 48 characters.
  const std::string nuls48(48, '\0');  // 50 ms at 9600 baud
  const struct {
    const char* name;
    std::string capability;
    PaddingRule rule;
    std::string expected;
  } cases[] = {
      {"paced: left out", "\x1b[H\x1b[J$<50>", paced, "\x1b[H\x1b[J"},
      {"unpaced: waited out", "\x1b[H\x1b[J$<50>", unpaced, "\x1b[H\x1b[J" + nuls48},
      {"in the middle, proportional", "\x1b[2J$<50*>\x1b[H", unpaced, "\x1b[2J" + nuls48 + "\x1b[H"},
      {"tenths of a millisecond", "$<2.5>x", fast, std::string(9, '\0') + "x"},
      {"mandatory even where paced", "\x1b[?5h$<50/>\x1b[?5l", paced, "\x1b[?5h" + nuls48 + "\x1b[?5l"},
      {"mandatory and proportional", "a$<50*/>b", paced, "a" + nuls48 + "b"},
      {"the description's pad character", "a$<5>", ownPad, "a\x7f\x7f\x7f\x7f"},
      {"no pad character: left out", "a$<50/>b", noPad, "ab"},
      {"speed not known: left out", "a$<50/>b", unknownSpeed, "ab"},
      {"a second at most", "$<99999>", unpaced, std::string(960, '\0')},
      {"a template keeps its parameters", "\x1b[%i%p1%d;%p2%dH$<5>", paced, "\x1b[%i%p1%d;%p2%dH"},
      {"not a delay: no number", "a$<>b$<x>", unpaced, "a$<>b$<x>"},
      {"not a delay: never closed", "a$<5", unpaced, "a$<5"},
      {"a dollar of its own", "$5$", unpaced, "$5$"},
  };
  // Integer division rounds down: "$<2.5>" at 38400 is 25 × 38400 / 10000 = 96 bits, giving 9
  // characters; "$<5>" at 9600 is 48 bits, giving 4; "$<99999>" is capped at 1000 ms, so 10000 ×
  // 9600 / 10000 = 9600 bits, giving 960.
  for (const auto& c : cases) {
    EXPECT_EQ(Printable(ResolvePadding(c.capability, c.rule)), Printable(c.expected)) << c.name;
  }
}

// dumb loads under its own name but has no cup, so PlacesCursor is false; the fallback to xterm
// happens only when a description fails to load, not when it lacks sequences.
TEST(TerminalDescription, TerminalsThatCannotPlaceTheCursorSaySo) {
  const TerminalDescription dumb = DescribeTerminal("dumb", -1);
  EXPECT_EQ(dumb.name, "dumb");
  EXPECT_FALSE(dumb.PlacesCursor());
}

}  // namespace
}  // namespace quirval::host
