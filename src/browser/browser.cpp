/*
 * Runs the file list's interactive loop. Browse sets up a BrowserState, then each pass redraws as
 * much as the previous step asks for (the whole list, the cursor row, or just the tag totals). It
 * then reads one key, turbo shift key or click and dispatches it to a movement, tagging or command
 * routine. Movement keeps current (the 1-based record under the cursor), top and cursorRow
 * together, with record top + row - 7 shown on screen row row. Tagging keeps the tag list,
 * taggedCount, bytesTagged and oversizeTagged in step with each record's tagged flag.
 * ForEachSelected walks that selection for the commands and empties it afterward.
 */
#include "browser/browser.h"

#include <algorithm>
#include <string>

#include "browser/brand_commands.h"
#include "browser/file_commands.h"
#include "browser/host_name.h"
#include "browser/list_commands.h"
#include "browser/list_rows.h"
#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"
#include "catalogue/records.h"
#include "dos/dos_files.h"
#include "machine/keymap.h"
#include "machine/machine.h"
#include "browser/main_frame.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using catalogue::FileArray;
using catalogue::FileRowEditor;
using catalogue::FileRowView;
using catalogue::StoreFigures;
using catalogue::kRecordBufferLength;
using console::MessageNumber;
using console::MouseButtons;
using console::MouseHide;
using console::MousePosition;
using console::MouseShow;
using console::PollKey;
using console::PollKeyOrMouse;
using console::ScreenBox;
using console::ScreenPaint;
using console::ScreenPrint;
using console::ShiftFlags;
using console::ShiftKeyStates;
using console::WaitKeyOrMouse;
using console::WarningBeep;

