// What the emulated PC sits on: the outside world that shows page 0 of the
// video memory and delivers input. LinuxHost (host/) is a real terminal;
// VirtualHost (testing/) is a script for tests. The text page, its cursor and
// the input events are what the two sides exchange, so they live here too.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quirval::machine {

// A key as the keyboard BIOS delivers it.
struct KeyPair {
  uint8_t character = 0;
  uint8_t scan = 0;
  bool operator==(const KeyPair& other) const {
    return character == other.character && scan == other.scan;
  }
};

// Bits of the BIOS shift state byte.
enum ShiftBits : uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
  kAlt = 0x08,
  kScrollLockOn = 0x10,
  kNumLockOn = 0x20,
  kCapsLockOn = 0x40,
  kInsertOn = 0x80,
};

// One thing the outside world reports.
struct HostEvent {
  // kShiftKeys: the Shift, Ctrl and Alt keys held right now (shiftState),
  // from a terminal that reports modifier keys on their own.
  enum Kind : uint8_t { kNone, kKey, kMouseMove, kMousePress, kMouseRelease, kShiftKeys };
  Kind kind = kNone;
  KeyPair key;            // kKey
  uint8_t shiftState = 0; // shift bits known at the time of the event
  int column = 0;         // mouse events: 0-based cell
  int row = 0;
  int button = 0;         // 0 left, 1 right, 2 middle
};

constexpr int kPageBytes = 4096;
constexpr int kPages = 4;
constexpr int kColumns = 80;
constexpr int kRows = 25;

struct TextCursor {
  uint8_t row = 0;       // 1-based; 0 means off the screen
  uint8_t column = 0;
  uint16_t shape = 0x0607;
};

// The text video buffer: four pages of character/attribute cells.
struct VideoMemory {
  std::array<uint8_t, kPages * kPageBytes> bytes{};
  std::array<TextCursor, kPages> cursor{};
  uint16_t columns = kColumns;  // the BIOS's columns-per-row value

  uint8_t Char(int row, int column, int page = 0) const {
    return bytes[Offset(page, row, column)];
  }
  uint8_t Attr(int row, int column, int page = 0) const {
    return bytes[Offset(page, row, column) + 1];
  }
  static int Offset(int page, int row, int column) {
    return page * kPageBytes + ((row - 1) * kColumns + (column - 1)) * 2;
  }
};

class Host {
 public:
  virtual ~Host() = default;
  // Brings page 0 of the video memory (and its cursor) to the display.
  virtual void Present(const VideoMemory& video) = 0;
  // Takes the next input event. With wait, blocks until one arrives.
  virtual bool NextEvent(HostEvent& event, bool wait) = 0;
  // Milliseconds from a monotonic clock.
  virtual uint64_t MonotonicMillis() = 0;
  // Lets time pass (a virtual host just advances its clock).
  virtual void SleepMillis(uint32_t millis) = 0;
  virtual void Bell() = 0;
  virtual bool ColourDisplay() = 0;
  virtual bool MouseAvailable() = 0;
  // Ordinary console output (the usage text), outside the screen.
  virtual void WriteStdout(std::string_view text) = 0;
  // The error output (a fatal message, once the terminal is given back).
  virtual void WriteStderr(std::string_view text);
  // Gives the terminal back (end of program, fatal message).
  virtual void Shutdown() = 0;
  // Whether the screen can be drawn here at all; where it cannot, the host
  // has written the one-line reason on the error output.
  virtual bool CanDraw() { return true; }
};

}  // namespace quirval::machine
