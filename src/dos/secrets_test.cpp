#include "dos/secrets.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/pty_capture.h"
#include "testing/scoped_environment_test_support.h"
#include "testing/temp_drive_test_support.h"

namespace quirval::dos {
namespace {

namespace fs = std::filesystem;

TEST(SecretString, HoldsTextLikeAString) {
  SecretString secret("s3cret");
  EXPECT_EQ(secret, "s3cret");
  EXPECT_EQ(secret.size(), 6u);
  secret.Append('!');
  EXPECT_EQ(secret.View(), "s3cret!");
  const std::string_view view = secret;
  EXPECT_EQ(view, "s3cret!");
  SecretString copy = secret;
  copy.Truncate(2);
  EXPECT_EQ(copy, "s3");
  EXPECT_EQ(secret, "s3cret!");
  secret = std::string("other");
  EXPECT_EQ(secret, "other");
  secret = secret.View().substr(1, 3);  // from its own bytes
  EXPECT_EQ(secret, "the");
  SecretString empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.View(), "");
}

// The bytes a secret drops are zero at once: the characters cut off, the
// whole text when cleared, and the old block when it grows.
TEST(SecretString, WipesWhatItLetsGo) {
  SecretString secret("password");
  const char* bytes = secret.data();
  secret.Truncate(4);
  EXPECT_EQ(std::string(bytes + 4, 4), std::string(4, '\0'));
  EXPECT_EQ(std::string(bytes, 4), "pass");
  secret.Clear();
  EXPECT_EQ(std::string(bytes, 8), std::string(8, '\0'));

  // A moved-from secret keeps nothing: the block itself changed hands.
  SecretString from("moved");
  const char* block = from.data();
  SecretString to(std::move(from));
  EXPECT_EQ(to.data(), block);
  EXPECT_TRUE(from.empty());  // NOLINT(bugprone-use-after-move): what is left is the point
  EXPECT_EQ(to, "moved");
}

TEST(SecretString, ReadsTheFirstLineOfAFileAndNothingMore) {
  const fs::path dir = testing_support::UniqueTempDirectory("secrets");
  std::ofstream(dir / "pw") << "open sesame\r\nsecond line\n";
  std::ofstream(dir / "long") << std::string(40, 'x') << "\n";
  SecretString secret;
  std::string reason;
  ASSERT_TRUE(ReadSecretFile((dir / "pw").string(), 4096, secret, reason)) << reason;
  EXPECT_EQ(secret, "open sesame");
  EXPECT_FALSE(ReadSecretFile((dir / "long").string(), 30, secret, reason));
  EXPECT_EQ(reason, "longer than 30 bytes");
  EXPECT_TRUE(secret.empty());
  EXPECT_FALSE(ReadSecretFile((dir / "missing").string(), 30, secret, reason));
  EXPECT_EQ(reason, "No such file or directory");
  fs::remove_all(dir);

  testing_support::ScopedEnvironment set("QUIRVAL_SECRET_TEST", "from the environment");
  EXPECT_TRUE(ReadSecretEnvironment("QUIRVAL_SECRET_TEST", secret));
  EXPECT_EQ(secret, "from the environment");
  testing_support::ScopedEnvironment unset("QUIRVAL_SECRET_TEST", nullptr);
  EXPECT_FALSE(ReadSecretEnvironment("QUIRVAL_SECRET_TEST", secret));
}

// In a child: the test process itself stays dumpable.
TEST(SecretString, AProcessHoldingSecretsIsNotDumpable) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool before = prctl(PR_GET_DUMPABLE) == 1;
    const bool set = KeepSecretsOutOfCoreDumps();
    _exit(before && set && prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A child on the pty as its controlling terminal, asking for a password.
// It writes what it read (the result, then the secret) to the pipe.
pid_t PromptInChild(testing_support::PtyCapture& pty, int pipeOut) {
  const pid_t child = fork();
  if (child != 0) return child;
  setsid();
  ioctl(pty.TerminalFd(), TIOCSCTTY, 0);
  SecretString secret;
  std::string reason;
  const TerminalSecret result = ReadSecretFromTerminal("Password: ", 30, secret, reason);
  const std::string report = std::to_string(static_cast<int>(result)) + ":" + std::string(secret.View()) + ":" + reason;
  const ssize_t ignored = write(pipeOut, report.data(), report.size());
  (void)ignored;
  _exit(0);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  return text;
}

bool EchoOn(const testing_support::PtyCapture& pty) {
  termios now{};
  return tcgetattr(pty.TerminalFd(), &now) == 0 && (now.c_lflag & ECHO) != 0;
}

// Waits until the prompt stands on the terminal and echo is off.
bool WaitForPrompt(testing_support::PtyCapture& pty, std::string& shown) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < giveUp) {
    shown += pty.TakeQuiet(20);
    if (shown.find("Password: ") != std::string::npos && !EchoOn(pty)) return true;
  }
  return false;
}

// The line typed is read and not shown; echo is back afterwards.
TEST(TerminalSecret, ReadsALineWithoutEcho) {
  testing_support::PtyCapture pty(25, 80);
  ASSERT_TRUE(pty.Ok());
  ASSERT_TRUE(EchoOn(pty));
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  const pid_t child = PromptInChild(pty, pipes[1]);
  ASSERT_GE(child, 0);
  close(pipes[1]);
  std::string shown;
  ASSERT_TRUE(WaitForPrompt(pty, shown)) << shown;
  pty.Type("typed s3cret\r");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  shown += pty.TakeQuiet(50);
  EXPECT_EQ(ReadAll(pipes[0]), "0:typed s3cret:");
  close(pipes[0]);
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  EXPECT_TRUE(EchoOn(pty));
}

// A signal that ends the process at the prompt finds the terminal given back.
TEST(TerminalSecret, ASignalAtThePromptGivesTheTerminalBack) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    testing_support::PtyCapture pty(25, 80);
    ASSERT_TRUE(pty.Ok());
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    const pid_t child = PromptInChild(pty, pipes[1]);
    ASSERT_GE(child, 0);
    close(pipes[1]);
    std::string shown;
    ASSERT_TRUE(WaitForPrompt(pty, shown)) << shown;
    pty.Type("half");
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadAll(pipes[0]), "");
    close(pipes[0]);
    EXPECT_TRUE(EchoOn(pty));
  }
}

TEST(TerminalSecret, NoTerminalIsSaid) {
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();  // no controlling terminal at all
    SecretString secret;
    std::string reason;
    const TerminalSecret result = ReadSecretFromTerminal("Password: ", 30, secret, reason);
    const char answer = result == TerminalSecret::kNoTerminal ? 'n' : 'x';
    const ssize_t ignored = write(pipes[1], &answer, 1);
    (void)ignored;
    _exit(0);
  }
  close(pipes[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(ReadAll(pipes[0]), "n");
  close(pipes[0]);
}

}  // namespace
}  // namespace quirval::dos
