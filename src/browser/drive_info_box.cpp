/*
 * Draws the screen side of a drive reading and hands it to the catalogue's screenless reading.
 * DriveInfoBox receives the reading's events: it paints a progress box while the figures are read,
 * and a failure box that blocks on a key. The two ReadDriveInfo wrappers build that box in the
 * given or the listing's colours and run the catalogue's reading through it. A failure is then
 * noted as the last error shown.
 */
#include "browser/drive_info_box.h"

#include "browser/last_error.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using catalogue::DriveFigures;
using catalogue::DriveInfoOutcome;
using catalogue::DriveInfoStep;
using console::GetKeyAt;
using console::MessageNumber;
using console::ScreenBox;
using console::ScreenPrint;
using console::kHiddenCursor;

namespace {

constexpr uint16_t kPage = 0;

}  // namespace

// kNone, and any value not listed, falls through to the empty text, so a failure box for it shows
// only its error line.
const char* DriveInfoFailureText(DriveInfoStep step) {
  switch (step) {
    case DriveInfoStep::kCurrentDirectory:
      return "OCLOG 028 Error Reading Drive!";
    case DriveInfoStep::kFreeSpace:
      return "OCLOG 029 Calculating space!!!";
    case DriveInfoStep::kNone:
      break;
  }
  return "";
}

void DriveInfoBox::Reading(const std::string& letter) {
  ScreenBox(pc_, boxAttr_, 2, boxAttr_, kPage, 10, 25, 15, 63);
  ScreenPrint(pc_, "Reading system info! for drive " + letter, kPage, 12, 28, textAttr_);
}

void DriveInfoBox::Failed(DriveInfoStep step, int code) {
  ScreenBox(pc_, errorAttr_, 2, errorAttr_, kPage, 14, 30, 17, 61);
  ScreenPrint(pc_, DriveInfoFailureText(step), kPage, 15, 31, errorAttr_);
  ScreenPrint(pc_, "Error =" + MessageNumber(code), kPage, 16, 37, errorAttr_);
  uint16_t shift = 0, scan = 0, character = 0;
  // The key read is thrown away: the call only holds the failure box on screen until a key comes.
  GetKeyAt(pc_, kHiddenCursor, kPage, 0, 0, shift, scan, character);
}

std::optional<DriveFigures> ReadDriveInfo(machine::Machine& pc, dos::DosFiles& dos, std::string& drive,
                                          uint8_t boxAttr, uint8_t textAttr, uint8_t errorAttr,
                                          ShownError& lastShown) {
  DriveInfoBox box(pc, boxAttr, textAttr, errorAttr);
  // The host error from before the reading is passed to NoteShownError along with the one after
  // it.
  const dos::HostErrorInfo before = dos.LastHostError();
  const DriveInfoOutcome outcome = ReadDriveInfo(dos, drive, box);
  if (outcome.Failed()) NoteShownError(lastShown, outcome.code, before, dos.LastHostError());
  return outcome.figures;
}

std::optional<DriveFigures> ReadDriveInfo(BrowserState& state, std::string& drive) {
  const ColourScheme& colours = state.Colours();
  return ReadDriveInfo(state.pc, state.dos, drive, colours.BoxAttr, colours.WorkingAttr, colours.AlertAttr,
                       state.session.lastShownError);
}

}  // namespace quirval::browser
