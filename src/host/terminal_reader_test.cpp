#include "host/terminal_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quirval::host {
namespace {

// A pipe stands in for the terminal: what is written to it is typed.
class Typed {
 public:
  explicit Typed(int flags = 0) { pipe2(fds_, O_CLOEXEC | flags); }
  ~Typed() {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int ReadFd() const { return fds_[0]; }
  void Type(const std::string& bytes) { ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void Close() {
    close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Waits for and takes every key, until `count` came.
std::vector<machine::KeyPair> WaitForKeys(TerminalReader& reader, size_t count) {
  std::vector<machine::KeyPair> keys;
  machine::HostEvent event;
  while (keys.size() < count) {
    while (reader.Next(event)) keys.push_back(event.key);
    if (keys.size() < count && reader.TakeIn(true, -1) != TerminalReader::Outcome::kMore) break;
  }
  return keys;
}

TEST(TerminalReader, TypedBytesBecomeKeysAndALoneEscWaitsForItsSequence) {
  const struct {
    const char* typed;
    std::vector<machine::KeyPair> keys;
  } cases[] = {
      {"q", {{'q', 16}}},
      {"\x1b", {{27, 1}}},  // alone: the Esc key once the sequence time is over
      {"\x1b[B", {{0, 80}}},
      {"\x1by", {{27, 1}, {'y', 21}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + 1);
    Typed terminal;
    TerminalReader reader;
    reader.SetDescriptor(terminal.ReadFd());
    terminal.Type(c.typed);
    const uint64_t start = MonotonicNowMillis();
    EXPECT_EQ(WaitForKeys(reader, c.keys.size()), c.keys);
    if (std::string(c.typed) == "\x1b") {
      EXPECT_GE(MonotonicNowMillis() - start, static_cast<uint64_t>(kEscapeMillis) - 1);
    }
  }
}

TEST(TerminalReader, APollWithNothingTypedFindsNothing) {
  Typed terminal;
  TerminalReader reader;
  reader.SetDescriptor(terminal.ReadFd());
  // The first look happens; the ones right after it are too soon and do not
  // look at all: both find nothing.
  EXPECT_EQ(reader.TakeIn(false, -1), TerminalReader::Outcome::kNothing);
  EXPECT_EQ(reader.TakeIn(false, -1), TerminalReader::Outcome::kNothing);
}

TEST(TerminalReader, AWakeUpEndsTheWaitAndATerminalGoneIsClosed) {
  Typed terminal;
  Typed wake(O_NONBLOCK);  // as the host's wake-up pipe is
  TerminalReader reader;
  reader.SetDescriptor(terminal.ReadFd());
  wake.Type("w");
  EXPECT_EQ(reader.TakeIn(true, wake.ReadFd()), TerminalReader::Outcome::kMore);
  char byte;
  EXPECT_EQ(read(wake.ReadFd(), &byte, 1) > 0, false) << "the wake-up was read away";
  terminal.Close();
  EXPECT_EQ(reader.TakeIn(true, -1), TerminalReader::Outcome::kClosed);
}

TEST(TerminalReader, KittyAnswerKeepsTheKeysTypedBeforeIt) {
  const struct {
    const char* answer;
    bool speaks;
  } cases[] = {
      {"q\x1b[?0u\x1b[?62;22c", true},
      {"\x1b[?62;22c", false},
      {"", false},  // a silent terminal: the wait ends at its time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speaks);
    Typed terminal;
    TerminalReader reader;
    reader.SetDescriptor(terminal.ReadFd());
    terminal.Type(c.answer);
    EXPECT_EQ(reader.AwaitKittyAnswer(20), c.speaks);
    machine::HostEvent event;
    EXPECT_EQ(reader.Next(event), c.speaks);
  }
}

}  // namespace
}  // namespace quirval::host
