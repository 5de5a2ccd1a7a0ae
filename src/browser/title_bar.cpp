/*
 * Clears the screen, then draws row 1: a blank bar in the panel colour, the "Vol Label=" caption
 * at column 60 and the program's title from column 1.
 */
#include "browser/title_bar.h"

#include <string>

#include "core/version.h"
#include "console/console_output.h"
#include "console/screen.h"

namespace quirval::browser {

using console::ConsoleClear;
using console::ScreenPrint;
using console::ScreenPrintKeep;
using core::kProgramTitle;

void DrawTitleBar(machine::Machine& pc, const Theme& theme) {
  ConsoleClear(pc);
  ScreenPrint(pc, std::string(80, ' '), 0, 1, 1, theme.colours.PanelAttr);
  ScreenPrintKeep(pc, "Vol Label=", 0, 1, 60);
  // The caption is printed after the bar is painted, so it keeps the panel colour; the title then
  // takes its own colour.
  ScreenPrint(pc, kProgramTitle, 0, 1, 1, theme.colours.TitleAttr);
}

}  // namespace quirval::browser
