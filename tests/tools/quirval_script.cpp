// Runs the whole program headless on real directories and types a key
// script into it, so a shell test can watch it (strace, ulimit, another
// user) without a terminal:
//
//   quirval_script [--arg SWITCH]... [--screen] [--messages FILE] C=/dir [D=/dir]... -- TOKEN...
//
// Tokens, typed in order, each once the program waits for input again:
//   Enter Esc Space Tab Backspace Up Down Left Right Home End PgUp PgDn Ins Del
//   CtrlEnd F1..F12   a named key
//   x                 a single character is typed as itself
//   text:WORDS        each character of WORDS typed in turn
//   run:COMMAND       /bin/sh -c COMMAND while the program waits (files
//                     swapped under it); a failing command ends the script
//   screen            prints the 25 rows of the screen as they are now
// After the last token the program is stopped if it still waits for input.
// --screen prints the last screen at the end. --messages writes to FILE
// every text the message line (row 24) showed on the way, one line each
// as it changed, so a message the program takes away again after a
// second can be read. Exit status: the program's
// own when it ended, 0 when the script stopped it, 2 for a bad script, 3
// when a run: command failed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/keymap.h"
#include "testing/headless.h"

namespace {

using quirval::HeadlessRun;
using namespace quirval::dos;
using namespace quirval::machine;
using namespace quirval::testing_support;

struct Script {
  std::vector<std::string> programArgs;
  DosConfig drives;
  std::vector<std::string> tokens;
  bool finalScreen = false;
  std::string messagesFile;
};

std::optional<KeyPair> NamedKey(const std::string& token) {
  static const std::map<std::string, KeyPair> keys = {
      {"Enter", CharKey(13)},          {"Esc", CharKey(27)},
      {"Space", CharKey(' ')},         {"Tab", CharKey(9)},
      {"Backspace", CharKey(8)},       {"Up", ScanKey(kScanUp)},
      {"Down", ScanKey(kScanDown)},    {"Left", ScanKey(kScanLeft)},
      {"Right", ScanKey(kScanRight)},  {"Home", ScanKey(kScanHome)},
      {"End", ScanKey(kScanEnd)},      {"PgUp", ScanKey(kScanPgUp)},
      {"PgDn", ScanKey(kScanPgDn)},    {"Ins", ScanKey(kScanIns)},
      {"Del", ScanKey(kScanDel)},      {"CtrlEnd", ScanKey(kScanCtrlEnd)},
  };
  if (const auto found = keys.find(token); found != keys.end()) return found->second;
  if (token.size() >= 2 && token[0] == 'F') {
    const int number = std::atoi(token.c_str() + 1);
    if (number >= 1 && number <= 12 && token == "F" + std::to_string(number)) return FunctionKey(number);
  }
  if (token.size() == 1) return CharKey(static_cast<uint8_t>(token[0]));
  return std::nullopt;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Every token understood before anything runs: a typo never half-runs.
bool TokenKnown(const std::string& token) {
  return StartsWith(token, "text:") || StartsWith(token, "run:") || token == "screen" ||
         NamedKey(token).has_value();
}

bool ParseDrive(const std::string& word, DosConfig& config) {
  if (word.size() < 3 || word[1] != '=') return false;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  if (letter < 'A' || letter > 'Z') return false;
  config.drives.push_back({letter, word.substr(2)});
  return true;
}

bool ParseArguments(int argc, char** argv, Script& script) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word == "--screen") {
      script.finalScreen = true;
    } else if (word == "--messages" && i + 1 < argc) {
      script.messagesFile = argv[++i];
    } else if (word == "--arg" && i + 1 < argc) {
      script.programArgs.push_back(argv[++i]);
    } else if (!ParseDrive(word, script.drives)) {
      std::cerr << "quirval_script: not a drive mapping (X=/dir): " << word << "\n";
      return false;
    }
  }
  for (++i; i < argc; ++i) {
    if (!TokenKnown(argv[i])) {
      std::cerr << "quirval_script: unknown token: " << argv[i] << "\n";
      return false;
    }
    script.tokens.push_back(argv[i]);
  }
  return true;
}

// The texts of the message line in the screens presented since the last
// call, each once as it changed; recording starts afresh.
class MessageLog {
 public:
  explicit MessageLog(const std::string& path) : path_(path) {}
  bool On() const { return !path_.empty(); }
  void Take(HeadlessRun& run) {
    if (!On()) return;
    for (const quirval::machine::VideoMemory& screen : run.Host().Recorded()) {
      // Columns 2 to 79: the frame around the line is no message.
      const std::string row = quirval::testing_support::RowText(screen, 24).substr(1, 78);
      const size_t first = row.find_first_not_of(' ');
      const std::string text =
          first == std::string::npos ? "" : row.substr(first, row.find_last_not_of(' ') - first + 1);
      if (text != last_ && !text.empty()) texts_ += text + "\n";
      last_ = text;
    }
    run.Host().RecordPresents(true);
  }
  bool Write() const {
    if (!On()) return true;
    std::ofstream out(path_, std::ios::binary);
    out << texts_;
    return static_cast<bool>(out);
  }

 private:
  std::string path_;
  std::string texts_;
  std::string last_;
};

void PrintScreen(HeadlessRun& run) {
  for (int row = 1; row <= 25; ++row) std::cout << run.Row(row) << "\n";
  std::cout.flush();
}

// Types one token; false when a run: command failed.
bool Type(HeadlessRun& run, const std::string& token) {
  if (StartsWith(token, "text:")) {
    run.Text(token.substr(5));
  } else if (StartsWith(token, "run:")) {
    std::cout.flush();
    const int status = std::system(token.substr(4).c_str());
    if (status != 0) {
      std::cerr << "quirval_script: command failed (" << status << "): " << token.substr(4) << "\n";
      return false;
    }
  } else if (token == "screen") {
    PrintScreen(run);
  } else {
    run.Key(*NamedKey(token));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Script script;
  if (!ParseArguments(argc, argv, script) || script.drives.drives.empty()) {
    std::cerr << "usage: quirval_script [--arg SWITCH]... [--screen] [--messages FILE] C=/dir [D=/dir]... -- TOKEN...\n";
    return 2;
  }
  HeadlessRun run(script.programArgs, VirtualHost::Options{}, script.drives);
  MessageLog messages(script.messagesFile);
  if (messages.On()) run.Host().RecordPresents(true);
  run.Start();
  messages.Take(run);
  int status = 0;
  for (const std::string& token : script.tokens) {
    if (run.Ended()) break;
    const bool typed = Type(run, token);
    messages.Take(run);
    if (!typed) {
      status = 3;
      break;
    }
  }
  if (script.finalScreen) PrintScreen(run);
  const int programStatus = run.Finish();
  messages.Take(run);
  if (!messages.Write()) {
    std::cerr << "quirval_script: cannot write " << script.messagesFile << "\n";
    if (status == 0) status = 2;
  }
  std::cout << run.Host().Stdout();
  std::cerr << run.Host().Stderr();
  if (status != 0) return status;
  return programStatus < 0 ? 0 : programStatus;
}
