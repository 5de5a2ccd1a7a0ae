/*
 * Checks TerminalInput against tables of cases. Each case feeds its bytes into a fresh decoder
 * through Feed and drains the queued events with Next. Both the actual and the expected events are
 * rendered as text by Describe, so a mismatch prints every field. Ordinary and kitty decoding have
 * parallel helpers; the kitty ones switch SetKittyKeys on before any byte arrives. Behaviour that
 * depends on state, such as the timeout path through Pending and FlushPending or modifier keys
 * held across reports, is tested by feeding one decoder several times in order. The split-read
 * tests cut one stream at every position, so results cannot depend on how reads are chunked.
 */
#include "host/terminal_input.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/printable_bytes_test_support.h"

namespace quirval::host {
namespace {

// Drains the queue oldest first until Next returns false, so an empty vector means nothing was
// decoded, not an error.
std::vector<machine::HostEvent> Decode(TerminalInput& input) {
  std::vector<machine::HostEvent> events;
  machine::HostEvent event;
  while (input.Next(event)) events.push_back(event);
  return events;
}

// A fresh decoder per call means no pending bytes, held modifiers or last mouse button carry over
// between cases. Bytes still pending at the end are never flushed and so produce nothing.
std::vector<machine::HostEvent> DecodeAll(const std::string& bytes) {
  TerminalInput input;
  input.Feed(bytes);
  return Decode(input);
}

// Every field not set here keeps HostEvent's default. Describe compares those fields too, so a key
// event that also carries a button or a position fails.
machine::HostEvent Key(uint8_t character, uint8_t scan, uint8_t shift = 0) {
  machine::HostEvent event;
  event.kind = machine::HostEvent::kKey;
  event.key = {character, scan};
  event.shiftState = shift;
  return event;
}

// Column and row are expected 0-based: the SGR report 53;22 is expected as 52,21.
machine::HostEvent Mouse(machine::HostEvent::Kind kind, int button, int column, int row, uint8_t shift = 0) {
  machine::HostEvent event;
  event.kind = kind;
  event.button = button;
  event.column = column;
  event.row = row;
  event.shiftState = shift;
  return event;
}

// Events are compared as strings, not with an equality operator, so the EXPECT_EQ message shows
// which field differs. std::to_string takes the kind directly, so Kind must convert implicitly to
// an integer.
std::string Describe(const machine::HostEvent& e) {
  return "{kind " + std::to_string(e.kind) + " key " + std::to_string(e.key.character) + "/" +
         std::to_string(e.key.scan) + " shift " + std::to_string(e.shiftState) + " button " +
         std::to_string(e.button) + " at " + std::to_string(e.column) + "," +
         std::to_string(e.row) + "}";
}

// Events are concatenated in order, so a reordering fails too. An empty list prints "(nothing)" so
// that an expected-empty failure stays readable.
std::string Describe(const std::vector<machine::HostEvent>& events) {
  std::string text;
  for (const auto& e : events) text += Describe(e);
  return text.empty() ? "(nothing)" : text;
}

using testing_support::Printable;

// One input and the events it must yield. In ExpectKittySteps the same struct is one step fed into
// a shared decoder.
struct Case {
  std::string bytes;
  std::vector<machine::HostEvent> expected;
};

// Cases run independently through DecodeAll. Failures are labelled with the Printable form of the
// bytes, since raw escape bytes would not show in the log.
void ExpectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(DecodeAll(c.bytes)), Describe(c.expected)) << Printable(c.bytes);
  }
}

// Plain Shift is expected as the left Shift bit. Kitty modifier tracking can report the right
// Shift bit instead.
constexpr uint8_t kShift = machine::kLeftShift;

// Both 0x7f and backspace give the same key pair, and NUL and the bytes from 0x01 up come out with
// the Ctrl bit. The NUL case passes an explicit length of 1, since a bare "\0" literal would make
// an empty std::string.
TEST(TerminalInput, PlainAndControlBytes) {
  ExpectCases({
      {"a", {Key('a', 30)}},
      {"A", {Key('A', 30)}},
      {"1", {Key('1', 2)}},
      {" ", {Key(' ', 57)}},
      {"~", {Key('~', 41)}},
      {"\r", {Key(13, 28)}},
      {"\t", {Key(9, 15)}},
      {"\x7f", {Key(8, 14)}},
      {"\b", {Key(8, 14)}},
      {std::string("\0", 1), {Key(0, 3, machine::kCtrl)}},
      {"\x01", {Key(1, 30, machine::kCtrl)}},
      {"\x03", {Key(3, 46, machine::kCtrl)}},
      {"\x1a", {Key(26, 44, machine::kCtrl)}},
      {"\x1d", {Key(29, 27, machine::kCtrl)}},
      {"ab", {Key('a', 30), Key('b', 48)}},
  });
}

