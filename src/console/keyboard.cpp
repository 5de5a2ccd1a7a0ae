/*
 * Turns the machine's keyboard, shift and mouse calls into the word-sized outputs the program's
 * callers take. Keys come as scan and character pairs from the machine's buffer. PollKey only
 * peeks, ReadKey and GetKeyAt take a key, and the key-or-mouse wait takes and drops empty entries
 * until a real key or a mouse press turns up. Mouse position and buttons come from the machine's
 * last taken input, so they change only after something takes input in.
 */
#include "console/keyboard.h"

#include "machine/machine.h"

namespace quirval::console {

namespace {

using machine::KeyPair;

constexpr uint8_t kEnhancedPrefix = 0xE0;
constexpr uint8_t kBreakScan = 70;

}  // namespace

void GetKeyAt(machine::Machine& pc, uint16_t cursorShape, uint16_t page, int row, int column,
              uint16_t& shiftState, uint16_t& scanCode, uint16_t& charCode) {
  // The cursor is shown only for the wait and is hidden again once the key is read.
  pc.SetCursor(page, row, column, cursorShape);
  // Flushing first is why keys typed before the call are lost, including one PollKey has already
  // looked at.
  pc.FlushKeys();
  const KeyPair key = pc.ReadKey();
  // The shift state read here is the one recorded with the key itself.
  shiftState = pc.LastKeyShift();
  pc.SetCursor(page, row, column, kHiddenCursor);
  scanCode = key.scan;
  charCode = key.character;
}

void PollKey(machine::Machine& pc, uint16_t& shiftState, uint16_t& scanCode, uint16_t& charCode) {
  KeyPair key;
  const bool waiting = pc.PeekKey(key);
  shiftState = pc.ShiftState();
  scanCode = 0;
  charCode = 0;
  if (!waiting) return;
  // An entry with both codes zero stands for Break. It is reported as scan 70 with no character.
  if (key.character == 0 && key.scan == 0) {
    scanCode = kBreakScan;  // the Break key's empty buffer entry
    return;
  }
  scanCode = key.scan;
  // A 0xE0 character only marks an enhanced key, so it is reported as no character along with the
  // key's scan code.
  charCode = key.character == kEnhancedPrefix ? 0 : key.character;
}

void ReadKey(machine::Machine& pc, uint16_t& scanCode, uint16_t& charCode) {
  const KeyPair key = pc.ReadKey();
  scanCode = key.scan;
  charCode = key.character;
}

void ShiftKeyStates(machine::Machine& pc, ShiftFlags& flags) {
  const uint8_t shift = pc.ShiftState();
  const uint8_t down = pc.ShiftKeysDown();
  // The upper four bits of the held-keys byte, from bit 7 down, are Insert, Caps Lock, Num Lock
  // and Scroll Lock.
  flags.insertDown = (down >> 7) & 1;
  flags.capsLockDown = (down >> 6) & 1;
  flags.numLockDown = (down >> 5) & 1;
  flags.scrollLockDown = (down >> 4) & 1;
  flags.alt = (shift & machine::kAlt) ? 1 : 0;
  flags.ctrl = (shift & machine::kCtrl) ? 1 : 0;
  flags.leftShift = (shift & machine::kLeftShift) ? 1 : 0;
  flags.rightShift = (shift & machine::kRightShift) ? 1 : 0;
}

void MouseReset(machine::Machine& pc, uint16_t& buttons) { buttons = pc.MouseResetDriver(); }

void MouseVersion(machine::Machine& pc, uint16_t& major, uint16_t& minor, uint16_t& type,
                  uint16_t& interrupt) {
  uint8_t ma = 0, mi = 0, ty = 0, irq = 0;
  pc.MouseVersion(ma, mi, ty, irq);
  // The driver's byte answers are widened to the word outputs.
  major = ma;
  minor = mi;
  type = ty;
  interrupt = irq;
}

void MouseShow(machine::Machine& pc) { pc.MouseShowCursor(true); }
void MouseHide(machine::Machine& pc) { pc.MouseShowCursor(false); }

// Position and buttons are the driver's state as of the last input the
// program took in; reading them takes in nothing new.
void MousePosition(machine::Machine& pc, int& x, int& y) {
  bool left = false, right = false;
  pc.MouseState(x, y, left, right);
}

void MouseSetPosition(machine::Machine& pc, int x, int y) { pc.MouseSetPosition(x, y); }

void MouseButtons(machine::Machine& pc, int& leftDown, int& rightDown) {
  int x = 0, y = 0;
  bool left = false, right = false;
  pc.MouseState(x, y, left, right);
  // A button that is down is reported as -1, all bits set, rather than 1.
  leftDown = left ? -1 : 0;
  rightDown = right ? -1 : 0;
}

namespace {

// One look at keyboard and mouse; true when something ended the wait.
bool KeyOrMouseOnce(machine::Machine& pc, uint16_t mousePresent, uint16_t& charCode,
                    uint16_t& scanCode, uint16_t& leftPresses, uint16_t& rightPresses) {
  KeyPair key;
  // Each entry looked at is also taken, so an empty entry is dropped instead of blocking the keys
  // behind it.
  while (pc.PeekKey(key)) {
    pc.ReadKey();
    if (key.character == 0 && key.scan == 0) continue;  // an empty entry is swallowed
    charCode = key.character;
    scanCode = key.scan;
    // A key returns here before the press counts are touched.
    return true;
  }
  charCode = 0;
  scanCode = 0;
  // Without a mouse the counts are zeroed and only a key can end the wait.
  if (mousePresent == 0) {
    leftPresses = 0;
    rightPresses = 0;
    return false;
  }
  // Button 0 gives the left count and button 1 the right; a nonzero count on either ends the wait.
  leftPresses = pc.MousePressCount(0);
  rightPresses = pc.MousePressCount(1);
  return leftPresses != 0 || rightPresses != 0;
}

}  // namespace

void WaitKeyOrMouse(machine::Machine& pc, uint16_t mousePresent, uint16_t& charCode,
                    uint16_t& scanCode, uint16_t& leftPresses, uint16_t& rightPresses) {
  while (!KeyOrMouseOnce(pc, mousePresent, charCode, scanCode, leftPresses, rightPresses)) {
    // Waits for more input between looks instead of looking again at once.
    pc.WaitForInput();
  }
}

void PollKeyOrMouse(machine::Machine& pc, uint16_t mousePresent, uint16_t& charCode,
                    uint16_t& scanCode, uint16_t& leftPresses, uint16_t& rightPresses) {
  if (!KeyOrMouseOnce(pc, mousePresent, charCode, scanCode, leftPresses, rightPresses)) {
    charCode = scanCode = leftPresses = rightPresses = 0;
  }
}

// A terminal has one bell; the two tones of the speaker become one ring.
void WarningBeep(machine::Machine& pc) { pc.Beep(); }

}  // namespace quirval::console
