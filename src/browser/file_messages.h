// The file operations as the listing shows them. FileMessagePrinter turns
// their events into the message line's texts, colours, beeps and waits; the
// routines below are the listing's forms of the brand operations, each with
// the colour its messages are shown in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "brand/brand_file.h"
#include "browser/message_line_report.h"
#include "fileops/file_primitives.h"

namespace quirval::browser {

// Failures on the message line in the alert colour: the text from column
// 2 ("Removing Temp file!" at column 55 when a partial copy went), the
// bell, then a wait (two seconds after a copy, one otherwise).
class FileMessagePrinter : public fileops::FileOpsStatus {
 public:
  explicit FileMessagePrinter(MessageLine& line) : line_(line) {}
  void SetAlertAttr(uint8_t attr) { alertAttr_ = attr; }
  // Told the code of every failure shown (for key L to explain it later).
  void OnFailureShown(std::function<void(int code)> told) { told_ = std::move(told); }

  void Failed(fileops::FileWork work, const fileops::FileFailure& failure) override;
  void CopyProgress(int64_t) override {}
  bool CancelRequested() override { return line_.EscPending(); }
  int64_t FreeMemoryBytes() override { return line_.FreeMemoryBytes(); }
  uint64_t Milliseconds() override { return line_.Milliseconds(); }

 private:
  MessageLine& line_;
  uint8_t alertAttr_ = 0;
  std::function<void(int)> told_;
};

// The text a failure shows ("Disk FULL!", "OCLOG 024 Error: 258 occured
// in copying files!", ...).
std::string FailureText(fileops::FileWork work, const fileops::FileFailure& failure);

// The file services with a message line as their status.
struct MessageLineFiles {
  MessageLineFiles(dos::DosFiles& dos, MessageLine& messageLine)
      : line(messageLine), printer(messageLine), ctx{dos, printer} {}
  MessageLineFiles(const MessageLineFiles&) = delete;
  MessageLineFiles& operator=(const MessageLineFiles&) = delete;

  MessageLine& line;
  FileMessagePrinter printer;
  fileops::FileContext ctx;
};

// The screen's message line, made before the files that report to it.
struct ScreenLineHolder {
  ScreenLineHolder(machine::Machine& pc, dos::DosMemory& memory) : screenLine(pc, memory) {}
  ScreenMessageLine screenLine;
};

// The program's DOS services and the screen's message line; memory is the
// conventional memory the copy buffer is measured against.
struct ScreenFileContext : private ScreenLineHolder, MessageLineFiles {
  ScreenFileContext(machine::Machine& pc, dos::DosFiles& dos, dos::DosMemory& memory);
};

// BrandListedFile with its messages in alertAttr; a failed brand leaves
// the message line blank. True when the file is branded.
bool BrandFile(MessageLineFiles& files, brand::BrandTarget& target, std::string_view block, uint8_t alertAttr);

// UnbrandListedFile with its messages in alertAttr. True when the file is
// unbranded.
bool UnbrandFile(MessageLineFiles& files, brand::BrandTarget& target, uint8_t alertAttr);

}  // namespace quirval::browser
