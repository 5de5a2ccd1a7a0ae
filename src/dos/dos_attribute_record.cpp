/*
 * Reads and rewrites the stored DOS attribute value in either its plain hexadecimal text form or
 * its versioned binary form. Split finds the NUL-terminated text and, when a version 3 to 5 header
 * with room for flags and attribute follows, the offset of those fields. Parsing takes the binary
 * attribute when its valid flag is set, and otherwise falls back to the text. Updating rebuilds
 * the text and header, then appends the old record from the flags onward with the flag and
 * attribute set.
 */
#include "dos/dos_attribute_record.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quirval::dos {

namespace {

constexpr uint32_t kAttributeValid = 1;  // XATTR_DOSINFO_ATTRIB
constexpr int kFirstVersion = 3;
constexpr int kLastVersion = 5;

// The caller must keep at + width within bytes.
uint32_t Little(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return value;
}

void PutLittle(std::string& bytes, size_t at, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// For example, RoundUp(5, 4) is 8 and RoundUp(8, 4) stays 8.
size_t RoundUp(size_t offset, size_t to) { return (offset + to - 1) / to * to; }

// The parts of a stored value: the text in front and, for a binary record
// of a version this program reads, where its fields start.
struct Layout {
  std::string_view text;
  bool binary = false;
  int version = 0;
  size_t fields = 0;  // offset of the flags; the attribute follows them
};

Layout Split(std::string_view stored) {
  Layout layout;
  const size_t end = stored.find('\0');
  layout.text = stored.substr(0, end);
  if (end == std::string_view::npos) return layout;
  // With an empty text, end is 0, versionAt is 2 and fields is 8. With "0x20", end is 4, versionAt
  // is 6 and fields is 12.
  const size_t versionAt = RoundUp(end + 1, 2);
  const size_t fields = RoundUp(versionAt + 4, 4);
  // The flags and attribute take 8 bytes, so a shorter value is treated as text only.
  if (fields + 8 > stored.size()) return layout;
  const int version = static_cast<int>(Little(stored, versionAt, 2));
  const int tag = static_cast<int>(Little(stored, versionAt + 2, 2));
  // The tag must repeat the version, or the bytes are not taken as a record.
  if (version < kFirstVersion || version > kLastVersion || tag != version) return layout;
  layout.binary = true;
  layout.version = version;
  layout.fields = fields;
  return layout;
}

bool ParseText(std::string_view text, unsigned& attributes) {
  // The text needs a "0x" or "0X" prefix and at least one digit, and strtoul must use up every
  // remaining character.
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  const std::string digits(text.substr(2));
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(digits.c_str(), &end, 16);
  if (end == digits.c_str() || *end != '\0') return false;
  attributes = static_cast<unsigned>(parsed);
  return true;
}

std::string Text(unsigned attributes) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "0x%x", attributes);
  return std::string(text, static_cast<size_t>(length));
}

}  // namespace

bool ParseDosAttributeRecord(std::string_view stored, unsigned& attributes) {
  const Layout layout = Split(stored);
  // When the valid flag is clear, the text decides instead, so a version 3 record can still be
  // read from its text.
  if (layout.binary && (Little(stored, layout.fields, 4) & kAttributeValid) != 0) {
    attributes = Little(stored, layout.fields + 4, 4);
    return true;
  }
  return ParseText(layout.text, attributes);
}

std::string UpdateDosAttributeRecord(std::string_view stored, unsigned attributes) {
  const Layout layout = Split(stored);
  // Text or unreadable bytes are replaced by the text form alone.
  if (!layout.binary) return Text(attributes);
  // The text, when the record has one, says the same; its length may move
  // the fields, which keep their alignment of four.
  std::string updated(layout.text.empty() ? std::string() : Text(attributes));
  updated.push_back('\0');
  updated.resize(RoundUp(updated.size(), 2), '\0');
  const size_t versionAt = updated.size();
  // A shorter text can move the fields. For example, "0x2" plus its NUL is 4 bytes, so versionAt
  // is 4 and the fields start at 8 instead of 12.
  updated.resize(RoundUp(versionAt + 4, 4), '\0');
  PutLittle(updated, versionAt, static_cast<uint32_t>(layout.version), 2);
  PutLittle(updated, versionAt + 2, static_cast<uint32_t>(layout.version), 2);
  const size_t fields = updated.size();
  // The flags, attribute and every later field are copied unchanged before the two are
  // overwritten.
  updated.append(stored.substr(layout.fields));
  // The valid bit is set by OR-ing it in, so the other flag bits stay as stored.
  PutLittle(updated, fields, Little(updated, fields, 4) | kAttributeValid, 4);
  PutLittle(updated, fields + 4, attributes, 4);
  return updated;
}

}  // namespace quirval::dos