namespace {

using machine::KeyPair;
using namespace quirval::machine;

// What one pass of the loop does after its action.
enum class Next { kCountStep, kCursorStep, kFullRedraw, kReturn };

// One input event after translation: a character, a scan code, or a click whose position is read
// separately.
struct Input {
  uint8_t character = 0;
  uint8_t scan = 0;
  bool click = false;  // a left-button press or a held left button
};

// Keyboard scan codes, so a letter command is recognised by its key and not by the character it
// produced.
constexpr uint8_t kScanQ = 0x10, kScanE = 0x12, kScanR = 0x13, kScanT = 0x14, kScanU = 0x16,
                  kScanO = 0x18, kScanP = 0x19, kScanA = 0x1E, kScanS = 0x1F,
                  kScanD = 0x20, kScanF = 0x21, kScanH = 0x23, kScanJ = 0x24, kScanX = 0x2D,
                  kScanL = 0x26, kScanKeyC = 0x2E, kScanB = 0x30, kScanN = 0x31, kScanM = 0x32;
constexpr uint8_t kScanF9 = 0x43;

// About half a second, as a keyboard's auto-repeat starts.
constexpr uint32_t kButtonRepeatDelayTicks = 9;

bool Tagged(const BrowserState& state) { return FileRowView(state.record).Tagged(); }

// Uses whatever record state.record holds, so the right record must be fetched first.
uint8_t RowAttr(const BrowserState& state) {
  return Tagged(state) ? state.Colours().TaggedAttr : state.Colours().NormalAttr;
}

// Repaints the cursor row's attribute in the alert colour, then refreshes the current record
// number and the tagged bytes.
void CursorStep(BrowserState& state) {
  ScreenPaint(state.pc, 0, state.cursorRow, 2, state.Colours().AlertAttr, 78);
  WriteCurrentNumber(state);
  WriteBytesTagged(state);
}

void Unassigned(machine::Machine& pc) { WarningBeep(pc); }

// Tags or un-tags the current record; the caller stores it.
void ToggleTag(BrowserState& state) {
  FetchRecord(state, state.current);
  const FileRowView row(state.record);
  // Size and over-limit flag are read before the flag flips, so the totals change by this record's
  // own amounts.
  const int64_t size = row.Size();
  const bool oversize = row.SizeAtLimit();
  const char* mark;
  if (row.Tagged()) {
    FileRowEditor(state.record).SetTagged(false);
    --state.taggedCount;
    state.tags.Remove(state.current);
    state.bytesTagged -= size;
    state.oversizeTagged -= oversize ? 1 : 0;
    mark = " ";
  } else {
    state.tags.Append(state.current);
    state.bytesTagged += size;
    state.oversizeTagged += oversize ? 1 : 0;
    FileRowEditor(state.record).SetTagged(true);
    ++state.taggedCount;
    mark = "\x11";
  }
  // Shows or clears the tag mark in column 15 of the cursor row right away, without a full redraw.
  ScreenPrint(state.pc, mark, 0, state.cursorRow, 15, state.Colours().AlertAttr);
}

// Repaints the row of record `record` (under the cursor) as a plain row.
void UnhighlightRow(BrowserState& state, int record) {
  // Leaves state.record holding that record, not the current one.
  FetchRecord(state, record);
  ScreenPaint(state.pc, 0, state.cursorRow, 2, RowAttr(state), 78);
}

Next MoveUp(BrowserState& state) {
  // Already at the first record: current stays at 1 and only the counters refresh.
  if (--state.current < 1) {
    state.current = 1;
    return Next::kCountStep;
  }
  // current + 1 is the record that had the cursor.
  UnhighlightRow(state, state.current + 1);
  // The cursor stays on the first list row, and top drops by one, so the whole list must be
  // redrawn.
  if (--state.cursorRow < kListFirstRow) {
    state.cursorRow = kListFirstRow;
    --state.top;
    return Next::kFullRedraw;
  }
  return Next::kCursorStep;
}

Next MoveDown(BrowserState& state) {
  if (++state.current > state.FileCount()) {
    state.current = state.FileCount();
    return Next::kCountStep;
  }
  UnhighlightRow(state, state.current - 1);
  // visibleRows + 7 is the last list row in use, by the same row = record - top + 7 rule.
  if (++state.cursorRow > state.visibleRows + 7) {
    state.cursorRow = state.visibleRows + 7;
    ++state.top;
    return Next::kFullRedraw;
  }
  return Next::kCursorStep;
}

void GoHome(BrowserState& state) {
  state.current = 1;
  state.top = 0;
  state.cursorRow = kListFirstRow;
}

void GoEnd(BrowserState& state) {
  state.cursorRow = state.visibleRows + 7;
  state.current = state.FileCount();
  // Example: with 100 records and 12 visible rows, top is 88, and the last row shows record 88 +
  // 19 - 7 = 100.
  state.top = state.FileCount() - state.visibleRows;
}

// A page is 15 records; fewer than 30 above or below jumps to the end.
void PageUp(BrowserState& state) {
  // Example: from record 25, 25 - 30 < 1, so the cursor goes home; from record 40 it moves to 25
  // with top 24, putting record 25 on the first list row.
  if (state.current - 30 < 1) {
    GoHome(state);
  } else {
    state.current -= 15;
    state.top = state.current - 1;
    state.cursorRow = kListFirstRow;
  }
}

void PageDown(BrowserState& state) {
  // Example with 100 records: from 75, 105 > 100 goes to the end; from 60 the cursor moves to 75
  // at the first list row.
  if (state.current + 30 > state.FileCount()) {
    GoEnd(state);
  } else {
    state.current += 15;
    state.top = state.current - 1;
    state.cursorRow = kListFirstRow;
  }
}

void UntagAll(BrowserState& state) {
  // taggedCount is read on every pass, but nothing changes it inside the loop, so each tag is
  // taken once.
  for (int i = 1; i <= state.taggedCount; ++i) {
    std::string progress = "Un-tagging" + MessageNumber(i);
    ScreenPrint(state.pc, progress, 0, 1, kProgressColumn, state.Colours().ProgressAttr);
    const int k = state.tags.TakeFirst();
    FetchRecord(state, k);
    FileRowEditor(state.record).SetTagged(false);
    StoreRecord(state, k, "Storing an untagged");
  }
  state.taggedCount = 0;
  state.tags.Clear();
  state.bytesTagged = 0;
  state.oversizeTagged = 0;
  ClearProgressField(state.pc, state.theme);
}

// Reads the left button held down on a place that repeats while held: the
// scroll arrows, the head and bottom rows, the Enter word of the legend.
bool HeldButton(machine::Machine& pc, Input& input, int& row, int& column) {
  int left = 0, right = 0;
  MouseButtons(pc, left, right);
  if (left == 0) return false;
  int x = 0, y = 0;
  MousePosition(pc, x, y);
  // Mouse coordinates are in pixels, 8 per character cell; for example x = 632 gives column 80.
  row = y / 8 + 1;
  column = x / 8 + 1;
  const bool scrollArrow = column == 80 && (row == kListFirstRow || row == kListLastRow);
  const bool enterWord = row == 22 && column >= 2 && column <= 10;
  // Only the scroll arrows, rows 7 and 19 and the Enter word repeat; a button held anywhere else
  // does nothing here.
  if (!scrollArrow && row != 7 && row != 19 && !enterWord) return false;
  // The Enter word acts as the Enter key.
  if (enterWord) input.character = 13;
  input.click = true;
  return true;
}

// A press acts at once; a button held on a place that repeats starts
// repeating only after the repeat delay, then once a tick. The release of a
// click often arrives a little after its press: until then the button
// reads as held, and without the delay one click moved two rows.
bool HeldButtonRepeat(BrowserState& state, Input& input, int& row, int& column) {
  // A new hold waits 9 ticks before its first repeat; once repeating, each repeat waits 1 tick.
  // The button is checked on every tick, and a release at any of them ends the repeat.
  const uint32_t wait = state.buttonRepeating ? 1 : kButtonRepeatDelayTicks;
  for (uint32_t tick = 0; tick <= wait; ++tick) {
    input = Input{};
    if (!HeldButton(state.pc, input, row, column)) {
      state.buttonRepeating = false;
      return false;
    }
    if (tick < wait) state.pc.WaitTicks(1);
  }
  state.buttonRepeating = true;
  return true;
}

bool TurboHeld(machine::Machine& pc, ShiftFlags& flags) {
  ShiftKeyStates(pc, flags);
  return flags.ctrl || flags.leftShift || flags.rightShift;
}

// Polls until a key, a turbo shift key or a left click arrives.
void PollForInput(BrowserState& state, Input& input) {
  while (true) {
    ShiftFlags flags;
    // Only a step that followed a turbo step waits for the frame; the first press acts at once.
    if (TurboHeld(state.pc, flags) && state.turboStepped) {
      // The turbo keys repeat as fast as the list reaches the terminal: the
      // next step waits for the frame that shows the last one, and a key let
      // go meanwhile stops them there.
      state.pc.WaitForFrame();
      // Read again after the frame, so a key let go while waiting stops the stepping.
      TurboHeld(state.pc, flags);
    }
    state.turboStepped = flags.ctrl || flags.leftShift || flags.rightShift;
    if (state.turboStepped) {
      if (flags.ctrl) {
        // Ctrl acts as Enter (tag and move down), left Shift as Up, right Shift as Down.
        input.character = 13;
      } else {
        input.scan = flags.leftShift ? kScanUp : kScanDown;
      }
      return;
    }
    uint16_t character = 0, scan = 0, left = 0, right = 0;
    PollKeyOrMouse(state.pc, state.mouse ? 1 : 0, character, scan, left, right);
    if (character != 0 || scan != 0) {
      input.character = static_cast<uint8_t>(character);
      input.scan = static_cast<uint8_t>(scan);
      return;
    }
    if (left != 0) {
      input.click = true;
      return;
    }
    // Sleeps until some input arrives instead of spinning.
    state.pc.WaitForInput();
  }
}

enum class ClickResult { kKey, kRowClick, kNothing };

// Turns a left click into a key, a row click or nothing.
ClickResult TranslateClick(const BrowserState& state, Input& input, int row, int column,
                           int& clickedRecord) {
  const bool upArrow = column == 80 && row == kListFirstRow;
  const bool downArrow = column == 80 && row == kListLastRow;
  if (upArrow || downArrow || row == 7 || row == 19) {
    // The scroll arrows and the rows above and below the list scroll it.
    input.scan = upArrow || (!downArrow && row == 7) ? kScanUp : kScanDown;
    return ClickResult::kKey;
  }
  if (row >= kListFirstRow && row <= kListLastRow) {
    // Example: with top 10, a click on row 8 picks record 11.
    clickedRecord = state.top + row - 7;
    // A click below the last record, or on an empty list, does nothing.
    if (state.FileCount() > 0 && clickedRecord <= state.FileCount()) return ClickResult::kRowClick;
    return ClickResult::kNothing;
  }
  KeyPair key;
  if (LegendKeyAt(row, column, key)) {
    input.character = key.character;
    input.scan = key.scan;
    return ClickResult::kKey;
  }
  return ClickResult::kNothing;
}

Next RowClick(BrowserState& state, int record, int row) {
  // A click on the cursor row tags the record, as Enter does, but without moving; a click on
  // another row only moves the cursor there.
  if (row == state.cursorRow) {
    ToggleTag(state);
    StoreRecord(state, state.current, "Mouse storing record");
    return Next::kCountStep;
  }
  UnhighlightRow(state, state.current);
  state.current = record;
  state.cursorRow = row;
  return Next::kCursorStep;
}

// Commands that need at least one record; on an empty list they only beep.
bool NeedsRecords(uint8_t scan) {
  switch (scan) {
    case kScanU: case kScanA: case kScanS: case kScanD: case kScanF: case kScanKeyC: case kScanB:
    case kScanN: case kScanL: case kScanF1: case kScanHome: case kScanUp: case kScanPgUp: case kScanEnd:
    case kScanDown: case kScanPgDn:
      return true;
    default:
      return false;
  }
}

Next AfterCommand(BrowserState& state, CommandResult result) {
  switch (result) {
    // The shell command asked for a rescan, so the browser returns to its caller with that exit.
    case CommandResult::kRescan:
      state.exit = BrowserExit::kRescan;
      return Next::kReturn;
    case CommandResult::kRedrawScreen:
      RedrawScreen(state, true);
      return Next::kFullRedraw;
    case CommandResult::kRedrawList:
      // A list redraw needs no frame; it falls through to the full list redraw below.
      break;
  }
  return Next::kFullRedraw;
}

Next Dispatch(BrowserState& state, const Input& input, BrowserState::LineShown shownBefore) {
  if (input.character == 13) {
    // The comma operator beeps first, then returns kCountStep.
    if (state.FileCount() == 0) return Unassigned(state.pc), Next::kCountStep;
    ToggleTag(state);
    StoreRecord(state, state.current, "Store in return key");
    return MoveDown(state);  // Enter tags and carries on as Down
  }
  if (input.character == 27) {
    if (ExitConfirm(state.pc, state.Colours().AlertAttr, state.mouse) == 'Y') {
      state.exit = BrowserExit::kQuit;
      return Next::kReturn;
    }
    // A refused exit leaves the dialog on screen, so the frame is redrawn without the legend.
    RedrawScreen(state, false);
    return Next::kFullRedraw;
  }
  uint8_t scan = input.scan;
  // M runs the copy command with moveFlag set; every other key clears the flag.
  state.moveFlag = scan == kScanM;
  if (state.moveFlag) scan = kScanKeyC;
  if (NeedsRecords(scan) && state.FileCount() == 0) return Unassigned(state.pc), Next::kCountStep;

  switch (scan) {
    case kScanQ: QuickReread(state); return Next::kReturn;
    case kScanO: BrandedOnlySwitch(state); return Next::kReturn;
    case kScanR: RecursionSwitch(state); return Next::kCountStep;
    case kScanT: TimeViewSwitch(state); return Next::kFullRedraw;
    case kScanLeft: BrandView(state); return Next::kFullRedraw;
    case kScanRight: PathView(state); return Next::kFullRedraw;
    case kScanS: SortMenu(state); return Next::kFullRedraw;
    case kScanF:
      // F works only when EMS was requested at start-up.
      if (!state.options.emsRequested) return Unassigned(state.pc), Next::kCountStep;
      Refresh(state);
      return Next::kFullRedraw;
    case kScanF10: return DriveChange(state) ? Next::kReturn : Next::kFullRedraw;
    case kScanE: case kScanP: case kScanJ: case kScanX: case kScanF9:
      return SettingDialog(state, scan) ? Next::kReturn : Next::kFullRedraw;
    case kScanH: HelpCommand(state); return Next::kFullRedraw;
    case kScanL: ShowHostNameOrLastError(state, shownBefore); return Next::kCountStep;
    case kScanB:
      // The frame is redrawn only if B's text dialog covered it.
      if (BrandCommand(state)) RedrawScreen(state, false);
      return Next::kFullRedraw;
    case kScanU: UnbrandCommand(state); return Next::kFullRedraw;
    case kScanKeyC: CopyMoveCommand(state); return Next::kFullRedraw;
    case kScanD: DeleteCommand(state); return Next::kFullRedraw;
    case kScanN: RenameCommand(state); return Next::kFullRedraw;
    case kScanA: AttributeCommand(state); return Next::kFullRedraw;
    case kScanF1: UntagAll(state); return Next::kFullRedraw;
    case kScanHome: GoHome(state); return Next::kFullRedraw;
    case kScanEnd: GoEnd(state); return Next::kFullRedraw;
    case kScanUp: return MoveUp(state);
    case kScanDown: return MoveDown(state);
    case kScanPgUp: PageUp(state); return Next::kFullRedraw;
    case kScanPgDn: PageDown(state); return Next::kFullRedraw;
    default: break;
  }
  // The information screen: a command from above, when the shell gave it.
  if (state.commands != nullptr) {
    const auto command = state.commands->find(scan);
    // A present but empty function counts as unassigned.
    if (command != state.commands->end() && command->second) {
      return AfterCommand(state, command->second(state));
    }
  }
  Unassigned(state.pc);
  return Next::kCountStep;
}

// One input step: the key or click the next action works on.
Next InputStep(BrowserState& state) {
  Input input;
  int row = 0, column = 0;
  bool held = false;
  if (state.mouse) {
    MouseShow(state.pc);
    // A held repeat is checked first; if one is running, polling is skipped and row and column are
    // already set.
    held = HeldButtonRepeat(state, input, row, column);
  }
  if (!held) PollForInput(state, input);
  // What L showed belongs to the moment it was asked for: the next input,
  // whatever it does, takes it away (L itself shows what comes next).
  const BrowserState::LineShown shownBefore = state.lineShown;
  if (state.lineShown != BrowserState::LineShown::kNothing) {
    ClearMessageRow(state.pc, state.theme);
    state.lineShown = BrowserState::LineShown::kNothing;
  }
  if (state.mouse) {
    MouseHide(state.pc);
    // A fresh click is placed now, after the cursor is hidden; a held repeat already placed
    // itself.
    if (input.click && !held) {
      int x = 0, y = 0;
      MousePosition(state.pc, x, y);
      row = y / 8 + 1;
      column = x / 8 + 1;
    }
    // The Enter word carries character 13, so it skips click translation and reaches Dispatch as
    // Enter.
    if (input.click && input.character == 0) {
      int clickedRecord = 0;
      switch (TranslateClick(state, input, row, column, clickedRecord)) {
        case ClickResult::kNothing: return Next::kCountStep;
        case ClickResult::kRowClick: return RowClick(state, clickedRecord, row);
        case ClickResult::kKey: break;
      }
    }
  }
  return Dispatch(state, input, shownBefore);
}

void Enter(BrowserState& state) {
  const BrowserSession& session = state.session;
  state.visibleRows = std::min<int>(kListRows, session.fileCount);
  // A current record of 0 marks an empty list.
  state.current = session.fileCount > 0 ? 1 : 0;
  state.top = 0;
  state.cursorRow = kListFirstRow;
  state.mouse = session.mouseButtonCount != 0;
  // The record buffer starts as kRecordBufferLength spaces.
  state.record.assign(kRecordBufferLength, ' ');
  DrawHeadsAndTotals(state);
}

}  // namespace