// Multiplexers hold a lone Esc back and send it with whatever comes next:
// an Esc before bytes that start no sequence is the Esc key, then those.
TEST(TerminalInput, EscBeforeAnythingButASequenceIsTheEscKey) {
  const machine::HostEvent esc = Key(27, 1);
  // The double-Esc cases show that the first Esc is the Esc key whenever Esc follows it. The
  // second Esc then starts whatever comes next: another Esc key, a cursor sequence or a mouse
  // report.
  ExpectCases({
      {"\x1b" "y", {esc, Key('y', 21)}},
      {"\x1b" "Y", {esc, Key('Y', 21)}},
      {"\x1b" "1", {esc, Key('1', 2)}},
      {"\x1b\r", {esc, Key(13, 28)}},
      {"\x1b\x7f", {esc, Key(8, 14)}},
      {"\x1b\x03", {esc, Key(3, 46, machine::kCtrl)}},
      {"\x1b\xc3\xa9", {esc, Key(130, 0)}},
      {"\x1b\x1b" "x", {esc, esc, Key('x', 45)}},
      {"\x1b\x1b[A", {esc, Key(0, 72)}},
      {"\x1b\x1b[<0;53;22M", {esc, Mouse(machine::HostEvent::kMousePress, 0, 52, 21)}},
      {"\x1b\x1b[<0;53;22M\x1b[<0;53;22m",
       {esc, Mouse(machine::HostEvent::kMousePress, 0, 52, 21), Mouse(machine::HostEvent::kMouseRelease, 0, 52, 21)}},
  });
}

// The CSI and SS3 forms of one key give the same pair, and so do both numbered Home and End forms.
// Esc [ Z is back-tab and comes out with Shift.
TEST(TerminalInput, CursorKeys) {
  ExpectCases({
      {"\x1b[A", {Key(0, 72)}},        {"\x1bOA", {Key(0, 72)}},
      {"\x1b[B", {Key(0, 80)}},        {"\x1b[C", {Key(0, 77)}},
      {"\x1b[D", {Key(0, 75)}},        {"\x1bOD", {Key(0, 75)}},
      {"\x1b[H", {Key(0, 71)}},        {"\x1b[F", {Key(0, 79)}},
      {"\x1bOH", {Key(0, 71)}},        {"\x1bOF", {Key(0, 79)}},
      {"\x1b[1~", {Key(0, 71)}},       {"\x1b[4~", {Key(0, 79)}},
      {"\x1b[7~", {Key(0, 71)}},       {"\x1b[8~", {Key(0, 79)}},
      {"\x1b[2~", {Key(0, 82)}},       {"\x1b[3~", {Key(0, 83)}},
      {"\x1b[5~", {Key(0, 73)}},       {"\x1b[6~", {Key(0, 81)}},
      {"\x1b[Z", {Key(0, 15, kShift)}},
  });
}

// The second parameter is the xterm modifier code, one plus the bit sum of Shift 1, Alt 2, Ctrl 4
// and Meta 8. So 5 is Ctrl, 6 is Ctrl and Shift, and 9 is Meta reported as Alt. A modifier can
// change the scan code as well as set a bit, while Shift on Up only sets the bit. The rxvt forms
// use lowercase finals and ^ for Ctrl.
TEST(TerminalInput, ModifiedCursorKeys) {
  ExpectCases({
      {"\x1b[1;5D", {Key(0, 115, machine::kCtrl)}},
      {"\x1b[1;5C", {Key(0, 116, machine::kCtrl)}},
      {"\x1b[1;5F", {Key(0, 117, machine::kCtrl)}},
      {"\x1b[1;5H", {Key(0, 119, machine::kCtrl)}},
      {"\x1b[4;5~", {Key(0, 117, machine::kCtrl)}},
      {"\x1b[5;5~", {Key(0, 132, machine::kCtrl)}},
      {"\x1b[6;5~", {Key(0, 118, machine::kCtrl)}},
      {"\x1b[1;5A", {Key(0, 141, machine::kCtrl)}},
      {"\x1b[3;5~", {Key(0, 147, machine::kCtrl)}},
      {"\x1b[1;2A", {Key(0, 72, kShift)}},
      {"\x1b[1;3A", {Key(0, 152, machine::kAlt)}},
      {"\x1b[1;3D", {Key(0, 155, machine::kAlt)}},
      {"\x1b[1;6D", {Key(0, 115, machine::kCtrl | kShift)}},
      {"\x1b[1;9D", {Key(0, 155, machine::kAlt)}},  // Meta counts as Alt
      {"\x1bOd", {Key(0, 115, machine::kCtrl)}},      // rxvt
      {"\x1bOc", {Key(0, 116, machine::kCtrl)}},
      {"\x1b[a", {Key(0, 72, kShift)}},
      {"\x1b[8^", {Key(0, 117, machine::kCtrl)}},
      {"\x1bO5D", {Key(0, 115, machine::kCtrl)}},
  });
}

