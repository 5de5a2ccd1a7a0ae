#include "browser/title_bar.h"

#include <string>

#include "core/version.h"
#include "terminal/console_output.h"
#include "terminal/screen.h"

namespace quirval {

void DrawTitleBar(const Settings& settings) {
  ConsoleClear(platform::Pc());
  ScreenPrint(platform::Pc(), std::string(80, ' '), 0, 1, 1, settings.Colours.PanelAttr);
  ScreenPrintKeep(platform::Pc(), "Vol Label=", 0, 1, 60);
  ScreenPrint(platform::Pc(), kProgramTitle, 0, 1, 1, settings.Colours.TitleAttr);
}

}  // namespace quirval
