// The file operations' reports as the listing shows them: messages on the
// message line (row 24), the warning beep, waits on the system timer, Esc
// looked for in the keyboard buffer.
#pragma once

#include "fileops/file_primitives.h"

namespace quirval {

class MessageLineReport : public FileOpsReport {
 public:
  void ClearMessageLine() override;
  void ShowMessage(int column, std::string_view text, uint8_t attr) override;
  void Beep() override;
  void WaitTicks(uint32_t ticks) override;
  bool EscPending() override;
  int64_t FreeMemoryBytes() override;
  uint64_t Milliseconds() override;
};

// The program's file services with the message line as their report.
struct ScreenFileContext {
  ScreenFileContext();
  MessageLineReport report;
  FileContext ctx;
};

// Row 24 from column 2, 78 spaces in the attribute.
void ClearMessageLine(uint8_t attr);
// The same, keeping the colours on the screen.
void BlankMessageLine();

}  // namespace quirval
