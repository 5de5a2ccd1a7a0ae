// Turns the bytes a terminal sends into keyboard and mouse events: printable
// and typed Unicode characters, control keys, the escape sequences of cursor
// and function keys (xterm, Linux console and rxvt forms, with their
// modifier reports) and SGR or X10 mouse reports.
//
// A lone Esc byte may be the Esc key or the start of a sequence; only time
// tells them apart. The decoder keeps such bytes pending and the caller,
// which owns the clock, calls FlushPending once no further byte came in
// time. Anything the decoder does not understand is dropped whole and never
// turns into typed text.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quirval::platform {

class TerminalInput {
 public:
  // Takes bytes as read from the terminal; complete events queue up.
  void Feed(std::string_view bytes);
  // Takes the oldest decoded event; false when none is queued.
  bool Next(HostEvent& event);
  bool HasEvents() const { return !events_.empty(); }
  // True when bytes wait that may still grow into a longer sequence.
  bool Pending() const { return !buffer_.empty(); }
  // No more bytes came in time: a lone Esc becomes the Esc key, "Esc [" and
  // "Esc O" their Alt keys, and any other unfinished sequence is dropped.
  void FlushPending();

 private:
  // Each returns the bytes taken from the front of `in`, or 0 when `in`
  // ends before the item does.
  size_t DecodeOne(std::string_view in);
  size_t DecodeEscape(std::string_view in, uint8_t extraShift);
  size_t DecodeCsi(std::string_view in, uint8_t extraShift);
  size_t DecodeSs3(std::string_view in, uint8_t extraShift);
  size_t DecodeUtf8(std::string_view in);
  size_t DecodeX10Mouse(std::string_view in);
  void DecodeSgrMouse(std::string_view params, char final);
  void DecodeCsiKey(std::string_view params, char final, uint8_t extraShift);

  void PushKey(KeyPair key, uint8_t shiftState);
  void PushMouse(HostEvent::Kind kind, int button, int column, int row, uint8_t shiftState);

  std::string buffer_;
  std::deque<HostEvent> events_;
  int lastPressedButton_ = 0;  // X10 reports do not say which button went up
  bool discardingCsi_ = false;  // inside an overlong sequence being dropped
};

}  // namespace quirval::platform
