#include "browser/scan_progress.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "machine/machine.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using catalogue::ScanKind;
using catalogue::ScanStep;
using console::ConsoleClear;
using console::ConsoleLocate;
using console::ConsoleWriteLine;
using console::GetKeyAt;
using console::MessageNumber;
using console::PollKey;
using console::ReadKey;
using console::ScreenPrint;
using console::ScreenPrintKeep;
using console::WarningBeep;
using console::kConsoleAttr;

namespace {

constexpr int kProgressWidth = 78;
constexpr uint16_t kEsc = 27;

void WaitOneKey(machine::Machine& pc) {
  uint16_t shift = 0, scan = 0, character = 0;
  GetKeyAt(pc, 0, 0, 0, 0, shift, scan, character);
}

}  // namespace

std::string ScanFailureText(ScanStep step, int code) {
  const char* text = "";
  switch (step) {
    case ScanStep::kFind:
      text = "Orvendacraft Error in finding files OCLOG 008";
      break;
    case ScanStep::kStoreFile:
      text = "Error Storing records OCLOG 006";
      break;
    case ScanStep::kStoreDirectory:
      text = "Error storing directory records OCLOG 006";
      break;
    case ScanStep::kReduce:
      return "Error in reduction " + MessageNumber(code);
    case ScanStep::kNone:
      return "";
  }
  return std::string(text) + " Error=" + MessageNumber(code);
}

void ScanProgressPrinter::DirectoryEntered(const std::string& searchPath) {
  // The zero byte ends the path as the scan's buffer held it; the blanks
  // after it cover a longer path shown before.
  std::string line = searchPath;
  line.push_back('\0');
  line.resize(std::max<size_t>(line.size(), kProgressWidth), ' ');
  line.resize(kProgressWidth);
  ScreenPrintKeep(pc_, line, 0, 3, 2);
}

void ScanProgressPrinter::Counted(int count, ScanKind kind) {
  // Told once per entry: the row is put together in place, in the form
  // MessageNumber gives a number (a blank before it unless negative).
  const std::string_view label =
      kind == ScanKind::kFiles ? "Total Files Found =" : "Total Sub-directories Found =";
  std::array<char, 48> row{};
  char* end = std::copy(label.begin(), label.end(), row.begin());
  if (count >= 0) *end++ = ' ';
  end = std::to_chars(end, row.data() + row.size(), count).ptr;
  ScreenPrintKeep(pc_, std::string_view(row.data(), static_cast<size_t>(end - row.data())), 0, 4, 2);
}

void ScanProgressPrinter::ArrayFull(ScanKind) { WarningBeep(pc_); }

void ScanProgressPrinter::Failed(ScanStep step, int code) {
  if (step == ScanStep::kReduce) {
    // The scan goes on after this one: the screen is blanked in the console's
    // colour and the message waits for a key.
    ScreenPrint(pc_, std::string(machine::kColumns * machine::kRows, ' '), 0, 1, 1,
                kConsoleAttr);
    ConsoleLocate(pc_, 1, 1);
    ConsoleWriteLine(pc_, "");
    ConsoleWriteLine(pc_, ScanFailureText(step, code));
    WaitOneKey(pc_);
    return;
  }
  ConsoleClear(pc_);
  ConsoleWriteLine(pc_, "");
  ConsoleWriteLine(pc_, ScanFailureText(step, code));
}

namespace {
constexpr uint64_t kCancelLookMillis = 10;
}  // namespace

bool ScanProgressPrinter::CancelRequested() {
  // A look every few milliseconds answers Esc at once for a person, and
  // the scan does not ask the terminal between every two entries.
  const uint64_t now = pc_.MonotonicMillis();
  if (lookedOnce_ && now - lastLook_ < kCancelLookMillis) return false;
  lookedOnce_ = true;
  lastLook_ = now;
  uint16_t shift = 0, scan = 0, character = 0;
  PollKey(pc_, shift, scan, character);
  if (character != kEsc) return false;
  ReadKey(pc_, scan, character);
  return true;
}

uint32_t ScanProgressPrinter::Ticks() { return pc_.Ticks(); }

}  // namespace quirval::browser
