#include "machine/cp437.h"

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace quirval::machine {
namespace {

char32_t DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xE0 ? 2 : 1;
  char32_t value = lead & (extra == 2 ? 0x0F : 0x1F);
  for (int i = 1; i <= extra; ++i) value = (value << 6) | (text[i] & 0x3F);
  return value;
}

TEST(Cp437, KnownGlyphs) {
  const struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0, U' '},       {1, U'\u263A'},  {17, U'\u25C4'}, {24, U'\u2191'}, {25, U'\u2193'},
      {26, U'\u2192'}, {27, U'\u2190'}, {'A', U'A'},     {127, U'\u2302'}, {128, U'\u00C7'},
      {176, U'\u2591'}, {179, U'\u2502'}, {196, U'\u2500'}, {201, U'\u2554'}, {217, U'\u2518'},
      {225, U'\u00DF'}, {250, U'\u00B7'}, {255, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

// A screen byte must never reach the terminal as a control code, and two
// bytes must never look the same (0 is blank, like the space).
TEST(Cp437, EveryGlyphIsPrintableAndDistinct) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(byte));
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << byte;
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << byte;
    }
    const std::string_view utf8 = Cp437ToUtf8(static_cast<uint8_t>(byte));
    ASSERT_FALSE(utf8.empty());
    EXPECT_EQ(DecodeUtf8(utf8), glyph) << byte;
  }
}

// A glyph the terminal drew two cells wide would shift the rest of its row.
TEST(Cp437, EveryGlyphIsOneCellWide) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(byte)))), 1)
        << byte;
  }
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(Cp437, UpperHalfRoundTrips) {
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == 127) continue;
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(byte)), back)) << byte;
    EXPECT_EQ(back, byte);
  }
}

TEST(Cp437, TypedCharacters) {
  const struct {
    char32_t typed;
    bool found;
    uint8_t byte;
  } cases[] = {
      {U'a', true, 'a'},          {U'~', true, '~'},           {U'\u00E9', true, 130},
      {U'\u00A0', true, 255},     {U'\u03B2', true, 225},      {U'\u2126', true, 234},
      {U'\t', false, 0},          {U'\x1B', false, 0},         {0x7F, false, 0},
      {0x85, false, 0},           {0x9B, false, 0},            {U'\u263A', false, 0},
      {U'\u4E2D', false, 0},      {U'\U0001F600', false, 0},
  };
  for (const auto& c : cases) {
    uint8_t byte = 0;
    EXPECT_EQ(UnicodeToCp437(c.typed, byte), c.found) << uint32_t(c.typed);
    if (c.found) {
      EXPECT_EQ(byte, c.byte) << uint32_t(c.typed);
    }
  }
}

// Text from a command line becomes the bytes the dialogs would have stored,
// and comes back as the same text; anything without a byte is refused whole.
TEST(Cp437, Utf8TextRoundTrip) {
  const struct {
    const char* utf8;
    bool ok;
    const char* bytes;
  } cases[] = {
      {"ACME Corp", true, "ACME Corp"},
      {"M\u00FCller \u00A7", false, ""},  // the section sign is a picture glyph
      {"M\u00FCller", true, "M\x81ller"},
      {"\u2591\u00DF", true, "\xB0\xE1"},
      {"caf\u00E9 \u20AC", false, ""},   // no euro sign in code page 437
      {"tab\there", false, ""},           // control characters are not text
      {"\xC3", false, ""},                // cut-off sequence
      {"\xC0\xA0", false, ""},           // over-long form of a space
      {"\xED\xA0\x80", false, ""},      // a surrogate
      {"", true, ""},
  };
  for (const auto& c : cases) {
    std::string bytes = "old";
    EXPECT_EQ(Utf8TextToCp437(c.utf8, bytes), c.ok) << c.utf8;
    EXPECT_EQ(bytes, c.bytes) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(Cp437TextToUtf8(bytes), c.utf8);
    }
  }
}

}  // namespace
}  // namespace quirval::machine
