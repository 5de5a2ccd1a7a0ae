#include "browser/list_commands.h"

#include <string>

#include "browser/browser.h"
#include "browser/drive_info_box.h"
#include "browser/list_rows.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_sort.h"
#include "catalogue/record_store.h"
#include "catalogue/records.h"
#include "dialogs/setting_dialogs.h"
#include "machine/keymap.h"
#include "machine/platform.h"
#include "console/console_output.h"
#include "browser/help_screen.h"
#include "browser/main_frame.h"
#include "browser/title_bar.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval {

namespace {

struct SortChoice {
  uint8_t scan;
  SortKey key;
};

// F7 name, F8 directory, F9 time of day, F10 date (year, month, day, then
// the time of day).
constexpr SortChoice kSortChoices[] = {
    {platform::kScanF1 + 6, kSortByName},
    {platform::kScanF1 + 7, kSortByDirPath},
    {platform::kScanF1 + 8, kSortByTime},
    {platform::kScanF1 + 9, kSortByDate},
};

void Progress(const BrowserState& state, const std::string& text) {
  ScreenPrint(state.pc, text, 0, 1, kProgressColumn, state.Colours().ProgressAttr);
}

void PaddedProgress(const BrowserState& state, std::string text) {
  text.resize(kProgressWidth, ' ');
  Progress(state, text);
}

// After the records moved, the tags are found again by their marks.
void RebuildTagList(BrowserState& state, bool stopWhenAllFound) {
  const int expected = state.taggedCount;
  state.tags.Clear();
  int found = 0;
  for (int i = 1; i <= state.FileCount(); ++i) {
    FetchRecord(state, i);
    if (FileRowView(state.record).Tagged()) {
      state.tags.Append(i);
      ++found;
    }
    if (stopWhenAllFound && found >= expected) break;
    Progress(state, "Re-tagging" + MessageNumber(i));
  }
  state.taggedCount = found;
}

void ToFirstRecord(BrowserState& state) {
  state.current = state.FileCount() > 0 ? 1 : 0;
  state.top = 0;
  state.cursorRow = 8;
}

void SortFailed(platform::Machine& pc, int status) {
  ConsoleClear(pc);
  ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc,
                   "Orvendacraft Error Sorting records OCLOG 007 Error=" + MessageNumber(status));
  pc.RequestEnd(platform::kFailureExitStatus);
}

// The drive's volume figures read again (ReadDriveInfo also sets
// CurrentDirectory; the callers restore CurrentDrive).
void ReadVolumeOf(BrowserState& state, char drive) {
  Settings& settings = state.settings;
  std::string driveText(1, drive);
  ReadDriveInfo(state.pc, state.dos, settings, driveText, settings.Colours.BoxAttr, settings.Colours.WorkingAttr,
                settings.Colours.AlertAttr);
}

}  // namespace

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
    if (character != 0 || scan != choice.scan) continue;
    Progress(state, "Sorting!");
    int status = 0;
    SortRecords(state.records, state.FileCount(), FileArray, kSortAscending, choice.key, status);
    if (status != 0) {
      SortFailed(state.pc, status);
      return;
    }
    if (state.taggedCount > 0) RebuildTagList(state, true);
    ToFirstRecord(state);
    break;
  }
  DrawKeyLegend(state.pc, colours.TitleAttr, colours.PanelAttr, state.settings);
  ClearProgressField(state.pc, state.settings);
}

void QuickReread(BrowserState& state) {
  Settings& settings = state.settings;
  state.exit = BrowserExit::kRescan;
  if (settings.VolumeInfoElsewhere == 1 && !settings.CurrentDirectory.empty()) {
    const std::string keptDrive = settings.CurrentDrive;
    ReadVolumeOf(state, settings.CurrentDirectory[0]);
    settings.CurrentDrive = keptDrive;
  }
}

