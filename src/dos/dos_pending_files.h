// Files that exist only while a command runs (a copy being written under a
// temporary name), and the signals held back while a file is between two
// consistent states.
//
// A copy in progress registers its temporary file here; the handler of a
// signal that ends the program removes every registered file before the
// program goes (RemovePendingFiles is async-signal-safe), so an interrupted
// copy leaves nothing behind. A SIGKILL cannot be caught: then at most one
// temporary file stays beside intact originals.
#pragma once

#include <signal.h>

#include <string>

namespace quirval::dos {

// Registers a host path; false when the table is full (the copy then goes
// on, its temporary file just cannot be removed by a signal handler).
bool RegisterPendingFile(const std::string& hostPath);
void ForgetPendingFile(const std::string& hostPath);
// Unlinks every registered file. Async-signal-safe.
void RemovePendingFiles();

// While one lives, the signals that end the program wait: a change of two
// or more steps (a block written, then its file's time given back; a cut,
// then the time) completes before the program can go. Nested holds are fine.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

// Called by the file services when they start: a write beyond the
// process's file-size limit fails (EFBIG) instead of ending the program
// with SIGXFSZ, so the writer sees a short write and puts the file back;
// and exit() removes a copy still in progress.
void PrepareProcessForFileWork();

}  // namespace quirval::dos
