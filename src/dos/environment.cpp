/*
 * Reads one host environment variable, telling an unset variable from one set to empty text.
 */
#include "dos/environment.h"

#include <cstdlib>

namespace quirval::dos {

bool GetEnvironment(std::string_view name, std::string& value) {
  // getenv needs a NUL-terminated name, so the string_view is copied into a std::string first.
  const char* text = std::getenv(std::string(name).c_str());
  if (text == nullptr) return false;
  value = text;
  return true;
}

}  // namespace quirval::dos
