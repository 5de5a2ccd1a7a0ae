/*
 * Carries out the browser's commands on the whole list of records. Records are read and written
 * one at a time through FetchRecord and StoreRecord using the shared state.record buffer, so any
 * step that keeps a fetched record must save that buffer before it stores another one. Sorting and
 * refreshing move records around, so both rebuild the tag list afterwards from the tag marks saved
 * in the records. Commands that need a new scan or directory do not do it here: they only set
 * state.exit, and the caller acts on that code.
 */
#include "browser/list_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "browser/browser.h"
#include "browser/drive_info_box.h"
#include "browser/list_rows.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_sort.h"
#include "catalogue/record_store.h"
#include "catalogue/records.h"
#include "dialogs/setting_dialogs.h"
#include "machine/keymap.h"
#include "machine/machine.h"
#include "console/console_output.h"
#include "browser/help_screen.h"
#include "browser/main_frame.h"
#include "browser/title_bar.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using catalogue::DriveFigures;
using catalogue::FileArray;
using catalogue::FileRowView;
using catalogue::SortKey;
using catalogue::SortRecords;
using catalogue::kSortAscending;
using catalogue::kSortByDate;
using catalogue::kSortByDirPath;
using catalogue::kSortByName;
using catalogue::kSortByTime;
using console::ConsoleClear;
using console::ConsoleWriteLine;
using console::GetKeyAt;
using console::MessageNumber;
using console::ScreenPrint;
using console::ScreenPrintKeep;
using console::WarningBeep;
using dialogs::AskBrandText;
using dialogs::AskDriveLetter;
using dialogs::AskFileMask;
using dialogs::AskOffset;
using dialogs::AskPassword;
using dialogs::AskScrambleBase;
using dialogs::EditedSetting;
using dialogs::FileMask;

namespace {

// One sort key offered by the menu, selected by an extended key that is identified by its scan
// code alone.
struct SortChoice {
  uint8_t scan;
  SortKey key;
};

// F7 name, F8 directory, F9 time of day, F10 date (year, month, day, then
// the time of day).
constexpr SortChoice kSortChoices[] = {
    {machine::kScanF1 + 6, kSortByName},
    {machine::kScanF1 + 7, kSortByDirPath},
    {machine::kScanF1 + 8, kSortByTime},
    {machine::kScanF1 + 9, kSortByDate},
};

// Writes to the title bar's progress field on row 1. The text is not padded, so shorter text
// leaves the end of earlier text showing; PaddedProgress exists to avoid that.
void Progress(const BrowserState& state, const std::string& text) {
  ScreenPrint(state.pc, text, 0, 1, kProgressColumn, state.Colours().ProgressAttr);
}

// Cuts or space-pads the text to kProgressWidth so the whole field is overwritten each time.
void PaddedProgress(const BrowserState& state, std::string text) {
  text.resize(kProgressWidth, ' ');
  Progress(state, text);
}

// After the records moved, the tags are found again by their marks.
void RebuildTagList(BrowserState& state, bool stopWhenAllFound) {
  // expected is the tag count from before the records moved. When stopWhenAllFound is true, the
  // scan ends as soon as that many marks are found. The callers only call this when taggedCount is
  // above 0; with 0 expected and the stop on, it would stop after record 1.
  const int expected = state.taggedCount;
  state.tags.Clear();
  int found = 0;
  // Records are numbered from 1 to FileCount.
  for (int i = 1; i <= state.FileCount(); ++i) {
    FetchRecord(state, i);
    if (FileRowView(state.record).Tagged()) {
      state.tags.Append(i);
      ++found;
    }
    if (stopWhenAllFound && found >= expected) break;
    Progress(state, "Re-tagging" + MessageNumber(i));
  }
  // The count becomes the number of marks actually found, which can be lower than expected after
  // Refresh.
  state.taggedCount = found;
}

// Puts the cursor on record 1, or on 0 when the list is empty, with the list scrolled to the top
// and the cursor on the first list row (8).
void ToFirstRecord(BrowserState& state) {
  state.current = state.FileCount() > 0 ? 1 : 0;
  state.top = 0;
  state.cursorRow = 8;
}

// Clears the console, reports the sort status, and asks the machine to end with the failure exit
// status.
void SortFailed(machine::Machine& pc, int status) {
  ConsoleClear(pc);
  ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc,
                   "Orvendacraft Error Sorting records OCLOG 007 Error=" + MessageNumber(status));
  pc.RequestEnd(machine::kFailureExitStatus);
}

// The drive's figures read again: its volume label and space, and the
// drive's current directory with them.
void ReadVolumeOf(BrowserState& state, char drive) {
  // Reads the figures for the drive given as one letter. If the read gives nothing, the session
  // keeps its previous drive figures.
  std::string driveText(1, drive);
  const std::optional<DriveFigures> figures = ReadDriveInfo(state, driveText);
  if (figures) state.session.drive = *figures;
}

