// Fuzzes the brand reader on arbitrary file tails. The first bytes of an
// input choose the file offset, the base, the password and how much of the
// file lies in front of the tail; the rest is the tail. Every answer must
// keep the reader's promises: found data is exactly 31 bytes that follow a
// marker inside the window, the read text is 31 characters and its state
// matches it, and a brand made from the text reads back as that text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brand/brand_block.h"
#include "testing/fuzz_test_support.h"

namespace {

using quirval::testing_support::FuzzReader;
using quirval::testing_support::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  using namespace quirval::brand;
  FuzzReader in{bytes, length};
  const int low = in.Byte();
  const int fileOffset = (low | (in.Byte() << 8)) % 1200;
  const int base = 1 + in.Byte() % 126;
  const size_t passwordLength = in.Byte() % 31;
  std::string password;
  for (size_t i = 0; i < passwordLength; ++i) password.push_back(static_cast<char>(in.Byte()));
  // How far the file reaches in front of the tail: a small file, or a huge one.
  const uint8_t front = in.Byte();
  const int64_t before = front < 128 ? front : (int64_t{front} << 32);
  const std::string_view tail(reinterpret_cast<const char*>(in.data), in.size);
  const int64_t fileSize = before + static_cast<int64_t>(tail.size());

  std::string found;
  int64_t position = 0;
  const bool ok =
      LocateBrandData(tail, fileSize, fileOffset, kBrandMarker, kBrandDataLength, found, position);
  const int64_t window = BrandWindowLength(fileOffset);
  if (ok) {
    Require(found.size() == static_cast<size_t>(kBrandDataLength));
    Require(position >= fileSize - window + kBrandMarkerLength);
    Require(position + kBrandDataLength - 1 <= fileSize);
    const int64_t tailStart = fileSize - static_cast<int64_t>(tail.size()) + 1;
    const auto at = static_cast<size_t>(position - tailStart);
    Require(tail.substr(at - kBrandMarkerLength, kBrandMarkerLength) == kBrandMarker);
    Require(tail.substr(at, kBrandDataLength) == found);
  } else {
    Require(found.empty() && position == 0);
  }

  BrandKey settings;
  settings.base = base;
  settings.password = password;
  settings.fileOffset = fileOffset;
  const BrandReading reading = ClassifyBrandData(found, position, fileSize, settings);
  Require(reading.text.size() == static_cast<size_t>(kBrandDataLength));
  if (ok) {
    const bool locked = reading.text.find(kPasswordLocked) != std::string::npos;
    Require(reading.state == (locked ? 'P' : 'Y'));
    Require(reading.position == static_cast<uint64_t>(position));
  } else {
    Require(reading.state == 'N' && reading.position == static_cast<uint64_t>(fileSize) + 1);
  }

  // A brand made from the tail's first 31 bytes reads back as that text.
  std::string text(tail.substr(0, kBrandDataLength));
  const std::string made = ScrambleBrand(text, base, password);
  Require(made.size() == static_cast<size_t>(kBrandDataLength) && text.size() == made.size());
  Require(UnscrambleBrand(made, base, password, "") == text);
  return 0;
}