void FullRedraw(BrowserState& state) {
  for (int row = kListFirstRow; row <= state.visibleRows + 7; ++row) {
    // Record top + row - 7 on each screen row, down to the last row in use.
    DrawRow(state, state.top + row - 7, row);
  }
}

void RedrawScreen(BrowserState& state, bool legend) {
  DrawMainFrame(state.pc, state.Colours().NormalAttr, state.Colours().HeadAttr);
  DrawHeadsAndTotals(state);
  if (legend) {
    DrawKeyLegend(state.pc, state.Colours().TitleAttr, state.Colours().PanelAttr, state.session.drive.volumeLabel);
  }
}

BrowserExit Browse(machine::Machine& pc, BrowserSession& session, const RunOptions& options,
                   const Theme& theme, const BrowserServices& services, const BrowserCommands& commands) {
  BrowserState state(pc, session, options, theme, services, &commands);
  Enter(state);
  Next next = Next::kFullRedraw;
  // A fatal end requested during a step ends the pass after it.
  while (next != Next::kReturn && !pc.EndRequested()) {
    if (next == Next::kFullRedraw) FullRedraw(state);
    // A count step repaints neither the list nor the cursor row.
    if (next != Next::kCountStep) CursorStep(state);
    // Both tag totals after every step: Enter on the last file and a click
    // on the cursor row change them without moving the cursor.
    WriteTaggedCount(state);
    WriteBytesTagged(state);
    next = InputStep(state);
  }
  return state.exit;
}

