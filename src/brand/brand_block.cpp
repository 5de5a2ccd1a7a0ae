/*
 * Reads and writes the 40-byte brand block kept near the end of program and archive files.
 * ScrambleBrand and UnscrambleBrand turn owner text into brand data and back, checking it against
 * a byte sum of the text and the password. LocateBrandData finds the marker in the search window
 * of bytes already read, and FindBrandData supplies those bytes from the DOS reader. ReadFileBrand
 * chains the candidate test, the file read and ClassifyBrandData, so a failure at any step leaves
 * empty data and yields state 'N'.
 */
#include "brand/brand_block.h"

#include <algorithm>

#include "dos/dos_files.h"

namespace quirval::brand {

uint8_t ByteSum(std::string_view text) {
  unsigned sum = 0;
  // Summing into an unsigned before masking gives the same low byte as adding modulo 256 at each
  // step.
  for (unsigned char c : text) sum += c;
  return static_cast<uint8_t>(sum & 0xFF);
}

namespace {

// Characters 1-30 of text, blank-padded when shorter.
std::string TextPart(std::string_view text) {
  std::string part(text.substr(0, kBrandTextChars));
  part.resize(kBrandTextChars, ' ');
  return part;
}

uint8_t Shift(uint8_t byte, int amount) {
  // Masking the int sum makes negative amounts wrap, so unscrambling works. For example, 10 - 42 =
  // -32, which masks to 224.
  return static_cast<uint8_t>((static_cast<int>(byte) + amount) & 0xFF);
}

}  // namespace

uint8_t BrandCheckByte(std::string_view text, std::string_view password) {
  return static_cast<uint8_t>((ByteSum(TextPart(text)) + ByteSum(password)) & 0xFF);
}

std::string ScrambleBrand(std::string& brandText, int base, std::string_view password) {
  brandText.resize(kBrandDataLength, ' ');
  // The check byte covers only characters 1-30 and is stored unshifted, so UnscrambleBrand can
  // recompute it after lowering the text.
  brandText[kBrandTextChars] = static_cast<char>(BrandCheckByte(brandText, password));
  // brandText itself keeps the plain text with its check byte; only the copy is scrambled.
  std::string data = brandText;
  for (int i = 0; i < kBrandTextChars; ++i) {
    data[i] = static_cast<char>(Shift(static_cast<uint8_t>(data[i]), base));
  }
  return data;
}

std::string UnscrambleBrand(std::string_view data, int base, std::string_view password,
                            std::string_view masterPassword) {
  std::string text(data.substr(0, kBrandDataLength));
  text.resize(kBrandDataLength, ' ');
  for (int i = 0; i < kBrandTextChars; ++i) {
    text[i] = static_cast<char>(Shift(static_cast<uint8_t>(text[i]), -base));
  }
  // The check is recomputed from the lowered text, so a wrong base or password almost always gives
  // a mismatch.
  const bool matches = static_cast<uint8_t>(text[kBrandTextChars]) == BrandCheckByte(text, password);
  const bool master = !masterPassword.empty() && password == masterPassword;
  if (matches || master) return text;
  std::string locked(kPasswordLocked);
  locked.resize(kBrandDataLength, ' ');
  return locked;
}

int64_t BrandWindowLength(int fileOffset) {
  return static_cast<int64_t>(std::max(fileOffset, 0)) + kBrandBlockLength;
}

bool LocateBrandData(std::string_view tail, int64_t fileSize, int fileOffset,
                     std::string_view marker, int count, std::string& data, int64_t& position) {
  data.clear();
  position = 0;
  const int64_t window = BrandWindowLength(fileOffset);
  // The window starts at 1-based position S - W; a file that short has none.
  if (fileSize <= window || count < 0 || marker.empty()) return false;
  // Bytes in front of the file's start cannot be part of it, so a longer tail is cut to its last
  // fileSize bytes.
  if (static_cast<int64_t>(tail.size()) > fileSize) tail = tail.substr(tail.size() - fileSize);
  // 1-based file position of tail[0]; the window must lie wholly in the tail.
  const int64_t tailStart = fileSize - static_cast<int64_t>(tail.size()) + 1;
  const int64_t windowStart = fileSize - window;
  // The window must lie wholly in the tail: with fileSize 100 and offset 0, the window is
  // positions 60-99 and the tail must hold at least 41 bytes.
  if (windowStart < tailStart) return false;
  const size_t windowIndex = static_cast<size_t>(windowStart - tailStart);
  const std::string_view windowBytes = tail.substr(windowIndex, static_cast<size_t>(window));
  // find only matches a marker lying wholly inside the window.
  const size_t found = windowBytes.find(marker);
  if (found == std::string_view::npos) return false;
  const size_t dataIndex = windowIndex + found + marker.size();
  // A marker this close to the end leaves no complete brand behind it.
  if (tail.size() - dataIndex < static_cast<size_t>(count)) return false;
  data.assign(tail.substr(dataIndex, static_cast<size_t>(count)));
  position = tailStart + static_cast<int64_t>(dataIndex);
  return true;
}

int FindBrandData(dos::DosReader& dos, const std::string& path, std::string_view marker, int count, int fileOffset,
                  std::string& data, int64_t& position, int64_t listedSize) {
  data.clear();
  position = 0;
  dos::DosHandle handle = 0;
  dos::DosStatus status = dos.Open(path, dos::kOpenRead, handle);
  // Returns before Close because no handle was opened.
  if (!status.Ok()) return status.PrimitiveCode();
  // The window and the file's last byte, read in one go: the brand data run
  // on past the window to the end of the file. A file too short for the
  // window cannot be positioned there and has no brand.
  const int64_t tailLength = BrandWindowLength(fileOffset) + 1;
  uint64_t start = 0;
  // With a listed size no seek is made; the file only has to be longer than the window by at least
  // one byte.
  const bool positioned = listedSize < 0 ? dos.Seek(handle, -tailLength, dos::kSeekFromEnd, start).Ok()
                                         : listedSize >= tailLength;
  if (positioned) {
    std::string tail(static_cast<size_t>(tailLength), '\0');
    uint32_t got = 0;
    if (listedSize < 0) {
      status = dos.Read(handle, tail.data(), static_cast<uint32_t>(tail.size()), got);
    } else {
      // For example, listedSize 100 and offset 0 give tailLength 41 and a read from 0-based offset
      // 59.
      start = static_cast<uint64_t>(listedSize - tailLength);
      status = dos.ReadAt(handle, start, tail.data(), static_cast<uint32_t>(tail.size()), got);
    }
    if (status.Ok()) {
      tail.resize(got);
      // The file is taken to end after the bytes actually read, so a short read shrinks the size
      // instead of misplacing the window.
      LocateBrandData(tail, static_cast<int64_t>(start) + got, fileOffset, marker, count, data,
                      position);
    }
  }
  dos.Close(handle);
  return status.PrimitiveCode();
}

bool IsBrandCandidate(std::string_view name, int64_t size, int fileOffset) {
  // Checking the size first lets ReadFileBrand skip opening files too short to hold a brand.
  if (size <= BrandWindowLength(fileOffset) || name.size() < 4) return false;
  const std::string_view ending = name.substr(name.size() - 4);
  return ending == ".EXE" || ending == ".COM" || ending == ".ZIP";
}

BrandReading ClassifyBrandData(std::string_view data, int64_t position, int64_t size,
                               const BrandKey& key) {
  BrandReading reading;
  if (data.empty()) {
    // size + 1 is the position recorded for an unbranded file.
    reading.position = static_cast<uint64_t>(size) + 1;
    return reading;
  }
  reading.text = UnscrambleBrand(data, key.base, key.password, key.masterPassword);
  reading.text.resize(kBrandDataLength, ' ');
  reading.state = reading.text.find(kPasswordLocked) != std::string::npos ? 'P' : 'Y';
  reading.position = static_cast<uint64_t>(position);
  return reading;
}

BrandReading ReadFileBrand(dos::DosReader& dos, const std::string& directory,
                           std::string_view name, int64_t size, const BrandKey& key) {
  std::string data;
  int64_t position = 0;
  if (IsBrandCandidate(name, size, key.fileOffset)) {
    // The size the file was listed with is passed on, so the read is positioned rather than a seek
    // to the end. A read error is ignored here and simply leaves data empty.
    FindBrandData(dos, directory + std::string(name), kBrandMarker, kBrandDataLength,
                  key.fileOffset, data, position, size);
  }
  return ClassifyBrandData(data, position, size, key);
}

std::string MakeBrandBlock(std::string& brandText, const BrandKey& key) {
  return std::string(kBrandMarker) + ScrambleBrand(brandText, key.base, key.password);
}

}  // namespace quirval::brand
