// Whether a file is a signed Windows executable: a PE image whose
// certificate table (the fifth data directory of its optional header) is
// set. An Authenticode signature lives there and covers the file up to its
// end; a block appended after it makes the signature unreadable, so a
// signed file is left alone unless the user asks otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "dos/dos_files.h"

namespace quirval::brand {

// Reads up to count bytes at a 0-based offset into buffer and returns how
// many it read (fewer at the end of the file, 0 on an error).
using ByteReader = std::function<uint32_t(uint64_t offset, void* buffer, uint32_t count)>;

// True when the bytes form a PE image (MZ header, PE signature, a PE32 or
// PE32+ optional header) whose certificate table entry has both its file
// offset and its size set. Anything else, a truncated header included, is
// not signed.
bool HasCertificateTable(const ByteReader& read);

// The same for a file the DOS services name; a file that cannot be opened
// or read is not signed.
bool IsSignedExecutable(dos::DosReader& dos, std::string_view dosPath);

}  // namespace quirval::brand
