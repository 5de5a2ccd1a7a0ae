// Terminal bytes with the control ones spelled out (\e for Escape, \xNN for
// the rest), for test messages and for comparing byte strings readably.
#pragma once

#include <cstdio>
#include <string>

namespace quirval::testing_support {

inline std::string Printable(const std::string& bytes) {
  std::string text;
  for (const unsigned char c : bytes) {
    if (c == 0x1b) {
      text += "\\e";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

}  // namespace quirval::testing_support
