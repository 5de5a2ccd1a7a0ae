#include "machine/machine.h"

#include <cstdio>
#include <string>
#include <vector>

#include "machine/cp437.h"

namespace quirval::machine {

namespace {

// The text of page 0 as it reads: rows without their trailing blanks, the
// blank rows above and below the text left out.
std::string ScreenText(const VideoMemory& video) {
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) {
    std::string text;
    for (int column = 1; column <= kColumns; ++column) {
      text += Cp437ToUtf8(video.Char(row, column));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t first = 0;
  while (first < rows.size() && rows[first].empty()) ++first;
  std::string message;
  for (size_t i = first; i < rows.size(); ++i) message += rows[i] + "\n";
  return message;
}

// Equipment word: bits 4-5 hold the initial video mode, 2 for an 80 x 25
// colour display and 3 for an 80 x 25 monochrome one. Two floppy drives
// and a maths coprocessor are reported as a typical machine would.
constexpr uint16_t kEquipmentBase = 0x0043;
constexpr uint16_t kColourVideo = 2 << 4;
constexpr uint16_t kMonoVideo = 3 << 4;

// 18.2 ticks a second: 1,193,182 Hz divided by 65,536.
constexpr uint64_t kTickNumerator = 1193182;
constexpr uint64_t kTickDenominator = 65536ULL * 1000ULL;

// Mouse driver answers: version 8.20, PS/2, interrupt 12, two buttons.
constexpr uint8_t kMouseMajor = 8;
constexpr uint8_t kMouseMinor = 20;
constexpr uint8_t kMouseType = 4;
constexpr uint8_t kMouseIrq = 12;
constexpr uint16_t kMouseButtons = 2;

}  // namespace

void Host::WriteStderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Machine::Machine(Host& host) : host_(host) {
  equipment_ = kEquipmentBase | (host_.ColourDisplay() ? kColourVideo : kMonoVideo);
  mousePresent_ = host_.MouseAvailable();
  // Every page starts blank: spaces in light grey on black.
  for (int offset = 0; offset < kPages * kPageBytes; offset += 2) {
    video_.bytes[offset] = ' ';
    video_.bytes[offset + 1] = 0x07;
  }
  for (auto& cursor : video_.cursor) cursor = TextCursor{1, 1, 0x0607};
}

void Machine::Take(const HostEvent& event) {
  ++eventsTaken_;
  switch (event.kind) {
    case HostEvent::kKey:
      heldSince_ = host_.MonotonicMillis();  // a held key is no longer held alone
      // The Ins key toggles the BIOS insert state, as on the PC.
      if (event.key.character == 0 && event.key.scan == 82) lockState_ ^= kInsertOn;
      if (keys_.size() < kKeyBufferSize) {
        keys_.push_back({event.key, static_cast<uint8_t>(event.shiftState & 0x0F)});
      }
      break;
    case HostEvent::kMouseMove:
    case HostEvent::kMousePress:
    case HostEvent::kMouseRelease: {
      if (!mousePresent_) break;
      mouse_.x = event.column * 8;
      mouse_.y = event.row * 8;
      const bool down = event.kind == HostEvent::kMousePress;
      if (event.kind != HostEvent::kMouseMove && event.button <= 1) {
        bool& state = event.button == 0 ? mouse_.leftDown : mouse_.rightDown;
        if (down && mouse_.presses[event.button] < 0xFFFF) ++mouse_.presses[event.button];
        state = down;
      }
      break;
    }
    case HostEvent::kShiftKeys: {
      const auto held = static_cast<uint8_t>(event.shiftState & (kRightShift | kLeftShift | kCtrl | kAlt));
      if (held != heldKeys_) heldSince_ = host_.MonotonicMillis();
      heldKeys_ = held;
      break;
    }
    case HostEvent::kNone:
      break;
  }
}

// Input reaches the machine only while no key waits in the BIOS buffer:
// keys typed ahead wait behind it, in order, until the program comes to them
// (and a key wait that empties the buffer first throws away only what the
// program had already looked at). While Shift, Ctrl or Alt is held the
// host is read on past a waiting key, and their changes and the focus
// (which lets them go) are taken in at once: a turbo key let go must stop
// the turbo even while a key waits; the rest waits here, in order.
void Machine::Route(const HostEvent& event) {
  if (event.kind == HostEvent::kShiftKeys) {
    Take(event);
  } else {
    heldBack_.push_back(event);
  }
}

void Machine::ReleaseHeldBack() {
  while (keys_.empty() && !heldBack_.empty()) {
    Take(heldBack_.front());
    heldBack_.pop_front();
  }
}

void Machine::PumpAvailable() {
  ReleaseHeldBack();
  HostEvent event;
  while ((keys_.empty() || heldKeys_ != 0) && host_.NextEvent(event, false)) {
    Route(event);
    ReleaseHeldBack();
  }
}

void Machine::Present() {
  host_.Present(video_);
  lastPresent_ = host_.MonotonicMillis();
  presentedOnce_ = true;
}

void Machine::RequestEnd(int status) {
  if (endRequested_) return;  // the first end's message is the one shown
  endRequested_ = true;
  endStatus_ = status;
  endMessage_ = ScreenText(video_);
}

void Machine::PollInput() {
  const uint64_t now = host_.MonotonicMillis();
  if (!presentedOnce_ || now - lastPresent_ >= kPollFrameMillis) Present();
  PumpAvailable();
}

bool Machine::HeldPastRepeatDelay() const {
  return heldKeys_ != 0 && host_.MonotonicMillis() - heldSince_ >= kModifierRepeatMillis;
}

// A held key's repeat delay ending is news to a program waiting for input,
// as a key would be: the wait looks for input now and then until either.
void Machine::WaitOutRepeatDelay() {
  const uint64_t taken = eventsTaken_;
  while (eventsTaken_ == taken && heldKeys_ != 0 && !HeldPastRepeatDelay()) {
    host_.SleepMillis(kRepeatDelayLookMillis);
    PumpAvailable();
  }
}

void Machine::WaitForInput() {
  Present();
  if (keys_.empty() && !heldBack_.empty()) {
    ReleaseHeldBack();
    return;
  }
  if (heldKeys_ != 0 && !HeldPastRepeatDelay()) {
    WaitOutRepeatDelay();
    return;
  }
  HostEvent event;
  if (host_.NextEvent(event, true)) Route(event);
  PumpAvailable();
}

void Machine::WaitForFrame() {
  const uint64_t now = host_.MonotonicMillis();
  if (presentedOnce_ && now - lastPresent_ < kPollFrameMillis) {
    host_.SleepMillis(static_cast<uint32_t>(lastPresent_ + kPollFrameMillis - now));
  }
  Present();
  PumpAvailable();
}

bool Machine::PeekKey(KeyPair& key) {
  PollInput();
  if (keys_.empty()) return false;
  key = keys_.front().key;
  return true;
}

KeyPair Machine::ReadKey() {
  PumpAvailable();
  while (keys_.empty()) WaitForInput();
  const BufferedKey taken = keys_.front();
  keys_.pop_front();
  lastKeyShift_ = taken.shift;
  return taken.key;
}

// Only what already sits in the BIOS buffer is thrown away; input still on
// its way from the terminal arrives afterwards.
void Machine::FlushKeys() {
  keys_.clear();
}

uint16_t Machine::MouseResetDriver() {
  if (!mousePresent_) return 0;
  mouse_ = MouseDriver{};
  // The reset centres the cursor on the 640 x 200 virtual screen.
  mouse_.x = 320;
  mouse_.y = 96;
  return kMouseButtons;
}

void Machine::MouseVersion(uint8_t& major, uint8_t& minor, uint8_t& type, uint8_t& irq) const {
  major = kMouseMajor;
  minor = kMouseMinor;
  type = kMouseType;
  irq = kMouseIrq;
}

void Machine::MouseState(int& x, int& y, bool& left, bool& right) const {
  x = mouse_.x;
  y = mouse_.y;
  left = mouse_.leftDown;
  right = mouse_.rightDown;
}

void Machine::MouseSetPosition(int x, int y) {
  mouse_.x = x;
  mouse_.y = y;
}

uint16_t Machine::MousePressCount(int button) {
  if (button < 0 || button > 1) return 0;
  const uint16_t count = mouse_.presses[button];
  mouse_.presses[button] = 0;
  return count;
}

void Machine::SetCursor(uint16_t page, int row, int column, uint16_t shape) {
  if (page >= kPages) return;
  video_.cursor[page] = TextCursor{static_cast<uint8_t>(row), static_cast<uint8_t>(column), shape};
}

uint32_t Machine::Ticks() {
  return static_cast<uint32_t>(host_.MonotonicMillis() * kTickNumerator / kTickDenominator);
}

void Machine::WaitTicks(uint32_t ticks) {
  const uint64_t millis = (static_cast<uint64_t>(ticks) * kTickDenominator + kTickNumerator - 1) /
                          kTickNumerator;
  Present();
  host_.SleepMillis(static_cast<uint32_t>(millis));
  PumpAvailable();  // what arrived meanwhile (a button let go) is seen
}

}  // namespace quirval::machine
