/*
 * Turns the argument list into a CommandLine and builds the lines the shell prints about it.
 * ParseCommandLine sorts each argument into a long option, a switch word or a directory name.
 * Switch words are joined into a tail that FindSwitches scans by substring once every argument is
 * sorted. Directory names are resolved through the host path functions, and only the first good
 * one and the first bad one are kept. StartingDrives and SwitchOptions then carry the result into
 * the drive configuration and the run options.
 */
#include "shell/command_line.h"

#include <algorithm>

#include "dos/host_paths.h"
#include "console/screen.h"

namespace quirval::shell {

using browser::RunOptions;
using console::UpperCaseInPlace;
using core::kProgramTitle;

// Empty entries still add their separator, so {"", "/S"} gives " /S".
std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return tail;
}

namespace {

bool IsLongOption(const std::string& arg) { return arg.rfind("--", 0) == 0; }

// The resolved directory the argument names, or "" with the reason.
std::string ExistingDirectory(const std::string& arg, std::string& reason) {
  reason.clear();
  if (arg.empty()) {
    reason = "No such directory";
    return "";
  }
  // ExamineHostPath may set reason itself; only the unreachable case keeps that text, and the
  // other cases overwrite it.
  switch (dos::ExamineHostPath(arg, reason)) {
    case dos::HostPathKind::kDirectory:
      break;
    case dos::HostPathKind::kMissing:
      reason = "No such directory";
      return "";
    case dos::HostPathKind::kRegularFile:
    case dos::HostPathKind::kOther:
      reason = "Not a directory";
      return "";
    case dos::HostPathKind::kUnreachable:
      return "";
  }
  std::string canonical = dos::CanonicalHostPath(arg);
  // A directory that fails to resolve after the check is reported as missing.
  if (canonical.empty()) reason = "No such directory";
  return canonical;
}

// Control bytes as "?": the terminal never gets them.
std::string Printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only bytes below 0x20 and DEL change; bytes from 0x80 up pass as they are.
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return shown;
}

// Switches are looked for in the tail with leading blanks skipped and
// letters upper-cased, anywhere, as substrings.
void FindSwitches(std::string tail, CommandLine& line) {
  tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
  UpperCaseInPlace(tail);
  // The tail holds only switch words and blanks, so any match comes from a switch; "/S?" sets both
  // recurse and usage.
  const auto has = [&tail](std::string_view text) { return tail.find(text) != std::string::npos; };
  line.mono = has("/C");
  line.recurse = has("/S");
  line.brandedOnly = has("/B");
  line.ems = has("/E");
  line.brandable = has("/X");
  line.usage = has("?");
}

}  // namespace

bool IsSwitchWord(std::string_view arg) {
  if (arg.empty()) return false;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == '?' || arg[i] == ',') continue;
    const char letter = i + 1 < arg.size() ? arg[i + 1] : '\0';
    const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    // Every other character must be "/" followed by an ASCII letter, and that letter is then
    // skipped: "/SB" fails at "B", and "/S/" fails on its last "/".
    if (arg[i] != '/' || !isLetter) return false;
    ++i;
  }
  return true;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::vector<std::string> switchArgs;
  bool help = false;
  bool optionsEnded = false;
  for (const auto& arg : args) {
    // Only the first "--" ends the options; a later one is looked up as a directory.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;  // what follows names directories
    } else if (!optionsEnded && arg == "--help") {
      help = true;
    } else if (!optionsEnded && arg == "--version") {
      line.version = true;
    } else if (!optionsEnded && IsLongOption(arg)) {
      if (line.unknownOption.empty()) line.unknownOption = arg;
    } else if (!optionsEnded && IsSwitchWord(arg)) {
      switchArgs.push_back(arg);
    } else {
      std::string reason;
      const std::string directory = ExistingDirectory(arg, reason);
      if (!directory.empty()) {
        // A later existing directory adds nothing to the tail, so a "?" in its name never asks for
        // the usage text.
        if (line.startDirectory.empty()) line.startDirectory = directory;
        continue;
      }
      if (line.badDirectory.empty()) {
        line.badDirectory = arg;
        line.badDirectoryReason = reason;
      }
      // A "?" in a word that names nothing still asks for the usage text.
      if (!optionsEnded) switchArgs.push_back(arg.find('?') != std::string::npos ? "?" : "");
    }
  }
  FindSwitches(CommandTail(switchArgs), line);
  line.usage = line.usage || help;
  return line;
}

dos::DosConfig StartingDrives(const CommandLine& line, dos::DosConfig drives) {
  if (line.startDirectory.empty()) return drives;
  // drives is a copy. The C: entry is appended after any existing one, and the tests expect C: to
  // resolve to the start directory all the same.
  drives.drives.push_back(dos::DriveMapping{'C', line.startDirectory});
  drives.defaultDrive = 'C';
  return drives;
}

std::string UnknownOptionLine(const std::string& option) {
  return "quirval: unknown option '" + Printable(option) + "'";
}

std::string BadDirectoryLine(const std::string& directory, const std::string& reason) {
  // Only the directory is filtered; the reason is one of the parser's fixed texts or comes from
  // ExamineHostPath.
  return "quirval: " + Printable(directory) + ": " + reason;
}

RunOptions SwitchOptions(const CommandLine& line) {
  RunOptions options;
  options.recurse = line.recurse;
  options.brandedOnly = line.brandedOnly;
  options.emsRequested = line.ems;
  options.brandableOnly = line.brandable;
  options.mono = line.mono;
  return options;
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
  // Every line, the empty ones too, ends in a newline; the version line follows with a blank line
  // after it.
  std::string text;
  for (const auto line : lines) {
    text += line;
    text += '\n';
  }
  text += VersionLine() + "\n\n";
  return text;
}

}  // namespace quirval::shell
