/*
 * Checks that HostErrorText returns the system's texts for known errno values, and the
 * unknown-number text for 99999.
 */
#include "dos/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quirval::dos {
namespace {

TEST(HostErrorsTest, TheSystemsTextForAnErrno) {
  EXPECT_EQ("File exists", HostErrorText(EEXIST));
  EXPECT_EQ("Permission denied", HostErrorText(EACCES));
  EXPECT_EQ("No space left on device", HostErrorText(ENOSPC));
  EXPECT_EQ("Unknown error 99999", HostErrorText(99999));
}

}  // namespace
}  // namespace quirval::dos
