// Code page 437, the PC's character set: every byte of the text screen is
// shown as its glyph in Unicode, and characters typed on a Unicode terminal
// are turned back into the byte the PC would have delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quirval::machine {

// The glyph of a screen byte. Byte 0 shows as a space; 1..31 and 127 are
// the PC's picture glyphs (17 is U+25C4, 24 is U+2191), never control codes.
char32_t Cp437ToUnicode(uint8_t byte);

// The same glyph as UTF-8 (1 to 3 bytes), ready to send to a terminal.
std::string_view Cp437ToUtf8(uint8_t byte);

// The byte for a typed character: ASCII 32..126 as itself, other characters
// when code page 437 has them (128..255). False when it has none; control
// characters and the picture glyphs of 1..31 are not typed text and give false.
bool UnicodeToCp437(char32_t codePoint, uint8_t& byte);

// A UTF-8 text (from a command line or a file) as the bytes typing it would
// have given, character by character as UnicodeToCp437 maps them. False
// when the text is not valid UTF-8 or holds a character without a byte.
bool Utf8TextToCp437(std::string_view utf8, std::string& bytes);

// Length of the well-formed UTF-8 character at text[at]; 0 when the bytes
// there are not one (cut off, over-long, a surrogate).
size_t Utf8CharLength(std::string_view text, size_t at);

// For a terminal that is not spoken to in UTF-8 (a locale such as LANG=C):
// a plain ASCII stand-in for the glyph ("+" for a corner, "e" for é), and
// the letter of the terminal's own line-drawing set (terminfo acsc: "q" a
// horizontal line, "l" an upper left corner) where it has one, else 0.
char Cp437ToAscii(uint8_t byte);
char Cp437ToAcs(uint8_t byte);

// Bytes as the screen shows them, in UTF-8.
std::string Cp437TextToUtf8(std::string_view bytes);

}  // namespace quirval::machine
