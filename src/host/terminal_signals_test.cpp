/*
 * Tests for the terminal signal handling, with a pipe standing in for the terminal's two
 * descriptors. The first test checks that SIGWINCH makes the wake-up descriptor readable until
 * DrainWakeUps, and that TakeResized reports it just once. The second raises SIGTERM in a forked
 * child and checks what the cleanup and the emergency bytes wrote.
 */
#include "host/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace quirval::host {
namespace {

TEST(TerminalSignals, AResizeWakesTheWaitOnce) {
  int terminal[2];
  ASSERT_EQ(pipe2(terminal, O_CLOEXEC), 0);
  TakeSignals(terminal[0], terminal[1]);
  ASSERT_GE(WakeUpFd(), 0);
  EXPECT_FALSE(TakeResized());
  raise(SIGWINCH);
  // A poll timeout of 0 only tests readiness and never blocks.
  pollfd wake{WakeUpFd(), POLLIN, 0};
  EXPECT_EQ(poll(&wake, 1, 0), 1);
  DrainWakeUps();
  EXPECT_EQ(poll(&wake, 1, 0), 0);
  EXPECT_TRUE(TakeResized());
  // Reading the flag clears it, so without a new signal the second call gives false.
  EXPECT_FALSE(TakeResized());
  ReleaseSignals();
  EXPECT_EQ(WakeUpFd(), -1);
  close(terminal[0]);
  close(terminal[1]);
}

// An end signal runs the cleanup, writes the restoring bytes where the
// terminal is, and still ends the process by that signal; disarmed, the
// terminal gets nothing.
TEST(TerminalSignals, AnEndSignalRestoresTheTerminalWhenArmed) {
  for (const bool armed : {true, false}) {
    SCOPED_TRACE(armed);
    int terminal[2];
    ASSERT_EQ(pipe2(terminal, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The lambda captures nothing, so the write end is kept in a static it can reach.
      static int out = terminal[1];
      SetEndSignalCleanup([] { WriteAll(out, "cleanup;", 8); });
      TakeSignals(terminal[0], terminal[1]);
      SetEmergencyBytes("restore", "reenter", nullptr, nullptr, armed);
      raise(SIGTERM);
      // This is reached only if SIGTERM did not end the child, and then the parent's WIFSIGNALED
      // check fails.
      _exit(99);
    }
    // The parent closes its write end so that the read loop below sees end-of-file once the child
    // is gone.
    close(terminal[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    std::string written;
    char bytes[64];
    for (ssize_t got; (got = read(terminal[0], bytes, sizeof bytes)) > 0;) written.append(bytes, static_cast<size_t>(got));
    close(terminal[0]);
    EXPECT_EQ(written, armed ? "cleanup;restore" : "cleanup;");
  }
}

}  // namespace
}  // namespace quirval::host
