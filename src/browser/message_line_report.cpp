/*
 * Connects the MessageLine operations to the machine's screen row 24, its keyboard, its tick
 * timer, the DOS heap and its monotonic clock. WaitSeconds turns seconds into timer ticks through
 * any MessageLine.
 */
#include "browser/message_line_report.h"

#include <string>

#include "dos/dos_memory.h"
#include "machine/machine.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using console::PollKey;
using console::ScreenPrint;
using console::ScreenPrintKeep;
using console::WarningBeep;

namespace {
constexpr int kMessageRow = 24;
}

void ClearMessageLine(machine::Machine& pc, uint8_t attr) {
  ScreenPrint(pc, std::string(kMessageWidth, ' '), 0, kMessageRow, kMessageColumn, attr);
}

void BlankMessageLine(machine::Machine& pc) {
  ScreenPrintKeep(pc, std::string(kMessageWidth, ' '), 0, kMessageRow, kMessageColumn);
}

void WaitSeconds(MessageLine& line, int n) {
  if (n <= 0) return;
  // 18 ticks per second, plus one more tick for every 5 seconds to come closer to 18.2 Hz. For
  // example, n = 10 gives 180 + 2 = 182 ticks. Zero or negative n waits nothing.
  uint32_t ticks = static_cast<uint32_t>(n) * 18;
  if (n >= 5) ticks += static_cast<uint32_t>(n / 5);
  line.WaitTicks(ticks);
}

void ScreenMessageLine::Clear() { BlankMessageLine(pc_); }

void ScreenMessageLine::Show(int column, std::string_view text, uint8_t attr) {
  ScreenPrint(pc_, text, 0, kMessageRow, column, attr);
}

void ScreenMessageLine::Beep() { WarningBeep(pc_); }

void ScreenMessageLine::WaitTicks(uint32_t ticks) { pc_.WaitTicks(ticks); }

bool ScreenMessageLine::EscPending() {
  uint16_t shift = 0, scan = 0, character = 0;
  PollKey(pc_, shift, scan, character);
  // Only character 27 counts; the scan code and shift state are ignored.
  return character == 27;
}

int64_t ScreenMessageLine::FreeMemoryBytes() { return memory_.HeapFreeBytes(); }

uint64_t ScreenMessageLine::Milliseconds() { return pc_.MonotonicMillis(); }

}  // namespace quirval::browser
