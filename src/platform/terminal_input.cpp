/*
 * Decodes raw terminal bytes into a queue of key and mouse events. Feed appends to buffer_ and
 * calls DecodeOne repeatedly on what remains. DecodeOne dispatches on the first byte: escape bytes
 * go through DecodeEscape, which leads to the CSI, SS3 and mouse decoders, bytes of 0x80 and up go
 * to DecodeUtf8, and control and printable bytes are handled in place. Any decoder returns 0 when
 * its item is still incomplete, and that tail stays in buffer_ until more bytes arrive or
 * FlushPending runs. Events go through PushKey and PushMouse into events_, and Next hands them out
 * in arrival order. discardingCsi_ and lastPressedButton_ carry state from one Feed call to the
 * next.
 */
#include "platform/terminal_input.h"

#include <array>
#include <optional>

#include "platform/cp437.h"
#include "platform/keymap.h"

namespace quirval::platform {

namespace {

constexpr char kEsc = 0x1B;
// Longer than any sequence a terminal sends for a key or a mouse report.
constexpr size_t kMaxSequence = 48;

// Keys of the cursor block and the function keys, as the sequences name them.
enum class Named {
  // The order of the enumerators is relied on. NamedKeyPair treats everything from kF1 onward as a
  // function key, and FunctionNamed computes kF1 + n - 1, so F1..F12 must stay contiguous and
  // last.
  kNone, kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kShiftTab,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

// Holds the merged modifier set: the decoders OR the bits a terminal reports into those implied by
// an rxvt Esc prefix.
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;

