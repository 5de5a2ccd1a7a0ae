// The command line: a directory to start in, switches found anywhere in the
// rest of the command tail, the usage text and the version line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browser/run_options.h"
#include "core/version.h"
#include "dos/dos_files.h"

namespace quirval::shell {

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
  // The first argument that is neither a switch word nor an existing
  // directory, with the reason ("No such directory", "Not a directory",
  // "Permission denied"): a usage error.
  std::string badDirectory;
  std::string badDirectoryReason;
  // The first argument starting with "--" that is neither --help nor
  // --version (nor "--" itself, the end of the options): a usage error.
  std::string unknownOption;
};

// A switch word: nothing but switches, each "/" and one letter (in either
// case), "?" and "," ("/S", "/s/b", "/C,/B", "?"). Switches are looked for
// in these words only; any other argument names a directory.
bool IsSwitchWord(std::string_view arg);

// The command tail is the arguments joined by single spaces.
std::string CommandTail(const std::vector<std::string>& args);
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The drives a run with this command line sees: with a start directory,
// C: is that directory and the default drive, as if the program had been
// started in it.
dos::DosConfig StartingDrives(const CommandLine& line, dos::DosConfig drives);

// The one-line complaint about an unknown option (control bytes shown as
// "?", so the terminal never gets them), without the line end.
std::string UnknownOptionLine(const std::string& option);
// The same about a directory argument: "quirval: /no/such/dir: No such
// directory".
std::string BadDirectoryLine(const std::string& directory, const std::string& reason);
// The exit status of a usage error.
constexpr int kUsageErrorStatus = 2;
// The options the switches "/S", "/B", "/E", "/X" and "/C" set.
browser::RunOptions SwitchOptions(const CommandLine& line);

std::string UsageText();
std::string VersionLine();

}  // namespace quirval::shell
