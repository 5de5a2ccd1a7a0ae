// The interactive list: cursor, paging, tagging, mouse and key dispatch.
#pragma once

#include <functional>

#include "browser/browser_state.h"

namespace quirval::browser {

// Runs the browser on the session.fileCount records of the file array and
// says how it ended. commands: the keys whose commands live above the
// browser.
BrowserExit Browse(machine::Machine& pc, BrowserSession& session, const RunOptions& options,
                   const Theme& theme, const BrowserServices& services, const BrowserCommands& commands = {});

// The exit confirmation: the answer's character upper-cased ('Y' to quit).
uint8_t ExitConfirm(machine::Machine& pc, uint8_t boxAttr, bool mouse);

// The selection rule of the multi-file commands: the tagged records in
// tagging order, or the current record alone. work is called for each
// record that qualifies (never a deleted one) while the user has not
// pressed Esc; it gets the record in state.record and returns true when it
// worked on the file (the unbrand command looks for Esc only then). Every
// selected record is un-tagged and stored under stepName.
void ForEachSelected(BrowserState& state, const char* stepName,
                     const std::function<bool(BrowserState&, int)>& work,
                     bool escOnlyAfterWork = false);

// How a command walks the selection. counterLabel ("Working =") is shown
// with the running number at the title bar's progress field before each
// record is fetched. visitAll: work sees every record, deleted ones and
// those after Esc included, and looks at continueFlag itself.
struct SelectionWalk {
  const char* stepName = "";
  const char* counterLabel = nullptr;
  uint8_t counterAttr = 0;
  bool visitAll = false;
  bool escOnlyAfterWork = false;
};
void ForEachSelected(BrowserState& state, const SelectionWalk& walk,
                     const std::function<bool(BrowserState&, int)>& work);

// What a command that works on files says of a record whose file was
// deleted or moved away (state "D", kept in the list with "/E"), after the
// file's name.
constexpr const char* kFileGoneText = " File has been deleted or moved!";

// The running counter in the title bar's progress field, and its blanking.
void ShowProgressCounter(machine::Machine& pc, const char* label, int number, uint8_t attr);
void ClearProgressCounter(machine::Machine& pc, uint8_t attr);

// Takes the records marked deleted out of the list (without "/E").
// removed: the number of files the command took away; compact: after a
// delete each removal compacts the array.
void PurgeDeletedRecords(BrowserState& state, int removed, bool compact);

// Cursor and redraw steps, for the list commands.
void FullRedraw(BrowserState& state);
void RedrawScreen(BrowserState& state, bool legend);

}  // namespace quirval::browser
