// The browser's state for one listing: cursor, paging, tags, view switches
// and the one record being looked at, over the run's session, options and
// theme.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "browser/browser_session.h"
#include "browser/run_options.h"
#include "browser/theme.h"
#include "machine/machine.h"
#include "console/console_output.h"
#include "dos/dos_types.h"

namespace quirval::dos {
class DosFiles;
class DosMemory;
}  // namespace quirval::dos

namespace quirval::catalogue {
class RecordStore;
}  // namespace quirval::catalogue

namespace quirval::browser {

// The tagged records in the order they were tagged.
class TagList {
 public:
  void Append(int record) { entries_.push_back(record); }
  // Removes the first occurrence of record.
  void Remove(int record);
  // Takes the first entry (0 when empty).
  int TakeFirst();
  void Clear() { entries_.clear(); }
  bool Empty() const { return entries_.empty(); }

 private:
  std::deque<int> entries_;
};

struct BrowserState;

// What the browser does after a command that lives above it.
enum class CommandResult {
  kRedrawList,    // the rows changed; the frame is as it was
  kRedrawScreen,  // the command covered the main screen
  kRescan,        // the directory is read again
};

// The commands that live above the browser (brand, copy and move, delete,
// rename, attributes, the information screen), by the scan code of their
// key. The shell fills the table, so the browser never includes the code
// above it; a key without a command rings the bell.
using BrowserCommand = std::function<CommandResult(BrowserState&)>;
using BrowserCommands = std::map<uint8_t, BrowserCommand>;

// How the browser ended, for the main loop to act on.
enum class BrowserExit {
  kQuit,             // Esc and Y, or the program is ending
  kRescan,           // the directory is read again (Q, a switch or setting changed)
  kChangeDirectory,  // F10 chose a drive: a directory there is picked next
};

// The services the listing and its commands work on; the shell owns them.
struct BrowserServices {
  catalogue::RecordStore& records;  // the file array the listing shows, the directory array
  dos::DosFiles& dos;
  dos::DosMemory& conventional;  // the heap a copy's buffer comes from
};

struct BrowserState {
  BrowserState(machine::Machine& machine, BrowserSession& s, const RunOptions& o, const Theme& t,
               const BrowserServices& services, const BrowserCommands* c = nullptr)
      : pc(machine),
        session(s),
        options(o),
        theme(t),
        records(services.records),
        dos(services.dos),
        conventional(services.conventional),
        commands(c) {}

  machine::Machine& pc;
  BrowserSession& session;
  const RunOptions& options;
  const Theme& theme;
  catalogue::RecordStore& records;
  dos::DosFiles& dos;
  dos::DosMemory& conventional;
  const BrowserCommands* commands;  // may be null: no command from above
  int visibleRows = 0;
  int current = 0;
  int top = 0;
  int cursorRow = 8;
  int taggedCount = 0;
  int64_t bytesTagged = 0;  // sizes below 10^15 each: no overflow with 4000 files
  // Tagged files whose size is the record's largest number (the real size
  // may be larger): the total is then not known.
  int oversizeTagged = 0;
  TagList tags;
  bool timeView = false;
  bool pathView = false;
  bool mouse = false;
  bool continueFlag = false;
  bool moveFlag = false;
  bool turboStepped = false;  // the last input was a turbo key's step
  bool buttonRepeating = false;  // a held button is past its repeat delay
  // What key L put on the message line (the next input takes it away).
  enum class LineShown { kNothing, kHostName, kLastError };
  LineShown lineShown = LineShown::kNothing;
  // The host's last failure as it stood when the work on the file in hand
  // began: a different one afterwards is that work's (see last_error.h).
  dos::HostErrorInfo hostErrorBefore;
  BrowserExit exit = BrowserExit::kQuit;  // what ending the pass means
  std::string record;  // RecordBuffer, 164 characters

  int FileCount() const { return session.fileCount; }
  const ColourScheme& Colours() const { return theme.colours; }
};

// Fetches element k of the file array into state.record; a failure goes to
// the error report.
void FetchRecord(BrowserState& state, int k);
// Stores state.record (trailing spaces removed) as element k; a failure
// goes to the error report under the step's name.
void StoreRecord(BrowserState& state, int k, const char* stepName);

// The full-screen error report: any key but Esc lets the failed step carry
// on. Esc requests the program's end (Machine::RequestEnd) and returns: the
// step finishes, the command loops stop and the browser returns.
void FatalReport(machine::Machine& pc, const std::string& stepName, int status);

}  // namespace quirval::browser