// Covers the xterm SS3 and numbered forms, the Linux console Esc [ [ forms and the rxvt forms,
// where the final ^ means Ctrl and $ means Shift. The numbered forms skip 16 and 22, so 17 and 23
// follow 15 and 21. Numbers 25 and up are the console's shifted keys.
TEST(TerminalInput, FunctionKeys) {
  ExpectCases({
      {"\x1bOP", {Key(0, 59)}},         {"\x1bOQ", {Key(0, 60)}},
      {"\x1bOR", {Key(0, 61)}},         {"\x1bOS", {Key(0, 62)}},
      {"\x1b[11~", {Key(0, 59)}},       {"\x1b[12~", {Key(0, 60)}},
      {"\x1b[13~", {Key(0, 61)}},       {"\x1b[14~", {Key(0, 62)}},
      {"\x1b[15~", {Key(0, 63)}},       {"\x1b[17~", {Key(0, 64)}},
      {"\x1b[18~", {Key(0, 65)}},       {"\x1b[19~", {Key(0, 66)}},
      {"\x1b[20~", {Key(0, 67)}},       {"\x1b[21~", {Key(0, 68)}},
      {"\x1b[23~", {Key(0, 133)}},      {"\x1b[24~", {Key(0, 134)}},
      {"\x1b[[A", {Key(0, 59)}},        {"\x1b[[C", {Key(0, 61)}},
      {"\x1b[[E", {Key(0, 63)}},
      {"\x1b[1;2P", {Key(0, 84, kShift)}},
      {"\x1b[1;5P", {Key(0, 94, machine::kCtrl)}},
      {"\x1b[1;3P", {Key(0, 104, machine::kAlt)}},
      {"\x1bO2Q", {Key(0, 85, kShift)}},
      {"\x1b[15;2~", {Key(0, 88, kShift)}},
      {"\x1b[21;5~", {Key(0, 103, machine::kCtrl)}},
      {"\x1b[24;5~", {Key(0, 138, machine::kCtrl)}},
      {"\x1b[23;3~", {Key(0, 139, machine::kAlt)}},
      {"\x1b[25~", {Key(0, 86, kShift)}},   // Linux console and rxvt Shift-F3
      {"\x1b[34~", {Key(0, 93, kShift)}},   // Shift-F10
      {"\x1b[11^", {Key(0, 94, machine::kCtrl)}},    // rxvt Ctrl-F1
      {"\x1b[23$", {Key(0, 135, kShift)}},  // rxvt Shift-F11
  });
}

// SS3 forms with M or a lowercase final are the keypad in application mode. They come out as Enter
// or as the character the key types.
TEST(TerminalInput, KeypadInApplicationMode) {
  ExpectCases({
      {"\x1bOM", {Key(13, 28)}},
      {"\x1bOp", {Key('0', 11)}},
      {"\x1bOk", {Key('+', 13)}},
  });
}

// Each UTF-8 character maps into a single-byte code page with scan code 0, and characters outside
// that page yield nothing. A stray 8-bit byte, or a Latin-1 byte that starts no valid UTF-8, is
// dropped alone and the next byte still decodes. Overlong forms, surrogates and C1 controls are
// dropped as whole sequences.
TEST(TerminalInput, TypedUnicode) {
  ExpectCases({
      {"\xc3\xa9", {Key(130, 0)}},            // e acute
      {"\xc3\x9f", {Key(225, 0)}},            // sharp s
      {"\xc2\xa0", {Key(255, 0)}},            // no-break space
      {"\xe2\x96\x91", {Key(176, 0)}},        // light shade
      {"\xe2\x82\xac", {}},                   // euro sign: not in the code page
      {"\xe4\xb8\xad", {}},                   // CJK
      {"\xf0\x9f\x98\x80", {}},               // emoji
      {"\xc2\x9b", {}},                       // C1 control as UTF-8
      {"\x9b" "A", {Key('A', 30)}},           // stray 8-bit byte
      {"\xe9x", {Key('x', 45)}},              // Latin-1 byte, not UTF-8
      {"\xe0\x80\xaf", {}},                   // overlong
      {"\xed\xa0\x80", {}},                   // surrogate
      {"\xc3\xa9\xc3\xa9", {Key(130, 0), Key(130, 0)}},
  });
}

