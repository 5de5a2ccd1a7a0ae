#include "dos/host_errors.h"

#include <cstring>

namespace quirval::dos {

std::string HostErrorText(int errnoValue) {
  char buffer[256] = {};
  // The GNU strerror_r: the text, in buffer or in a table of its own.
  return strerror_r(errnoValue, buffer, sizeof buffer);
}

}  // namespace quirval::dos
