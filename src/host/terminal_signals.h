// The signals of a full-screen program and its process group: every signal
// that ends the program first gives the terminal back (the end signals,
// then the crash signals, which take their course afterwards); a stop
// request gives it back while stopped and takes it again on SIGCONT; a
// resize wakes the program's wait for input.
//
// The handlers can only reach what was handed over here beforehand: the
// bytes that restore and retake the terminal and the terminal modes to put
// back. Only one host at a time takes the signals.
#pragma once

#include <termios.h>

#include <string_view>

namespace quirval::host {

// Called by the handler of a signal that ends the program, before the
// signal takes its course: it must be async-signal-safe (the file services
// remove a copy in progress there).
void SetEndSignalCleanup(void (*cleanup)());

// Installs the handlers for a terminal on inFd and outFd, and a wake-up
// pipe that a resize or a continue writes to.
void TakeSignals(int inFd, int outFd);
// Puts back the handlers that were there before and closes the pipe.
void ReleaseSignals();

// The terminal modes of raw input, set again when a stop did not happen.
void SetRawInputModes(const termios& raw);
// What gives the terminal back (restore) and takes it again (reenter), and
// the modes saved at set-up (null: none saved). The handlers stay disarmed
// while the copy is made; `arm` arms them afterwards.
void SetEmergencyBytes(std::string_view restore, std::string_view reenter, const termios* savedIn,
                       const termios* savedOut, bool arm);
// Armed: the terminal is ours and a signal handler must restore it.
void ArmSignals(bool armed);

// True once after a resize (SIGWINCH) or a return from a stop.
bool TakeResized();
bool TakeResumed();
// The read side of the wake-up pipe, -1 when there is none; DrainWakeUps
// empties it.
int WakeUpFd();
void DrainWakeUps();

// Writes every byte, going on after an interrupted write. Async-signal-safe.
void WriteAll(int fd, const char* bytes, size_t length);

}  // namespace quirval::host
