/*
 * Tests the keyboard and mouse wrappers on a test machine fed with host events. It covers peeking
 * and taking keys, Break and enhanced entries, the flush in GetKeyAt, and the key-or-mouse wait
 * with and without a mouse. It also covers the mouse driver's answers and the shift states, where
 * a held modifier counts only after the machine's repeat delay. The last two tests check the frame
 * and tick timers on the virtual clock.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include "machine/keymap.h"
#include "testing/test_machine.h"

namespace quirval::console {
namespace {

using namespace quirval::machine; using namespace quirval::testing_support;

TEST(PollKeyTest, EmptyBufferGivesZeros) {
  TestMachine pc;
  // The outputs start at 1, so the test can see PollKey write zeros.
  uint16_t shift = 1, scan = 1, character = 1;
  PollKey(pc, shift, scan, character);
  EXPECT_EQ(0, scan);
  EXPECT_EQ(0, character);
}

TEST(PollKeyTest, LooksWithoutTaking) {
  TestMachine pc;
  pc.host.PushKey(CharKey(27));
  uint16_t shift = 0, scan = 0, character = 0;
  PollKey(pc, shift, scan, character);
  // A second peek sees the same key, since peeking takes nothing.
  PollKey(pc, shift, scan, character);
  EXPECT_EQ(27, character);
  EXPECT_EQ(kScanEsc, scan);
  ReadKey(pc, scan, character);
  EXPECT_EQ(27, character);
  PollKey(pc, shift, scan, character);
  // After ReadKey took the key the buffer is empty again.
  EXPECT_EQ(0, character);
}

TEST(PollKeyTest, BreakEntryAndEnhancedPrefix) {
  struct Case {
    KeyPair key;
    uint16_t scan, character;
  };
  // There are three entries. Both codes zero give scan 70 for Break; a 0xE0 character keeps only
  // the Up scan code; an ordinary 'a' keeps both codes.
  const Case cases[] = {{{0, 0}, 70, 0}, {{0xE0, kScanUp}, kScanUp, 0}, {{'a', 30}, 30, 'a'}};
  for (const auto& c : cases) {
    TestMachine pc;
    pc.host.PushKey(c.key);
    uint16_t shift = 0, scan = 0, character = 0;
    PollKey(pc, shift, scan, character);
    EXPECT_EQ(c.scan, scan);
    EXPECT_EQ(c.character, character);
  }
}

TEST(GetKeyAtTest, ReturnsTheKeyAndHidesTheCursor) {
  TestMachine pc;
  // Ctrl+X comes back as character 24 with scan 45, and the shift output shows Ctrl.
  pc.host.PushKey(CtrlKey('x'), kCtrl);
  uint16_t shift = 0, scan = 0, character = 0;
  GetKeyAt(pc, 0x0607, 0, 5, 6, shift, scan, character);
  EXPECT_EQ(24, character);
  EXPECT_EQ(45, scan);
  EXPECT_EQ(kCtrl, shift & kCtrl);
  // Once the key is read the cursor is left in the hidden shape.
  EXPECT_EQ(kHiddenCursor, pc.machine.Video().cursor[0].shape);
}

TEST(GetKeyAtTest, KeysAlreadyInTheBufferAreThrownAway) {
  TestMachine pc;
  pc.host.PushText("ab");
  uint16_t shift = 0, scan = 0, character = 0;
  // The flush in GetKeyAt drops the 'a' the program has already seen, so 'b' is the key it
  // returns.
  PollKey(pc, shift, scan, character);  // the program has seen "a"
  GetKeyAt(pc, 0, 0, 0, 0, shift, scan, character);
  EXPECT_EQ('b', character);
}

TEST(WaitKeyOrMouseTest, KeyOnlyWithoutMouse) {
  TestMachine pc;
  // With mousePresent 0 the click is ignored, and only the typed key ends the wait.
  pc.host.PushClick(3, 3);
  pc.host.PushText("k");
  uint16_t character = 0, scan = 0, left = 7, right = 7;
  WaitKeyOrMouse(pc, 0, character, scan, left, right);
  EXPECT_EQ('k', character);
}

TEST(WaitKeyOrMouseTest, DoubleClickBeforeTheWaitCountsTwo) {
  TestMachine pc;
  uint16_t buttons = 0;
  MouseReset(pc, buttons);
  ASSERT_EQ(2, buttons);
  // Both clicks are taken before the wait and both count, so the left count is 2 and the key codes
  // are 0.
  pc.host.PushClick(10, 4, 0, false);
  pc.host.PushClick(10, 4, 0, false);
  uint16_t character = 9, scan = 9, left = 0, right = 0;
  WaitKeyOrMouse(pc, 1, character, scan, left, right);
  EXPECT_EQ(0, character);
  EXPECT_EQ(0, scan);
  EXPECT_EQ(2, left);
  EXPECT_EQ(0, right);
  int x = 0, y = 0;
  MousePosition(pc, x, y);
  EXPECT_EQ(72, x);  // column = x / 8 + 1
  EXPECT_EQ(24, y);
}

TEST(WaitKeyOrMouseTest, KeyPathLeavesPressCountsAlone) {
  TestMachine pc;
  pc.host.PushText("z");
  uint16_t character = 0, scan = 0, left = 5, right = 6;
  WaitKeyOrMouse(pc, 1, character, scan, left, right);
  EXPECT_EQ('z', character);
  // The counts keep the values they held before the call.
  EXPECT_EQ(5, left);
  EXPECT_EQ(6, right);
}

TEST(PollKeyOrMouseTest, NothingGivesZeros) {
  TestMachine pc;
  uint16_t character = 1, scan = 1, left = 1, right = 1;
  PollKeyOrMouse(pc, 1, character, scan, left, right);
  EXPECT_EQ(0, character + scan + left + right);
}

TEST(MouseTest, NoDriverWhenTheTerminalHasNoMouse) {
  TestMachine pc(VirtualHost::Options{true, false});
  uint16_t buttons = 9;
  MouseReset(pc, buttons);
  // The reset reports 0 buttons on a host without a mouse.
  EXPECT_EQ(0, buttons);
}

TEST(MouseTest, VersionButtonsAndSetPosition) {
  TestMachine pc;
  uint16_t buttons = 0, major = 0, minor = 0, type = 0, irq = 0;
  MouseReset(pc, buttons);
  MouseVersion(pc, major, minor, type, irq);
  EXPECT_EQ(8, major);
  EXPECT_EQ(20, minor);
  EXPECT_EQ(4, type);
  EXPECT_EQ(12, irq);
  HostEvent press;
  press.kind = HostEvent::kMousePress;
  press.button = 1;
  pc.host.Push(press);
  // The press shows in MouseButtons only once the machine takes it in.
  pc.machine.PollInput();  // the program takes the press in
  int left = 0, right = 0;
  MouseButtons(pc, left, right);
  EXPECT_EQ(0, left);
  EXPECT_EQ(-1, right);
  MouseSetPosition(pc, 100, 40);
  int x = 0, y = 0;
  MousePosition(pc, x, y);
  // MouseSetPosition is seen at once by MousePosition, without any input taken in.
  EXPECT_EQ(100, x);
  EXPECT_EQ(40, y);
}

TEST(ShiftKeyStatesTest, NothingHeldOnAPlainTerminal) {
  TestMachine pc;
  // Ctrl typed with a key belongs to that key only, so no held key is reported afterwards.
  pc.host.PushKey(CtrlKey('a'), kCtrl);
  uint16_t scan = 0, character = 0;
  ReadKey(pc, scan, character);
  ShiftFlags flags;
  ShiftKeyStates(pc, flags);
  EXPECT_EQ(0, flags.ctrl + flags.alt + flags.leftShift + flags.rightShift);
}

TEST(ShiftKeyStatesTest, HeldKeysWhereTheTerminalReportsThem) {
  TestMachine pc;
  HostEvent held = ShiftKeysEvent(kRightShift | kCtrl);
  pc.host.Push(held);
  pc.machine.PollInput();
  ShiftFlags flags;
  // A held modifier counts only after the repeat delay has passed.
  pc.host.SleepMillis(machine::kModifierRepeatMillis);
  ShiftKeyStates(pc, flags);
  EXPECT_EQ(1, flags.rightShift);
  EXPECT_EQ(1, flags.ctrl);
  EXPECT_EQ(0, flags.leftShift);
  held.shiftState = 0;
  pc.host.Push(held);
  pc.machine.PollInput();
  ShiftKeyStates(pc, flags);
  EXPECT_EQ(0, flags.rightShift + flags.ctrl);
}

// A held modifier let go behind a key that waits in the buffer is taken in
// at once; the key stays and comes next.
// Held Shift or Ctrl counts only once held alone for the repeat delay: a
// key typed sooner (a capital) comes first and starts the delay again; a
// program waiting for input hears of the delay's end as of a key.
TEST(ShiftKeyStatesTest, HeldKeysCountAfterTheRepeatDelayHeldAlone) {
  TestMachine pc;
  HostEvent held = ShiftKeysEvent(kRightShift);
  pc.host.Push(held);
  pc.machine.PollInput();
  const auto rightShiftHeld = [&pc] {
    ShiftFlags flags;
    ShiftKeyStates(pc, flags);
    return flags.rightShift == 1;
  };
  // 150 ms is short of the repeat delay, so Shift is not yet held.
  pc.host.SleepMillis(150);
  EXPECT_FALSE(rightShiftHeld()) << "150 ms";
  pc.host.PushKey(CharKey('D'), kRightShift);
  uint16_t scan = 0, character = 0;
  ReadKey(pc, scan, character);
  EXPECT_EQ('D', character);
  // The typed 'D' restarted the delay, so 100 ms short of it the key is still not held.
  pc.host.SleepMillis(machine::kModifierRepeatMillis - 100);
  EXPECT_FALSE(rightShiftHeld()) << "the delay starts again at the key";
  pc.host.SleepMillis(100);
  EXPECT_TRUE(rightShiftHeld());

  held.shiftState = kCtrl;
  pc.host.Push(held);
  const uint64_t start = pc.host.MonotonicMillis();
  pc.machine.WaitForInput();  // takes Ctrl in: its delay starts
  pc.machine.WaitForInput();  // ends with the delay, nothing else coming
  ShiftFlags flags;
  ShiftKeyStates(pc, flags);
  EXPECT_EQ(1, flags.ctrl);
  // The second wait returned only after the whole delay, with no other input coming.
  EXPECT_GE(pc.host.MonotonicMillis() - start, machine::kModifierRepeatMillis);
}

TEST(ShiftKeyStatesTest, LetGoBehindAWaitingKeyIsSeen) {
  TestMachine pc;
  const HostEvent typed = KeyEvent(CharKey('T'));
  // Left Shift is let go behind two waiting keys. One PollInput takes the let-go in at once, while
  // both keys stay in the buffer and are read afterwards.
  pc.host.PushAll({ShiftKeysEvent(kLeftShift), typed, typed, ShiftKeysEvent(0)});
  pc.machine.PollInput();
  ShiftFlags flags;
  ShiftKeyStates(pc, flags);
  EXPECT_EQ(0, flags.leftShift);
  uint16_t scan = 0, character = 0;
  for (int i = 0; i < 2; ++i) {
    ReadKey(pc, scan, character);
    EXPECT_EQ('T', character);
  }
}

// What repeats per frame waits for the next frame time: one screen per
// kPollFrameMillis at most.
TEST(TimerTest, WaitForFrameKeepsToTheFrameRate) {
  TestMachine pc;
  // The first call sets the frame start. The second must present one more screen and take at least
  // one frame time.
  pc.machine.WaitForFrame();
  const uint64_t first = pc.host.MonotonicMillis();
  const int presents = pc.host.Presents();
  pc.machine.WaitForFrame();
  EXPECT_EQ(presents + 1, pc.host.Presents());
  EXPECT_GE(pc.host.MonotonicMillis() - first, kPollFrameMillis);
}

TEST(TimerTest, TicksAt18Point2HertzOnTheVirtualClock) {
  TestMachine pc;
  const uint32_t start = pc.machine.Ticks();
  // 182 ticks at 18.2 per second are about ten seconds on the virtual clock. The checks allow one
  // tick either way for the count and about 55 ms for the clock.
  pc.machine.WaitTicks(182);
  EXPECT_NEAR(182, pc.machine.Ticks() - start, 1);
  EXPECT_NEAR(9997, static_cast<double>(pc.host.MonotonicMillis()), 55);
}

}  // namespace
}  // namespace quirval::console