// Keeps what a setting's form gave back; true when it changed.
template <typename T, typename Edited>
bool Keep(T& setting, Edited edited) {
  // The form's value is always moved into the setting, even when the form reports no change.
  setting = std::move(edited.value);
  return edited.changed;
}

// F9: the file mask, and the two switches its form also sets.
bool EditFileMask(BrowserState& state) {
  // Packs the four session fields into the form's FileMask. All four are written back whether or
  // not the form reports a change.
  BrowserSession& session = state.session;
  const FileMask mask{session.maskName, session.maskExt, session.recurse, session.brandableOnly};
  const EditedSetting<FileMask> edited = AskFileMask(state.pc, mask, state.Colours().NormalAttr);
  session.maskName = edited.value.name;
  session.maskExt = edited.value.ext;
  session.recurse = edited.value.recurse;
  session.brandableOnly = edited.value.brandableOnly;
  return edited.changed;
}

}  // namespace

// Blanks legend rows 21 to 23, shows the prompt, and waits for a single key. Only F7 to F10 sort
// the records. Every other key, Esc included, just restores the legend and clears the progress
// field. On a sort error the function returns at once, and the legend is not redrawn.
void SortMenu(BrowserState& state) {
  const ColourScheme& colours = state.Colours();
  for (int row = 21; row <= 23; ++row) {
    ScreenPrint(state.pc, std::string(78, ' '), 0, row, 2, colours.PanelAttr);
  }
  ScreenPrintKeep(state.pc, "Choose the sorting method desired", 0, 21, 25);
  ScreenPrintKeep(state.pc, "F7 = by Name   F8 = by Dos Path   F9 = Time   F10 Date   Esc = return",
                  0, 22, 6);
  uint16_t shift = 0, scan = 0, character = 0;
  GetKeyAt(state.pc, 0, 0, 0, 0, shift, scan, character);
  for (const auto& choice : kSortChoices) {
    // A nonzero character means an ordinary key. The sort keys are extended keys, so a matching
    // scan code with a character does not count.
    if (character != 0 || scan != choice.scan) continue;
    Progress(state, "Sorting!");
    int status = 0;
    // Sorts all FileCount records in ascending order on the chosen key. Any nonzero status is
    // treated as fatal.
    SortRecords(state.records, state.FileCount(), FileArray, kSortAscending, choice.key, status);
    if (status != 0) {
      SortFailed(state.pc, status);
      return;
    }
    // The tag list holds record numbers, and those are out of date once the records move, so the
    // tags are found again from their marks.
    if (state.taggedCount > 0) RebuildTagList(state, true);
    ToFirstRecord(state);
    break;
  }
  DrawKeyLegend(state.pc, colours.TitleAttr, colours.PanelAttr, state.session.drive.volumeLabel);
  ClearProgressField(state.pc, state.theme);
}

// Always asks for a re-scan. When the volume figures came from elsewhere, it first re-reads them
// for the drive named by the first character of the current directory; an empty directory skips
// that read.
void QuickReread(BrowserState& state) {
  const BrowserSession& session = state.session;
  state.exit = BrowserExit::kRescan;
  if (session.volumeInfoElsewhere && !session.drive.currentDirectory.empty()) {
    ReadVolumeOf(state, session.drive.currentDirectory[0]);
  }
}

// Squeezes deleted records out of the list. Records before the first deleted one stay where they
// are. From the first deleted record on, every slot is blanked, and each record that is kept is
// stored again at writePos. Example with A, D (deleted), B: A stays at slot 1, D's slot is blanked
// and fileCount drops from 3 to 2, then slot 3 is blanked and B is stored at slot 2.
void Refresh(BrowserState& state) {
  BrowserSession& session = state.session;
  // The count is taken before the loop because session.fileCount goes down as deleted records are
  // dropped.
  const int count = session.fileCount;
  const std::string emptyRecord(1, '\0');  // a one-character text of code 0
  int writePos = 0;
  bool found = false;
  for (int i = 1; i <= count; ++i) {
    PaddedProgress(state, "Working =" + MessageNumber(i));
    FetchRecord(state, i);
    const bool deleted = FileRowView(state.record).Deleted();
    if (deleted || found) {
      // StoreRecord writes whatever is in state.record, so the fetched record is set aside while a
      // blank record is stored, then put back so it can be moved.
      const std::string kept = state.record;
      state.record = emptyRecord;
      StoreRecord(state, i, "Storing records in refresh 1");
      state.record = kept;
    }
    if (deleted) {
      found = true;
      --session.fileCount;
    } else {
      ++writePos;
      if (found) StoreRecord(state, writePos, "Storing records in refresh 2");
    }
  }
  // The list must not claim more visible rows than there are records left.
  state.visibleRows = std::min<int>(state.visibleRows, session.fileCount);
  if (found) {
    // This is a full scan rather than a stop-early one: deleted records may have carried tags, so
    // fewer than expected may remain.
    if (state.taggedCount > 0) RebuildTagList(state, false);
    ToFirstRecord(state);
    RedrawScreen(state, false);
  }
  ClearProgressField(state.pc, state.theme);
}

