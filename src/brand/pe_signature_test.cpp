/*
 * Builds 1024-byte PE images from an Image description and checks them with HasCertificateTable
 * through an in-memory ByteReader. One table of cases covers how the certificate entry, the
 * directory count and the declared optional header size decide the answer. A second table damages
 * a signed image, or uses bytes of other kinds, and expects every one of them to read as unsigned.
 */
#include "brand/pe_signature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quirval::brand {
namespace {

// A minimal PE image as a linker lays it out: the MZ header pointing at
// 0x40, the PE signature, the COFF header, an optional header with sixteen
// data directories.
struct Image {
  bool pe32Plus = false;
  uint32_t certificateOffset = 0;
  uint32_t certificateSize = 0;
  uint32_t directories = 16;
  // Subtracted from the full optional header size (224 or 240), to make the declared size too
  // short to reach the certificate entry.
  int optionalSizeCut = 0;  // bytes taken from SizeOfOptionalHeader
};

// Little-endian, matching how HasCertificateTable reads.
void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Build(const Image& image) {
  // All zeros apart from the fields set below; 1024 bytes cover the headers of both kinds (0x58 +
  // 240 = 328).
  std::string bytes(1024, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put32(bytes, 0x3C, 0x40);
  std::memcpy(&bytes[0x40], "PE\0\0", 4);
  const size_t coff = 0x44;
  // The usual sizes with sixteen directories: 96 or 112 bytes of fields plus 16 * 8 of
  // directories.
  const uint16_t optionalSize = image.pe32Plus ? 240 : 224;
  Put16(bytes, coff + 16, static_cast<uint16_t>(optionalSize - image.optionalSizeCut));
  const size_t optional = coff + 20;
  Put16(bytes, optional, image.pe32Plus ? 0x20B : 0x10B);
  // Same count offsets as pe_signature.cpp: 92 for PE32, 108 for PE32+.
  const size_t count = optional + (image.pe32Plus ? 108 : 92);
  Put32(bytes, count, image.directories);
  // Directory 4, the certificate table: 4 bytes past the count, then four 8-byte entries.
  Put32(bytes, count + 4 + 4 * 8, image.certificateOffset);
  Put32(bytes, count + 4 + 4 * 8 + 4, image.certificateSize);
  return bytes;
}

ByteReader ReaderOf(const std::string& bytes) {
  // The string is captured by reference, so it must outlive every call of the reader.
  return [&bytes](uint64_t offset, void* buffer, uint32_t count) -> uint32_t {
    if (offset >= bytes.size()) return 0;
    // Reads that run past the end return fewer bytes, as a file does at its end; the checker must
    // treat these as failures.
    const size_t n = std::min<size_t>(count, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    return static_cast<uint32_t>(n);
  };
}

// A count of 4 directories leaves no index 4. A cut of 200 declares an optional header of 24
// bytes, short of the 136 the entry needs.
TEST(PeSignature, CertificateEntryDecides) {
  struct Case {
    const char* what;
    Image image;
    bool expected;
  } cases[] = {
      {"PE32, signed", {false, 0x300, 0x100}, true},
      {"PE32+, signed", {true, 0x300, 0x100}, true},
      {"PE32, no certificate", {false, 0, 0}, false},
      {"PE32+, no certificate", {true, 0, 0}, false},
      {"size without an offset", {false, 0, 0x100}, false},
      {"offset without a size", {true, 0x300, 0}, false},
      {"only four data directories", {false, 0x300, 0x100, 4}, false},
      {"optional header too short for the entry", {false, 0x300, 0x100, 16, 200}, false},
  };
  for (const Case& c : cases) {
    const std::string bytes = Build(c.image);
    EXPECT_EQ(HasCertificateTable(ReaderOf(bytes)), c.expected) << c.what;
  }
}

TEST(PeSignature, OtherFilesAreNotSigned) {
  // Each damage case starts from this image, which the first test shows reads as signed.
  const std::string signedImage = Build({false, 0x300, 0x100});
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"MZ only (a DOS program)", "MZ" + std::string(100, '\0')},
      {"PE signature missing", [&] {
         std::string b = signedImage;
         // 0x41 is the 'E' of the PE signature at 0x40.
         b[0x41] = 'X';
         return b;
       }()},
      {"header pointer past the end", [&] {
         std::string b = signedImage;
         // The PE header pointer now lands far past the 1024 bytes, so the read there comes back
         // empty.
         Put32(b, 0x3C, 0xFFFFFFF0);
         return b;
       }()},
      {"unknown optional header magic", [&] {
         std::string b = signedImage;
         // 0x58 is the start of the optional header (0x44 + 20), so this replaces the PE32 magic.
         Put16(b, 0x58, 0x107);
         return b;
       }()},
      {"cut inside the data directories", signedImage.substr(0, 0x58 + 92 + 20)},
      {"a zip archive", "PK\3\4" + std::string(200, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(HasCertificateTable(ReaderOf(c.bytes))) << c.what;
  }
}

}  // namespace
}  // namespace quirval::brand
