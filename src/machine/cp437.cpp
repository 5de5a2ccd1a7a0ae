#include "machine/cp437.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace quirval::machine {

namespace {

// Glyphs of 0..31: 0 is blank, the rest the PC's pictures.
constexpr char16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
};

constexpr char16_t kHouse = 0x2302;  // byte 127

// Glyphs of 128..255.
constexpr char16_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Look-alike characters a keyboard or input method may type for a glyph
// that code page 437 draws from another code point.
constexpr std::pair<char16_t, uint8_t> kTypedAlternatives[] = {
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x03BC, 0xE6},  // Greek mu for micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2211, 0xE4},  // n-ary sum for capital sigma
    {0x2208, 0xEE},  // element-of for epsilon
    {0x00F0, 0xEB},  // eth for delta
};

std::string EncodeUtf8(char32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

const std::array<std::string, 256>& Utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> built;
    for (int byte = 0; byte < 256; ++byte) {
      built[byte] = EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(byte)));
    }
    return built;
  }();
  return table;
}

// Typed code points of 128..255 and their look-alikes, sorted for lookup.
const std::array<std::pair<char32_t, uint8_t>, 128 + std::size(kTypedAlternatives)>&
TypedTable() {
  static const auto table = [] {
    std::array<std::pair<char32_t, uint8_t>, 128 + std::size(kTypedAlternatives)> built;
    size_t next = 0;
    for (int byte = 128; byte < 256; ++byte) {
      built[next++] = {kHighGlyphs[byte - 128], static_cast<uint8_t>(byte)};
    }
    for (const auto& [codePoint, byte] : kTypedAlternatives) built[next++] = {codePoint, byte};
    std::sort(built.begin(), built.end());
    return built;
  }();
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 32) return kLowGlyphs[byte];
  if (byte == 127) return kHouse;
  if (byte < 127) return byte;
  return kHighGlyphs[byte - 128];
}

std::string_view Cp437ToUtf8(uint8_t byte) { return Utf8Table()[byte]; }

bool UnicodeToCp437(char32_t codePoint, uint8_t& byte) {
  if (codePoint >= 32 && codePoint <= 126) {
    byte = static_cast<uint8_t>(codePoint);
    return true;
  }
  if (codePoint < 0xA0) return false;  // controls, DEL and the C1 range
  const auto& table = TypedTable();
  const auto found = std::lower_bound(table.begin(), table.end(),
                                      std::pair<char32_t, uint8_t>{codePoint, 0});
  if (found == table.end() || found->first != codePoint) return false;
  byte = found->second;
  return true;
}

namespace {

// The code point at text[at] and its length; false for a malformed,
// over-long or surrogate sequence.
bool NextCodePoint(std::string_view text, size_t at, char32_t& codePoint, size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    codePoint = lead;
    length = 1;
    return true;
  }
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (text.size() - at < length) return false;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return false;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return codePoint >= minimum && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

}  // namespace

bool Utf8TextToCp437(std::string_view utf8, std::string& bytes) {
  bytes.clear();
  for (size_t at = 0; at < utf8.size();) {
    char32_t codePoint = 0;
    size_t length = 0;
    uint8_t byte = 0;
    if (!NextCodePoint(utf8, at, codePoint, length) || !UnicodeToCp437(codePoint, byte)) {
      bytes.clear();
      return false;
    }
    bytes += static_cast<char>(byte);
    at += length;
  }
  return true;
}

size_t Utf8CharLength(std::string_view text, size_t at) {
  char32_t codePoint = 0;
  size_t length = 0;
  return at < text.size() && NextCodePoint(text, at, codePoint, length) ? length : 0;
}

std::string Cp437TextToUtf8(std::string_view bytes) {
  std::string text;
  for (unsigned char byte : bytes) text += Cp437ToUtf8(byte);
  return text;
}

namespace {

// Plain ASCII stand-ins for the glyphs outside ASCII, by range.
constexpr std::string_view kAsciiPictures = " 110**.oOo0fd33*><|!PS-|^v><L-^v";   // 0..31
constexpr std::string_view kAsciiLetters = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>";  // 128..175
constexpr std::string_view kAsciiSymbols = "aBGpSsutFTOd8oen=+><()/~o..vn2# ";  // 224..255

// A line-drawing glyph's ASCII stand-in: its corners and crossings "+",
// horizontal lines "-", vertical ones "|", shades and blocks "#".
char AsciiLine(uint8_t byte) {
  if (byte <= 178) return '#';
  if (byte >= 219) return '#';
  if (byte == 179 || byte == 186) return '|';
  if (byte == 196 || byte == 205) return '-';
  return '+';
}

}  // namespace

char Cp437ToAscii(uint8_t byte) {
  if (byte >= 32 && byte < 127) return static_cast<char>(byte);
  if (byte < 32) return kAsciiPictures[byte];
  if (byte == 127) return '^';
  if (byte < 176) return kAsciiLetters[byte - 128];
  if (byte < 224) return AsciiLine(byte);
  return kAsciiSymbols[byte - 224];
}

char Cp437ToAcs(uint8_t byte) {
  static constexpr std::array<char, 256> kAcs = [] {
    std::array<char, 256> table{};
    const auto set = [&table](std::initializer_list<int> bytes, char letter) {
      for (const int byte : bytes) table[static_cast<size_t>(byte)] = letter;
    };
    set({179, 186}, 'x');                 // vertical lines
    set({196, 205}, 'q');                 // horizontal lines
    set({218, 201, 213, 214}, 'l');       // upper left corners
    set({191, 187, 184, 183}, 'k');       // upper right
    set({192, 200, 212, 211}, 'm');       // lower left
    set({217, 188, 190, 189}, 'j');       // lower right
    set({195, 204, 198, 199}, 't');       // tees pointing right
    set({180, 185, 181, 182}, 'u');       // left
    set({194, 203, 209, 210}, 'w');       // down
    set({193, 202, 207, 208}, 'v');       // up
    set({197, 206, 215, 216}, 'n');       // crossings
    set({176, 177, 178}, 'a');            // shades: the checker board
    set({219, 220, 221, 222, 223}, '0');  // blocks
    set({24, 30}, '-');                   // arrows up
    set({25, 31}, '.');                   // down
    set({26, 16}, '+');                   // right
    set({27, 17}, ',');                   // left
    set({248}, 'f');                      // degree
    set({241}, 'g');                      // plus or minus
    set({7, 249, 250}, '~');              // bullets
    set({4}, '`');                        // diamond
    set({156}, '}');                      // pound
    set({227}, '{');                      // pi
    set({242}, 'z');                      // greater or equal
    set({243}, 'y');                      // less or equal
    return table;
  }();
  return kAcs[byte];
}

}  // namespace quirval::machine
