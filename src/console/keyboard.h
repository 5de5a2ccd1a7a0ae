// Keys, shift states, the mouse driver and the warning beep. Keys are the
// keyboard BIOS pair (character code, scan code).
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace quirval::console {

// The cursor shape that hides the text cursor (start line 22, end line 0).
constexpr uint16_t kHiddenCursor = 0x1600;

// Waits for one key with the text cursor at (page, row, column) in the given
// shape; row 0 and column 0 wait with no visible cursor. Keys typed before
// the call are thrown away.
void GetKeyAt(machine::Machine& pc, uint16_t cursorShape, uint16_t page, int row, int column,
              uint16_t& shiftState, uint16_t& scanCode, uint16_t& charCode);

// Looks at the next waiting key without taking it; 0 and 0 when none.
void PollKey(machine::Machine& pc, uint16_t& shiftState, uint16_t& scanCode, uint16_t& charCode);

// Takes the next key, waiting if need be (what a caller does after PollKey
// showed a key it acts on).
void ReadKey(machine::Machine& pc, uint16_t& scanCode, uint16_t& charCode);

struct ShiftFlags {
  uint16_t insertDown = 0;
  uint16_t capsLockDown = 0;
  uint16_t numLockDown = 0;
  uint16_t scrollLockDown = 0;
  uint16_t alt = 0;
  uint16_t ctrl = 0;
  uint16_t leftShift = 0;
  uint16_t rightShift = 0;
};
void ShiftKeyStates(machine::Machine& pc, ShiftFlags& flags);

void MouseReset(machine::Machine& pc, uint16_t& buttons);
void MouseVersion(machine::Machine& pc, uint16_t& major, uint16_t& minor, uint16_t& type,
                  uint16_t& interrupt);
void MouseShow(machine::Machine& pc);
void MouseHide(machine::Machine& pc);
void MousePosition(machine::Machine& pc, int& x, int& y);
void MouseSetPosition(machine::Machine& pc, int x, int y);
// Each is -1 while its button is down, 0 when up.
void MouseButtons(machine::Machine& pc, int& leftDown, int& rightDown);

// Waits until a key is typed or a mouse button pressed. A key returns its
// codes and leaves the press counts alone; a button returns codes 0 and 0.
void WaitKeyOrMouse(machine::Machine& pc, uint16_t mousePresent, uint16_t& charCode,
                    uint16_t& scanCode, uint16_t& leftPresses, uint16_t& rightPresses);
// The same test once, without waiting; all four 0 when nothing happened.
void PollKeyOrMouse(machine::Machine& pc, uint16_t mousePresent, uint16_t& charCode,
                    uint16_t& scanCode, uint16_t& leftPresses, uint16_t& rightPresses);

// The two-tone warning beep.
void WarningBeep(machine::Machine& pc);

}  // namespace quirval::console
