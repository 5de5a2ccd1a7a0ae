// The command line: a directory to start in, switches found anywhere in the
// rest of the command tail, the usage text and the version line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/version.h"
#include "dos/dos_files.h"
#include "shell/settings.h"

namespace quirval {

struct CommandLine {
  bool mono = false;        // "/C"
  bool recurse = false;     // "/S"
  bool brandedOnly = false; // "/B"
  bool ems = false;         // "/E"
  bool brandable = false;   // "/X"
  bool usage = false;       // "?" or --help
  bool version = false;     // --version
  // The first argument that names an existing directory, resolved; the
  // listing starts there. Linux paths hold "/" and "?", so no switch is
  // looked for inside it.
  std::string startDirectory;
  // The first argument starting with "--" that is neither --help nor
  // --version: a usage error.
  std::string unknownOption;
};

// The command tail is the arguments joined by single spaces.
std::string CommandTail(const std::vector<std::string>& args);
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The drives a run with this command line sees: with a start directory,
// C: is that directory and the default drive, as if the program had been
// started in it.
platform::DosConfig StartingDrives(const CommandLine& line, platform::DosConfig drives);

// The one-line complaint about an unknown option (control bytes shown as
// "?", so the terminal never gets them), without the line end.
std::string UnknownOptionLine(const std::string& option);
// The exit status of a usage error.
constexpr int kUsageErrorStatus = 2;
// Applies "/S", "/B", "/E" and "/X".
void ApplySwitches(const CommandLine& line, Settings& settings);

std::string UsageText();
std::string VersionLine();

}  // namespace quirval
