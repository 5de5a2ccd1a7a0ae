#include "browser/message_line_report.h"

#include <string>

#include "platform/dos_memory.h"
#include "platform/platform.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"

namespace quirval {

namespace {
constexpr int kMessageRow = 24;
}

void ClearMessageLine(uint8_t attr) {
  ScreenPrint(std::string(kMessageWidth, ' '), 0, kMessageRow, kMessageColumn, attr);
}

void BlankMessageLine() {
  ScreenPrintKeep(std::string(kMessageWidth, ' '), 0, kMessageRow, kMessageColumn);
}

void MessageLineReport::ClearMessageLine() { BlankMessageLine(); }

void MessageLineReport::ShowMessage(int column, std::string_view text, uint8_t attr) {
  ScreenPrint(text, 0, kMessageRow, column, attr);
}

void MessageLineReport::Beep() { WarningBeep(); }

void MessageLineReport::WaitTicks(uint32_t ticks) { platform::Pc().WaitTicks(ticks); }

bool MessageLineReport::EscPending() {
  uint16_t shift = 0, scan = 0, character = 0;
  PollKey(shift, scan, character);
  return character == 27;
}

int64_t MessageLineReport::FreeMemoryBytes() {
  return platform::ConventionalMemory().HeapFreeBytes();
}

uint64_t MessageLineReport::Milliseconds() { return platform::Pc().MonotonicMillis(); }

ScreenFileContext::ScreenFileContext() : ctx{platform::Dos(), report} {}

}  // namespace quirval
