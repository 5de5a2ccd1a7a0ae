// Reads what the terminal sends and decodes it into events. A lone Esc
// waits kEscapeMillis for the rest of a sequence, even when the caller only
// polls: the Esc key typed while the program was busy is then known at the
// first poll after it arrived, not at a later one the work may not make.
// A poll without waiting looks at the terminal at most every
// kTerminalLookMicros and answers from what was read already in between.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/host.h"
#include "host/terminal_input.h"

namespace quirval::host {

// How long a lone Esc waits for the rest of a sequence before it counts
// as the Esc key.
inline constexpr int kEscapeMillis = 40;
// A poll without waiting looks at the terminal at most this often; between
// looks it answers from what was read already (a scan polls once per file).
inline constexpr uint64_t kTerminalLookMicros = 1000;

class TerminalReader {
 public:
  enum class Outcome {
    kMore,     // something may have come in: look for events again
    kNothing,  // a poll found nothing
    kClosed,   // the terminal went away
  };

  void SetDescriptor(int fd) { fd_ = fd; }
  TerminalInput& Decoder() { return input_; }

  // Takes the oldest decoded event; false when none is queued.
  bool Next(machine::HostEvent& event) { return input_.Next(event); }
  // Takes in what the terminal sent: waits for it, or only looks when
  // `wait` is false. A byte on wakeFd (-1: none) ends the wait too; it is
  // read away.
  Outcome TakeIn(bool wait, int wakeFd);
  // Waits up to `millis` for the terminal's answer to the kitty keyboard
  // query (or the device attributes that follow it); true when it speaks
  // the protocol. Keys typed meanwhile are kept.
  bool AwaitKittyAnswer(int millis);

 private:
  void Feed(std::string_view bytes);
  bool TooSoonToLook();

  int fd_ = -1;
  TerminalInput input_;
  uint64_t escapeDeadline_ = 0;
  uint64_t lastLookMicros_ = 0;  // when a poll without waiting last looked
};

// The monotonic clock, in milliseconds and microseconds.
uint64_t MonotonicNowMillis();
uint64_t MonotonicNowMicros();

}  // namespace quirval::host
