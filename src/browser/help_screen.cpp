/*
 * Shows the browser's help as up to three pages in rows 2 to 19. Each page is blanked first, then
 * filled either from a fixed table of key lines or from a report of the mouse driver. It is then
 * held until WaitKeyOrMouse returns. ShowHelp runs the pages in order: page one, page two, and a
 * third built from MouseVersion and MouseTypeName only when mouseFlag is nonzero. The key and
 * button values of each wait are discarded, so any key or button turns the page.
 */
#include "browser/help_screen.h"

#include <string>
#include <string_view>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using console::ConsoleLocate;
using console::ConsoleWriteLine;
using console::MessageNumber;
using console::MouseVersion;
using console::ScreenPrint;
using console::WaitKeyOrMouse;

namespace {

// Row 2 is blanked but never written, so it stays a blank gap above the text, which starts on row
// 3.
constexpr int kFirstHelpRow = 2;
constexpr int kLastHelpRow = 19;
constexpr int kFirstTextRow = 3;

// Sixteen lines, written to rows 3 to 18; row 19 is the last blanked row, so the table has room
// for only one more line.
constexpr std::string_view kPageOne[] = {
    "F1  = Unselect all tagged items.",
    "B   = Brand highlighted file(s) or tagged files.",
    "U   = Unbrand highlighted file(s) or tagged files.",
    "S   = Sort files by name/date/time/Dos Path.",
    "T   = Toggles the display to file time or file date.",
    "F10 = Change to different Drive and directory.",
    "I   = Information about program and system.",
    "E   = Set the brand to be used for branding files.",
    "A   = Change the attribute of a file.",
    "\x11\xD9  = Tag this file or Untag this file.",
    "\x1B   = Show file(s) brand information.",
    "\x1A   = Show Dos Path for file(s).",
    "Esc = Exit program.",
    "H   = This display.",
    "O   = Turn showing only branded files On/Off, same as /B switch.",
    "R   = Turns recurse searching of sub-directories On/Off, same as /S swtich.",
};

// Eleven lines, rows 3 to 13; the blanking before this page removes what the longer first page
// left on rows 14 to 18.
constexpr std::string_view kPageTwo[] = {
    "Q   = Quickly re-read current directory.",
    "P   = Sets password on branded files.",
    "F9  = Sets file directory argument.",
    "C   = Copy file(s) from one area to another.",
    "M   = Move file(s) from one area to another.",
    "N   = Rename file(s).",
    "D   = Delete file(s).",
    "J   = Adjust the file offeset for reading brand information.",
    "X   = Mix the brand information using another base scramble number.",
    "F   = re-Fresh display removing deleted files (ems mode only /e).",
    "L   = Show the Linux name of the highlighted file (after an error, its reason).",
};

// Blanks rows 2 to 19 in black on black and puts the cursor on row 3.
void PreparePage(machine::Machine& pc) {
  // Each row is overwritten in full, text and attribute, so nothing of the previous page or of the
  // screen underneath survives in rows 2 to 19.
  for (int row = kFirstHelpRow; row <= kLastHelpRow; ++row) {
    ScreenPrint(pc, std::string(80, ' '), 0, row, 1, 0x00);
  }
  // ConsoleWriteLine starts at this cursor, and the test pages show each following line on the
  // next row.
  ConsoleLocate(pc, kFirstTextRow, 1);
}

// N is deduced from the array, so each table is written in full with no separate count to keep in
// step.
template <size_t N>
void WriteLines(machine::Machine& pc, const std::string_view (&lines)[N]) {
  for (const auto line : lines) ConsoleWriteLine(pc, line);
}

void WaitForPageTurn(machine::Machine& pc, uint16_t mouseFlag) {
  uint16_t charCode = 0, scanCode = 0, leftPresses = 0, rightPresses = 0;
  // Only the return matters: the key, scan code and button counts are dropped, so any key or
  // button ends the wait.
  WaitKeyOrMouse(pc, mouseFlag, charCode, scanCode, leftPresses, rightPresses);
}

void WriteMousePage(machine::Machine& pc, uint16_t mouseButtonCount) {
  uint16_t major = 0, minor = 0, type = 0, interrupt = 0;
  // The driver's type and IRQ come from this query, but the button count shown below is the
  // caller's value, not the driver's.
  MouseVersion(pc, major, minor, type, interrupt);
  ConsoleWriteLine(pc, "Mouse driver detected:");
  ConsoleWriteLine(pc, "");
  // The minor number is printed with std::to_string straight after the dot, so major 8 and minor
  // 20 show as 8.20.
  ConsoleWriteLine(pc, "Driver version   :" + MessageNumber(major) + "." + std::to_string(minor));
  ConsoleWriteLine(pc, "IRQ used by mouse:" + MessageNumber(interrupt));
  ConsoleWriteLine(pc, "Number of buttons:" + MessageNumber(mouseButtonCount));
  ConsoleWriteLine(pc, "Mouse type       : " + MouseTypeName(type));
  ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc, "Right shift key = Turbo Down arrow");
  ConsoleWriteLine(pc, "Left  shift key = Turbo Up arrow");
  ConsoleWriteLine(pc, "Ctrl key        = Turbo Enter key");
  ConsoleWriteLine(pc, "");
}

}  // namespace

// Types 1 to 5 have names; 0, 6 and any other value give "Not known".
std::string MouseTypeName(uint16_t type) {
  switch (type) {
    case 1: return "Bus";
    case 2: return "Serial";
    case 3: return "Inport";
    case 4: return "PS/2";
    case 5: return "HP";
    default: return "Not known";
  }
}

void ShowHelp(machine::Machine& pc, uint16_t mouseFlag, uint16_t mouseButtonCount) {
  PreparePage(pc);
  WriteLines(pc, kPageOne);
  WaitForPageTurn(pc, mouseFlag);

  PreparePage(pc);
  WriteLines(pc, kPageTwo);
  WaitForPageTurn(pc, mouseFlag);

  // The third page exists only with a mouse driver.
  PreparePage(pc);
  // The third page is blanked before this check, so without a mouse ShowHelp returns with rows 2
  // to 19 empty.
  if (mouseFlag == 0) return;
  WriteMousePage(pc, mouseButtonCount);
  WaitForPageTurn(pc, mouseFlag);
}

}  // namespace quirval::browser
