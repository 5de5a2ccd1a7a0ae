// A FileOpsReport that writes down what it is told: the messages with their
// columns and colours, the beeps and the ticks waited. Esc can be made to
// wait after a number of looks.
#pragma once

#include <string>
#include <vector>

#include "fileops/file_primitives.h"

namespace quirval::testing_support {

class RecordingReport : public FileOpsReport {
 public:
  struct Message {
    int column;
    std::string text;
    uint8_t attr;
  };

  void ClearMessageLine() override { ++clears; }
  void ShowMessage(int column, std::string_view text, uint8_t attr) override {
    messages.push_back({column, std::string(text), attr});
  }
  void Beep() override { ++beeps; }
  void WaitTicks(uint32_t ticks) override { ticksWaited += ticks; }
  bool EscPending() override { return escAfterLooks >= 0 && ++looks > escAfterLooks; }
  int64_t FreeMemoryBytes() override { return freeMemory; }
  // Each look finds the clock millisPerLook further on: by default every
  // copy step looks slow, so a copy moves one chunk a step.
  uint64_t Milliseconds() override { return clock += millisPerLook; }

  // Every message text, joined by "|".
  std::string Texts() const {
    std::string all;
    for (const auto& m : messages) all += (all.empty() ? "" : "|") + m.text;
    return all;
  }

  std::vector<Message> messages;
  int clears = 0;
  int beeps = 0;
  uint32_t ticksWaited = 0;
  int escAfterLooks = -1;  // -1: Esc never waits
  int looks = 0;
  int64_t freeMemory = 400000;
  uint64_t clock = 0;
  uint64_t millisPerLook = 1000;
};

}  // namespace quirval::testing_support
