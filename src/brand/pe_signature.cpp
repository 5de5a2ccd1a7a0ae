/*
 * Decides whether a byte source holds a PE image with a certificate table entry set. It follows
 * the MZ header's pointer to the PE signature, then goes to the COFF header and on to the optional
 * header and its data directories. All reads go through a ByteReader, are taken as little-endian,
 * and any short read ends the check with false. IsSignedExecutable wraps a file opened through the
 * DOS services in such a reader, so the same header walk serves both in-memory bytes and files on
 * the browsed drives.
 */
#include "brand/pe_signature.h"

namespace quirval::brand {

namespace {

// Offsets and values of the PE/COFF layout.
constexpr uint64_t kNewHeaderPointer = 0x3C;   // e_lfanew in the MZ header
// The optional header starts right after these 20 bytes.
constexpr uint64_t kCoffHeaderLength = 20;     // after the 4-byte "PE\0\0"
// Offset of the 16-bit SizeOfOptionalHeader field within the COFF header.
constexpr uint64_t kOptionalSizeInCoff = 16;   // SizeOfOptionalHeader
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
// Where NumberOfRvaAndSizes stands in each kind of optional header; the
// data directories (8 bytes each) follow it.
constexpr uint64_t kDirectoryCountPe32 = 92;
// PE32+ drops BaseOfData and widens ImageBase and the four stack and heap sizes to 8 bytes, which
// puts the count 16 bytes further on than in PE32.
constexpr uint64_t kDirectoryCountPe32Plus = 108;
// 0-based index: the certificate table is the fifth directory entry.
constexpr uint32_t kCertificateDirectory = 4;
constexpr uint32_t kDirectoryEntryLength = 8;

// A short read counts as a failure, so a field cut off by the end of the file never yields a value
// made of partial bytes.
bool ReadExactly(const ByteReader& read, uint64_t offset, void* buffer, uint32_t count) {
  return read(offset, buffer, count) == count;
}

bool ReadU16(const ByteReader& read, uint64_t offset, uint16_t& value) {
  unsigned char bytes[2];
  if (!ReadExactly(read, offset, bytes, sizeof bytes)) return false;
  // Little-endian: the first byte is the low one.
  value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return true;
}

bool ReadU32(const ByteReader& read, uint64_t offset, uint32_t& value) {
  unsigned char bytes[4];
  if (!ReadExactly(read, offset, bytes, sizeof bytes)) return false;
  // Each byte is widened to uint32_t before shifting, so the byte shifted by 24 does not go
  // through a signed int.
  value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

// The 0-based offset of the optional header, or false when the file is no
// PE image.
bool FindOptionalHeader(const ByteReader& read, uint64_t& optional, uint16_t& optionalSize) {
  char mz[2];
  if (!ReadExactly(read, 0, mz, sizeof mz) || mz[0] != 'M' || mz[1] != 'Z') return false;
  uint32_t peOffset = 0;
  // e_lfanew is a 32-bit offset at 0x3C of the MZ header.
  if (!ReadU32(read, kNewHeaderPointer, peOffset)) return false;
  char pe[4];
  // A pointer beyond the end of the file gives a short read, so such a file is rejected here.
  if (!ReadExactly(read, peOffset, pe, sizeof pe) || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 ||
      pe[3] != 0) {
    return false;
  }
  // Widened before adding 4, so a pointer near 0xFFFFFFFF cannot wrap around to a small offset.
  // For example, a pointer of 0x40 puts the COFF header at 0x44, SizeOfOptionalHeader at 0x54 and
  // the optional header at 0x58.
  const uint64_t coff = uint64_t{peOffset} + 4;
  if (!ReadU16(read, coff + kOptionalSizeInCoff, optionalSize)) return false;
  optional = coff + kCoffHeaderLength;
  return true;
}

}  // namespace

bool HasCertificateTable(const ByteReader& read) {
  uint64_t optional = 0;
  uint16_t optionalSize = 0;
  if (!FindOptionalHeader(read, optional, optionalSize)) return false;
  uint16_t magic = 0;
  if (!ReadU16(read, optional, magic)) return false;
  uint64_t countAt = 0;
  // The magic word at the start of the optional header picks the layout; any other value is
  // treated as not a PE image.
  if (magic == kMagicPe32) {
    countAt = kDirectoryCountPe32;
  } else if (magic == kMagicPe32Plus) {
    countAt = kDirectoryCountPe32Plus;
  } else {
    return false;
  }
  uint32_t directories = 0;
  // With 4 directories or fewer, index 4 does not exist, so there is no certificate entry.
  if (!ReadU32(read, optional + countAt, directories) || directories <= kCertificateDirectory) {
    return false;
  }
  // The entry must lie inside the optional header the COFF header declares.
  const uint64_t entry = countAt + 4 + kCertificateDirectory * kDirectoryEntryLength;
  // For PE32 the entry lies at 92 + 4 + 4 * 8 = 128 and needs 136 bytes: the usual 224 passes,
  // while a declared size of 24 does not.
  if (entry + kDirectoryEntryLength > optionalSize) return false;
  uint32_t fileOffset = 0, size = 0;
  if (!ReadU32(read, optional + entry, fileOffset) || !ReadU32(read, optional + entry + 4, size)) {
    return false;
  }
  // A signed file needs both the offset and the size; either one left at 0 means no certificate.
  return fileOffset != 0 && size != 0;
}

bool IsSignedExecutable(dos::DosReader& dos, std::string_view dosPath) {
  dos::DosHandle handle = 0;
  if (!dos.Open(dosPath, dos::kOpenRead, handle).Ok()) return false;
  // The reader captures the open handle by reference, so it is valid only until the Close below.
  const ByteReader read = [&](uint64_t offset, void* buffer, uint32_t count) -> uint32_t {
    uint32_t got = 0;
    // A failed ReadAt reports 0 bytes, so HasCertificateTable sees a read error as a short read
    // and answers false.
    return dos.ReadAt(handle, offset, buffer, count, got).Ok() ? got : 0;
  };
  const bool isSigned = HasCertificateTable(read);
  // The handle is closed whatever the answer; the reader is not used after this.
  dos.Close(handle);
  return isSigned;
}

}  // namespace quirval::brand
