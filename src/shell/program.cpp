#include "shell/program.h"

#include "brand/brand_block.h"
#include "dos/environment.h"
#include "machine/platform.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "fileops/file_primitives.h"
#include "shell/settings.h"

namespace quirval {

namespace {

// Bits 4 and 5 of the equipment word: 3 is an 80 x 25 monochrome display.
bool ColourDisplay(const platform::Machine& pc) { return ((pc.EquipmentWord() >> 4) & 3) != 3; }

void InitialiseSettings(Settings& settings) {
  settings = Settings{};
  settings.CopyBuffer.assign(kCopyBufferWords, 0);
  platform::GetEnvironment(kMasterPasswordVariable, settings.MasterPassword);
}

void ChooseColours(const platform::Machine& pc, const CommandLine& line, Settings& settings) {
  settings.MonoDisplay = line.mono || !ColourDisplay(pc);
  settings.Colours = settings.MonoDisplay ? kMonoScheme : kColourScheme;
}

}  // namespace

int RunProgram(platform::Machine& pc, const ProgramServices& services, const std::vector<std::string>& args) {
  Settings settings;
  InitialiseSettings(settings);
  const CommandLine line = ParseCommandLine(args);
  settings.CommandLineText = CommandTail(args);
  ChooseColours(pc, line, settings);
  ApplySwitches(line, settings);
  if (!line.unknownOption.empty()) {
    pc.WriteStderr(UnknownOptionLine(line.unknownOption) + "\n" + UsageText());
    return kUsageErrorStatus;
  }
  if (line.usage) {
    pc.WriteStdout(UsageText());
    return 0;
  }
  if (line.version) {
    pc.WriteStdout(VersionLine() + "\n");
    return 0;
  }
  if (!line.badDirectory.empty()) {
    pc.WriteStderr(BadDirectoryLine(line.badDirectory, line.badDirectoryReason) + "\n");
    return kUsageErrorStatus;
  }
  if (!pc.HostSide().CanDraw()) return platform::kFailureExitStatus;
  const int status = RunStartupAndMainLoop(pc, services, settings);
  pc.Shutdown();
  // A fatal end: its message, gone with the program's screen, is written
  // where the user still sees it once the terminal is back.
  if (pc.EndRequested()) {
    pc.WriteStderr(pc.EndMessage());
    return pc.EndStatus();
  }
  return status;
}

}  // namespace quirval
