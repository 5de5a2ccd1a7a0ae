// What the browser keeps from one listing to the next, for the whole run:
// where the listing is and what it lists, the brand text and key the user
// set, the drive's drawn tree, the last error shown, the copy buffer and
// the mouse. The main loop owns the one session of a run; each listing and
// its commands work on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brand/brand_block.h"
#include "browser/run_options.h"
#include "catalogue/directory_scanner.h"
#include "catalogue/drive_info.h"
#include "dialogs/setting_dialogs.h"
#include "dos/secrets.h"

namespace quirval::browser {

// The last error number the listing showed (0: none yet), for key L to
// tell what it stood for: the host's errno and the host path it was about
// when the host gave an account of it (hostErrno 0: none), else what the
// number means; and whether L has told it since it was shown.
struct ShownError {
  int number = 0;
  int hostErrno = 0;
  std::string hostPath;
  std::string meaning;
  bool told = false;
};

struct BrowserSession {
  // Where the listing is.
  std::string currentDrive;  // one letter, empty until known
  catalogue::DriveFigures drive;        // the figures of the drive last read
  // The figures are another drive's: a copy or move read its target's.
  bool volumeInfoElsewhere = false;
  std::string scanPath;  // the directory the next scan reads
  int16_t fileCount = 0;  // the records of the file array the listing shows

  // What it lists: the mask, and the switches as the user last set them.
  std::string maskName = "*";
  std::string maskExt = "*";
  bool recurse = false;
  bool brandedOnly = false;
  bool brandableOnly = false;

  // The drive's drawn tree: its records in the directory array (0: not yet
  // read for this drive), and the directories the array could not hold
  // (dirLeftOutAtLeast: the count was cut short, there are more).
  uint16_t dirRecordCount = 0;
  int64_t dirLeftOut = 0;
  bool dirLeftOutAtLeast = false;

  // What B brands with, and the key brands are read and made with.
  std::string brandText = std::string(dialogs::kBrandTextLength, ' ');
  dos::SecretString password;
  uint16_t scrambleBase = brand::kDefaultScrambleBase;
  int16_t fileOffset = 0;  // -99 to 999

  ShownError lastShownError;
  std::vector<uint16_t> copyBuffer;
  uint16_t mouseButtonCount = 0;  // 0: no mouse
  uint16_t treeMouse = 0;         // 1: the drawn tree answers the mouse
};

// A run's session as it starts: the switches of its command line, the copy
// buffer made.
BrowserSession StartingSession(const RunOptions& options);

// The brand key in force: the session's base, password and file offset
// with the run's master password.
brand::BrandKey BrandKeyOf(const BrowserSession& session, const RunOptions& options);

// What the listing's scan lists: the session's switches and the brand key
// in force.
catalogue::ScanOptions ScanOptionsOf(const BrowserSession& session, const RunOptions& options);

}  // namespace quirval::browser
