#include "browser/host_name.h"

#include <gtest/gtest.h>

namespace quirval {
namespace {

TEST(HostNameTest, NamesBecomeSafeScreenBytes) {
  struct Case {
    const char* name;
    std::string host;
    size_t width;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "My long report.exe", 40, "My long report.exe"},
      {"code page 437 letters", "caf\xC3\xA9 \xC3\x9C" "ber.txt", 40, "caf\x82 \x9A" "ber.txt"},
      {"no byte for it", "\xE6\x97\xA5\xE6\x9C\xAC.txt", 40, "??.txt"},
      {"control bytes", "\x1B[2Jx\x07\x7F.txt", 40, "?[2Jx??.txt"},
      {"not UTF-8", "a\xFF\xC3.txt", 40, "a??.txt"},
      {"exactly fits", "abcdefghij", 10, "abcdefghij"},
      {"middle cut", "abcdefghijklmnopqrstuvwxyz.exe", 15, "abcdef...yz.exe"},
      {"tiny width", "abcdefgh", 2, "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, HostNameForScreen(c.host, c.width)) << c.name;
}

}  // namespace
}  // namespace quirval
