#include "browser/title_bar.h"

#include <string>

#include "core/version.h"
#include "console/console_output.h"
#include "console/screen.h"

namespace quirval {

void DrawTitleBar(platform::Machine& pc, const Settings& settings) {
  ConsoleClear(pc);
  ScreenPrint(pc, std::string(80, ' '), 0, 1, 1, settings.Colours.PanelAttr);
  ScreenPrintKeep(pc, "Vol Label=", 0, 1, 60);
  ScreenPrint(pc, kProgramTitle, 0, 1, 1, settings.Colours.TitleAttr);
}

}  // namespace quirval
