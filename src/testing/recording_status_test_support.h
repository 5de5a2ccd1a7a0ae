// A FileOpsStatus that writes down what it is told: every failure with its
// work, step and code, and the progress of a copy. Esc can be made to wait
// after a number of looks.
#pragma once

#include <string>
#include <vector>

#include "fileops/file_primitives.h"

namespace quirval::testing_support {

class RecordingStatus : public fileops::FileOpsStatus {
 public:
  struct Failure {
    fileops::FileWork work;
    fileops::FileFailure failure;
  };

  void Failed(fileops::FileWork work, const fileops::FileFailure& failure) override { failures.push_back({work, failure}); }
  void CopyProgress(int64_t bytesCopied) override { progress.push_back(bytesCopied); }
  bool CancelRequested() override { return escAfterLooks >= 0 && ++looks > escAfterLooks; }
  int64_t FreeMemoryBytes() override { return freeMemory; }
  // Each look finds the clock millisPerLook further on: by default every
  // copy step looks slow, so a copy moves one chunk a step.
  uint64_t Milliseconds() override { return clock += millisPerLook; }

  // The failures as "work step code" (with "+removed" for a removed
  // partial copy), joined by "|": for test failure messages and short checks.
  std::string Summary() const {
    std::string all;
    for (const auto& f : failures) {
      all += (all.empty() ? "" : "|") + std::string(WorkName(f.work)) + " " + StepName(f.failure.step) + " " +
             std::to_string(f.failure.code) + (f.failure.partialCopyRemoved ? " +removed" : "");
    }
    return all;
  }

  static const char* WorkName(fileops::FileWork work) {
    switch (work) {
      case fileops::FileWork::kCopy: return "copy";
      case fileops::FileWork::kBrand: return "brand";
      case fileops::FileWork::kUnbrand: return "unbrand";
    }
    return "?";
  }

  static const char* StepName(fileops::FileStep step) {
    switch (step) {
      case fileops::FileStep::kNone: return "none";
      case fileops::FileStep::kPath: return "path";
      case fileops::FileStep::kOpen: return "open";
      case fileops::FileStep::kCreate: return "create";
      case fileops::FileStep::kRead: return "read";
      case fileops::FileStep::kCopy: return "copy";
      case fileops::FileStep::kWrite: return "write";
      case fileops::FileStep::kNoRoom: return "noroom";
      case fileops::FileStep::kCancel: return "cancel";
      case fileops::FileStep::kLengthCheck: return "length";
      case fileops::FileStep::kCommit: return "commit";
      case fileops::FileStep::kClose: return "close";
      case fileops::FileStep::kTimeRestore: return "time";
    }
    return "?";
  }

  std::vector<Failure> failures;
  std::vector<int64_t> progress;
  int escAfterLooks = -1;  // -1: Esc never waits
  int looks = 0;
  int64_t freeMemory = 400000;
  uint64_t clock = 0;
  uint64_t millisPerLook = 1000;
};

}  // namespace quirval::testing_support
