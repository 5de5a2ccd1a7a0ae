// qvbrand: shows, brands and unbrands the files named on its command line,
// with the brand code and file operations behind the listing's B and U, so a
// file branded by one reads the same in the other. It draws no screen: one
// line (or one JSON object) per file on standard output, errors on standard
// error.
//
//   qvbrand show [--json] [-r] FILE...
//   qvbrand brand --text TEXT [--base N] [--offset N] [-r] [--allow-signed] FILE...
//   qvbrand unbrand [--base N] [--offset N] [-r] FILE...
//
// A file is found, checked and changed through one open of it: its
// directory is opened once and the file beneath that directory by the DOS
// services (a symbolic link is followed only when its owner is the user
// running qvbrand or owns the file it points to); every check is made on
// what was opened. -r walks a tree by directory descriptors
// (dos/host_tree_walk.h) and never follows a link.
//
// Exit status: 0 every file done, 1 some files failed (each named on
// standard error with the reason), 2 a usage error (nothing touched).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "brand/brand_block.h"
#include "fileops/file_primitives.h"

namespace quirval::qvbrand {

enum class ToolCommand { kShow, kBrand, kUnbrand };

constexpr int kToolAllDone = 0;
constexpr int kToolSomeFailed = 1;
constexpr int kToolUsageError = 2;

// Where the secrets come from when no file is named: never the command line,
// which every user's process list shows. Without either, the password of a
// locked brand that must change is asked for on the terminal.
inline constexpr const char* kPasswordVariable = "QUIRVAL_PASSWORD";

// The longest password the password dialog takes.
constexpr int kMaxPasswordLength = 30;

struct ToolOptions {
  ToolCommand command = ToolCommand::kShow;
  bool help = false;
  bool version = false;
  bool json = false;
  bool recursive = false;    // named directories are walked
  bool allowSigned = false;  // signed executables are branded too
  std::string text;  // brand: 1 to 30 code page 437 bytes, not all blank
  int base = brand::BrandKey{}.base;
  int fileOffset = 0;
  std::string passwordFile;        // empty: QUIRVAL_PASSWORD
  std::string masterPasswordFile;  // empty: QUIRVAL_MASTER_PASSWORD
  std::vector<std::string> files;
};

// Reads the arguments (the program name left out). A usage error gives
// false and its message.
bool ParseToolArguments(const std::vector<std::string>& args, ToolOptions& options,
                        std::string& error);

// The key the files are read and branded with: base and offset from the
// options, the password and master password from their files or variables
// (passwordGiven: one of the two named a password). Before a secret is read
// the process is kept out of core dumps.
bool LoadBrandKey(const ToolOptions& options, brand::BrandKey& key, bool& passwordGiven, std::string& error);

std::string ToolUsageText();

// What failed, in words: "cannot open the file: permission denied (DOS
// error 5)", "no space left on device".
std::string FailureWords(const fileops::FileFailure& failure);


// The whole tool: returns the exit status.
int RunBrandTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quirval::qvbrand