uint8_t ExitConfirm(machine::Machine& pc, uint8_t boxAttr, bool mouse) {
  ScreenBox(pc, boxAttr, 2, boxAttr, 0, 12, 25, 15, 55);
  ScreenPrint(pc, "Are you SURE you want to", 0, 13, 28, boxAttr);
  ScreenPrint(pc, "exit QUIRVAL (Y/N)", 0, 14, 32, boxAttr);
  if (mouse) MouseShow(pc);
  uint16_t character = 0, scan = 0, left = 0, right = 0;
  WaitKeyOrMouse(pc, mouse ? 1 : 0, character, scan, left, right);
  if (mouse) {
    int x = 0, y = 0;
    MousePosition(pc, x, y);
    // Column 46 of row 14 is the Y of "(Y/N)"; a left click there answers yes.
    if (left != 0 && x / 8 + 1 == 46 && y / 8 + 1 == 14) character = 'Y';
    MouseHide(pc);
  }
  // Lower-case letters become upper case, so 'y' answers 'Y'.
  if (character >= 'a' && character <= 'z') character -= 32;
  return static_cast<uint8_t>(character);
}

void ForEachSelected(BrowserState& state, const char* stepName,
                     const std::function<bool(BrowserState&, int)>& work, bool escOnlyAfterWork) {
  // Builds a walk with no progress counter and without visitAll, so deleted records and records
  // after Esc are skipped.
  SelectionWalk walk;
  walk.stepName = stepName;
  walk.escOnlyAfterWork = escOnlyAfterWork;
  ForEachSelected(state, walk, work);
}

