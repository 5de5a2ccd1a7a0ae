/*
 * Keeps the tag list in tagging order and moves records between the file array and state.record,
 * sending any non-zero status to FatalReport, whose Esc ends the program.
 */
#include "browser/browser_state.h"

#include <algorithm>

#include "catalogue/record_store.h"
#include "catalogue/records.h"
#include "machine/machine.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using catalogue::FileArray;
using catalogue::GetWholeRecord;
using catalogue::StripTrailingSpaces;
using console::ConsoleClear;
using console::ConsoleWriteLine;
using console::GetKeyAt;
using console::MessageNumber;

void TagList::Remove(int record) {
  const auto found = std::find(entries_.begin(), entries_.end(), record);
  // Only the first occurrence goes, so a record appended twice stays in the list once.
  if (found != entries_.end()) entries_.erase(found);
}

int TagList::TakeFirst() {
  // pop_front on an empty deque is undefined, so the empty case returns 0 first.
  if (entries_.empty()) return 0;
  const int first = entries_.front();
  entries_.pop_front();
  return first;
}

void FetchRecord(BrowserState& state, int k) {
  int status = 0;
  GetWholeRecord(state.records, FileArray, k, state.record, status);
  if (status != 0) FatalReport(state.pc, "Error fetching a record", status);
}

void StoreRecord(BrowserState& state, int k, const char* stepName) {
  int status = 0;
  // The status is reported under the caller's step name, so the report names the command that
  // failed.
  state.records.PutRecord(FileArray, k, StripTrailingSpaces(state.record), status);
  if (status != 0) FatalReport(state.pc, stepName, status);
}

void FatalReport(machine::Machine& pc, const std::string& stepName, int status) {
  if (pc.EndRequested()) return;  // already ending: no second report
  ConsoleClear(pc);
  ConsoleWriteLine(pc, "");
  ConsoleWriteLine(pc, "Function :" + stepName);
  ConsoleWriteLine(pc, "OCLOG 026 Error =" + MessageNumber(status));
  uint16_t shift = 0, scan = 0, character = 0;
  // Waits for one key; only character 27 (Esc) requests the end, and any other key returns to the
  // failed step.
  GetKeyAt(pc, 0, 0, 0, 0, shift, scan, character);
  if (character == 27) pc.RequestEnd(machine::kFailureExitStatus);
}

}  // namespace quirval::browser