void Refresh(BrowserState& state) {
  Settings& settings = state.settings;
  const int count = settings.FileCount;
  const std::string emptyRecord(1, '\0');  // a one-character text of code 0
  int writePos = 0;
  bool found = false;
  for (int i = 1; i <= count; ++i) {
    PaddedProgress(state, "Working =" + MessageNumber(i));
    FetchRecord(state, i);
    const bool deleted = FileRowView(state.record).Deleted();
    if (deleted || found) {
      const std::string kept = state.record;
      state.record = emptyRecord;
      StoreRecord(state, i, "Storing records in refresh 1");
      state.record = kept;
    }
    if (deleted) {
      found = true;
      --settings.FileCount;
    } else {
      ++writePos;
      if (found) StoreRecord(state, writePos, "Storing records in refresh 2");
    }
  }
  state.visibleRows = std::min<int>(state.visibleRows, settings.FileCount);
  if (found) {
    if (state.taggedCount > 0) RebuildTagList(state, false);
    ToFirstRecord(state);
    RedrawScreen(state, false);
  }
  ClearProgressField(state.pc, settings);
}

void BrandedOnlySwitch(BrowserState& state) {
  Settings& settings = state.settings;
  settings.BrandedOnly = settings.BrandedOnly == 1 ? 0 : 1;
  ScreenPrintKeep(state.pc, settings.BrandedOnly == 1 ? "Only On " : "Only Off", 0, 3, 72);
  state.exit = BrowserExit::kRescan;
}

void RecursionSwitch(BrowserState& state) {
  Settings& settings = state.settings;
  const char* text;
  if (settings.NoRecursion == 1) {
    if (settings.MaskName == "*" && settings.MaskExt == "*") {
      settings.NoRecursion = 0;
      text = "Recurse On ";
    } else {
      text = "Invalid-F9!";
    }
  } else {
    settings.NoRecursion = 1;
    text = "Recurse Off";
  }
  ScreenPrintKeep(state.pc, text, 0, 3, 59);
}

void TimeViewSwitch(BrowserState& state) {
  state.timeView = !state.timeView;
  ScreenPrintKeep(state.pc, state.timeView ? "Time" : "Date", 0, 7, 33);
}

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

bool DriveChange(BrowserState& state) {
  Settings& settings = state.settings;
  const std::string letter =
      AskDriveLetter(state.pc, settings, settings.Colours.BoxAttr, settings.Colours.HeadAttr);
  if (letter.empty()) {
    RedrawScreen(state, false);
    return false;
  }
  const bool removable = letter == "A" || letter == "B";
  if (letter != settings.CurrentDrive || removable) {
    std::string driveText = letter;
    ReadDriveInfo(state.pc, state.dos, settings, driveText, settings.Colours.BoxAttr,
                  settings.Colours.WorkingAttr, settings.Colours.AlertAttr);
    if (driveText == "-1") {
      RedrawScreen(state, false);
      return false;
    }
    settings.DirRecordCount = 0;
    settings.CurrentDrive = driveText.substr(0, 1);
  } else if (settings.VolumeInfoElsewhere == 1) {
    ReadVolumeOf(state, settings.CurrentDrive[0]);
    settings.CurrentDrive = letter;
    settings.VolumeInfoElsewhere = 0;
  }
  state.exit = BrowserExit::kChangeDirectory;
  return true;
}

bool SettingDialog(BrowserState& state, uint8_t scan) {
  Settings& settings = state.settings;
  const ColourScheme& colours = settings.Colours;
  uint16_t changed = 0;
  bool legend = false;
  switch (scan) {
    case 0x12: AskBrandText(state.pc, settings, colours.BoxAttr, colours.HeadAttr); break;
    case 0x19: AskPassword(state.pc, settings, colours.BoxAttr, colours.HeadAttr, changed); break;
    case 0x24: AskOffset(state.pc, settings, colours.BoxAttr, colours.HeadAttr, changed); break;
    case 0x2D:
      AskScrambleBase(state.pc, settings, colours.BoxAttr, colours.HeadAttr, changed);
      break;
    default:
      AskFileMask(state.pc, settings, colours.NormalAttr, changed);
      legend = true;
      break;
  }
  if (changed != 0) {
    state.exit = BrowserExit::kRescan;
    return true;
  }
  RedrawScreen(state, legend);
  return false;
}

void HelpCommand(BrowserState& state) {
  ShowHelp(state.pc, state.mouse ? 1 : 0, state.settings.MouseButtonCount);
  RedrawScreen(state, false);
}

}  // namespace quirval