TEST(TerminalInput, MouseReports) {
  const auto press = machine::HostEvent::kMousePress;
  const auto release = machine::HostEvent::kMouseRelease;
  const auto move = machine::HostEvent::kMouseMove;
  // SGR buttons 0, 1 and 2 become 0, 2 and 1. Bit 4 adds Shift, 16 adds Ctrl and 32 marks motion;
  // M ends a press and m a release. A wheel release, a zero coordinate, a missing parameter or
  // another final byte yields nothing. X10 trace: the double quote is 34, less 32 gives code 2 and
  // so button 1. The star is 42, giving 1-based column 10, so 9. The percent gives row 4. A
  // following # is code 3, a release, which takes its button from the last press.
  ExpectCases({
      {"\x1b[<0;1;1M", {Mouse(press, 0, 0, 0)}},
      {"\x1b[<0;10;5m", {Mouse(release, 0, 9, 4)}},
      {"\x1b[<2;80;25M", {Mouse(press, 1, 79, 24)}},
      {"\x1b[<2;80;25m", {Mouse(release, 1, 79, 24)}},
      {"\x1b[<1;3;3M", {Mouse(press, 2, 2, 2)}},
      {"\x1b[<32;5;6M", {Mouse(move, 0, 4, 5)}},
      {"\x1b[<16;2;2M", {Mouse(press, 0, 1, 1, machine::kCtrl)}},
      {"\x1b[<4;2;2M", {Mouse(press, 0, 1, 1, kShift)}},
      {"\x1b[<0;200;100M", {Mouse(press, 0, 199, 99)}},
      // A wheel notch is three presses of Up or Down; the sideways wheel is nothing.
      {"\x1b[<64;1;1M", {Key(0, 72), Key(0, 72), Key(0, 72)}},
      {"\x1b[<65;9;9M", {Key(0, 80), Key(0, 80), Key(0, 80)}},
      {"\x1b[<69;9;9M", {Key(0, 80), Key(0, 80), Key(0, 80)}},  // with Shift
      {"\x1b[<66;1;1M", {}},
      {"\x1b[<65;9;9m", {}},
      {"\x1b[M`!!", {Key(0, 72), Key(0, 72), Key(0, 72)}},
      {"\x1b[Ma!!", {Key(0, 80), Key(0, 80), Key(0, 80)}},
      {"\x1b[<0;0;1M", {}},
      {"\x1b[<0;1M", {}},
      {"\x1b[<0;1;1x", {}},
      // X10 reports from terminals without SGR: values + 32, 1-based.
      {"\x1b[M !!", {Mouse(press, 0, 0, 0)}},
      {"\x1b[M\"*%", {Mouse(press, 1, 9, 4)}},
      {"\x1b[M\"*%\x1b[M#*%", {Mouse(press, 1, 9, 4), Mouse(release, 1, 9, 4)}},
  });
}

// Covers sequences that parse but mean nothing here (unknown numbers, wrong parameter counts,
// colon subparameters, private markers, focus reports). It also covers sequences cut short by a
// control byte or a new Esc, where only the cut-off part goes. The long run of digits is dropped
// up to its final byte, and the z after it is typed.
TEST(TerminalInput, UnknownSequencesAreDroppedWhole) {
  ExpectCases({
      {"\x1b[99~", {}},
      {"\x1b[?1;2c", {}},        // device attributes answer
      {"\x1b[1;5E", {}},
      {"\x1b[200~", {}},
      {"\x1b[I", {}},            // focus report
      {"\x1b[P", {}},
      {"\x1b[2;5A", {}},
      {"\x1b[1;2;3A", {}},
      {"\x1b[12:3~", {}},
      {"\x1b[>0;1u", {}},
      {"\x1b[99~abc", {Key('a', 30), Key('b', 48), Key('c', 46)}},
      {"\x1bOz", {}},
      {"\x1b[[Z", {}},
      // A control byte inside a sequence ends it; the garbage goes, the key stays.
      {"\x1b[1\x03", {Key(3, 46, machine::kCtrl)}},
      {"\x1b[12\x1b[A", {Key(0, 72)}},
      {"\x1b[" + std::string(80, '1') + "A" + "z", {Key('z', 44)}},
  });
}

