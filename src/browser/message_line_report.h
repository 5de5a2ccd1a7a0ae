// The message line (row 24) and what goes with it while a file operation
// runs: the warning beep, waits on the system timer, Esc looked for in the
// keyboard buffer, free memory and the clock.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/machine.h"

namespace quirval::dos {
class DosMemory;
}  // namespace quirval::dos

namespace quirval::browser {

// Column of the message line where messages start, and its width.
constexpr int kMessageColumn = 2;
constexpr int kMessageWidth = 78;
// Where "Removing Temp file!" goes, after a copy's error.
constexpr int kTempMessageColumn = 55;

class MessageLine {
 public:
  virtual ~MessageLine() = default;
  // Blanks the message line (keeping its colours).
  virtual void Clear() = 0;
  // Text on the message line from the 1-based column, in the attribute.
  virtual void Show(int column, std::string_view text, uint8_t attr) = 0;
  virtual void Beep() = 0;
  // Lets ticks of the 18.2 Hz timer pass.
  virtual void WaitTicks(uint32_t ticks) = 0;
  // Esc waits in the keyboard buffer (it is left there).
  virtual bool EscPending() = 0;
  // Free memory for the large copy buffer, in bytes.
  virtual int64_t FreeMemoryBytes() = 0;
  // Milliseconds from a monotonic clock.
  virtual uint64_t Milliseconds() = 0;
};

// Row 24 of the program's screen, its keyboard, memory and clock.
class ScreenMessageLine : public MessageLine {
 public:
  // memory: the conventional memory whose heap the copy buffer comes from.
  ScreenMessageLine(machine::Machine& pc, dos::DosMemory& memory) : pc_(pc), memory_(memory) {}
  void Clear() override;
  void Show(int column, std::string_view text, uint8_t attr) override;
  void Beep() override;
  void WaitTicks(uint32_t ticks) override;
  bool EscPending() override;
  int64_t FreeMemoryBytes() override;
  uint64_t Milliseconds() override;

 private:
  machine::Machine& pc_;
  dos::DosMemory& memory_;
};

// About n seconds: n x 18 ticks, and n div 5 more when n is 5 or more.
void WaitSeconds(MessageLine& line, int n);

// Row 24 from column 2, 78 spaces in the attribute.
void ClearMessageLine(machine::Machine& pc, uint8_t attr);
// The same, keeping the colours on the screen.
void BlankMessageLine(machine::Machine& pc);

}  // namespace quirval::browser
