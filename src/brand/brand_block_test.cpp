/*
 * Tests the brand helpers from the bottom up: the byte sum, the 31-byte scrambling and its check
 * byte, the password lock on reading, finding the 9-byte marker and its data in a file's tail
 * window, the candidate filter, and classifying a reading into the states 'N', 'Y' and 'P'.
 * ScrambleBrand turns a setting text into block data, and UnscrambleBrand or ClassifyBrandData
 * read it back under a base, a password and a master value. The fixture tests then write real
 * files to temporary drives. They run FindBrandData and ReadFileBrand over those files, counting
 * host calls, and check 64-bit positions up to INT64_MAX.
 */
#include "brand/brand_block.h"

#include <gtest/gtest.h>

#include "testing/host_call_counting_test_support.h"
#include "testing/temp_drive_test_support.h"

#include <string>
#include <vector>

namespace quirval::brand {
namespace {

// Cuts a longer text or pads a shorter one with blanks to exactly width bytes; the settings hold
// 31.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Builds a string from raw byte values, so cases can hold bytes above 127 that a literal would not
// show plainly.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The 31-byte text every locked read returns in place of the brand.
const std::string kLocked = Padded("PASSWORD LOCKED", 31);

// Sums wrap at one byte: 255 + 1 gives 0, and three bytes of 200 give 600 - 512 = 88.
TEST(ByteSumTest, SumsModulo256) {
  struct Case { std::string text; int expected; };
  const std::vector<Case> cases = {
      {"", 0},
      {"A", 65},
      {std::string(30, ' '), 192},             // 960 mod 256
      {Bytes({255, 1}), 0},
      {Bytes({200, 200, 200}), 88},           // 600 - 512
      {"Secret", (83 + 101 + 99 + 114 + 101 + 116) % 256},
  };
  for (const Case& c : cases) EXPECT_EQ(ByteSum(c.text), c.expected) << c.text;
}

// Hand-computed vectors: the check byte and every scrambled byte.
TEST(ScrambleBrandTest, KnownVectors) {
  // The check is byte 30 of the data. It is the sum of the 30 text bytes plus the password bytes,
  // modulo 256.
  struct Case {
    std::string text;     // 31 characters, as the setting holds it
    int base;
    std::string password;
    int check;
    std::string firstBytes;  // scrambled bytes 1..n (the rest are blanks + base)
  };
  const std::vector<Case> cases = {
      // 30 blanks: 960 mod 256 = 192; every byte 32 + base.
      {std::string(31, ' '), 42, "", 192, Bytes({74, 74})},
      {std::string(31, ' '), 1, "", 192, Bytes({33})},
      {std::string(31, ' '), 126, "", 192, Bytes({158})},
      // "A" + 29 blanks = 65 + 928 = 993; + 'x' (120) = 1113; mod 256 = 89.
      {Padded("A", 31), 42, "x", 89, Bytes({107, 74})},
      // 0xFF + 29 blanks = 255 + 928 = 1183 -> 159; base 1 wraps 255 to 0.
      {Padded(Bytes({255}), 31), 1, "", 159, Bytes({0, 33})},
      // 200 + 126 = 326 -> 70; check 200 + 928 = 1128 -> 104.
      {Padded(Bytes({200}), 31), 126, "", 104, Bytes({70, 158})},
      // "ACME" = 65+67+77+69 = 278, + 26 blanks 832 = 1110; + "pw" 112+119 = 1341 -> 61.
      {Padded("ACME", 31), 10, "pw", 61, Bytes({75, 77, 87, 79, 42})},
  };
  // Each text byte is scrambled as byte + base, masked to 8 bits. For example, "A" with base 42
  // gives 107. ScrambleBrand also stores the check in byte 30 of the caller's text.
  for (const Case& c : cases) {
    std::string text = c.text;
    const std::string data = ScrambleBrand(text, c.base, c.password);
    ASSERT_EQ(data.size(), 31u);
    EXPECT_EQ(static_cast<uint8_t>(data[30]), c.check) << c.text;
    EXPECT_EQ(static_cast<uint8_t>(text[30]), c.check) << "check byte kept in the setting";
    EXPECT_EQ(text.substr(0, 30), c.text.substr(0, 30)) << "text itself unchanged";
    EXPECT_EQ(data.substr(0, c.firstBytes.size()), c.firstBytes) << c.text;
    // Every position past the listed bytes is a pad blank, so it must come out as 32 + base,
    // wrapped to one byte.
    for (size_t i = c.firstBytes.size(); i < 30; ++i) {
      EXPECT_EQ(static_cast<uint8_t>(data[i]), static_cast<uint8_t>((32 + c.base) & 0xFF));
    }
  }
}

// The second call sees the check byte the first call wrote into text[30] and still yields the same
// data, so byte 30 of the input does not feed the result.
TEST(ScrambleBrandTest, SecondBrandWritesTheSameBytes) {
  std::string text = Padded("Owner Ltd", 31);
  const std::string first = ScrambleBrand(text, 42, "pw");
  const std::string second = ScrambleBrand(text, 42, "pw");
  EXPECT_EQ(first, second);
}

// A 3-byte setting is resized to 31 in place. Byte 0 becomes 'a' + 5 = 'f', and byte 3 is a pad
// blank plus 5.
TEST(ScrambleBrandTest, ShortSettingIsPaddedNotOverrun) {
  std::string text = "abc";
  const std::string data = ScrambleBrand(text, 5, "");
  EXPECT_EQ(text.size(), 31u);
  EXPECT_EQ(data.size(), 31u);
  EXPECT_EQ(data[0], 'f');
  EXPECT_EQ(data[3], ' ' + 5);
}

// The brand fields build the data, the read fields unscramble it, and master is the master value
// UnscrambleBrand is given. An empty master means there is none.
struct ReadCase {
  const char* what;
  int brandBase;
  std::string brandPassword;
  int readBase;
  std::string readPassword;
  std::string master;
  bool readable;  // true: the text comes back; false: locked
};

// Passwords count only through their byte sum: "ab", "ba" and the single byte 195 all open the
// same brand. A read password equal to the whole non-empty master opens any brand, even under
// another base. Neither a prefix of the master nor an empty password does.
TEST(UnscrambleBrandTest, PasswordLock) {
  const std::string master = "0123456789ABCDEF";
  // "ab" (97+98) and "ba" and "Ã" (195): all sum to 195.
  const std::vector<ReadCase> cases = {
      {"same base and password", 42, "pw", 42, "pw", "", true},
      {"base one higher", 42, "", 43, "", "", false},
      {"base extreme 1", 1, "", 1, "", "", true},
      {"base extreme 126", 126, "", 126, "", "", true},
      {"base 1 read with 126", 1, "", 126, "", "", false},
      {"wrong password", 42, "pw", 42, "px", "", false},
      {"missing password", 42, "pw", 42, "", "", false},
      {"same byte sum unlocks", 42, "ab", 42, "ba", "", true},
      {"same byte sum, other length", 42, "ab", 42, Bytes({195}), "", true},
      {"master password opens wrong base", 42, "", 50, master, master, true},
      {"master password opens wrong password", 42, "pw", 42, master, master, true},
      {"master value unset: no master", 42, "pw", 42, master, "", false},
      {"master prefix is not the master", 42, "pw", 42, master.substr(0, 15), master, false},
      {"empty password is not an empty master", 42, "pw", 42, "", "", false},
  };
  // Every case scrambles the same owner text, so only the base, password and master change between
  // cases.
  for (const ReadCase& c : cases) {
    std::string text = Padded("Quirval Test Owner", 31);
    const std::string data = ScrambleBrand(text, c.brandBase, c.brandPassword);
    const std::string read = UnscrambleBrand(data, c.readBase, c.readPassword, c.master);
    ASSERT_EQ(read.size(), 31u) << c.what;
    if (!c.readable) {
      EXPECT_EQ(read, kLocked) << c.what;
    } else if (c.readBase == c.brandBase) {
      // With the right base the full 31 bytes, check byte included, come back unchanged.
      EXPECT_EQ(read, text) << c.what;
    } else {
      // Garbled bytes, each off by the base difference; the check byte kept.
      for (int i = 0; i < 30; ++i) {
        // A master read under another base undoes the wrong shift. With base 42 read as 50, each
        // byte comes back 8 lower, wrapped to a byte.
        EXPECT_EQ(static_cast<uint8_t>(read[i]),
                  static_cast<uint8_t>(text[i] + c.brandBase - c.readBase))
            << c.what;
      }
      // The check byte is returned as stored, not unscrambled.
      EXPECT_EQ(read[30], text[30]) << c.what;
    }
  }
}

// The check catches every base from 1 to 126 other than the one used: only 64 gives the text, and
// each other base gives kLocked.
TEST(UnscrambleBrandTest, EveryWrongBaseLocks) {
  std::string text = Padded("Any Owner", 31);
  const std::string data = ScrambleBrand(text, 64, "");
  for (int base = 1; base <= 126; ++base) {
    const std::string read = UnscrambleBrand(data, base, "", "");
    if (base == 64) {
      EXPECT_EQ(read, text);
    } else {
      EXPECT_EQ(read, kLocked) << base;
    }
  }
}

// For 30 blanks the right check is 192, so storing 191 must lock even with the right base.
TEST(UnscrambleBrandTest, WrongCheckByteLocks) {
  std::string text = std::string(31, ' ');
  std::string data = ScrambleBrand(text, 42, "");
  data[30] = static_cast<char>(191);
  EXPECT_EQ(UnscrambleBrand(data, 42, "", ""), kLocked);
}

// ---- the search window -------------------------------------------------

// A file body of n filler bytes, then a brand block made from text, then
// trailing bytes.
std::string FileWithBlock(size_t before, const std::string& data, size_t after) {
  // n filler bytes, the marker, the 31 data bytes, then the trailing bytes. The data's 1-based
  // position is before + 10, since the marker takes 9 bytes.
  return std::string(before, 'x') + std::string(kBrandMarker) + data + std::string(after, 'y');
}

// Base 42 with no password: the key the file tests read it back with.
std::string SampleData() {
  std::string text = Padded("Sample", 31);
  return ScrambleBrand(text, 42, "");
}

// The window is the 40 bytes before the file's last byte, reaching offset bytes further back. A
// block ending the file or followed by one byte fits at offset 0. Two trailing bytes push the
// marker out unless the offset is at least 1.
TEST(LocateBrandDataTest, WindowEdges) {
  struct Case {
    const char* what;
    size_t before;
    size_t after;
    int offset;
    bool found;
  };
  const std::vector<Case> cases = {
      {"block ends the file", 100, 0, 0, true},
      {"one byte after the block", 100, 1, 0, true},
      {"two bytes after the block", 100, 2, 0, false},
      {"offset 5 reaches six bytes after", 100, 6, 5, true},
      {"offset 5 misses seven bytes after", 100, 7, 5, false},
      {"block ends file, large offset", 2000, 0, 999, true},
      {"file of window + 1 bytes, block at the end", 1, 0, 0, true},
      {"file of window + 1 bytes, offset 0, one after", 0, 1, 0, true},
  };
  const std::string data = SampleData();
  for (const Case& c : cases) {
    const std::string file = FileWithBlock(c.before, data, c.after);
    std::string got;
    int64_t pos = -1;
    const bool found = LocateBrandData(file, static_cast<int64_t>(file.size()), c.offset,
                                       kBrandMarker, 31, got, pos);
    EXPECT_EQ(found, c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(got, data) << c.what;
      EXPECT_EQ(pos, static_cast<int64_t>(c.before + 10)) << c.what;
    } else {
      EXPECT_TRUE(got.empty()) << c.what;
    }
  }
}

// A marker with fewer than 31 bytes after it is no brand. Both outputs are reset, got to empty and
// pos to 0, rather than left as they were.
TEST(LocateBrandDataTest, MarkerTooCloseToTheEndIsNoBrand) {
  // The marker fits in the window, but fewer than 31 bytes follow it.
  const std::string file = std::string(200, 'x') + std::string(kBrandMarker) + "short";
  std::string got = "old";
  int64_t pos = 7;
  EXPECT_FALSE(LocateBrandData(file, static_cast<int64_t>(file.size()), 20, kBrandMarker, 31, got,
                               pos));
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(pos, 0);
}

// Offset 60 widens the window to reach both blocks. The search takes the earlier one, whose data
// starts at 1-based position 50 + 9 + 1 = 60.
TEST(LocateBrandDataTest, FirstMarkerWins) {
  // Offset 60: two blocks inside the window; the earlier one is taken.
  std::string first = Padded("First", 31);
  std::string second = Padded("Second", 31);
  const std::string a = ScrambleBrand(first, 42, "");
  const std::string b = ScrambleBrand(second, 42, "");
  const std::string file = std::string(50, 'x') + std::string(kBrandMarker) + a +
                           std::string(kBrandMarker) + b;
  std::string got;
  int64_t pos = 0;
  ASSERT_TRUE(LocateBrandData(file, static_cast<int64_t>(file.size()), 60, kBrandMarker, 31, got,
                              pos));
  EXPECT_EQ(got, a);
  EXPECT_EQ(pos, 60);
}

TEST(LocateBrandDataTest, MarkerOutsideTheWindowIsIgnored) {
  // A marker that starts one byte before the window.
  const std::string data = SampleData();
  const std::string file = std::string(10, 'x') + std::string(kBrandMarker) + data + "yz";
  std::string got;
  int64_t pos = 0;
  EXPECT_FALSE(LocateBrandData(file, static_cast<int64_t>(file.size()), 0, kBrandMarker, 31, got,
                               pos));
  // The file's last byte is never part of the window.
  const std::string atEnd = std::string(40, 'x') + "<@%^&*!#";
  // With a data length of 0, only the window's edge decides the result. The file's final byte is
  // outside the window, so the call fails.
  EXPECT_FALSE(LocateBrandData(atEnd + ">", static_cast<int64_t>(atEnd.size() + 1), 0,
                               kBrandMarker, 0, got, pos));
}

// Only the last 41 bytes are passed, while the size is about 5 GiB. The result position, size -
// 30, needs 64 bits.
TEST(LocateBrandDataTest, TailOfAHugeFile) {
  // Only the last window + 1 bytes are in memory; positions are 64-bit.
  const std::string data = SampleData();
  const std::string tail = std::string(1, 'x') + std::string(kBrandMarker) + data;
  const int64_t size = (int64_t{5} << 30) + 123;
  std::string got;
  int64_t pos = 0;
  ASSERT_TRUE(LocateBrandData(tail, size, 0, kBrandMarker, 31, got, pos));
  EXPECT_EQ(pos, size - 30);
  EXPECT_EQ(got, data);
}

// The tail is 40 bytes here. A file of 40 bytes has no window at all, and a 40-byte tail of a
// 1000-byte file falls one byte short of the window start.
TEST(LocateBrandDataTest, ShortTailOrFileHasNoWindow) {
  const std::string data = SampleData();
  const std::string block = std::string(kBrandMarker) + data;
  std::string got;
  int64_t pos = 0;
  // A file of exactly 40 bytes has no window (the scanner never asks).
  EXPECT_FALSE(LocateBrandData(block, 40, 0, kBrandMarker, 31, got, pos));
  // A tail that does not reach back to the window start.
  EXPECT_FALSE(LocateBrandData(block, 1000, 0, kBrandMarker, 31, got, pos));
}

// A candidate needs an exact uppercase ".EXE", ".COM" or ".ZIP" ending and a size above 40 +
// offset. For example, 141 bytes at offset 100 qualifies and 140 does not.
TEST(BrandCandidateTest, NamesAndSizes) {
  struct Case { const char* name; int64_t size; int offset; bool candidate; };
  const std::vector<Case> cases = {
      {"PROG.EXE", 41, 0, true},
      {"PROG.EXE", 40, 0, false},
      {"PROG.COM", 141, 100, true},
      {"PROG.COM", 140, 100, false},
      {"DATA.ZIP", 100, 0, true},
      {"TINY.COM", 30, 0, false},
      {"prog.exe", 1000, 0, false},  // exact comparison
      {"PROG.EX", 1000, 0, false},
      {"EXE", 1000, 0, false},
      {".EXE", 1000, 0, true},
      {"PROG.TXT", 1000, 0, false},
      {"PROG.EXE", int64_t{6} << 30, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBrandCandidate(c.name, c.size, c.offset), c.candidate) << c.name << " " << c.size;
  }
}

// No data gives 'N', blanks and position size + 1 (501). A readable brand gives 'Y' with its own
// position. A wrong base gives 'P' with kLocked. The master then opens that brand garbled by one,
// so 'O' reads as 'N'.
TEST(ClassifyBrandDataTest, StatesTextsAndPositions) {
  BrandKey settings;
  settings.base = 42;
  std::string text = Padded("Owner", 31);
  const std::string data = ScrambleBrand(text, 42, "");
  std::string lockedText = Padded("X PASSWORD LOCKED X", 31);
  const std::string ownLocked = ScrambleBrand(lockedText, 42, "");

  const BrandReading none = ClassifyBrandData("", 0, 500, settings);
  EXPECT_EQ(none.state, 'N');
  EXPECT_EQ(none.text, std::string(31, ' '));
  EXPECT_EQ(none.position, 501u);

  const BrandReading readable = ClassifyBrandData(data, 461, 500, settings);
  EXPECT_EQ(readable.state, 'Y');
  EXPECT_EQ(readable.text, text);
  EXPECT_EQ(readable.position, 461u);

  // A readable brand whose own text says PASSWORD LOCKED is listed as locked.
  const BrandReading own = ClassifyBrandData(ownLocked, 461, 500, settings);
  EXPECT_EQ(own.state, 'P');
  EXPECT_EQ(own.text, lockedText);

  settings.base = 43;
  const BrandReading locked = ClassifyBrandData(data, 461, 500, settings);
  EXPECT_EQ(locked.state, 'P');
  EXPECT_EQ(locked.text, kLocked);
  EXPECT_EQ(locked.position, 461u);

  settings.masterPassword = "0123456789ABCDEF";
  settings.password = settings.masterPassword;
  const BrandReading master = ClassifyBrandData(data, 461, 500, settings);
  EXPECT_EQ(master.state, 'Y');
  EXPECT_EQ(master.text[0], 'O' - 1);
}

// ---- the reader on real files ---------------------------------------------

class BrandFileTest : public ::testing::Test {
 protected:
  // Temporary drives named for this suite; Files() is the file layer every reader below is given.
  testing_support::TempDrives drives{"brand"};
};

TEST_F(BrandFileTest, FindBrandDataReadsTheEndOfTheFile) {
  const std::string data = SampleData();
  struct Case {
    const char* what;
    std::string content;
    int offset;
    int status;
    std::string data;
    int64_t position;
  };
  const std::vector<Case> cases = {
      {"block at the end", FileWithBlock(100, data, 0), 0, 0, data, 110},
      {"one byte after", FileWithBlock(100, data, 1), 0, 0, data, 110},
      {"two bytes after", FileWithBlock(100, data, 2), 0, 0, "", 0},
      {"offset reaches further", FileWithBlock(100, data, 2), 1, 0, data, 110},
      {"plain file", std::string(500, 'p'), 0, 0, "", 0},
      {"shorter than the window", std::string(kBrandMarker) + data, 0, 0, "", 0},
      {"empty file", "", 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file, so outputs that start as "stale" and -1 must be reset by
    // every call, found or not.
    testing_support::TempDrives::Write(drives.C("prog.exe"), c.content);
    std::string got = "stale";
    int64_t pos = -1;
    EXPECT_EQ(FindBrandData(drives.Files(), "C:\\PROG.EXE", kBrandMarker, 31, c.offset, got, pos), c.status)
        << c.what;
    EXPECT_EQ(got, c.data) << c.what;
    EXPECT_EQ(pos, c.position) << c.what;
  }
  // Every file it opened is closed again: the handle table is not used up.
  for (int i = 0; i < 200; ++i) {
    std::string got;
    int64_t pos = 0;
    ASSERT_EQ(FindBrandData(drives.Files(), "C:\\PROG.EXE", kBrandMarker, 31, 0, got, pos), 0);
  }
}

// A missing file is a nonzero status, yet both outputs are still cleared to empty and 0.
TEST_F(BrandFileTest, MissingFileIsReportedAndHasNoBrand) {
  std::string got = "stale";
  int64_t pos = 9;
  EXPECT_NE(FindBrandData(drives.Files(), "C:\\NONE.EXE", kBrandMarker, 31, 0, got, pos), 0);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(pos, 0);
}

// The sparse file puts the block past 4 GiB. Both the raw search and ReadFileBrand must report
// size - 30, and a default BrandKey reads the base-42 sample as branded.
TEST_F(BrandFileTest, SparseFileOver4GiB) {
  const uintmax_t size = (uintmax_t{4} << 30) + 4097;
  const std::string data = SampleData();
  testing_support::TempDrives::WriteSparse(drives.C("BIG.ZIP"), size,
                                           std::string(kBrandMarker) + data);
  std::string got;
  int64_t pos = 0;
  ASSERT_EQ(FindBrandData(drives.Files(), "C:\\BIG.ZIP", kBrandMarker, 31, 0, got, pos), 0);
  EXPECT_EQ(got, data);
  EXPECT_EQ(pos, static_cast<int64_t>(size) - 30);

  BrandKey settings;
  const BrandReading reading = ReadFileBrand(drives.Files(), "C:\\", "BIG.ZIP", static_cast<int64_t>(size),
                                             settings);
  EXPECT_EQ(reading.state, 'Y');
  EXPECT_EQ(reading.text.substr(0, 6), "Sample");
  EXPECT_EQ(reading.position, static_cast<uint64_t>(size) - 30);
}

// At the top of the size range (2^63-1 bytes) the brand is found and the
// position after an unbranded file is reached without overflow.
TEST_F(BrandFileTest, FilesOfTheLargestSize) {
  const std::string data = SampleData();
  if (!drives.LinkLargestFile("TOP.ZIP", std::string(kBrandMarker) + data) ||
      !drives.LinkLargestFile("PLAIN.ZIP", std::string(100, 'p'))) {
    GTEST_SKIP() << "no tmpfs";
  }
  const auto largest = static_cast<uint64_t>(INT64_MAX);
  BrandKey key;
  const BrandReading branded = ReadFileBrand(drives.Files(), "C:\\", "TOP.ZIP", INT64_MAX, key);
  EXPECT_EQ(branded.state, 'Y');
  EXPECT_EQ(branded.text.substr(0, 6), "Sample");
  EXPECT_EQ(branded.position, largest - 30);
  const BrandReading plain = ReadFileBrand(drives.Files(), "C:\\", "PLAIN.ZIP", INT64_MAX, key);
  EXPECT_EQ(plain.state, 'N');
  EXPECT_EQ(plain.position, largest + 1);
}

// The scanner passes the size it listed: the window ending there is read in
// one positioned read, and a file that changed since stays harmless.
TEST_F(BrandFileTest, ReadFileBrandReadsTheListedTailInOneRead) {
  const std::string data = SampleData();
  const std::string branded = FileWithBlock(60, data, 0);
  const auto listed = static_cast<int64_t>(branded.size());
  BrandKey key;
  struct Case {
    const char* what;
    std::string content;  // what the file holds when it is read
    char state;
    int64_t position;
  };
  const Case cases[] = {
      {"as listed", branded, 'Y', 70},
      {"grown since the listing", branded + std::string(500, 'g'), 'Y', 70},
      {"cut short since the listing", branded.substr(0, 20), 'N', listed + 1},
  };
  for (const Case& c : cases) {
    testing_support::TempDrives::Write(drives.C("LISTED.EXE"), c.content);
    // The counters are reset after the write, so only ReadFileBrand's own host calls are counted.
    quirval::testing_support::ResetHostCalls(drives.Files());
    const BrandReading reading = ReadFileBrand(drives.Files(), "C:\\", "LISTED.EXE", listed, key);
    EXPECT_EQ(reading.state, c.state) << c.what;
    EXPECT_EQ(reading.position, c.position) << c.what;
    const dos::HostCallCounters counters = quirval::testing_support::HostCallsMade(drives.Files());
    EXPECT_EQ(counters.opens, 1u) << c.what;
    EXPECT_EQ(counters.reads, 1u) << c.what;
    EXPECT_EQ(counters.seeks, 0u) << c.what;
    EXPECT_EQ(counters.closes, 1u) << c.what;
  }
}

// Names outside the candidate endings, and files of 40 bytes or less, give 'N' at size + 1 without
// a search. Every reading's text is 31 bytes: blanks for 'N' and kLocked for 'P'.
TEST_F(BrandFileTest, ReadFileBrandAppliesTheScannerRule) {
  BrandKey settings;
  const std::string data = SampleData();  // base 42, no password
  const std::string branded = FileWithBlock(60, data, 0);
  struct Case {
    const char* what;
    const char* name;
    std::string content;
    uint16_t base;
    char state;
    uint64_t position;
  };
  const std::vector<Case> cases = {
      {"branded", "A.EXE", branded, 42, 'Y', 70},
      {"read with another base", "A.COM", branded, 43, 'P', 70},
      {"not a candidate name", "A.TXT", branded, 42, 'N', 101},
      {"too small to examine", "A.EXE", std::string(40, 'x'), 42, 'N', 41},
      {"unbranded candidate", "A.ZIP", std::string(300, 'z'), 42, 'N', 301},
  };
  for (const Case& c : cases) {
    testing_support::TempDrives::Write(drives.C(c.name), c.content);
    // Only the base changes between cases; a base other than the sample's 42 turns the same
    // branded file into 'P'.
    settings.base = c.base;
    const BrandReading reading =
        ReadFileBrand(drives.Files(), "C:\\", c.name, static_cast<int64_t>(c.content.size()), settings);
    EXPECT_EQ(reading.state, c.state) << c.what;
    EXPECT_EQ(reading.position, c.position) << c.what;
    EXPECT_EQ(reading.text.size(), 31u) << c.what;
    if (c.state == 'N') {
      EXPECT_EQ(reading.text, std::string(31, ' ')) << c.what;
    }
    if (c.state == 'P') {
      EXPECT_EQ(reading.text, kLocked) << c.what;
    }
  }
}

}  // namespace
}  // namespace quirval::brand