TEST(TerminalInput, EscAloneWaitsForTheCallersTimeout) {
  // The decoder has no clock, so until FlushPending the lone Esc stays buffered: Pending stays
  // true and Next yields nothing.
  TerminalInput input;
  input.Feed("\x1b");
  EXPECT_TRUE(Decode(input).empty());
  EXPECT_TRUE(input.Pending());
  input.FlushPending();
  EXPECT_FALSE(input.Pending());
  EXPECT_EQ(Describe(Decode(input)), Describe({Key(27, 1)}));

  // Two Esc bytes flushed together come out as two Esc keys, in order.
  input.Feed("\x1b\x1b");
  input.FlushPending();
  EXPECT_EQ(Describe(Decode(input)), Describe({Key(27, 1), Key(27, 1)}));

  // The start of a sequence that never came: the keys as typed.
  input.Feed("\x1bO");
  // A flushed Esc O comes out as the Esc key followed by the O letter key, and Esc [ does the same
  // with the bracket key.
  input.FlushPending();
  EXPECT_EQ(Describe(Decode(input)), Describe({Key(27, 1), Key('O', 24)}));
  input.Feed("\x1b[");
  input.FlushPending();
  EXPECT_EQ(Describe(Decode(input)), Describe({Key(27, 1), Key('[', 26)}));
}

TEST(TerminalInput, SequencesSplitAcrossReads) {
  // The stream holds a modified cursor key, an SGR press, a UTF-8 pair, a letter, and an Esc
  // directly before a mouse report.
  const std::string whole = "\x1b[1;5D\x1b[<0;4;2M\xc3\xa9q\x1b\x1b[<0;53;22M";
  const std::string expected = Describe(DecodeAll(whole));
  // Cutting at every position from 1 to size-1 makes each item in turn straddle two Feed calls.
  // The stream ends on a complete report, so nothing may stay pending.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    TerminalInput input;
    input.Feed(whole.substr(0, cut));
    input.Feed(whole.substr(cut));
    EXPECT_EQ(Describe(Decode(input)), expected) << cut;
    EXPECT_FALSE(input.Pending());
  }
  // Pins the whole-stream result as well, so a decoder that is wrong the same way on both paths
  // still fails.
  EXPECT_EQ(expected, Describe({Key(0, 115, machine::kCtrl), Mouse(machine::HostEvent::kMousePress, 0, 3, 1),
                                Key(130, 0), Key('q', 16), Key(27, 1),
                                Mouse(machine::HostEvent::kMousePress, 0, 52, 21)}));
}

TEST(TerminalInput, UnfinishedSequenceIsDroppedOnTimeout) {
  // For each prefix, the decoder must hold the bytes, drop them on FlushPending without any key,
  // and then decode the next byte normally. The X10 prefix lacks two of its three payload bytes,
  // and the UTF-8 prefix one of its three.
  for (const std::string partial : {"\x1b[1;5", "\x1b[<0;3", "\x1b[M!", "\xe2\x96", "\x1bO5"}) {
    TerminalInput input;
    input.Feed(partial);
    EXPECT_TRUE(input.Pending()) << Printable(partial);
    input.FlushPending();
    input.Feed("x");
    EXPECT_EQ(Describe(Decode(input)), Describe({Key('x', 45)})) << Printable(partial);
  }
}

// ---------------------------------------------------------------- kitty keys

std::vector<machine::HostEvent> DecodeKitty(const std::string& bytes) {
  // Kitty reporting is on before any byte arrives, so press, repeat, release and modifier-key
  // reports are decoded rather than dropped.
  TerminalInput input;
  input.SetKittyKeys(true);
  input.Feed(bytes);
  return Decode(input);
}

// Expected kShiftKeys event: shiftState is the full set of modifiers now held, not the change, and
// the other fields keep their defaults.
machine::HostEvent Held(uint8_t shift) {
  machine::HostEvent event;
  event.kind = machine::HostEvent::kShiftKeys;
  event.shiftState = shift;
  return event;
}

void ExpectKittyCases(const std::vector<Case>& cases) {
  // A fresh decoder per case, so held modifiers start empty each time.
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(DecodeKitty(c.bytes)), Describe(c.expected)) << Printable(c.bytes);
  }
}

