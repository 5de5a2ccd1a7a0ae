// What a run was started with: the switches of its command line, the
// command line itself and the master password from its environment. The
// shell reads them once at start; everything after takes them as const.
#pragma once

#include <string>

#include "dos/secrets.h"

namespace quirval::browser {

struct RunOptions {
  // The listing starts with these three; the user may turn them over at
  // run time in the listing's own copy (BrowserSession).
  bool recurse = false;        // "/S": subdirectories too
  bool brandedOnly = false;    // "/B": branded files only
  bool brandableOnly = false;  // "/X": .COM, .EXE and .ZIP files only
  bool emsRequested = false;   // "/E": the record arrays in expanded memory
  bool mono = false;           // "/C": the monochrome colours
  std::string commandLineText;  // the command tail, as the information screen shows it
  // The master password of the brand lock (QUIRVAL_MASTER_PASSWORD); empty:
  // there is none.
  dos::SecretString masterPassword;
};

}  // namespace quirval::browser
