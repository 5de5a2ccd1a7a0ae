#include "shell/command_line.h"

#include "terminal/screen.h"

namespace quirval {

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return tail;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  std::string tail = CommandTail(args);
  tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size()
                                                                  : tail.find_first_not_of(' '));
  UpperCaseInPlace(tail);
  const auto has = [&tail](std::string_view text) { return tail.find(text) != std::string::npos; };
  CommandLine line;
  line.mono = has("/C");
  line.recurse = has("/S");
  line.brandedOnly = has("/B");
  line.ems = has("/E");
  line.brandable = has("/X");
  line.usage = has("?");
  for (const auto& arg : args) {
    if (arg == "--help") line.usage = true;
    if (arg == "--version") line.version = true;
  }
  return line;
}

void ApplySwitches(const CommandLine& line, Settings& settings) {
  if (line.recurse) settings.NoRecursion = 0;
  if (line.brandedOnly) settings.BrandedOnly = 1;
  if (line.ems) settings.EmsRequested = 1;
  if (line.brandable) settings.BrandableOnly = 1;
}

std::string VersionLine() { return std::string(kProgramTitle) + " for Linux terminals"; }

std::string UsageText() {
  const std::string_view lines[] = {
      "",
      "",
      "Usage: quirval [<drive:path>]  [/C,/B,/S]",
      "       Example:  quirval ",
      "",
      "                 quirval  /S",
      "",
      "",
      " /S    <=== Do subdirectories",
      " /B    <=== Branded files only.",
      " /C    <=== Force monochrome monitor.",
      " /E    <=== Force EMS memory usage.",
      " /X    <=== Com and Exe files only.",
      "",
  };
  std::string text;
  for (const auto line : lines) {
    text += line;
    text += '\n';
  }
  text += VersionLine() + "\n\n";
  return text;
}

}  // namespace quirval