  uint8_t ShiftBits() const {
    // Shift always comes back as kLeftShift, because a terminal does not say which Shift key was
    // held.
    return static_cast<uint8_t>((shift ? kLeftShift : 0) | (ctrl ? kCtrl : 0) |
                                (alt ? kAlt : 0));
  }
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Modifiers FromXtermParameter(int value) {
  // For example, 5 gives bits 4, which is Ctrl, and 6 gives bits 5, which is Shift and Ctrl. Meta
  // folds into Alt. Both 1 (absent) and 0 give no modifiers.
  Modifiers mods;
  if (value < 2) return mods;
  const int bits = value - 1;
  mods.shift = (bits & 1) != 0;
  mods.alt = (bits & (2 | 8)) != 0;
  mods.ctrl = (bits & 4) != 0;
  return mods;
}

Modifiers FromShiftBits(uint8_t bits) {
  Modifiers mods;
  // Either Shift bit counts as Shift.
  mods.shift = (bits & (kLeftShift | kRightShift)) != 0;
  mods.alt = (bits & kAlt) != 0;
  mods.ctrl = (bits & kCtrl) != 0;
  return mods;
}

// One row per cursor-block key. Shift has no column of its own, so Shift alone uses the plain
// code.
struct CursorScans {
  Named key;
  uint8_t plain, ctrl, alt;
};

// The enhanced keyboard's codes for the cursor block with Ctrl or Alt.
constexpr CursorScans kCursorScans[] = {
    {Named::kHome, kScanHome, kScanCtrlHome, 151}, {Named::kUp, kScanUp, 141, 152},
    {Named::kPgUp, kScanPgUp, kScanCtrlPgUp, 153}, {Named::kLeft, kScanLeft, kScanCtrlLeft, 155},
    {Named::kRight, kScanRight, kScanCtrlRight, 157}, {Named::kEnd, kScanEnd, kScanCtrlEnd, 159},
    {Named::kDown, kScanDown, 145, 160},           {Named::kPgDn, kScanPgDn, kScanCtrlPgDn, 161},
    {Named::kIns, kScanIns, 146, 162},             {Named::kDel, kScanDel, 147, 163},
};

KeyPair FunctionKeyPair(int number, const Modifiers& mods) {
  // F1..F10 run in blocks of ten; F11 and F12 sit in a block of their own.
  if (number <= 10) {
    // Ctrl wins over Alt, and Alt wins over Shift. Shift-F3, for example, gives kScanShiftF1 + 2.
    const int base = mods.ctrl ? kScanCtrlF1 : mods.alt ? kScanAltF1
                     : mods.shift ? kScanShiftF1 : kScanF1;
    return ScanKey(static_cast<uint8_t>(base + number - 1));
  }
  const int base = mods.ctrl ? 137 : mods.alt ? 139 : mods.shift ? 135 : kScanF11;
  // F11 takes base + 0 and F12 takes base + 1.
  return ScanKey(static_cast<uint8_t>(base + number - 11));
}

std::optional<KeyPair> NamedKeyPair(Named key, const Modifiers& mods) {
  // The modifiers only choose the column of kCursorScans or the function-key base; the shift state
  // is passed separately to PushKey.
  if (key == Named::kNone) return std::nullopt;
  if (key >= Named::kF1) {
    return FunctionKeyPair(static_cast<int>(key) - static_cast<int>(Named::kF1) + 1, mods);
  }
  // Shift-Tab always yields the Tab code; the Shift shows only in the shift state.
  if (key == Named::kShiftTab) return ScanKey(kScanTab);
  for (const auto& entry : kCursorScans) {
    if (entry.key != key) continue;
    return ScanKey(mods.ctrl ? entry.ctrl : mods.alt ? entry.alt : entry.plain);
  }
  return std::nullopt;
}

Named FunctionNamed(int number) {
  // There is no range check. Callers pass 1..12, so 3 yields kF3.
  return static_cast<Named>(static_cast<int>(Named::kF1) + number - 1);
}

// The number in "CSI number ~" (and rxvt's "$ ^ @" endings).
Named TildeKey(int number) {
  // The numbers have gaps at 9, 10, 16 and 22, so 17 maps to F6 (17 - 11) and 23 to F11 (23 - 12).
  // Any unlisted number gives kNone.
  switch (number) {
    case 1: case 7: return Named::kHome;
    case 2: return Named::kIns;
    case 3: return Named::kDel;
    case 4: case 8: return Named::kEnd;
    case 5: return Named::kPgUp;
    case 6: return Named::kPgDn;
    case 11: case 12: case 13: case 14: case 15: return FunctionNamed(number - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionNamed(number - 11);
    case 23: case 24: return FunctionNamed(number - 12);
    default: return Named::kNone;
  }
}

// The Linux console and rxvt send Shift-F3..Shift-F10 as keys 25..34.
Named ShiftedTildeKey(int number) {
  // 27 and 30 are not listed, so they give kNone.
  constexpr std::pair<int, int> kShifted[] = {{25, 3}, {26, 4}, {28, 5}, {29, 6},
                                              {31, 7}, {32, 8}, {33, 9}, {34, 10}};
  for (const auto& [code, function] : kShifted) {
    if (code == number) return FunctionNamed(function);
  }
  return Named::kNone;
}

// Final letters of "CSI 1;m X" and "SS3 X".
Named LetterKey(char final) {
  // 'P'..'S' give F1..F4 both after SS3 and after "CSI 1;m".
  switch (final) {
    case 'A': return Named::kUp;
    case 'B': return Named::kDown;
    case 'C': return Named::kRight;
    case 'D': return Named::kLeft;
    case 'H': return Named::kHome;
    case 'F': return Named::kEnd;
    case 'P': return Named::kF1;
    case 'Q': return Named::kF2;
    case 'R': return Named::kF3;
    case 'S': return Named::kF4;
    default: return Named::kNone;
  }
}

// rxvt reports modified arrows with lower-case letters (Shift after CSI,
// Ctrl after SS3).
Named RxvtArrow(char final) {
  switch (final) {
    case 'a': return Named::kUp;
    case 'b': return Named::kDown;
    case 'c': return Named::kRight;
    case 'd': return Named::kLeft;
    default: return Named::kNone;
  }
}

// Splits "1;5" into numbers; an empty field counts as 1 (absent). False for
// anything that is not plain digits and semicolons.
bool ParseParameters(std::string_view text, std::array<int, 4>& values, int& count) {
  // For example, "1;5" gives values {1,5} with count 2, and ";5" gives {1,5} too. Empty text gives
  // count 0 with every value 1. Otherwise count is at least 1. Each number is capped at 100000 so
  // that the multiply cannot overflow.
  count = 0;
  values.fill(1);
  if (text.empty()) return true;
  int current = -1;
  for (const char c : text) {
    if (c == ';') {
      // A fourth ';' is refused, so at most four fields exist and the final store at values[count]
      // stays inside the array.
      if (count >= 3) return false;
      values[count++] = current < 0 ? 1 : current;
      current = -1;
    } else if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (c - '0');
      if (current > 100000) return false;
    } else {
      return false;
    }
  }
  values[count++] = current < 0 ? 1 : current;
  return true;
}

// '$' counts as a final only for rxvt's endings. The range 0x40..0x7E covers the letters as well
// as '~', '@' and '^'.
bool IsCsiFinal(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }
// Parameter and intermediate bytes: digits, ';', '<', '?' and space among them, but never '$'.
bool IsCsiBody(uint8_t c) { return c >= 0x20 && c <= 0x3F && c != '$'; }

}  // namespace

void TerminalInput::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  size_t start = 0;
  while (start < buffer_.size()) {
    // The view is taken fresh on each pass; buffer_ is not modified until the loop ends.
    const size_t taken = DecodeOne(std::string_view(buffer_).substr(start));
    if (taken == 0) break;
    start += taken;
  }
  // A single erase drops every decoded byte and keeps the incomplete tail at the front.
  buffer_.erase(0, start);
}

bool TerminalInput::Next(HostEvent& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

void TerminalInput::FlushPending() {
  // Decodes item by item and handles each front that DecodeOne cannot finish, until nothing is
  // left pending.
  while (!buffer_.empty()) {
    const std::string_view in(buffer_);
    size_t taken = DecodeOne(in);
    if (taken == 0) {
      // A stuck front without Esc can only be a partial UTF-8 character.
      if (in[0] != kEsc) {
        taken = in.size();  // an unfinished UTF-8 character
      } else if (in.size() == 1 || in[1] == kEsc) {
        // "Esc Esc" with nothing after it: only the first Esc becomes a key, and the loop then
        // looks at the second one again.
        PushKey(CharKey(27), 0);
        taken = 1;
      } else if (in.size() == 2 && (in[1] == '[' || in[1] == 'O')) {
        PushKey(AltKey(in[1]), kAlt);
        taken = 2;
      } else {
        taken = in.size();  // an unfinished sequence: dropped whole
      }
    }
    buffer_.erase(0, taken);
  }
}

size_t TerminalInput::DecodeOne(std::string_view in) {
  const auto byte = static_cast<uint8_t>(in[0]);
  // While an overlong CSI is being dropped, body bytes are eaten one by one, even across Feed
  // calls. The first other byte ends the drop: a final byte is eaten as well, and anything else is
  // decoded as normal input.
  if (discardingCsi_) {
    if (IsCsiBody(byte)) return 1;
    discardingCsi_ = false;
    if (IsCsiFinal(byte)) return 1;
  }
  if (byte == 0x1B) return DecodeEscape(in, 0);
  if (byte >= 0x80) return DecodeUtf8(in);
  switch (byte) {
    case 0: PushKey({0, 3}, kCtrl); break;  // Ctrl-2, Ctrl-Space
    // Both 8 and 127 become backspace.
    case 8: case 127: PushKey(CharKey(8), 0); break;
    case 9: case 13: PushKey(CharKey(byte), 0); break;
    case 28: PushKey({28, 43}, kCtrl); break;  // Ctrl-backslash
    case 29: PushKey({29, 27}, kCtrl); break;  // Ctrl-]
    case 30: PushKey({30, 7}, kCtrl); break;   // Ctrl-6
    case 31: PushKey({31, 12}, kCtrl); break;  // Ctrl-minus
    default:
      if (byte < 32) {
        // Only 1..26 reach this line, apart from 8, 9 and 13, since 27 and 28..31 are handled
        // earlier. Byte 1 gives Ctrl-a and byte 26 gives Ctrl-z.
        PushKey(CtrlKey(static_cast<char>('a' + byte - 1)), kCtrl);
      } else {
        PushKey(CharKey(byte), 0);
      }
      break;
  }
  return 1;
}

size_t TerminalInput::DecodeEscape(std::string_view in, uint8_t extraShift) {
  // extraShift is nonzero only for the rxvt form, where an Esc prefix adds Alt.
  if (in.size() < 2) return 0;
  const auto next = static_cast<uint8_t>(in[1]);
  if (next == '[') return DecodeCsi(in, extraShift);
  if (next == 'O') return DecodeSs3(in, extraShift);
  if (next == 0x1B) {
    if (in.size() < 3) return 0;
    if (in[2] == '[' || in[2] == 'O') {
      // rxvt sends Alt with a cursor or function key as Esc before the sequence.
      const size_t taken = DecodeEscape(in.substr(1), kAlt);
      // taken counts bytes from the second Esc, so 1 is added for the prefix. A 0 is passed
      // through so that the whole sequence waits for more bytes.
      return taken == 0 ? 0 : taken + 1;
    }
    // Esc followed by Esc and then something else emits one Esc key and consumes one byte, so the
    // second Esc starts a new item.
    PushKey(CharKey(27), 0);
    return 1;
  }
  switch (next) {
    case 13: PushKey(ScanKey(kScanEnter), kAlt); return 2;
    case 8: case 127: PushKey(ScanKey(kScanBackspace), kAlt); return 2;
    case 9: PushKey(ScanKey(165), kAlt); return 2;  // Alt-Tab
    default: break;
  }
  if (next >= 0x20 && next <= 0x7E) {
    // Esc followed by a printable byte is that character with Alt.
    PushKey(AltKey(static_cast<char>(next)), kAlt);
    return 2;
  }
  // Esc followed by another control or a non-ASCII byte: Esc was a key of its own.
  PushKey(CharKey(27), 0);
  return 1;
}

size_t TerminalInput::DecodeCsi(std::string_view in, uint8_t extraShift) {
  // in starts with "Esc [".
  if (in.size() < 3) return 0;
  // If the fourth byte is outside A..E, all four bytes are dropped. FunctionNamed yields F1..F5
  // here, and NamedKeyPair returns a value for each of them.
  if (in[2] == '[') {  // Linux console F1..F5: "Esc [ [ A".."Esc [ [ E"
    if (in.size() < 4) return 0;
    if (in[3] >= 'A' && in[3] <= 'E') {
      const auto key = NamedKeyPair(FunctionNamed(in[3] - 'A' + 1), FromShiftBits(extraShift));
      PushKey(*key, extraShift);
    }
    return 4;
  }
  if (in[2] == 'M') return DecodeX10Mouse(in);
  // Scans from index 2 for the final byte. A byte that is neither body nor final ends the
  // sequence: the bytes before it are dropped and that byte is decoded afresh.
  size_t end = 2;
  while (true) {
    if (end >= in.size()) return 0;
    const auto c = static_cast<uint8_t>(in[end]);
    if (IsCsiFinal(c)) break;
    if (!IsCsiBody(c)) return end;  // garbled: drop what came so far
    // At kMaxSequence body bytes everything so far is dropped, and discardingCsi_ makes DecodeOne
    // drop the rest later.
    if (end >= kMaxSequence) {
      // Far too long for a key: drop it all, the rest as it comes in too.
      discardingCsi_ = true;
      return end;
    }
    ++end;
  }
  const char final = in[end];
  std::string_view body = in.substr(2, end - 2);
  // A leading '<' marks an SGR mouse report. With an rxvt Alt prefix such a report is consumed but
  // not reported.
  if (!body.empty() && body[0] == '<') {
    if (extraShift == 0) DecodeSgrMouse(body.substr(1), final);
  } else {
    DecodeCsiKey(body, final, extraShift);
  }
  // Includes the final byte.
  return end + 1;
}

// For example, "Esc [ 1;5 A" has params "1;5" and final 'A'. The default branch finds Up, accepts
// it because values[0] is 1, and reads 5 as Ctrl, which gives the Ctrl column of kCursorScans.
// "Esc [ 25 ~" misses in TildeKey, and ShiftedTildeKey then gives F3 with Shift.
void TerminalInput::DecodeCsiKey(std::string_view params, char final, uint8_t extraShift) {
  std::array<int, 4> values{};
  int count = 0;
  if (!ParseParameters(params, values, count)) return;
  Modifiers mods = FromShiftBits(extraShift);
  Named key = Named::kNone;
  // Merges the xterm modifier at values[index] into mods, if that field was sent.
  auto addXtermModifier = [&](int index) {
    if (count > index) {
      const Modifiers reported = FromXtermParameter(values[index]);
      mods.shift |= reported.shift;
      mods.alt |= reported.alt;
      mods.ctrl |= reported.ctrl;
    }
  };
  switch (final) {
    case '~':
      key = TildeKey(values[0]);
      if (key == Named::kNone) {
        key = ShiftedTildeKey(values[0]);
        if (key != Named::kNone) mods.shift = true;
      }
      addXtermModifier(1);
      break;
    case '$': case '^': case '@':  // rxvt: Shift, Ctrl, Ctrl-Shift
      if (count != 1) return;
      key = TildeKey(values[0]);
      if (key == Named::kNone) key = ShiftedTildeKey(values[0]);
      // '$' gives Shift only, '^' gives Ctrl only, and '@' gives both.
      mods.shift |= final != '^';
      mods.ctrl |= final != '$';
      break;
    case 'Z':
      if (count > 1) return;
      key = Named::kShiftTab;
      mods.shift = true;
      break;
    case 'a': case 'b': case 'c': case 'd':
      // The lower-case forms are accepted only without parameters.
      if (!params.empty()) return;
      key = RxvtArrow(final);
      mods.shift = true;
      break;
    default:
      // An unknown final gives kNone; NamedKeyPair then returns nothing, and nothing is pushed.
      key = LetterKey(final);
      // "CSI P".."CSI S" without parameters are not keys; with "1;m" they are.
      if (final >= 'P' && final <= 'S' && count < 2) return;
      // A bare "CSI A" (count 0) is Up. With two fields the first must be 1.
      if (count > 2 || (count == 2 && values[0] != 1)) return;
      addXtermModifier(1);
      break;
  }
  const auto pair = NamedKeyPair(key, mods);
  // The shift state comes from the merged mods, so it includes both the Esc-prefix Alt and the
  // reported bits.
  if (pair) PushKey(*pair, mods.ShiftBits());
}

size_t TerminalInput::DecodeSs3(std::string_view in, uint8_t extraShift) {
  // in starts with "Esc O"; some terminals put a modifier number before the letter.
  size_t end = 2;
  while (true) {
    if (end >= in.size()) return 0;
    const auto c = static_cast<uint8_t>(in[end]);
    if (c >= 0x40 && c <= 0x7E) break;
    // Only digits and ';' may come before the letter, and only up to index 8. Anything else drops
    // the bytes before it.
    if (!((c >= '0' && c <= '9') || c == ';') || end >= 8) return end;
    ++end;
  }
  const char final = in[end];
  std::array<int, 4> values{};
  int count = 0;
  // Malformed parameters, or more than two of them, drop the sequence including its final byte.
  if (!ParseParameters(in.substr(2, end - 2), values, count) || count > 2) return end + 1;
  Modifiers mods = FromShiftBits(extraShift);
  if (count > 0) {
    // The modifier is the last field, so "Esc O 5 A" and "Esc O 1;5 A" both give Ctrl-Up.
    const Modifiers reported = FromXtermParameter(values[count - 1]);
    mods.shift |= reported.shift;
    mods.alt |= reported.alt;
    mods.ctrl |= reported.ctrl;
  }
  Named key = LetterKey(final);
  if (key == Named::kNone) {
    key = RxvtArrow(final);
    // After SS3 the lower-case arrows mean Ctrl.
    if (key != Named::kNone) mods.ctrl = true;
  }
  if (key != Named::kNone) {
    // Every key LetterKey or RxvtArrow can return has an entry in NamedKeyPair, so the result
    // always has a value.
    PushKey(*NamedKeyPair(key, mods), mods.ShiftBits());
    return end + 1;
  }
  // The keypad in application mode.
  if (final == 'M') {
    PushKey(CharKey(13), mods.ShiftBits());
  } else if (final >= 'j' && final <= 'y') {
    constexpr char kKeypad[] = "*+,-./0123456789";
    // 'j' maps to '*', 'p' to '0' and 'y' to '9'. Any other final is consumed without an event.
    PushKey(CharKey(static_cast<uint8_t>(kKeypad[final - 'j'])), mods.ShiftBits());
  } else if (final == 'X') {
    PushKey(CharKey('='), mods.ShiftBits());
  }
  return end + 1;
}

size_t TerminalInput::DecodeUtf8(std::string_view in) {
  const auto lead = static_cast<uint8_t>(in[0]);
  size_t length = 0;
  char32_t value = 0;
  // The lead ranges leave out 0xC0, 0xC1 and 0xF5 and above, which are dropped as non-lead bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 1;  // not a lead byte: dropped
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= in.size()) return 0;
    const auto c = static_cast<uint8_t>(in[i]);
    // Returning i drops the bytes read so far; the bad byte is then decoded as a new item.
    if ((c & 0xC0) != 0x80) return i;  // broken character: dropped
    // For example, 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (c & 0x3F);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool invalid = value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF);
  uint8_t byte = 0;
  // Characters that are overlong, surrogates, out of range or without a code page 437 match are
  // consumed silently.
  if (!overlong && !invalid && UnicodeToCp437(value, byte)) PushKey({byte, 0}, 0);
  return length;
}

size_t TerminalInput::DecodeX10Mouse(std::string_view in) {
  // "Esc [ M" and three bytes, each value + 32.
  if (in.size() < 6) return 0;
  // Each byte carries value + 32, and coordinates are 1-based, hence 33. Bytes 32, 33, 33 give a
  // press of button 0 at column 0, row 0.
  const int code = static_cast<uint8_t>(in[3]) - 32;
  const int column = static_cast<uint8_t>(in[4]) - 33;
  const int row = static_cast<uint8_t>(in[5]) - 33;
  // Reports with bit 64 set, and any byte below its offset, are consumed without an event.
  if (code < 0 || column < 0 || row < 0 || (code & 64) != 0) return 6;
  const uint8_t shift = static_cast<uint8_t>(((code & 4) ? kLeftShift : 0) |
                                             ((code & 8) ? kAlt : 0) | ((code & 16) ? kCtrl : 0));
  const int raw = code & 3;
  // Raw 1 and raw 2 swap places; raw 3 means no button.
  const int button = raw == 1 ? 2 : raw == 2 ? 1 : 0;
  if (code & 32) {
    // Motion without a button reports the button last pressed.
    PushMouse(HostEvent::kMouseMove, raw == 3 ? lastPressedButton_ : button, column, row, shift);
  } else if (raw == 3) {
    PushMouse(HostEvent::kMouseRelease, lastPressedButton_, column, row, shift);
  } else {
    lastPressedButton_ = button;
    PushMouse(HostEvent::kMousePress, button, column, row, shift);
  }
  return 6;
}

void TerminalInput::DecodeSgrMouse(std::string_view params, char final) {
  // SGR reports end in 'M' for a press and 'm' for a release, with exactly three fields.
  if (final != 'M' && final != 'm') return;
  std::array<int, 4> values{};
  int count = 0;
  if (!ParseParameters(params, values, count) || count != 3) return;
  const int code = values[0];
  const int column = values[1] - 1;
  const int row = values[2] - 1;
  if (column < 0 || row < 0 || (code & (64 | 128)) != 0) return;  // wheel and extra buttons
  const uint8_t shift = static_cast<uint8_t>(((code & 4) ? kLeftShift : 0) |
                                             ((code & 8) ? kAlt : 0) | ((code & 16) ? kCtrl : 0));
  const int raw = code & 3;
  const int button = raw == 1 ? 2 : raw == 2 ? 1 : 0;
  if (code & 32) {
    PushMouse(HostEvent::kMouseMove, raw == 3 ? lastPressedButton_ : button, column, row, shift);
  } else if (raw == 3) {
    // A non-motion report with raw 3 carries no button, so it is ignored. Releases come through
    // 'm' with their button stated.
    return;
  } else if (final == 'M') {
    lastPressedButton_ = button;
    PushMouse(HostEvent::kMousePress, button, column, row, shift);
  } else {
    PushMouse(HostEvent::kMouseRelease, button, column, row, shift);
  }
}

void TerminalInput::PushKey(KeyPair key, uint8_t shiftState) {
  HostEvent event;
  event.kind = HostEvent::kKey;
  event.key = key;
  event.shiftState = shiftState;
  // Events queue in decode order, and Next returns them in that order.
  events_.push_back(event);
}

void TerminalInput::PushMouse(HostEvent::Kind kind, int button, int column, int row,
                              uint8_t shiftState) {
  HostEvent event;
  event.kind = kind;
  event.button = button;
  event.column = column;
  event.row = row;
  event.shiftState = shiftState;
  events_.push_back(event);
}

}  // namespace quirval::platform