void ForEachSelected(BrowserState& state, const SelectionWalk& walk,
                     const std::function<bool(BrowserState&, int)>& work) {
  // With nothing tagged, the current record alone becomes the selection.
  if (state.taggedCount == 0) {
    state.tags.Clear();
    state.tags.Append(state.current);
    state.taggedCount = 1;
  }
  state.continueFlag = true;
  // Fixed at the start: the walk takes exactly this many records from the front of the tag list.
  const int count = state.taggedCount;
  for (int i = 1; i <= count; ++i) {
    const int k = state.tags.TakeFirst();
    if (walk.counterLabel != nullptr) {
      ShowProgressCounter(state.pc, walk.counterLabel, i, walk.counterAttr);
    }
    FetchRecord(state, k);
    bool worked = false;
    const bool deleted = FileRowView(state.record).Deleted();
    // An end request stops the work from this record on, the same way Esc does.
    if (state.pc.EndRequested()) state.continueFlag = false;
    // The DOS layer's last host error is noted before each record's work, so that work starts from
    // a known value.
    state.hostErrorBefore = state.dos.LastHostError();
    // Without visitAll, deleted records and every record after Esc are skipped; with it, the body
    // decides.
    if (walk.visitAll || (!deleted && state.continueFlag)) worked = work(state, k);
    FileRowEditor(state.record).SetTagged(false);
    // Every visited record is untagged and stored, whether or not it was worked on.
    StoreRecord(state, k, walk.stepName);
    // With escOnlyAfterWork, a record the body did not work on is followed by no key poll.
    if (walk.escOnlyAfterWork && !worked) continue;
    uint16_t shift = 0, scan = 0, character = 0;
    PollKey(state.pc, shift, scan, character);
    // Esc stops the work for the records left, but they are still untagged and stored.
    if (character == 27 || state.pc.EndRequested()) state.continueFlag = false;
  }
  // The selection is empty afterward, whatever happened.
  state.taggedCount = 0;
  state.tags.Clear();
  state.bytesTagged = 0;
  state.oversizeTagged = 0;
}