// Reports take the form CSI key[:shifted[:base]] ; modifiers[:event] ; text u. Modifiers are one
// plus the bit sum (Shift 1, Alt 2, Ctrl 4, Meta 32, Caps Lock 64), and event 1 is a press, 2 a
// repeat, 3 a release. Releases yield nothing. The shifted character comes from the text, the
// shifted key or a US layout's Shift. Trace: 66 is 1 + 64 + 1, Caps Lock with Shift, so the two
// cancel to a and the Shift bit stays. Key 0 with text types each code point of the text.
TEST(TerminalInputKitty, CharacterKeys) {
  ExpectKittyCases({
      {"\x1b[97u", {Key('a', 30)}},
      {"\x1b[97;1:2u", {Key('a', 30)}},             // repeat
      {"\x1b[97;1:3u", {}},                         // release
      {"\x1b[97;2u", {Key('A', 30, kShift)}},
      {"\x1b[49;2u", {Key('!', 2, kShift)}},        // no text: a US keyboard's Shift
      {"\x1b[50:34;2u", {Key('"', 40, kShift)}},    // the shifted key as reported
      {"\x1b[50;2;34u", {Key('"', 40, kShift)}},    // the text as reported
      {"\x1b[97;65u", {Key('A', 30)}},              // Caps Lock
      {"\x1b[97;66u", {Key('a', 30, kShift)}},      // Caps Lock and Shift
      {"\x1b[233u", {Key(130, 0)}},                 // e acute
      {"\x1b[0;;233:101u", {Key(130, 0), Key('e', 18)}},  // text without a key
      {"\x1b[1089u", {}},                           // Cyrillic: not in the code page
      {"\x1b[32u", {Key(' ', 57)}},
      {"\x1b[13u", {Key(13, 28)}},
      {"\x1b[13;3u", {Key(0, 28, machine::kAlt)}},
      {"\x1b[9u", {Key(9, 15)}},
      {"\x1b[9;2u", {Key(0, 15, kShift)}},
      {"\x1b[9;3u", {Key(0, 165, machine::kAlt)}},
      {"\x1b[127u", {Key(8, 14)}},
      {"\x1b[127;3u", {Key(0, 14, machine::kAlt)}},
      {"\x1b[27u", {Key(27, 1)}},
      {"\x1b[27;1:3u", {}},
  });
}

TEST(TerminalInputKitty, CtrlAndAltKeys) {
  // Ctrl gives the key's control code where one exists (c to 3, space to 0, [ to 27), and
  // otherwise keeps the character. Alt gives character 0 and keeps the scan code. A non-US key
  // finds its PC key through the base-layout field, the third subparameter, and without it gives
  // nothing.
  ExpectKittyCases({
      {"\x1b[99;5u", {Key(3, 46, machine::kCtrl)}},          // Ctrl-C: the line editor beeps on it
      {"\x1b[99;5:2u", {Key(3, 46, machine::kCtrl)}},
      {"\x1b[99;5:3u", {}},
      {"\x1b[99;6u", {Key(3, 46, machine::kCtrl | kShift)}},
      {"\x1b[1089::99;5u", {Key(3, 46, machine::kCtrl)}},    // Cyrillic layout: the key's US place
      {"\x1b[122;5u", {Key(26, 44, machine::kCtrl)}},
      {"\x1b[32;5u", {Key(0, 3, machine::kCtrl)}},
      {"\x1b[91;5u", {Key(27, 26, machine::kCtrl)}},
      {"\x1b[92;5u", {Key(28, 43, machine::kCtrl)}},
      {"\x1b[49;5u", {Key('1', 2, machine::kCtrl)}},         // no control code: the key itself
      {"\x1b[97;3u", {Key(0, 30, machine::kAlt)}},
      {"\x1b[97;4u", {Key(0, 30, machine::kAlt | kShift)}},
      {"\x1b[49;3u", {Key(0, 120, machine::kAlt)}},
      {"\x1b[120;7u", {Key(0, 45, machine::kAlt | machine::kCtrl)}},
      {"\x1b[97;33u", {Key(0, 30, machine::kAlt)}},          // Meta counts as Alt
      {"\x1b[1089;5u", {}},                         // no US place given: no PC key
  });
}

TEST(TerminalInputKitty, CursorFunctionAndKeypadKeys) {
  // Legacy-form keys may carry an event type in the modifier field, and their releases yield
  // nothing. The private-use numbers from 57399 are keypad keys: digits and operators give their
  // character, and navigation keys act as the cursor keys, including their Ctrl forms.
  ExpectKittyCases({
      {"\x1b[A", {Key(0, 72)}},
      {"\x1b[1;1:2A", {Key(0, 72)}},
      {"\x1b[1;1:3A", {}},
      {"\x1b[1;5:3A", {}},
      {"\x1b[1;5D", {Key(0, 115, machine::kCtrl)}},
      {"\x1b[1;5:1C", {Key(0, 116, machine::kCtrl)}},
      {"\x1b[1;5F", {Key(0, 117, machine::kCtrl)}},
      {"\x1b[H", {Key(0, 71)}},
      {"\x1b[3~", {Key(0, 83)}},
      {"\x1b[3;1:2~", {Key(0, 83)}},
      {"\x1b[3;1:3~", {}},
      {"\x1b[6;5~", {Key(0, 118, machine::kCtrl)}},
      {"\x1b[P", {Key(0, 59)}},
      {"\x1b[Q", {Key(0, 60)}},
      {"\x1b[R", {Key(0, 61)}},
      {"\x1b[13~", {Key(0, 61)}},
      {"\x1b[1;2:2S", {Key(0, 87, kShift)}},
      {"\x1b[24;5~", {Key(0, 138, machine::kCtrl)}},
      {"\x1b[57399u", {Key('0', 82)}},
      {"\x1b[57406u", {Key('7', 71)}},
      {"\x1b[57409u", {Key('.', 83)}},
      {"\x1b[57411u", {Key('*', 55)}},
      {"\x1b[57412u", {Key('-', 74)}},
      {"\x1b[57413u", {Key('+', 78)}},
      {"\x1b[57414u", {Key(13, 28)}},
      {"\x1b[57414;1:3u", {}},
      {"\x1b[57417u", {Key(0, 75)}},
      {"\x1b[57417;5u", {Key(0, 115, machine::kCtrl)}},
      {"\x1b[57424;5u", {Key(0, 117, machine::kCtrl)}},
      {"\x1b[57426u", {Key(0, 83)}},
  });
}

