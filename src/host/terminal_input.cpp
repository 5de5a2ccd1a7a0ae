#include "host/terminal_input.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "machine/cp437.h"
#include "machine/keymap.h"

namespace quirval::host {

namespace {

// Modifier bits of a mouse report's button code (4 Shift, 8 Alt, 16 Ctrl).
uint8_t MouseShift(int code) {
  return static_cast<uint8_t>(((code & 4) ? machine::kLeftShift : 0) | ((code & 8) ? machine::kAlt : 0) |
                              ((code & 16) ? machine::kCtrl : 0));
}

// The driver's button numbers (0 left, 1 right, 2 middle) for a report's
// low two bits (0 left, 1 middle, 2 right).
int MouseButton(int raw) { return raw == 1 ? 2 : raw == 2 ? 1 : 0; }

constexpr char kEsc = 0x1B;
// Rows one notch of the mouse wheel scrolls.
constexpr int kWheelRows = 3;
// Longer than any sequence a terminal sends for a key or a mouse report.
constexpr size_t kMaxSequence = 48;

// Keys of the cursor block and the function keys, as the sequences name them.
enum class Named {
  kNone, kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kShiftTab,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;

  uint8_t ShiftBits() const {
    return static_cast<uint8_t>((shift ? machine::kLeftShift : 0) | (ctrl ? machine::kCtrl : 0) |
                                (alt ? machine::kAlt : 0));
  }
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Modifiers FromXtermParameter(int value) {
  Modifiers mods;
  if (value < 2) return mods;
  const int bits = value - 1;
  mods.shift = (bits & 1) != 0;
  mods.alt = (bits & (2 | 8)) != 0;
  mods.ctrl = (bits & 4) != 0;
  return mods;
}

struct CursorScans {
  Named key;
  uint8_t plain, ctrl, alt;
};

// The enhanced keyboard's codes for the cursor block with Ctrl or Alt.
constexpr CursorScans kCursorScans[] = {
    {Named::kHome, machine::kScanHome, machine::kScanCtrlHome, 151}, {Named::kUp, machine::kScanUp, 141, 152},
    {Named::kPgUp, machine::kScanPgUp, machine::kScanCtrlPgUp, 153}, {Named::kLeft, machine::kScanLeft, machine::kScanCtrlLeft, 155},
    {Named::kRight, machine::kScanRight, machine::kScanCtrlRight, 157}, {Named::kEnd, machine::kScanEnd, machine::kScanCtrlEnd, 159},
    {Named::kDown, machine::kScanDown, 145, 160},           {Named::kPgDn, machine::kScanPgDn, machine::kScanCtrlPgDn, 161},
    {Named::kIns, machine::kScanIns, 146, 162},             {Named::kDel, machine::kScanDel, 147, 163},
};

machine::KeyPair FunctionKeyPair(int number, const Modifiers& mods) {
  // F1..F10 run in blocks of ten; F11 and F12 sit in a block of their own.
  if (number <= 10) {
    const int base = mods.ctrl ? machine::kScanCtrlF1 : mods.alt ? machine::kScanAltF1
                     : mods.shift ? machine::kScanShiftF1 : machine::kScanF1;
    return machine::ScanKey(static_cast<uint8_t>(base + number - 1));
  }
  const int base = mods.ctrl ? 137 : mods.alt ? 139 : mods.shift ? 135 : machine::kScanF11;
  return machine::ScanKey(static_cast<uint8_t>(base + number - 11));
}

std::optional<machine::KeyPair> NamedKeyPair(Named key, const Modifiers& mods) {
  if (key == Named::kNone) return std::nullopt;
  if (key >= Named::kF1) {
    return FunctionKeyPair(static_cast<int>(key) - static_cast<int>(Named::kF1) + 1, mods);
  }
  if (key == Named::kShiftTab) return machine::ScanKey(machine::kScanTab);
  for (const auto& entry : kCursorScans) {
    if (entry.key != key) continue;
    return machine::ScanKey(mods.ctrl ? entry.ctrl : mods.alt ? entry.alt : entry.plain);
  }
  return std::nullopt;
}

Named FunctionNamed(int number) {
  return static_cast<Named>(static_cast<int>(Named::kF1) + number - 1);
}

// The number in "CSI number ~" (and rxvt's "$ ^ @" endings).
Named TildeKey(int number) {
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
  constexpr std::pair<int, int> kShifted[] = {{25, 3}, {26, 4}, {28, 5}, {29, 6},
                                              {31, 7}, {32, 8}, {33, 9}, {34, 10}};
  for (const auto& [code, function] : kShifted) {
    if (code == number) return FunctionNamed(function);
  }
  return Named::kNone;
}

// Final letters of "CSI 1;m X" and "SS3 X".
Named LetterKey(char final) {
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
  count = 0;
  values.fill(1);
  if (text.empty()) return true;
  int current = -1;
  for (const char c : text) {
    if (c == ';') {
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

// ---------------------------------------------------------------- kitty keys

// The kitty keyboard protocol's modifier bits (the reported value is 1 more).
enum KittyModifier : int {
  kKittyShift = 1, kKittyAlt = 2, kKittyCtrl = 4, kKittyMeta = 32, kKittyCapsLock = 64,
};
enum KittyEventType : int { kKittyPress = 1, kKittyRepeat = 2, kKittyRelease = 3 };

// Key numbers of keys without a character.
constexpr uint32_t kKittyEnter = 13;
constexpr uint32_t kKittyTab = 9;
constexpr uint32_t kKittyBackspace = 127;
constexpr uint32_t kKittyEscape = 27;
constexpr uint32_t kKittyFunctionalFirst = 57344;  // the private use area holds
constexpr uint32_t kKittyFunctionalLast = 63743;   // the other functional keys
constexpr uint32_t kKittyKeypadFirst = 57399;      // KP_0
constexpr uint32_t kKittyKeypadEnter = 57414;
constexpr uint32_t kKittyKeypadLast = 57426;       // KP_DELETE

// Modifier keys held down, each side a bit of its own.
enum HeldKey : uint8_t {
  kHeldLeftShift = 0x01, kHeldRightShift = 0x02, kHeldLeftCtrl = 0x04,
  kHeldRightCtrl = 0x08, kHeldLeftAlt = 0x10, kHeldRightAlt = 0x20,
};
constexpr uint8_t kHeldShift = kHeldLeftShift | kHeldRightShift;
constexpr uint8_t kHeldCtrl = kHeldLeftCtrl | kHeldRightCtrl;
constexpr uint8_t kHeldAlt = kHeldLeftAlt | kHeldRightAlt;

// The held-key bit of a modifier key reported on its own; 0 for any other.
uint8_t HeldKeyOf(uint32_t code) {
  switch (code) {
    case 57441: return kHeldLeftShift;
    case 57442: return kHeldLeftCtrl;
    case 57443: return kHeldLeftAlt;
    case 57447: return kHeldRightShift;
    case 57448: return kHeldRightCtrl;
    case 57449: return kHeldRightAlt;
    default: return 0;
  }
}

uint8_t HeldGroupOf(uint8_t held) {
  if (held & kHeldShift) return kHeldShift;
  if (held & kHeldCtrl) return kHeldCtrl;
  return held & kHeldAlt;
}

Modifiers FromKittyBits(int bits) {
  Modifiers mods;
  mods.shift = (bits & kKittyShift) != 0;
  mods.alt = (bits & (kKittyAlt | kKittyMeta)) != 0;
  mods.ctrl = (bits & kKittyCtrl) != 0;
  return mods;
}

// One key report: "code:shifted:base ; modifiers:type ; text:text".
struct KittyReport {
  uint32_t code = 1;     // the key, unshifted; 0: text that came from no key
  uint32_t shifted = 0;  // the key with Shift, when the terminal says
  uint32_t base = 0;     // the key in that place on a US keyboard, when it says
  int modifiers = 0;     // KittyModifier bits
  int type = kKittyPress;
  std::array<char32_t, 8> text{};
  size_t textLength = 0;
};

// Fields split at semicolons, their parts at colons; -1 marks an empty part.
struct KittyFields {
  static constexpr size_t kMaxFields = 3;
  static constexpr size_t kMaxParts = 8;
  size_t count = 1;
  std::array<size_t, kMaxFields> parts{1, 0, 0};
  std::array<std::array<int32_t, kMaxParts>, kMaxFields> values{};

  int32_t Value(size_t field, size_t part) const {
    return field < count && part < parts[field] ? values[field][part] : -1;
  }
};

bool SplitKittyFields(std::string_view text, KittyFields& fields) {
  fields.values[0][0] = -1;
  for (const char c : text) {
    const size_t field = fields.count - 1;
    size_t& parts = fields.parts[field];
    if (c == ';') {
      if (fields.count >= KittyFields::kMaxFields) return false;
      fields.parts[fields.count] = 1;
      fields.values[fields.count][0] = -1;
      ++fields.count;
    } else if (c == ':') {
      if (parts >= KittyFields::kMaxParts) return false;
      fields.values[field][parts++] = -1;
    } else if (c >= '0' && c <= '9') {
      int32_t& value = fields.values[field][parts - 1];
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 0x10FFFF) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads "CSI params final" of a key report. The letter and "~" forms carry a
// key number and modifiers only; "u" may carry alternates and text too.
bool ReadKittyReport(std::string_view params, char final, KittyReport& report) {
  KittyFields fields;
  if (!SplitKittyFields(params, fields)) return false;
  if (final != 'u' && (fields.count > 2 || fields.parts[0] > 1)) return false;
  if (fields.parts[0] > 3 || fields.parts[1] > 2) return false;
  const int32_t code = fields.Value(0, 0);
  if (code < 0 && final != 'u' && final != '~') {
    report.code = 1;  // "CSI A": the number 1 is left out
  } else if (code < 0) {
    return false;
  } else {
    report.code = static_cast<uint32_t>(code);
  }
  report.shifted = static_cast<uint32_t>(std::max(fields.Value(0, 1), 0));
  report.base = static_cast<uint32_t>(std::max(fields.Value(0, 2), 0));
  const int32_t modifiers = fields.Value(1, 0);
  report.modifiers = modifiers > 1 ? modifiers - 1 : 0;
  const int32_t type = fields.Value(1, 1);
  report.type = type < 0 ? kKittyPress : type;
  if (report.type < kKittyPress || report.type > kKittyRelease) return false;
  for (size_t part = 0; fields.count > 2 && part < fields.parts[2]; ++part) {
    const int32_t value = fields.Value(2, part);
    if (value < 0) continue;
    report.text[report.textLength++] = static_cast<char32_t>(value);
  }
  return report.code != 0 || report.textLength > 0;
}

// Final letters of the key reports kept in their ordinary form.
bool IsKittyLetter(char final) {
  return std::string_view("ABCDEFHPQRS").find(final) != std::string_view::npos;
}

// What Shift does to a key of a US keyboard.
uint32_t ShiftedUs(uint32_t key) {
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  constexpr std::string_view kPlain = "`1234567890-=[]\\;',./";
  constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
  const size_t at = key < 128 ? kPlain.find(static_cast<char>(key)) : std::string_view::npos;
  return at == std::string_view::npos ? key : static_cast<uint32_t>(kShifted[at]);
}

// A typed character: ASCII with its key's scan code, other characters as
// code page 437 bytes without one, as they come from ordinary text.
std::optional<machine::KeyPair> TypedKey(char32_t character) {
  uint8_t byte = 0;
  if (!machine::UnicodeToCp437(character, byte)) return std::nullopt;
  return byte < 128 ? machine::CharKey(byte) : machine::KeyPair{byte, 0};
}

// Ctrl with a key of the main block: letters give their control codes, a
// few other keys the control codes the PC gives them, the rest themselves.
machine::KeyPair CtrlCharacterKey(uint32_t key, bool shift) {
  if (key >= 'a' && key <= 'z') return machine::CtrlKey(static_cast<char>(key));
  switch (key) {
    case ' ': case '2': case '@': return {0, 3};
    case '[': return {27, 26};
    case '\\': return {28, 43};
    case ']': return {29, 27};
    case '6': case '^': return {30, 7};
    case '-': case '_': return {31, 12};
    default: return machine::CharKey(static_cast<uint8_t>(shift ? ShiftedUs(key) : key));
  }
}

// The keypad as the PC's: Num Lock keys with their characters and the
// keypad's scan codes, the others as the cursor keys they stand for.
std::optional<machine::KeyPair> KeypadKey(uint32_t code, const Modifiers& mods) {
  struct Pad {
    char character;
    uint8_t scan;
  };
  constexpr Pad kCharacters[] = {
      {'0', 82}, {'1', 79}, {'2', 80}, {'3', 81}, {'4', 75}, {'5', 76}, {'6', 77},
      {'7', 71}, {'8', 72}, {'9', 73}, {'.', 83}, {'/', 53}, {'*', 55}, {'-', 74},
      {'+', 78}, {13, 28},  {'=', 13}, {',', 51},
  };
  constexpr Named kCursor[] = {Named::kLeft, Named::kRight, Named::kUp,  Named::kDown,
                               Named::kPgUp, Named::kPgDn,  Named::kHome, Named::kEnd,
                               Named::kIns,  Named::kDel};
  const uint32_t index = code - kKittyKeypadFirst;
  if (index < std::size(kCharacters)) {
    if (code == kKittyKeypadEnter && mods.alt) return machine::ScanKey(machine::kScanEnter);
    return machine::KeyPair{static_cast<uint8_t>(kCharacters[index].character), kCharacters[index].scan};
  }
  return NamedKeyPair(kCursor[index - std::size(kCharacters)], mods);
}

// The PC keys a report of a key with a character (or of text) stands for:
// none, one, or one for each character of its text.
void KittyCharacterKeys(const KittyReport& report, const Modifiers& mods,
                        std::vector<machine::KeyPair>& keys) {
  const uint32_t code = report.code;
  if (code == kKittyEnter) {
    keys.push_back(mods.alt ? machine::ScanKey(machine::kScanEnter) : machine::CharKey(13));
  } else if (code == kKittyTab) {
    keys.push_back(mods.alt ? machine::ScanKey(165) : mods.shift ? machine::ScanKey(machine::kScanTab) : machine::CharKey(9));
  } else if (code == kKittyBackspace || code == 8) {
    keys.push_back(mods.alt ? machine::ScanKey(machine::kScanBackspace) : machine::CharKey(8));
  } else if (code == kKittyEscape) {
    keys.push_back(machine::CharKey(27));
  } else if (code >= kKittyKeypadFirst && code <= kKittyKeypadLast) {
    if (const auto key = KeypadKey(code, mods)) keys.push_back(*key);
  } else if ((code >= kKittyFunctionalFirst && code <= kKittyFunctionalLast) ||
             (code != 0 && code < 32) || (code >= 127 && code < 160)) {
    // Function keys past F12, media keys, lock keys, stray controls: no PC key.
  } else if (mods.ctrl || mods.alt) {
    // The key's own character, or where a US keyboard has this key.
    const uint32_t key = code < 128 ? code : report.base < 128 ? report.base : 0;
    if (key < 32) return;
    keys.push_back(mods.alt ? machine::AltKey(static_cast<char>(key)) : CtrlCharacterKey(key, mods.shift));
  } else if (report.textLength > 0) {
    for (size_t i = 0; i < report.textLength; ++i) {
      if (const auto key = TypedKey(report.text[i])) keys.push_back(*key);
    }
  } else if (code != 0) {
    uint32_t character = code;
    if (mods.shift) character = report.shifted != 0 ? report.shifted : ShiftedUs(code);
    const bool letter = (character | 0x20) >= 'a' && (character | 0x20) <= 'z';
    if (letter && (report.modifiers & kKittyCapsLock)) character ^= 0x20;
    if (const auto key = TypedKey(character)) keys.push_back(*key);
  }
}

bool IsCsiFinal(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }
bool IsCsiBody(uint8_t c) { return c >= 0x20 && c <= 0x3F && c != '$'; }

}  // namespace

void TerminalInput::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  size_t start = 0;
  while (start < buffer_.size()) {
    const size_t taken = DecodeOne(std::string_view(buffer_).substr(start));
    if (taken == 0) break;
    start += taken;
  }
  buffer_.erase(0, start);
}

bool TerminalInput::Next(machine::HostEvent& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

void TerminalInput::FlushPending() {
  while (!buffer_.empty()) {
    const std::string_view in(buffer_);
    size_t taken = DecodeOne(in);
    if (taken == 0) {
      if (in[0] != kEsc) {
        taken = in.size();  // an unfinished UTF-8 character
      } else if (in.size() <= 2) {
        // Esc alone, or Esc and the start of a sequence that never came:
        // keys typed one after the other.
        PushKey(machine::CharKey(27), 0);
        taken = 1;
        if (in.size() == 2) {
          PushKey(machine::CharKey(static_cast<uint8_t>(in[1])), 0);
          taken = 2;
        }
      } else {
        taken = in.size();  // an unfinished sequence: dropped whole
      }
    }
    buffer_.erase(0, taken);
  }
}

size_t TerminalInput::DecodeOne(std::string_view in) {
  const auto byte = static_cast<uint8_t>(in[0]);
  if (discardingCsi_) {
    if (IsCsiBody(byte)) return 1;
    discardingCsi_ = false;
    if (IsCsiFinal(byte)) return 1;
  }
  if (byte == 0x1B) return DecodeEscape(in);
  if (byte >= 0x80) return DecodeUtf8(in);
  switch (byte) {
    case 0: PushKey({0, 3}, machine::kCtrl); break;  // Ctrl-2, Ctrl-Space
    case 8: case 127: PushKey(machine::CharKey(8), 0); break;
    case 9: case 13: PushKey(machine::CharKey(byte), 0); break;
    case 28: PushKey({28, 43}, machine::kCtrl); break;  // Ctrl-backslash
    case 29: PushKey({29, 27}, machine::kCtrl); break;  // Ctrl-]
    case 30: PushKey({30, 7}, machine::kCtrl); break;   // Ctrl-6
    case 31: PushKey({31, 12}, machine::kCtrl); break;  // Ctrl-minus
    default:
      if (byte < 32) {
        PushKey(machine::CtrlKey(static_cast<char>('a' + byte - 1)), machine::kCtrl);
      } else {
        PushKey(machine::CharKey(byte), 0);
      }
      break;
  }
  return 1;
}

// Only "Esc [" and "Esc O" start a sequence. Any other byte after an Esc is
// a key typed after the Esc key: a multiplexer (GNU screen, tmux) holds a
// lone Esc back and sends it together with the next key, so "Esc y" is Esc
// and then y, never Alt-y, and "Esc Esc [ ..." is Esc and then the sequence.
size_t TerminalInput::DecodeEscape(std::string_view in) {
  if (in.size() < 2) return 0;
  const auto next = static_cast<uint8_t>(in[1]);
  if (next == '[') return DecodeCsi(in);
  if (next == 'O') return DecodeSs3(in);
  PushKey(machine::CharKey(27), 0);
  return 1;
}

size_t TerminalInput::DecodeCsi(std::string_view in) {
  // in starts with "Esc [".
  if (in.size() < 3) return 0;
  if (in[2] == '[') {  // Linux console F1..F5: "Esc [ [ A".."Esc [ [ E"
    if (in.size() < 4) return 0;
    if (in[3] >= 'A' && in[3] <= 'E') {
      PushKey(*NamedKeyPair(FunctionNamed(in[3] - 'A' + 1), Modifiers{}), 0);
    }
    return 4;
  }
  if (in[2] == 'M') return DecodeX10Mouse(in);
  size_t end = 2;
  while (true) {
    if (end >= in.size()) return 0;
    const auto c = static_cast<uint8_t>(in[end]);
    if (IsCsiFinal(c)) break;
    if (!IsCsiBody(c)) return end;  // garbled: drop what came so far
    if (end >= kMaxSequence) {
      // Far too long for a key: drop it all, the rest as it comes in too.
      discardingCsi_ = true;
      return end;
    }
    ++end;
  }
  const char final = in[end];
  std::string_view body = in.substr(2, end - 2);
  if (!body.empty() && body[0] == '<') {
    DecodeSgrMouse(body.substr(1), final);
  } else if (!body.empty() && body[0] == '?') {
    DecodeAnswer(body.substr(1), final);
  } else if (kittyKeys_ && body.empty() && final == 'O') {
    ReleaseHeldKeys();  // the terminal lost the focus
  } else if (kittyKeys_ &&
             (final == 'u' || final == '~' || IsKittyLetter(final))) {
    DecodeKittyKey(body, final);
  } else {
    DecodeCsiKey(body, final);
  }
  return end + 1;
}

void TerminalInput::DecodeCsiKey(std::string_view params, char final) {
  std::array<int, 4> values{};
  int count = 0;
  if (!ParseParameters(params, values, count)) return;
  Modifiers mods;
  Named key = Named::kNone;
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
      mods.shift |= final != '^';
      mods.ctrl |= final != '$';
      break;
    case 'Z':
      if (count > 1) return;
      key = Named::kShiftTab;
      mods.shift = true;
      break;
    case 'a': case 'b': case 'c': case 'd':
      if (!params.empty()) return;
      key = RxvtArrow(final);
      mods.shift = true;
      break;
    default:
      key = LetterKey(final);
      // "CSI P".."CSI S" without parameters are not keys; with "1;m" they are.
      if (final >= 'P' && final <= 'S' && count < 2) return;
      if (count > 2 || (count == 2 && values[0] != 1)) return;
      addXtermModifier(1);
      break;
  }
  const auto pair = NamedKeyPair(key, mods);
  if (pair) PushKey(*pair, mods.ShiftBits());
}

// "CSI ? ..." comes only as an answer to a query; none is a key.
void TerminalInput::DecodeAnswer(std::string_view params, char final) {
  std::array<int, 4> values{};
  int count = 0;
  if (params.find_first_not_of("0123456789;") != std::string_view::npos) return;
  if (final == 'u' && ParseParameters(params, values, count) && count == 1) {
    kittyFlagsAnswered_ = true;
  } else if (final == 'c') {
    deviceAttributesAnswered_ = true;
  }
}

void TerminalInput::SetKittyKeys(bool on) {
  kittyKeys_ = on;
  if (!on) held_ = 0;
}

void TerminalInput::ReleaseHeldKeys() {
  if (held_ == 0) return;
  held_ = 0;
  PushShiftKeys();
}

void TerminalInput::DecodeKittyKey(std::string_view params, char final) {
  KittyReport report;
  if (!ReadKittyReport(params, final, report)) return;
  const Modifiers mods = FromKittyBits(report.modifiers);
  const bool down = report.type != kKittyRelease;
  if (final == 'u') {
    if (const uint8_t held = HeldKeyOf(report.code)) {
      // Terminals differ on whether a modifier key's own bit shows the state
      // before or after it: only the other modifiers are checked.
      ForgetReleasedModifiers(report.modifiers, HeldGroupOf(held));
      held_ = static_cast<uint8_t>(down ? held_ | held : held_ & ~held);
      PushShiftKeys();
      return;
    }
  }
  if (ForgetReleasedModifiers(report.modifiers, 0)) PushShiftKeys();
  if (!down) return;
  const uint8_t shiftState = static_cast<uint8_t>(
      (mods.shift ? HeldShiftBits() : 0) | (mods.ctrl ? machine::kCtrl : 0) | (mods.alt ? machine::kAlt : 0));
  if (final == 'u') {
    std::vector<machine::KeyPair> keys;
    KittyCharacterKeys(report, mods, keys);
    for (const machine::KeyPair& key : keys) PushKey(key, shiftState);
    return;
  }
  const Named key = final == '~' ? TildeKey(static_cast<int>(report.code))
                    : report.code == 1 ? LetterKey(final) : Named::kNone;
  if (const auto pair = NamedKeyPair(key, mods)) PushKey(*pair, shiftState);
}

// A key report says which modifiers are down: any held key of a group it
// shows up is taken as released (its release may have gone to another
// window). Never adds one. True when something changed.
bool TerminalInput::ForgetReleasedModifiers(int modifiers, uint8_t keepHeld) {
  const Modifiers mods = FromKittyBits(modifiers);
  uint8_t released = 0;
  if (!mods.shift) released |= kHeldShift;
  if (!mods.ctrl) released |= kHeldCtrl;
  if (!mods.alt) released |= kHeldAlt;
  released = static_cast<uint8_t>(released & ~keepHeld & held_);
  held_ = static_cast<uint8_t>(held_ & ~released);
  return released != 0;
}

// The Shift bits for a key typed with Shift: the side held, when known.
uint8_t TerminalInput::HeldShiftBits() const {
  const uint8_t bits = static_cast<uint8_t>(((held_ & kHeldLeftShift) ? machine::kLeftShift : 0) |
                                            ((held_ & kHeldRightShift) ? machine::kRightShift : 0));
  return bits != 0 ? bits : static_cast<uint8_t>(machine::kLeftShift);
}

void TerminalInput::PushShiftKeys() {
  machine::HostEvent event;
  event.kind = machine::HostEvent::kShiftKeys;
  event.shiftState = static_cast<uint8_t>(
      ((held_ & kHeldLeftShift) ? machine::kLeftShift : 0) | ((held_ & kHeldRightShift) ? machine::kRightShift : 0) |
      ((held_ & kHeldCtrl) ? machine::kCtrl : 0) | ((held_ & kHeldAlt) ? machine::kAlt : 0));
  events_.push_back(event);
}

size_t TerminalInput::DecodeSs3(std::string_view in) {
  // in starts with "Esc O"; some terminals put a modifier number before the letter.
  size_t end = 2;
  while (true) {
    if (end >= in.size()) return 0;
    const auto c = static_cast<uint8_t>(in[end]);
    if (c >= 0x40 && c <= 0x7E) break;
    if (!((c >= '0' && c <= '9') || c == ';') || end >= 8) return end;
    ++end;
  }
  const char final = in[end];
  std::array<int, 4> values{};
  int count = 0;
  if (!ParseParameters(in.substr(2, end - 2), values, count) || count > 2) return end + 1;
  Modifiers mods;
  if (count > 0) {
    const Modifiers reported = FromXtermParameter(values[count - 1]);
    mods.shift |= reported.shift;
    mods.alt |= reported.alt;
    mods.ctrl |= reported.ctrl;
  }
  Named key = LetterKey(final);
  if (key == Named::kNone) {
    key = RxvtArrow(final);
    if (key != Named::kNone) mods.ctrl = true;
  }
  if (key != Named::kNone) {
    PushKey(*NamedKeyPair(key, mods), mods.ShiftBits());
    return end + 1;
  }
  // The keypad in application mode.
  if (final == 'M') {
    PushKey(machine::CharKey(13), mods.ShiftBits());
  } else if (final >= 'j' && final <= 'y') {
    constexpr char kKeypad[] = "*+,-./0123456789";
    PushKey(machine::CharKey(static_cast<uint8_t>(kKeypad[final - 'j'])), mods.ShiftBits());
  } else if (final == 'X') {
    PushKey(machine::CharKey('='), mods.ShiftBits());
  }
  return end + 1;
}

size_t TerminalInput::DecodeUtf8(std::string_view in) {
  const auto lead = static_cast<uint8_t>(in[0]);
  size_t length = 0;
  char32_t value = 0;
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
    if ((c & 0xC0) != 0x80) return i;  // broken character: dropped
    value = (value << 6) | (c & 0x3F);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool invalid = value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF);
  uint8_t byte = 0;
  if (!overlong && !invalid && machine::UnicodeToCp437(value, byte)) PushKey({byte, 0}, 0);
  return length;
}

size_t TerminalInput::DecodeX10Mouse(std::string_view in) {
  // "Esc [ M" and three bytes, each value + 32.
  if (in.size() < 6) return 0;
  const int code = static_cast<uint8_t>(in[3]) - 32;
  const int column = static_cast<uint8_t>(in[4]) - 33;
  const int row = static_cast<uint8_t>(in[5]) - 33;
  if (code < 0 || column < 0 || row < 0) return 6;
  if (code & 64) {
    PushWheel(code);
    return 6;
  }
  const uint8_t shift = MouseShift(code);
  const int raw = code & 3;
  const int button = MouseButton(raw);
  if (code & 32) {
    PushMouse(machine::HostEvent::kMouseMove, raw == 3 ? lastPressedButton_ : button, column, row, shift);
  } else if (raw == 3) {
    PushMouse(machine::HostEvent::kMouseRelease, lastPressedButton_, column, row, shift);
  } else {
    lastPressedButton_ = button;
    PushMouse(machine::HostEvent::kMousePress, button, column, row, shift);
  }
  return 6;
}

void TerminalInput::DecodeSgrMouse(std::string_view params, char final) {
  if (final != 'M' && final != 'm') return;
  std::array<int, 4> values{};
  int count = 0;
  if (!ParseParameters(params, values, count) || count != 3) return;
  const int code = values[0];
  const int column = values[1] - 1;
  const int row = values[2] - 1;
  if (column < 0 || row < 0 || (code & 128) != 0) return;  // extra buttons
  if (code & 64) {
    if (final == 'M') PushWheel(code);
    return;
  }
  const uint8_t shift = MouseShift(code);
  const int raw = code & 3;
  const int button = MouseButton(raw);
  if (code & 32) {
    PushMouse(machine::HostEvent::kMouseMove, raw == 3 ? lastPressedButton_ : button, column, row, shift);
  } else if (raw == 3) {
    return;
  } else if (final == 'M') {
    lastPressedButton_ = button;
    PushMouse(machine::HostEvent::kMousePress, button, column, row, shift);
  } else {
    PushMouse(machine::HostEvent::kMouseRelease, button, column, row, shift);
  }
}

// A notch of the wheel scrolls as three presses of Up or Down do, as in
// other terminal programs; the sideways wheel (buttons 6 and 7) does nothing.
void TerminalInput::PushWheel(int code) {
  const int direction = code & 3;
  if (direction > 1) return;
  for (int i = 0; i < kWheelRows; ++i) PushKey(machine::ScanKey(direction == 0 ? machine::kScanUp : machine::kScanDown), 0);
}

void TerminalInput::PushKey(machine::KeyPair key, uint8_t shiftState) {
  machine::HostEvent event;
  event.kind = machine::HostEvent::kKey;
  event.key = key;
  event.shiftState = shiftState;
  events_.push_back(event);
}

void TerminalInput::PushMouse(machine::HostEvent::Kind kind, int button, int column, int row,
                              uint8_t shiftState) {
  machine::HostEvent event;
  event.kind = kind;
  event.button = button;
  event.column = column;
  event.row = row;
  event.shiftState = shiftState;
  events_.push_back(event);
}

}  // namespace quirval::host
