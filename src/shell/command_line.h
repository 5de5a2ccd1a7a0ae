// The command line: switches found anywhere in the command tail, the usage
// text and the version line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/version.h"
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
};

// The command tail is the arguments joined by single spaces.
std::string CommandTail(const std::vector<std::string>& args);
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// Applies "/S", "/B", "/E" and "/X".
void ApplySwitches(const CommandLine& line, Settings& settings);

std::string UsageText();
std::string VersionLine();

}  // namespace quirval
