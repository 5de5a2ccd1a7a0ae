// A drive's reading as the screen shows it. DriveInfoBox draws the
// reading's events: the "Reading system info!" box while the figures are
// read, and a failure in a box of its own that waits for a key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser/browser_session.h"
#include "browser/browser_state.h"
#include "catalogue/drive_info.h"
#include "dos/dos_files.h"
#include "machine/machine.h"

namespace quirval::browser {

// Reading: a double-line box (rows 10-15, columns 25-63) in the box colour
// and "Reading system info! for drive " with the letter at row 12, column
// 28 in the text colour. A failure: a double-line box (rows 14-17, columns
// 30-61) in the error colour, the step's text at row 15, column 31, "Error
// =" and the code at row 16, column 37, then a wait for a key.
class DriveInfoBox : public catalogue::DriveInfoStatus {
 public:
  DriveInfoBox(machine::Machine& pc, uint8_t boxAttr, uint8_t textAttr, uint8_t errorAttr)
      : pc_(pc), boxAttr_(boxAttr), textAttr_(textAttr), errorAttr_(errorAttr) {}
  void Reading(const std::string& letter) override;
  void Failed(catalogue::DriveInfoStep step, int code) override;

 private:
  machine::Machine& pc_;
  uint8_t boxAttr_;
  uint8_t textAttr_;
  uint8_t errorAttr_;
};

// The text a failed step shows ("OCLOG 028 Error Reading Drive!", ...).
const char* DriveInfoFailureText(catalogue::DriveInfoStep step);

// Reads the drive's figures (as the reading without a screen does) while
// a DriveInfoBox in these colours shows them: drive comes back as the
// drive's current directory, or "-1" once the failure was shown and a key
// pressed. Gives back the figures read (none when the drive could not be
// read); a failure is noted as the last error shown.
std::optional<catalogue::DriveFigures> ReadDriveInfo(machine::Machine& pc, dos::DosFiles& dos, std::string& drive,
                                          uint8_t boxAttr, uint8_t textAttr, uint8_t errorAttr,
                                          ShownError& lastShown);
// The same for a command of the listing: in the box, working and alert
// colours, a failure noted as the session's last error.
std::optional<catalogue::DriveFigures> ReadDriveInfo(BrowserState& state, std::string& drive);

}  // namespace quirval::browser