TEST(TerminalInputKitty, UnknownReportsAreDropped) {
  // Covers keys with no PC counterpart, control codes and values past 0x10FFFF, an empty key, a
  // bad event type, too many fields or subparameters, and legacy forms with parameters they do not
  // take. The last case shows the byte after a dropped report still decodes.
  ExpectKittyCases({
      {"\x1b[57376u", {}},          // F13
      {"\x1b[57428u", {}},          // a media key
      {"\x1b[57358u", {}},          // Caps Lock itself
      {"\x1b[57444;9u", {}},        // Super
      {"\x1b[57427~", {}},          // keypad 5 without Num Lock
      {"\x1b[E", {}},
      {"\x1b[128512u", {}},         // emoji
      {"\x1b[1u", {}},              // a control code is no key
      {"\x1b[155u", {}},
      {"\x1b[u", {}},
      {"\x1b[97;2:4u", {}},         // no such event type
      {"\x1b[97;1;97;1u", {}},
      {"\x1b[97:1:2:3u", {}},
      {"\x1b[1114112u", {}},        // past the last code point
      {"\x1b[2;5A", {}},
      {"\x1b[1:2A", {}},
      {"\x1b[1;5;97A", {}},
      {"\x1b[99~", {}},
      {"\x1b[97;1:3ux", {Key('x', 45)}},
  });
}

TEST(TerminalInputKitty, OrdinaryInputStillWorks) {
  // Bytes that are no kitty report go through the ordinary paths unchanged, and the focus-gained
  // report yields nothing.
  ExpectKittyCases({
      {"a", {Key('a', 30)}},
      {"\r", {Key(13, 28)}},
      {"\x03", {Key(3, 46, machine::kCtrl)}},
      {"\xc3\xa9", {Key(130, 0)}},
      {"\x1b[Z", {Key(0, 15, kShift)}},
      {"\x1bOP", {Key(0, 59)}},
      {"\x1b[<0;10;5M", {Mouse(machine::HostEvent::kMousePress, 0, 9, 4)}},
      {"\x1b[I", {}},                // focus back
  });
}

TEST(TerminalInputKitty, ReportsOnlyWhenSwitchedOn) {
  // With kitty off, u reports, event-type suffixes and the focus-lost report all yield nothing.
  ExpectCases({
      {"\x1b[97u", {}},
      {"\x1b[99;5u", {}},
      {"\x1b[57441;2u", {}},
      {"\x1b[1;5:3A", {}},
      {"\x1b[O", {}},
  });
  // Switching kitty off clears what is held, so the later focus-lost report has no change to show.
  // The one event is the left Shift press's, still queued because Decode runs once at the end.
  TerminalInput input;
  input.SetKittyKeys(true);
  input.Feed("\x1b[57441;2u");
  input.SetKittyKeys(false);
  input.SetKittyKeys(true);
  input.Feed("\x1b[O");  // nothing was held any more
  EXPECT_EQ(Describe(Decode(input)), Describe({Held(machine::kLeftShift)}));
}

// Steps fed one after another into one decoder.
void ExpectKittySteps(const std::vector<Case>& steps) {
  // Drains after each step, so each expected list holds only what that step added, while held
  // modifiers carry over to the next step.
  TerminalInput input;
  input.SetKittyKeys(true);
  for (const auto& step : steps) {
    input.Feed(step.bytes);
    EXPECT_EQ(Describe(Decode(input)), Describe(step.expected)) << Printable(step.bytes);
  }
}

