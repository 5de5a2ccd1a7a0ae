// Fuzzes the terminal input decoder with arbitrary bytes. The first bytes
// choose whether the kitty keyboard protocol is on; the rest is fed twice:
// once whole and once cut into pieces at places the input chooses. How the
// bytes were split by the reads must not change what comes out (no time
// passes between the pieces), and every event must be one the machine can
// take: mouse cells on the screen's scale, buttons 0 to 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "testing/fuzz_test_support.h"
#include "host/terminal_input.h"

namespace {

using quirval::testing_support::Require;

using quirval::machine::HostEvent;
using quirval::host::TerminalInput;

bool Same(const HostEvent& a, const HostEvent& b) {
  return a.kind == b.kind && a.key == b.key && a.shiftState == b.shiftState && a.column == b.column &&
         a.row == b.row && a.button == b.button;
}

std::vector<HostEvent> Drain(TerminalInput& input) {
  std::vector<HostEvent> events;
  HostEvent event;
  while (input.Next(event)) {
    if (event.kind == HostEvent::kMouseMove || event.kind == HostEvent::kMousePress ||
        event.kind == HostEvent::kMouseRelease) {
      Require(event.column >= 0 && event.row >= 0);
      Require(event.button >= 0 && event.button <= 2);
    }
    events.push_back(event);
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length < 2) return 0;
  const bool kitty = bytes[0] & 1;
  const uint8_t cutEvery = static_cast<uint8_t>(1 + bytes[1] % 7);
  const std::string_view text(reinterpret_cast<const char*>(bytes + 2), length - 2);

  TerminalInput whole;
  whole.SetKittyKeys(kitty);
  whole.Feed(text);
  std::vector<HostEvent> wholeEvents = Drain(whole);
  whole.FlushPending();
  for (const HostEvent& e : Drain(whole)) wholeEvents.push_back(e);
  Require(!whole.Pending());

  TerminalInput pieces;
  pieces.SetKittyKeys(kitty);
  std::vector<HostEvent> pieceEvents;
  for (size_t at = 0; at < text.size(); at += cutEvery) {
    pieces.Feed(text.substr(at, cutEvery));
    for (const HostEvent& e : Drain(pieces)) pieceEvents.push_back(e);
  }
  pieces.FlushPending();
  for (const HostEvent& e : Drain(pieces)) pieceEvents.push_back(e);

  Require(wholeEvents.size() == pieceEvents.size());
  for (size_t i = 0; i < wholeEvents.size(); ++i) Require(Same(wholeEvents[i], pieceEvents[i]));
  return 0;
}
