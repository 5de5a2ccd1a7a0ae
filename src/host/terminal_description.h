// What the terminal description (terminfo) says about a terminal: the
// numbers and switches the host decides by, and the sequences it draws
// with. Reading it touches nothing: no byte goes to the terminal and its
// modes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace quirval::platform {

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

  bool PlacesCursor() const { return !cursorAddress.empty(); }
};

// The description of the terminal called `name`. An unknown or empty name
// falls back to plain xterm, which nearly every terminal emulator
// understands; where neither loads, the result has no name.
TerminalDescription DescribeTerminal(const std::string& name, int fd);

// The user's locale says how to speak to the terminal: true when it speaks
// UTF-8 (sets the program's character type from the environment).
bool UseTheLocale();

}  // namespace quirval::platform