// Each side is tracked on its own: with right Shift still down, a left Shift release still shows
// right Shift, and a shifted character reports that right Shift bit. Ctrl and Alt share one bit
// per modifier, which stays until both sides are up. Every press, repeat and release of a modifier
// key yields a kShiftKeys event, even when the set does not change.
TEST(TerminalInputKitty, ModifierKeysReportWhatIsHeld) {
  ExpectKittySteps({
      {"\x1b[57441;2u", {Held(machine::kLeftShift)}},
      {"\x1b[57447;2u", {Held(machine::kLeftShift | machine::kRightShift)}},
      {"\x1b[57441;2:3u", {Held(machine::kRightShift)}},     // right Shift still down
      {"\x1b[97;2u", {Key('A', 30, machine::kRightShift)}},
      {"\x1b[97;2:3u", {}},
      {"\x1b[57448;6u", {Held(machine::kRightShift | machine::kCtrl)}},
      {"\x1b[57442;6u", {Held(machine::kRightShift | machine::kCtrl)}},
      {"\x1b[57448;6:3u", {Held(machine::kRightShift | machine::kCtrl)}},  // left Ctrl still down
      {"\x1b[57442;2:3u", {Held(machine::kRightShift)}},
      {"\x1b[57447;1:3u", {Held(0)}},
      {"\x1b[57443;3u", {Held(machine::kAlt)}},
      {"\x1b[57449;3u", {Held(machine::kAlt)}},
      {"\x1b[57443;3:3u", {Held(machine::kAlt)}},
      {"\x1b[57449;1:3u", {Held(0)}},
      {"\x1b[57442;5u", {Held(machine::kCtrl)}},
      {"\x1b[57442;5:2u", {Held(machine::kCtrl)}},           // a held key repeating
      // A release reported with or without the key's own bit is a release.
      {"\x1b[57442;5:3u", {Held(0)}},
  });
}

TEST(TerminalInputKitty, ReleasesSeenElsewhereAreForgotten) {
  // When a report's modifier field lacks a held bit, that key counts as released unseen, and the
  // new set comes out before the key. An Alt press reporting only Alt clears Shift and Ctrl in a
  // single event. Focus loss clears everything once, and a second report has nothing to change. A
  // cursor-key release without modifiers clears a held right Shift.
  ExpectKittySteps({
      {"\x1b[57442;5u", {Held(machine::kCtrl)}},
      // Ctrl came up while another window had the focus: the next key says so.
      {"\x1b[106u", {Held(0), Key('j', 36)}},
      {"\x1b[57441;2u\x1b[57442;6u", {Held(machine::kLeftShift), Held(machine::kLeftShift | machine::kCtrl)}},
      {"\x1b[57443;3u", {Held(machine::kAlt)}},              // Shift and Ctrl no longer shown
      {"\x1b[O", {Held(0)}},                        // the focus went away
      {"\x1b[O", {}},
      {"\x1b[57447;2u\x1b[1;1:3A", {Held(machine::kRightShift), Held(0)}},
  });
}

TEST(TerminalInputKitty, AnswersToQueriesAreNotedNeverTyped) {
  // Answers to the device-attributes and kitty-flags queries set their flags with kitty on or off
  // and never become keys. An answer split across two Feed calls is still recognised, and the
  // typed bytes around the answers come out in order.
  for (const bool kitty : {false, true}) {
    TerminalInput input;
    input.SetKittyKeys(kitty);
    EXPECT_FALSE(input.KittyFlagsAnswered());
    EXPECT_FALSE(input.DeviceAttributesAnswered());
    input.Feed("x\x1b[?62;22c");
    EXPECT_TRUE(input.DeviceAttributesAnswered());
    EXPECT_FALSE(input.KittyFlagsAnswered());
    input.Feed("\x1b[?3");
    input.Feed("1uy\x1b[?1;2;3u");
    EXPECT_TRUE(input.KittyFlagsAnswered());
    EXPECT_EQ(Describe(Decode(input)), Describe({Key('x', 45), Key('y', 21)})) << kitty;
  }
}

TEST(TerminalInputKitty, SequencesSplitAcrossReads) {
  // Kitty reports whose held modifiers must carry across the cut, including a release and a
  // text-only report.
  const std::string whole =
      "\x1b[57441;2u\x1b[99;5u\x1b[1;5:3A\x1b[0;;233u\x1b[57441;1:3u\x1b[1089::99;5:2u";
  const std::string expected = Describe(DecodeKitty(whole));
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    TerminalInput input;
    input.SetKittyKeys(true);
    input.Feed(whole.substr(0, cut));
    input.Feed(whole.substr(cut));
    EXPECT_EQ(Describe(Decode(input)), expected) << cut;
    EXPECT_FALSE(input.Pending());
  }
  // Held(0) appears twice: first when Ctrl-C arrives without the Shift bit, then for the left
  // Shift release, although nothing was held by then.
  EXPECT_EQ(expected, Describe({Held(machine::kLeftShift), Held(0), Key(3, 46, machine::kCtrl), Key(130, 0),
                                Held(0), Key(3, 46, machine::kCtrl)}));
}

}  // namespace
}  // namespace quirval::host
