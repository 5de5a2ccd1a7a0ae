// The emulated PC the program runs on: video memory, keyboard BIOS, mouse
// driver, system timer, speaker and equipment word. Everything above the
// platform folders (dos/, machine/, host/) reaches the machine through this
// header (and the other headers of this folder); nothing else touches the
// terminal or the clock. A Machine sits on a Host (host.h).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "machine/host.h"

namespace quirval::machine {

// The exit status of a run that ended on a failure (a start-up that could
// not find its drive, a fatal error): a script must not take it for success.
constexpr int kFailureExitStatus = 1;

struct MouseDriver {
  bool visible = false;
  int x = 0, y = 0;      // pixels, 8 per cell
  bool leftDown = false, rightDown = false;
  uint16_t presses[2] = {0, 0};
};

class Machine {
 public:
  explicit Machine(Host& host);

  VideoMemory& Video() { return video_; }
  Host& HostSide() { return host_; }

  // Keyboard BIOS.
  bool PeekKey(KeyPair& key);        // function 01h: look without taking
  KeyPair ReadKey();                 // function 00h: wait and take
  // The shift state byte now: lock states, and held keys only where the
  // terminal reports them on their own (most terminals never do) and only
  // once they have been held alone for the repeat delay: the browser
  // repeats a held Shift or Ctrl as a key, and a capital typed with Shift
  // must not set that off.
  uint8_t ShiftState() const {
    return static_cast<uint8_t>(lockState_ | (HeldPastRepeatDelay() ? heldKeys_ : 0));
  }
  // The modifiers that came with the last key read (Ctrl-C carries Ctrl).
  uint8_t LastKeyShift() const { return static_cast<uint8_t>(lockState_ | lastKeyShift_); }
  uint8_t ShiftKeysDown() const { return 0; }  // second BIOS byte: never known
  void FlushKeys();

  // Video BIOS cursor: row 0 puts it off the screen; a shape with bit 5 of
  // its start line set (0x2000) or a start line past the end line hides it.
  void SetCursor(uint16_t page, int row, int column, uint16_t shape);

  // Blocks until the host reports something (shows the screen first).
  void WaitForInput();
  // Looks for input without waiting; the screen goes out at most at frame rate.
  void PollInput();
  // Waits for the next frame time (one every kPollFrameMillis), shows the
  // screen and takes in what arrived meanwhile: what repeats once per frame
  // that reaches the terminal (the turbo keys) paces itself with this.
  void WaitForFrame();

  // Mouse driver (interrupt 33h).
  uint16_t MouseResetDriver();       // buttons, or 0 when there is no driver
  void MouseVersion(uint8_t& major, uint8_t& minor, uint8_t& type, uint8_t& irq) const;
  void MouseShowCursor(bool show) { mouse_.visible = show; }
  // Position and buttons as of the last input taken in (nothing is pumped).
  void MouseState(int& x, int& y, bool& left, bool& right) const;
  void MouseSetPosition(int x, int y);
  // Presses taken in since last asked; clears the count.
  uint16_t MousePressCount(int button);

  // System timer, 18.2 ticks a second.
  uint32_t Ticks();
  void WaitTicks(uint32_t ticks);
  // Milliseconds from the host's monotonic clock, finer than the ticks.
  uint64_t MonotonicMillis() { return host_.MonotonicMillis(); }

  void Beep() { host_.Bell(); }
  uint16_t EquipmentWord() const { return equipment_; }

  void WriteStdout(std::string_view text) { host_.WriteStdout(text); }
  void Present();
  void WriteStderr(std::string_view text) { host_.WriteStderr(text); }
  void Shutdown() { host_.Shutdown(); }

  // A fatal end (a fatal message, Esc on an error report): the program is to
  // stop. Nothing ends here: the step in flight finishes (an operation can
  // put its file back), the loops see EndRequested() and return, and the
  // shell gives the terminal back and ends with the status. The message is
  // the text on the screen now, kept to be written to the error output then.
  void RequestEnd(int status);
  bool EndRequested() const { return endRequested_; }
  int EndStatus() const { return endStatus_; }
  const std::string& EndMessage() const { return endMessage_; }

 private:
  void Take(const HostEvent& event);
  bool HeldPastRepeatDelay() const;
  void WaitOutRepeatDelay();
  void Route(const HostEvent& event);
  void ReleaseHeldBack();
  void PumpAvailable();

  Host& host_;
  VideoMemory video_;
  struct BufferedKey {
    KeyPair key;
    uint8_t shift;
  };
  std::deque<BufferedKey> keys_;
  // Input read from the host behind a key still in the BIOS buffer, in
  // order: it reaches the machine once the buffer is empty.
  std::deque<HostEvent> heldBack_;
  uint8_t lockState_ = 0;     // Scroll, Num, Caps Lock and Insert bits
  uint8_t heldKeys_ = 0;      // Shift, Ctrl, Alt held on their own
  uint64_t heldSince_ = 0;    // since when, alone (a key typed starts it again)
  uint64_t eventsTaken_ = 0;
  uint8_t lastKeyShift_ = 0;
  MouseDriver mouse_;
  bool mousePresent_ = false;
  uint16_t equipment_ = 0;
  uint64_t lastPresent_ = 0;
  bool presentedOnce_ = false;
  bool endRequested_ = false;
  int endStatus_ = 0;
  std::string endMessage_;
};

// Keyboard BIOS buffer size: keys beyond it are dropped, as on the PC.
constexpr size_t kKeyBufferSize = 15;
// Minimum milliseconds between two screen updates made while polling.
constexpr uint64_t kPollFrameMillis = 33;
// How long Shift, Ctrl or Alt must be held alone before it counts as held,
// as a keyboard's key repeat starts after a delay.
constexpr uint64_t kModifierRepeatMillis = 500;
// How often a wait looks for input while a held key's repeat delay runs.
constexpr uint32_t kRepeatDelayLookMillis = 10;

}  // namespace quirval::machine