// The label is written at the same cell that DrawHeadsAndTotals uses for it.
void BrandedOnlySwitch(BrowserState& state) {
  BrowserSession& session = state.session;
  session.brandedOnly = !session.brandedOnly;
  ScreenPrintKeep(state.pc, session.brandedOnly ? "Only On " : "Only Off", 0, 3, 72);
  state.exit = BrowserExit::kRescan;
}

// Recursion can only be turned on when the mask is "*" for both name and extension; otherwise the
// label shows "Invalid-F9!" and recursion stays off. Turning it off always works. Unlike the
// branded-only switch, this does not ask for a re-scan.
void RecursionSwitch(BrowserState& state) {
  BrowserSession& session = state.session;
  const char* text;
  if (!session.recurse) {
    if (session.maskName == "*" && session.maskExt == "*") {
      session.recurse = true;
      text = "Recurse On ";
    } else {
      text = "Invalid-F9!";
    }
  } else {
    session.recurse = false;
    text = "Recurse Off";
  }
  ScreenPrintKeep(state.pc, text, 0, 3, 59);
}

// Only the column head changes here; the rows show the new column the next time they are drawn.
void TimeViewSwitch(BrowserState& state) {
  state.timeView = !state.timeView;
  ScreenPrintKeep(state.pc, state.timeView ? "Time" : "Date", 0, 7, 33);
}

// Pressing this while already in brand view only beeps. Rows already on screen are not redrawn
// here.
void BrandView(BrowserState& state) {
  if (!state.pathView) {
    WarningBeep(state.pc);
    return;
  }
  state.pathView = false;
  ScreenPrintKeep(state.pc, "Brand Information", 0, 7, 51);
}

void PathView(BrowserState& state) {
  if (state.pathView) {
    WarningBeep(state.pc);
    return;
  }
  state.pathView = true;
  ScreenPrintKeep(state.pc, "    Dos Path     ", 0, 7, 51);
}

// An empty answer means the dialog was cancelled. Drives A and B are read again even when the
// letter has not changed. If the read fails, the screen is redrawn and the function returns false
// with the session unchanged. On success, the new figures replace the old ones, the directory
// record count is reset, and the current drive becomes the first character of driveText as it is
// after the read.
bool DriveChange(BrowserState& state) {
  BrowserSession& session = state.session;
  const ColourScheme& colours = state.Colours();
  const std::string letter = AskDriveLetter(state.pc, session.currentDrive, colours.BoxAttr, colours.HeadAttr);
  if (letter.empty()) {
    RedrawScreen(state, false);
    return false;
  }
  const bool removable = letter == "A" || letter == "B";
  if (letter != session.currentDrive || removable) {
    std::string driveText = letter;
    const std::optional<DriveFigures> figures = ReadDriveInfo(state, driveText);
    if (!figures) {
      RedrawScreen(state, false);
      return false;
    }
    session.drive = *figures;
    session.dirRecordCount = 0;
    session.currentDrive = driveText.substr(0, 1);
  } else if (session.volumeInfoElsewhere) {
    ReadVolumeOf(state, session.currentDrive[0]);
    session.volumeInfoElsewhere = false;
  }
  state.exit = BrowserExit::kChangeDirectory;
  return true;
}

// The scan codes 0x12, 0x19, 0x24 and 0x2D are the PC keys E, P, J and X. Every other scan, F9
// included, opens the file-mask form. The brand-text case never sets changed, so it always redraws
// and returns false. When a setting changes, no redraw happens, because the caller re-scans.
bool SettingDialog(BrowserState& state, uint8_t scan) {
  BrowserSession& session = state.session;
  const ColourScheme& colours = state.Colours();
  bool changed = false;
  bool legend = false;
  switch (scan) {
    case 0x12:
      session.brandText = AskBrandText(state.pc, session.brandText, colours.BoxAttr, colours.HeadAttr);
      break;
    case 0x19:
      changed = Keep(session.password, AskPassword(state.pc, session.password, colours.BoxAttr, colours.HeadAttr));
      break;
    case 0x24:
      changed = Keep(session.fileOffset, AskOffset(state.pc, session.fileOffset, colours.BoxAttr, colours.HeadAttr));
      break;
    case 0x2D:
      changed = Keep(session.scrambleBase,
                     AskScrambleBase(state.pc, session.scrambleBase, colours.BoxAttr, colours.HeadAttr));
      break;
    default:
      changed = EditFileMask(state);
      legend = true;
      break;
  }
  if (changed) {
    state.exit = BrowserExit::kRescan;
    return true;
  }
  RedrawScreen(state, legend);
  return false;
}

void HelpCommand(BrowserState& state) {
  // The help screen is told whether a mouse is present (1 or 0) and how many buttons it has, and
  // the whole screen is redrawn afterwards.
  ShowHelp(state.pc, state.mouse ? 1 : 0, state.session.mouseButtonCount);
  RedrawScreen(state, false);
}

}  // namespace quirval::browser
