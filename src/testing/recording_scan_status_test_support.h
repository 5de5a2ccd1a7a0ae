// A ScanStatus that writes down what it is told: every directory entered,
// the counts, the fills of an array and the failures. A stop can be asked
// for at once or after a number of looks, and the tick clock moves only
// when a test moves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/directory_scanner.h"

namespace quirval::testing_support {

class RecordingScanStatus : public catalogue::ScanStatus {
 public:
  struct Failure {
    catalogue::ScanStep step;
    int code;
    bool operator==(const Failure& other) const { return step == other.step && code == other.code; }
  };

  void DirectoryEntered(const std::string& searchPath) override { entered.push_back(searchPath); }
  void Counted(int count, catalogue::ScanKind kind) override {
    lastCount = count;
    lastKind = kind;
    ++counts;
  }
  void ArrayFull(catalogue::ScanKind kind) override { fills.push_back(kind); }
  void Failed(catalogue::ScanStep step, int code) override { failures.push_back({step, code}); }
  bool CancelRequested() override {
    ++looks;
    if (cancelNow) {
      cancelNow = false;
      return true;
    }
    return cancelAfterLooks >= 0 && looks > cancelAfterLooks;
  }
  uint32_t Ticks() override { return ticks; }

  // Forgets what the last scan told.
  void Clear() { *this = RecordingScanStatus(); }

  std::vector<std::string> entered;
  int lastCount = -1;
  catalogue::ScanKind lastKind = catalogue::ScanKind::kFiles;
  int counts = 0;
  std::vector<catalogue::ScanKind> fills;
  std::vector<Failure> failures;
  bool cancelNow = false;     // the next look finds a stop request (taken by it)
  int cancelAfterLooks = -1;  // -1: no stop request by count
  int looks = 0;
  uint32_t ticks = 0;
};

}  // namespace quirval::testing_support
