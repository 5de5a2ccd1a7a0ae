// The DOS attributes a file server keeps in the extended attribute
// user.DOSATTRIB, read and changed in the forms Samba and the kernel's
// ksmbd write, so a share and this program agree about H, S, A and R.
//
// Two forms:
// - the text alone, "0x22" (Samba before 3.5);
// - a binary record: a NUL-terminated text (empty, or the same "0x22"),
//   padding to an even offset, a 16-bit little-endian version, the version
//   again as the 16-bit tag of what follows, padding to a multiple of four,
//   then the fields of that version. Versions 3 (Samba 3.5 to 4.10),
//   4 (Samba 4.11 on, ksmbd) and 5 (Samba 4.17 on) all start with 32-bit
//   valid-field flags and the 32-bit attribute; the attribute counts when
//   flag 1 is set. Everything after it (sizes, creation and change times)
//   is kept as it is.
// All numbers are little-endian.
#pragma once

#include <string>
#include <string_view>

namespace quirval::dos {

// The attribute the stored bytes hold; false when they hold none this
// program can read.
bool ParseDosAttributeRecord(std::string_view stored, unsigned& attributes);

// The bytes to store for attributes: the stored record in the form it has,
// with the attribute (and its valid flag, and the text where there is one)
// changed and every other field kept. Where nothing readable is stored yet,
// the text form.
std::string UpdateDosAttributeRecord(std::string_view stored, unsigned attributes);

}  // namespace quirval::dos
