// Turns the bytes a terminal sends into keyboard and mouse events: printable
// and typed Unicode characters, control keys, the escape sequences of cursor
// and function keys (xterm, Linux console and rxvt forms, with their
// modifier reports) and SGR or X10 mouse reports.
//
// A lone Esc byte may be the Esc key or the start of a sequence; only time
// tells them apart. The decoder keeps such bytes pending and the caller,
// which owns the clock, calls FlushPending once no further byte came in
// time. An Esc followed by anything that starts no sequence is the Esc key
// and then what follows. A sequence the decoder does not understand is
// dropped whole and never turns into typed text. The mouse wheel scrolls
// as the cursor keys do.
//
// A terminal that speaks the kitty keyboard protocol reports every key as a
// sequence with its modifiers and whether it went down, repeated or came up,
// and reports the Shift, Ctrl and Alt keys on their own too. Once the caller
// has switched that on (SetKittyKeys), keys come out on press and repeat,
// and every change of the modifier keys held comes out as a kShiftKeys event.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "machine/host.h"

namespace quirval::host {

class TerminalInput {
 public:
  // Takes bytes as read from the terminal; complete events queue up.
  void Feed(std::string_view bytes);
  // Takes the oldest decoded event; false when none is queued.
  bool Next(machine::HostEvent& event);
  // True when bytes wait that may still grow into a longer sequence.
  bool Pending() const { return !buffer_.empty(); }
  // No more bytes came in time: a lone Esc becomes the Esc key, "Esc [" and
  // "Esc O" their Alt keys, and any other unfinished sequence is dropped.
  void FlushPending();

  // The terminal now reports keys in the kitty keyboard protocol (or no
  // longer does). Keys in the ordinary forms are still understood.
  void SetKittyKeys(bool on);
  // The terminal lost the focus or the program was stopped: the modifier
  // keys may have come up unseen, so none counts as held any more.
  void ReleaseHeldKeys();
  // Answers to the set-up queries seen so far: the kitty keyboard flags
  // ("CSI ? flags u") and the primary device attributes ("CSI ? ... c").
  bool KittyFlagsAnswered() const { return kittyFlagsAnswered_; }
  bool DeviceAttributesAnswered() const { return deviceAttributesAnswered_; }

 private:
  // Each returns the bytes taken from the front of `in`, or 0 when `in`
  // ends before the item does.
  size_t DecodeOne(std::string_view in);
  size_t DecodeEscape(std::string_view in);
  size_t DecodeCsi(std::string_view in);
  size_t DecodeSs3(std::string_view in);
  size_t DecodeUtf8(std::string_view in);
  size_t DecodeX10Mouse(std::string_view in);
  void DecodeSgrMouse(std::string_view params, char final);
  void DecodeCsiKey(std::string_view params, char final);
  void DecodeAnswer(std::string_view params, char final);
  void DecodeKittyKey(std::string_view params, char final);
  bool ForgetReleasedModifiers(int modifiers, uint8_t keepHeld);
  uint8_t HeldShiftBits() const;
  void PushShiftKeys();

  void PushKey(machine::KeyPair key, uint8_t shiftState);
  void PushWheel(int code);
  void PushMouse(machine::HostEvent::Kind kind, int button, int column, int row, uint8_t shiftState);

  std::string buffer_;
  std::deque<machine::HostEvent> events_;
  int lastPressedButton_ = 0;  // X10 reports do not say which button went up
  bool discardingCsi_ = false;  // inside an overlong sequence being dropped
  bool kittyKeys_ = false;
  uint8_t held_ = 0;  // modifier keys down, each side on its own (HeldKey bits)
  bool kittyFlagsAnswered_ = false;
  bool deviceAttributesAnswered_ = false;
};

}  // namespace quirval::host
