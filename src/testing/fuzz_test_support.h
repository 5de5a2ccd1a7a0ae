// What every fuzz target takes its input with and checks its promises by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quirval::testing_support {

// A broken promise names its line before the fuzzer keeps the input.
inline void Require(bool condition, int line = __builtin_LINE(),
                    const char* file = __builtin_FILE()) {
  if (condition) return;
  std::fprintf(stderr, "broken promise at %s:%d\n", file, line);
  std::abort();
}

// The fuzzer's bytes taken one at a time; past the end every byte is 0.
struct FuzzReader {
  const uint8_t* data;
  size_t size;
  bool Empty() const { return size == 0; }
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace quirval::testing_support
