// The directory scan as the listing shows it. ScanProgressPrinter turns the
// scan's events into rows 3 and 4 (the directory being listed, the count so
// far), the warning beep of a full array, Esc taken from the keyboard, and
// the screens of its failures.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/directory_scanner.h"
#include "machine/machine.h"

namespace quirval::browser {

// Row 3 from column 2: the search path, a zero byte and blanks, 78
// characters in the colours on the screen. Row 4 from column 2: "Total
// Files Found =" or "Total Sub-directories Found =" and the count. A full
// array beeps. A record a full array cannot give back clears the screen,
// says "Error in reduction" with the code and waits for a key; a fatal
// failure clears the screen and shows its text after an empty line (the
// caller then ends the program).
class ScanProgressPrinter : public catalogue::ScanStatus {
 public:
  explicit ScanProgressPrinter(machine::Machine& pc) : pc_(pc) {}
  void DirectoryEntered(const std::string& searchPath) override;
  void Counted(int count, catalogue::ScanKind kind) override;
  void ArrayFull(catalogue::ScanKind kind) override;
  void Failed(catalogue::ScanStep step, int code) override;
  // Esc is taken from the keyboard; any other key is left for the listing.
  bool CancelRequested() override;
  uint32_t Ticks() override;

 private:
  machine::Machine& pc_;
  bool lookedOnce_ = false;
  uint64_t lastLook_ = 0;  // when the keyboard was last looked at (ms)
};

// The text a scan's failure shows ("Orvendacraft Error in finding files
// OCLOG 008 Error= 277", ...).
std::string ScanFailureText(catalogue::ScanStep step, int code);

}  // namespace quirval::browser
