#include "dos/dos_attribute_record.h"

#include <gtest/gtest.h>

#include <string>

namespace quirval::dos {
namespace {

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// What Samba 4.17 wrote for +h: an empty text, version 5, flags 0x11
// (attribute and creation time valid), the attribute 0x22 at byte 12 and
// the creation time after it.
constexpr std::string_view kSamba417Hidden = "00000500050000001100000022000000f692412a748add01";

// The same record with another attribute byte at offset 12.
std::string Samba417(uint8_t attribute) {
  std::string bytes = FromHex(kSamba417Hidden);
  bytes[12] = static_cast<char>(attribute);
  return bytes;
}

// Version 3 (Samba 3.5 to 4.10): the text "0x20", padding, version and tag,
// padding to offset 12, flags, attribute, EA size, size, allocation size,
// creation and change time.
const std::string kVersion3 = FromHex(
    "3078323000" "00" "0300" "0300" "0000"
    "31000000" "20000000" "00000000"
    "0010000000000000" "0010000000000000"
    "f692412a748add01" "0a0b0c0d0e0f1011");

// Version 4 (Samba 4.11 on, ksmbd): an empty text, flags 0x51, attribute,
// the change time of the inode and the creation time.
const std::string kVersion4 = FromHex(
    "00" "00" "0400" "0400" "0000"
    "51000000" "26000000"
    "1122334455667788" "f692412a748add01");

TEST(DosAttributeRecordTest, ReadsEveryFormSambaAndKsmbdWrite) {
  const struct {
    const char* name;
    std::string stored;
    bool readable;
    unsigned attributes;
  } cases[] = {
      {"text form alone", "0x22", true, 0x22},
      {"text form with its terminating zero", std::string("0x27\0", 5), true, 0x27},
      {"version 5, +h", Samba417(0x22), true, 0x22},
      {"version 5, +s", Samba417(0x24), true, 0x24},
      {"version 5, +hsr", Samba417(0x27), true, 0x27},
      {"version 5, +r", Samba417(0x21), true, 0x21},
      {"version 5, +hs -a", Samba417(0x06), true, 0x06},
      {"version 5, -a", Samba417(0x00), true, 0x00},
      {"version 3 with its text", kVersion3, true, 0x20},
      {"version 4", kVersion4, true, 0x26},
      {"attribute not marked valid: the text counts", [] {
         std::string bytes = kVersion3;
         bytes[12] = 0x30;
         bytes[16] = 0x07;
         return bytes;
       }(), true, 0x20},
      {"attribute not marked valid and no text", [] {
         std::string bytes = Samba417(0x22);
         bytes[8] = 0x10;
         return bytes;
       }(), false, 0},
      {"an unknown version", FromHex("00000900090000001100000022000000"), false, 0},
      {"cut short", FromHex("000005000500000011000000"), false, 0},
      {"not a record", "hello", false, 0},
      {"nothing", "", false, 0},
  };
  for (const auto& c : cases) {
    unsigned attributes = 0xFFFF;
    EXPECT_EQ(c.readable, ParseDosAttributeRecord(c.stored, attributes)) << c.name;
    if (c.readable) {
      EXPECT_EQ(c.attributes, attributes) << c.name;
    }
  }
}

TEST(DosAttributeRecordTest, UpdatingKeepsTheFormAndEveryOtherField) {
  const struct {
    const char* name;
    std::string stored;
    unsigned attributes;
    std::string expected;
  } cases[] = {
      {"version 5: only the attribute changes", Samba417(0x22), 0x27, Samba417(0x27)},
      {"version 5: the valid flag is set", [] {
         std::string bytes = Samba417(0x22);
         bytes[8] = 0x10;
         return bytes;
       }(), 0x20, Samba417(0x20)},
      {"version 4", kVersion4, 0x20,
       FromHex("00" "00" "0400" "0400" "0000" "51000000" "20000000" "1122334455667788" "f692412a748add01")},
      {"version 3: a shorter text moves the fields, aligned again", kVersion3, 0x2,
       FromHex("30783200" "0300" "0300" "31000000" "02000000" "00000000"
               "0010000000000000" "0010000000000000" "f692412a748add01" "0a0b0c0d0e0f1011")},
      {"text form stays text", "0x20", 0x22, "0x22"},
      {"none yet: the text form", "", 0x06, "0x6"},
      {"unreadable: replaced by the text form", "hello", 0x20, "0x20"},
  };
  for (const auto& c : cases) {
    const std::string updated = UpdateDosAttributeRecord(c.stored, c.attributes);
    EXPECT_EQ(c.expected, updated) << c.name;
    unsigned attributes = 0;
    EXPECT_TRUE(ParseDosAttributeRecord(updated, attributes)) << c.name;
    EXPECT_EQ(c.attributes, attributes) << c.name;
  }
}

}  // namespace
}  // namespace quirval::dos