void ShowProgressCounter(machine::Machine& pc, const char* label, int number, uint8_t attr) {
  std::string text = label + MessageNumber(number);
  // Padded to the field width, so a shorter number fully overwrites a longer one.
  text.resize(kProgressWidth, ' ');
  ScreenPrint(pc, text, 0, 1, kProgressColumn, attr);
}

void ClearProgressCounter(machine::Machine& pc, uint8_t attr) {
  ScreenPrint(pc, std::string(kProgressWidth, ' '), 0, 1, kProgressColumn, attr);
}

void PurgeDeletedRecords(BrowserState& state, int removed, bool compact) {
  BrowserSession& session = state.session;
  // With EMS requested, or nothing removed, no record is deleted and fileCount stays as it is.
  if (state.options.emsRequested || removed <= 0) return;
  int found = 0;
  // Walks down from the last record and stops as soon as removed deleted records have been found.
  for (int i = session.fileCount; i >= 1 && found < removed; --i) {
    ShowProgressCounter(state.pc, "Updating =", i, state.Colours().ProgressAttr);
    FetchRecord(state, i);
    if (!FileRowView(state.record).Deleted()) continue;
    int status = 0;
    state.records.DeleteRecord(FileArray, i, status);
    // A failed delete is reported as fatal.
    if (status != 0) FatalReport(state.pc, "Deleting file!", status);
    ++found;
  }
  // One compaction once the records are out, not one per record: the
  // blocks end the same, and a purge of n records stays linear.
  if (compact && found > 0) {
    StoreFigures figures;
    int status = 0;
    state.records.StoreInfo(FileArray, figures, status);
    if (status != 0) FatalReport(state.pc, "Garbage Deleting file!", status);
  }
  // Only the records actually found are subtracted from the count.
  session.fileCount = static_cast<int16_t>(session.fileCount - found);
  state.visibleRows = std::min<int>(state.visibleRows, session.fileCount);
  GoHome(state);
  // With no records left, current 0 marks the list as empty.
  if (session.fileCount == 0) state.current = 0;
}

}  // namespace quirval::browser
