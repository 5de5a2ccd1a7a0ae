// The brand block: 40 bytes at the end of an .EXE, .COM or .ZIP file.
//
//   offset 0, 9 bytes   the marker "<@%^&*!#>"
//   offset 9, 30 bytes  the owner text, each byte raised by the scramble base
//   offset 39, 1 byte   the check byte: byte sum of the 30 text characters and
//                       the password, modulo 256, stored as it is
//
// The 31 bytes after the marker are the brand data. A brand whose check byte
// does not match the current base and password reads as "PASSWORD LOCKED",
// unless the master password is in force.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_files.h"
#include "dos/secrets.h"

namespace quirval::brand {

inline constexpr std::string_view kBrandMarker = "<@%^&*!#>";
constexpr int kBrandMarkerLength = 9;
constexpr int kBrandTextChars = 30;   // owner text characters in a block
constexpr int kBrandDataLength = 31;  // text + check byte
constexpr int kBrandBlockLength = 40; // marker + data
inline constexpr std::string_view kPasswordLocked = "PASSWORD LOCKED";
// The scramble base a run starts with.
constexpr uint16_t kDefaultScrambleBase = 42;

// Sum of the byte values of text, modulo 256.
uint8_t ByteSum(std::string_view text);

// Check byte of a brand: byte sum of characters 1-30 of text (blank-padded
// when shorter) followed by the password.
uint8_t BrandCheckByte(std::string_view text, std::string_view password);

// Makes the data of a new brand. brandText is brought to 31 characters (the
// setting's form) and its character 31 is replaced by the check byte; the
// result is characters 1-30 raised by base modulo 256, then the check byte.
std::string ScrambleBrand(std::string& brandText, int base, std::string_view password);

// Reads brand data (31 bytes; a shorter string counts as blank-padded).
// Characters 1-30 are lowered by base modulo 256 and character 31 is kept;
// when the check byte does not match and password is not the master password
// (an empty master password is none) the result is "PASSWORD LOCKED" padded
// with spaces to 31 characters.
std::string UnscrambleBrand(std::string_view data, int base, std::string_view password,
                            std::string_view masterPassword);

// The search window is the fileOffset + 40 bytes that end one byte before the
// end of the file. Negative offsets count as 0.
int64_t BrandWindowLength(int fileOffset);

// Looks for the brand data in the last bytes of a file. tail holds the file's
// final bytes (all of them or at least window + 1); fileSize is the file's
// length. The window is searched for the first marker; when found and at
// least count bytes follow it in the file, data receives them and position
// the 1-based file position of the first one, and the result is true.
// Otherwise data is emptied and the result is false.
bool LocateBrandData(std::string_view tail, int64_t fileSize, int fileOffset,
                     std::string_view marker, int count, std::string& data, int64_t& position);

// The environment variable every program reading brands takes the master
// password from.
inline constexpr std::string_view kMasterPasswordVariable = "QUIRVAL_MASTER_PASSWORD";

// What reading and making a brand depends on: the scramble base, the
// password, the master password (empty: there is none) and the file offset
// that widens the search window. The passwords wipe themselves when the key
// goes (see dos/secrets.h).
struct BrandKey {
  int base = kDefaultScrambleBase;
  dos::SecretString password;
  dos::SecretString masterPassword;
  int fileOffset = 0;
};

// Opens the file at the DOS path for reading, reads its window and the byte
// after it in one read, and looks for the marker as LocateBrandData does. The
// file is always closed again. Returns 0 when the file could be read (data
// empty when there is no brand) or the DOS status when it could not (data
// empty). A file no longer than the window has no brand.
// With the size the file was listed with (listedSize 0 or more) the window
// ending there is read in one positioned read instead of a seek to the end
// and a read.
int FindBrandData(dos::DosReader& dos, const std::string& path, std::string_view marker, int count, int fileOffset,
                  std::string& data, int64_t& position, int64_t listedSize = -1);

// A file whose brand is examined: its name ends in ".EXE", ".COM" or ".ZIP"
// (exact comparison) and it is longer than fileOffset + 40 bytes.
bool IsBrandCandidate(std::string_view name, int64_t size, int fileOffset);

// A file's brand as the list records it.
struct BrandReading {
  char state = 'N';                                  // 'Y', 'P' or 'N'
  std::string text = std::string(kBrandDataLength, ' ');  // 31 characters
  uint64_t position = 0;                             // brandPos (size + 1 fits any size)
};

// Classifies brand data found at position (empty data: no brand) under the
// key's base, password and master password.
BrandReading ClassifyBrandData(std::string_view data, int64_t position, int64_t size,
                               const BrandKey& key);

// Reads and classifies the brand of the file name in directory (a DOS path
// ending in "\"). A file that is not a candidate, has no brand or cannot be
// read counts as not branded.
BrandReading ReadFileBrand(dos::DosReader& dos, const std::string& directory,
                           std::string_view name, int64_t size, const BrandKey& key);

// The 40-byte block of a new brand: the marker and ScrambleBrand's data.
// brandText gets its check byte as character 31.
std::string MakeBrandBlock(std::string& brandText, const BrandKey& key);

}  // namespace quirval::brand
