#include "shell/program.h"

#include "brand/brand_block.h"
#include "browser/run_options.h"
#include "browser/theme.h"
#include "dos/secrets.h"
#include "machine/machine.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"

namespace quirval::shell {

using brand::kMasterPasswordVariable;
using browser::RunOptions;
using browser::Theme;
using browser::ThemeFor;

namespace {

// Bits 4 and 5 of the equipment word: 3 is an 80 x 25 monochrome display.
bool ColourDisplay(const machine::Machine& pc) { return ((pc.EquipmentWord() >> 4) & 3) != 3; }

// The switches, the command line and the master password from the
// environment.
RunOptions ReadRunOptions(const CommandLine& line, const std::vector<std::string>& args) {
  RunOptions options = SwitchOptions(line);
  options.commandLineText = CommandTail(args);
  dos::ReadSecretEnvironment(kMasterPasswordVariable, options.masterPassword);
  return options;
}

}  // namespace

int RunProgram(machine::Machine& pc, const ProgramServices& services, const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args);
  const RunOptions options = ReadRunOptions(line, args);
  const Theme theme = ThemeFor(options.mono || !ColourDisplay(pc));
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
  if (!pc.HostSide().CanDraw()) return machine::kFailureExitStatus;
  const int status = RunStartupAndMainLoop(pc, services, options, theme);
  pc.Shutdown();
  // A fatal end: its message, gone with the program's screen, is written
  // where the user still sees it once the terminal is back.
  if (pc.EndRequested()) {
    pc.WriteStderr(pc.EndMessage());
    return pc.EndStatus();
  }
  return status;
}

}  // namespace quirval::shell
