/*
 * Turns a failed start-up reservation outcome into console lines and shows them.
 * ShowReservationReport returns at once for a successful outcome. Otherwise it clears the console
 * and writes the lines that ReportLines picks by the outcome's step: the heap-check figures from
 * HeapCheckLines, or the array figures from ArrayLines for either array step.
 */
#include "shell/reservation_report.h"

#include <string>
#include <vector>

#include "catalogue/record_store.h"
#include "console/console_output.h"

namespace quirval::shell {

using catalogue::ReservationOutcome;
using catalogue::ReservationStep;
using console::ConsoleClear;
using console::ConsoleWriteLine;
using console::MessageNumber;

namespace {

std::vector<std::string> HeapCheckLines(const ReservationOutcome& outcome) {
  const int32_t giveBack = outcome.giveBack;
  const int32_t before = outcome.heapBefore;
  const int32_t after = outcome.heapAfter;
  // Sums and differences are taken in 64 bits so that two 32-bit figures cannot overflow. With a
  // give-back of 51200, 40000 before and 0 after, the new total is 51200 and the diff is 40000.
  // The kbyte lines show 50 and 39 because the division truncates.
  const int64_t newTotal = static_cast<int64_t>(after) + giveBack;
  const int64_t diff = static_cast<int64_t>(before) - after;
  return {
      "",
      "Orvendacraft Error memory allocation OCLOG 004",
      "Trying to Memallco bytes     =" + MessageNumber(giveBack),
      "Trying to Memallco kbytes    =" + MessageNumber(giveBack / 1024),
      "Orginal system memory bytes  =" + MessageNumber(before),
      "Orginal system memory kbytes =" + MessageNumber(before / 1024),
      "New mem bytes after Memalloc =" + MessageNumber(after),
      "New mem kbytes after Memalloc=" + MessageNumber(after / 1024),
      "New total bytes              =" + MessageNumber(newTotal),
      "New total kbytes             =" + MessageNumber(newTotal / 1024),
      "Diff bytes                   =" + MessageNumber(diff),
      "Diff kbytes                  =" + MessageNumber(diff / 1024),
  };
}

std::vector<std::string> ArrayLines(const ReservationOutcome& outcome) {
  const bool fileArray = outcome.step == ReservationStep::kFileArray;
  // A quarter of the total goes to the directory share and the rest to the file share, so the last
  // line, their sum, equals the total: 3616 gives 904 and 2712.
  const int32_t dirShare = outcome.total / 4;
  const int32_t fileShare = outcome.total - dirShare;
  const std::string head = fileArray ? "Orvendacraft Error Memory OCLOG 005" : "Orvendacraft Error Memory OCLOG 006";
  // The first allocation line's spelling is the one users have always seen.
  const std::string where = fileArray ? "Allocating in array 1 memory positon" : "Allocating in array 2 memory position";
  return {
      head + " Error=" + MessageNumber(outcome.storeStatus),
      where + MessageNumber(outcome.function),
      MessageNumber(fileShare),
      MessageNumber(dirShare),
      MessageNumber(outcome.total),
      MessageNumber(static_cast<int64_t>(fileShare) + dirShare),
  };
}

std::vector<std::string> ReportLines(const ReservationOutcome& outcome) {
  switch (outcome.step) {
    case ReservationStep::kHeapCheck:
      return HeapCheckLines(outcome);
    case ReservationStep::kFileArray:
    case ReservationStep::kDirArray:
      return ArrayLines(outcome);
    // An outcome whose step is kNone gets an empty list of lines.
    case ReservationStep::kNone:
      break;
  }
  return {};
}

}  // namespace

void ShowReservationReport(machine::Machine& pc, const ReservationOutcome& outcome) {
  if (outcome.Ok()) return;
  ConsoleClear(pc);
  for (const std::string& line : ReportLines(outcome)) ConsoleWriteLine(pc, line);
}

}  // namespace quirval::shell
