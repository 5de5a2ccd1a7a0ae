#include "shell/program.h"

#include "platform/environment.h"
#include "platform/platform.h"
#include "shell/command_line.h"
#include "shell/settings.h"
#include "shell/title_bar.h"
#include "terminal/keyboard.h"

namespace quirval {

namespace {

// Bits 4 and 5 of the equipment word: 3 is an 80 x 25 monochrome display.
bool ColourDisplay() { return ((platform::Pc().EquipmentWord() >> 4) & 3) != 3; }

void InitialiseSettings(Settings& settings) {
  settings = Settings{};
  settings.CopyBuffer.assign(kCopyBufferWords, 0);
  platform::GetEnvironment("QUIRVAL_MASTER_PASSWORD", settings.MasterPassword);
}

void ChooseColours(const CommandLine& line, Settings& settings) {
  settings.MonoDisplay = line.mono || !ColourDisplay();
  settings.Colours = settings.MonoDisplay ? kMonoScheme : kColourScheme;
}

// Until the listing exists the program shows its title bar and ends at the
// first key or mouse button.
void ShowTitleUntilInput(Settings& settings) {
  DrawTitleBar(settings);
  MouseReset(settings.MouseButtonCount);
  settings.TreeMouse = settings.MouseButtonCount != 0 ? 1 : 0;
  uint16_t charCode = 0, scanCode = 0, left = 0, right = 0;
  WaitKeyOrMouse(settings.TreeMouse, charCode, scanCode, left, right);
}

}  // namespace

int RunProgram(const std::vector<std::string>& args) {
  Settings settings;
  InitialiseSettings(settings);
  const CommandLine line = ParseCommandLine(args);
  ChooseColours(line, settings);
  ApplySwitches(line, settings);
  if (line.usage) {
    platform::Pc().WriteStdout(UsageText());
    return 0;
  }
  if (line.version) {
    platform::Pc().WriteStdout(VersionLine() + "\n");
    return 0;
  }
  ShowTitleUntilInput(settings);
  platform::Pc().Shutdown();
  return 0;
}

}  // namespace quirval
