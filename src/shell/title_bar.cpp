/*
 * Draws the title screen: it clears all 80 by 25 cells, colours the top row, then writes the
 * volume label prompt and the program title on it.
 */
#include "shell/title_bar.h"

#include <string>

#include "shell/command_line.h"
#include "terminal/screen.h"

namespace quirval {

namespace {

void ClearScreen() {
  ScreenPrint(std::string(80 * 25, ' '), 0, 1, 1, 0x07);
}

}  // namespace

void DrawTitleBar(const Settings& settings) {
  ClearScreen();
  ScreenPrint(std::string(80, ' '), 0, 1, 1, settings.Colours.PanelAttr);
  ScreenPrintKeep("Vol Label=", 0, 1, 60);
  ScreenPrint(kProgramTitle, 0, 1, 1, settings.Colours.TitleAttr);
}

}  // namespace quirval
