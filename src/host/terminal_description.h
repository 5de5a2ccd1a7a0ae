// What the terminal description (terminfo) says about a terminal: the
// numbers and switches the host decides by, and the sequences it draws
// with. Reading it touches nothing: no byte goes to the terminal and its
// modes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace quirval::host {

struct TerminalDescription {
  std::string name;  // the description that loaded; empty: none did
  int colours = 0;
  int colourPairs = 0;
  int statedRows = 0;  // the size it states, for a terminal that cannot tell
  int statedColumns = 0;
  bool mouse = false;  // reports the mouse the way xterm does
  bool autoMargins = false;  // writing the last column moves to the next row...
  bool eatsNewline = false;  // ...but only once the next character comes
  bool backColourErase = false;  // erased and scrolled-in cells take the current background
  // The sequences, empty where the terminal has none; those with
  // parameters are templates for ExpandCapability.
  std::string cursorAddress;     // cup: row, column
  std::string cursorHome;        // home: to the top left
  std::string columnAddress;     // hpa: column, on the cursor's row
  std::string cursorRight;       // cuf: count
  std::string cursorRightOne;    // cuf1
  std::string eraseCharacters;   // ech: count, from the cursor on, which stays
  std::string clearScreen;       // clear
  std::string attributesOff;     // sgr0
  std::string bold;              // bold
  std::string reverse;           // rev
  std::string underline;         // smul
  std::string blink;             // blink
  std::string foreground;        // setaf: colour
  std::string background;        // setab: colour
  std::string lineDrawingOn;     // smacs
  std::string lineDrawingOff;    // rmacs
  std::string lineDrawingPairs;  // acsc: letter, then the terminal's character for it
  std::string lineDrawingEnable; // enacs: makes lineDrawingOn reach the set (a vt100's G1)
  std::string cursorHidden;      // civis
  std::string cursorNormal;      // cnorm
  std::string cursorStyle;       // Ss: style number (2 block, 4 underline)
  std::string cursorStyleReset;  // Se
  std::string enterFullScreen;   // smcup
  std::string leaveFullScreen;   // rmcup
  std::string audibleBell;       // bel
  // Moving a band of rows: set the scrolling region (csr: top, bottom), then
  // scroll it up (indn: count, or ind at its bottom row) or down (rin: count,
  // or ri at its top row).
  std::string scrollRegion;      // csr
  std::string scrollUp;          // indn
  std::string scrollUpOne;       // ind
  std::string scrollDown;        // rin
  std::string scrollDownOne;     // ri
  // Every sequence above comes with its padding already dealt with (see
  // ResolvePadding): none holds a "$<" delay.

  bool PlacesCursor() const { return !cursorAddress.empty(); }
};

// What a terminal needs of the delays its description asks for ($<5>,
// $<2*>, $<100/>). Terminals that pace the line themselves (xon/xoff) or
// run below the speed the description names (pb) need none of the ordinary
// ones; a mandatory delay (/) is always wanted. A delay is sent as pad
// characters, as many as the line carries in that time; a terminal without
// a pad character (npc) gets none.
struct PaddingRule {
  bool ordinaryDelays = false;  // no xon/xoff, and the line at least as fast as pb
  bool padCharacter = true;     // false: the description says npc
  char pad = '\0';              // the pad character (pad; NUL where none is named)
  int baud = 0;                 // the line's speed; 0: not known, no delay is sent
};

// `capability` with each delay replaced by the pad characters the rule
// wants for it, or left out. A "$<" that is not a delay stays as it is.
std::string ResolvePadding(std::string_view capability, const PaddingRule& rule);

// The description of the terminal called `name`. An unknown or empty name
// falls back to plain xterm, which nearly every terminal emulator
// understands; where neither loads, the result has no name. The line speed
// of fd (-1: none) says which delays are sent.
TerminalDescription DescribeTerminal(const std::string& name, int fd);

// The user's locale says how to speak to the terminal: true when it speaks
// UTF-8 (sets the program's character type from the environment).
bool UseTheLocale();

}  // namespace quirval::host
