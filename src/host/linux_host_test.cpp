#include "testing/scoped_environment_test_support.h"
#include "host/linux_host.h"
#include "machine/machine.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "machine/cp437.h"
#include "testing/pty_capture.h"
#include "testing/printable_bytes_test_support.h"

namespace quirval::host {
namespace {

// The host follows the locale: these tests speak UTF-8 to their terminal
// whatever the locale the tests were started in (a test that needs another
// sets its own).
const testing_support::ScopedEnvironment g_utf8Locale("LC_ALL", "C.UTF-8");

// A small terminal that understands what ncurses sends an xterm-256color,
// the queries and switches of the kitty keyboard protocol, and nothing
// else: anything it does not know (a raw control byte from the screen above
// all) is noted as unexpected.
class TestTerminal {
 public:
  struct Cell {
    char32_t glyph = U' ';
    int foreground = -1;  // -1: the terminal's default
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
  };

  TestTerminal(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<size_t>(rows * columns)) {}

  void Feed(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) at = Step(bytes, at);
  }

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  const std::vector<std::string>& Unexpected() const { return unexpected_; }
  bool CursorVisible() const { return cursorVisible_; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  bool AlternateScreen() const { return alternate_; }
  bool MouseReporting() const { return mouse_; }
  bool FocusReporting() const { return focus_; }
  int KittyQueries() const { return kittyQueries_; }
  int KittyPushes() const { return kittyPushes_; }
  int KittyPops() const { return kittyPops_; }  // entries asked to be popped, found or not
  size_t KittyDepth(bool alternateScreen) const { return kittyStacks_[alternateScreen ? 1 : 0].size(); }
  int AttributeQueries() const { return attributeQueries_; }
  // The kitty keyboard flags in force on the main or the alternate screen.
  int KittyFlags(bool alternateScreen) const {
    const auto& stack = kittyStacks_[alternateScreen ? 1 : 0];
    return stack.empty() ? 0 : stack.back();
  }
  std::string RowText(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
      const char32_t glyph = At(row, column).glyph;
      text += glyph < 128 ? static_cast<char>(glyph) : '?';
    }
    return text;
  }

 private:
  size_t Index(int row, int column) const { return static_cast<size_t>(row * columns_ + column); }

  size_t Step(const std::string& bytes, size_t at) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    if (byte == 0x1B) return Escape(bytes, at);
    if (byte < 0x20 || byte == 0x7F) {
      Control(byte);
      return at + 1;
    }
    if (byte < 0x80) {
      Put(byte);
      return at + 1;
    }
    return Utf8(bytes, at);
  }

  void Control(uint8_t byte) {
    switch (byte) {
      case '\r': column_ = 0; wrapPending_ = false; break;
      case '\n': if (row_ < rows_ - 1) ++row_; wrapPending_ = false; break;
      case '\b': if (column_ > 0) --column_; wrapPending_ = false; break;
      case '\t': column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8); break;
      case 0x07: break;  // bell
      case 0x18: break;  // cancel: ends a sequence cut short
      default: unexpected_.push_back("control " + std::to_string(byte)); break;
    }
  }

  size_t Utf8(const std::string& bytes, size_t at) {
    const auto lead = static_cast<uint8_t>(bytes[at]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || at + length > bytes.size()) {
      unexpected_.push_back("stray byte " + std::to_string(lead));
      return at + 1;
    }
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) value = (value << 6) | (bytes[at + i] & 0x3F);
    if (value >= 0x80 && value < 0xA0) unexpected_.push_back("C1 control " + std::to_string(value));
    Put(value);
    return at + length;
  }

  void Put(char32_t glyph) {
    if (wrapPending_) {
      column_ = 0;
      if (row_ < rows_ - 1) ++row_;
      wrapPending_ = false;
    }
    Cell& cell = cells_[Index(row_, column_)];
    cell = pen_;
    cell.glyph = glyph;
    last_ = glyph;
    if (column_ == columns_ - 1) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
  }

  size_t Escape(const std::string& bytes, size_t at) {
    if (at + 1 >= bytes.size()) {
      unexpected_.push_back("lone escape");
      return at + 1;
    }
    const char kind = bytes[at + 1];
    if (kind == '[') return Csi(bytes, at);
    if (kind == '(' || kind == ')') {
      if (at + 2 < bytes.size() && bytes[at + 2] != 'B') unexpected_.push_back("line-drawing set");
      return at + 3;
    }
    if (kind == '>' || kind == '=' || kind == '7' || kind == '8') return at + 2;
    unexpected_.push_back(std::string("escape ") + kind);
    return at + 2;
  }

  size_t Csi(const std::string& bytes, size_t at) {
    size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end >= bytes.size()) {
      unexpected_.push_back("unfinished sequence");
      return end;
    }
    const std::string body = bytes.substr(at + 2, end - at - 2);
    const char final = bytes[end];
    if (final == 'u') {
      KittyKeys(body);
      return end + 1;
    }
    if (final == 'c' && body.empty()) {
      ++attributeQueries_;
      return end + 1;
    }
    const bool isPrivate = !body.empty() && body[0] == '?';
    std::vector<int> numbers;
    {
      std::string digits = isPrivate ? body.substr(1) : body;
      size_t from = 0;
      while (from <= digits.size()) {
        const size_t semicolon = std::min(digits.find(';', from), digits.size());
        const std::string field = digits.substr(from, semicolon - from);
        numbers.push_back(field.empty() ? -1 : std::atoi(field.c_str()));
        from = semicolon + 1;
      }
    }
    auto number = [&](size_t index, int fallback) {
      return index < numbers.size() && numbers[index] >= 0 ? numbers[index] : fallback;
    };
    if (final != 'b') wrapPending_ = false;
    switch (final) {
      case 'H': case 'f':
        row_ = std::clamp(number(0, 1) - 1, 0, rows_ - 1);
        column_ = std::clamp(number(1, 1) - 1, 0, columns_ - 1);
        break;
      case 'd': row_ = std::clamp(number(0, 1) - 1, 0, rows_ - 1); break;
      case 'G': case '`': column_ = std::clamp(number(0, 1) - 1, 0, columns_ - 1); break;
      case 'A': row_ = std::max(0, row_ - number(0, 1)); break;
      case 'B': row_ = std::min(rows_ - 1, row_ + number(0, 1)); break;
      case 'C': column_ = std::min(columns_ - 1, column_ + number(0, 1)); break;
      case 'D': column_ = std::max(0, column_ - number(0, 1)); break;
      case 'K': EraseLine(number(0, 0)); break;
      case 'J': EraseScreen(number(0, 0)); break;
      case 'X':
        for (int i = 0; i < number(0, 1) && column_ + i < columns_; ++i) Blank(row_, column_ + i);
        break;
      case 'b':
        for (int i = 0; i < number(0, 1); ++i) Put(last_);
        break;
      case 'm': Sgr(numbers); break;
      case 'h': case 'l': Mode(isPrivate, numbers, final == 'h'); break;
      case 'r': case 't': case 'q': break;  // scroll region, window, cursor style
      default: unexpected_.push_back("sequence " + body + final); break;
    }
    return end + 1;
  }

  // The kitty keyboard protocol: a stack of flags for each screen.
  void KittyKeys(const std::string& body) {
    std::vector<int>& stack = kittyStacks_[alternate_ ? 1 : 0];
    if (body == "?") {
      ++kittyQueries_;
    } else if (!body.empty() && body[0] == '>') {
      stack.push_back(std::atoi(body.c_str() + 1));
      ++kittyPushes_;
    } else if (!body.empty() && body[0] == '<') {
      const int pops = body.size() > 1 ? std::atoi(body.c_str() + 1) : 1;
      kittyPops_ += pops;
      for (int left = pops; left > 0 && !stack.empty(); --left) stack.pop_back();
    } else {
      unexpected_.push_back("sequence " + body + "u");
    }
  }

  void Mode(bool isPrivate, const std::vector<int>& numbers, bool on) {
    if (!isPrivate) return;
    for (const int mode : numbers) {
      if (mode == 25) cursorVisible_ = on;
      if (mode == 1049) {
        alternate_ = on;
        if (on) EraseScreen(2);
      }
      if (mode == 1000 || mode == 1002 || mode == 1006) mouse_ = on;
      if (mode == 1004) focus_ = on;
    }
  }

  void Sgr(const std::vector<int>& numbers) {
    for (size_t i = 0; i < numbers.size(); ++i) {
      const int code = numbers[i] < 0 ? 0 : numbers[i];
      if (code == 0) {
        pen_ = Cell{};
      } else if (code == 1) {
        pen_.bold = true;
      } else if (code == 4) {
        pen_.underline = true;
      } else if (code == 5) {
        pen_.blink = true;
      } else if (code == 7) {
        pen_.reverse = true;
      } else if (code == 22) {
        pen_.bold = false;
      } else if (code == 24) {
        pen_.underline = false;
      } else if (code == 25) {
        pen_.blink = false;
      } else if (code == 27) {
        pen_.reverse = false;
      } else if (code >= 30 && code <= 37) {
        pen_.foreground = code - 30;
      } else if (code == 39) {
        pen_.foreground = -1;
      } else if (code >= 40 && code <= 47) {
        pen_.background = code - 40;
      } else if (code == 49) {
        pen_.background = -1;
      } else if (code >= 90 && code <= 97) {
        pen_.foreground = code - 90 + 8;
      } else if (code >= 100 && code <= 107) {
        pen_.background = code - 100 + 8;
      } else if ((code == 38 || code == 48) && i + 2 < numbers.size() && numbers[i + 1] == 5) {
        (code == 38 ? pen_.foreground : pen_.background) = numbers[i + 2];
        i += 2;
      } else {
        unexpected_.push_back("attribute " + std::to_string(code));
      }
    }
  }

  void Blank(int row, int column) {
    Cell& cell = cells_[Index(row, column)];
    cell = Cell{};
    cell.background = pen_.background;  // xterm erases in the current background
  }
  void EraseLine(int mode) {
    const int from = mode == 0 ? column_ : 0;
    const int to = mode == 1 ? column_ : columns_ - 1;
    for (int column = from; column <= to; ++column) Blank(row_, column);
  }
  void EraseScreen(int mode) {
    for (int row = 0; row < rows_; ++row) {
      if ((mode == 0 && row < row_) || (mode == 1 && row > row_)) continue;
      for (int column = 0; column < columns_; ++column) Blank(row, column);
    }
  }

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  Cell pen_;
  int row_ = 0;
  int column_ = 0;
  bool wrapPending_ = false;
  char32_t last_ = U' ';
  bool cursorVisible_ = true;
  bool alternate_ = false;
  bool mouse_ = false;
  bool focus_ = false;
  int kittyQueries_ = 0;
  int kittyPushes_ = 0;
  int kittyPops_ = 0;
  int attributeQueries_ = 0;
  std::vector<int> kittyStacks_[2];  // main and alternate screen
  std::vector<std::string> unexpected_;
};

void SetCell(machine::VideoMemory& video, int row, int column, uint8_t character, uint8_t attribute) {
  video.bytes[machine::VideoMemory::Offset(0, row, column)] = character;
  video.bytes[machine::VideoMemory::Offset(0, row, column) + 1] = attribute;
}

// A page where every byte value appears, control codes (Esc, CSI, BEL, CR,
// LF) many times over, in random colours.
machine::VideoMemory NoisyPage(uint32_t seed) {
  machine::VideoMemory video;
  std::mt19937 random(seed);
  constexpr uint8_t kNasty[] = {0x1B, 0x9B, 0x07, 0x0D, 0x0A, 0x08, 0x00, 0x7F, 0x9D, 0x90, 0x18};
  for (int cell = 0; cell < machine::kRows * machine::kColumns; ++cell) {
    uint8_t character = static_cast<uint8_t>(random());
    if (cell < 256) character = static_cast<uint8_t>(cell);
    else if (random() % 3 == 0) character = kNasty[random() % std::size(kNasty)];
    video.bytes[cell * 2] = character;
    video.bytes[cell * 2 + 1] = static_cast<uint8_t>(random());
  }
  video.cursor[0] = machine::TextCursor{0, 0, 0x1600};
  return video;
}

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Compares the emulated terminal with a page drawn on a 16-colour terminal.
void ExpectShowsPage(const TestTerminal& terminal, const machine::VideoMemory& video) {
  int mismatches = 0;
  for (int row = 1; row <= machine::kRows && mismatches < 5; ++row) {
    for (int column = 1; column <= machine::kColumns && mismatches < 5; ++column) {
      const auto& cell = terminal.At(row - 1, column - 1);
      const uint8_t attribute = video.Attr(row, column);
      const int foreground = kAnsiOfPc[attribute & 7] + (attribute & 8);
      const int background = kAnsiOfPc[(attribute >> 4) & 7];
      const bool ok = cell.glyph == machine::Cp437ToUnicode(video.Char(row, column)) &&
                      cell.foreground == foreground && cell.background == background &&
                      cell.blink == ((attribute & 0x80) != 0) && !cell.reverse;
      if (!ok) {
        ++mismatches;
        ADD_FAILURE() << "cell " << row << "," << column << ": byte "
                      << int(video.Char(row, column)) << " attribute " << int(attribute)
                      << " shows glyph " << uint32_t(cell.glyph) << " colours "
                      << cell.foreground << "/" << cell.background << " blink " << cell.blink;
      }
    }
  }
}

std::string JoinUnexpected(const TestTerminal& terminal) {
  std::string text;
  for (const auto& item : terminal.Unexpected()) text += item + "; ";
  return text;
}

TEST(LinuxHost, ScreenBytesNeverReachTheTerminalRaw) {
  testing_support::PtyCapture pty(25, 80);
  ASSERT_TRUE(pty.Ok());
  TestTerminal terminal(25, 80);
  LinuxHost host(testing_support::PtyHostOptions(pty));
  machine::VideoMemory video = NoisyPage(1);
  host.Present(video);
  const std::string full = pty.Take();
  terminal.Feed(full);
  EXPECT_EQ(JoinUnexpected(terminal), "");
  ExpectShowsPage(terminal, video);

  // Only what changed goes out, and the picture stays right.
  std::mt19937 random(2);
  for (int i = 0; i < 300; ++i) {
    const int cell = static_cast<int>(random() % (machine::kRows * machine::kColumns));
    video.bytes[cell * 2] = static_cast<uint8_t>(random());
    video.bytes[cell * 2 + 1] = static_cast<uint8_t>(random());
  }
  host.Present(video);
  const std::string update = pty.Take();
  terminal.Feed(update);
  EXPECT_EQ(JoinUnexpected(terminal), "");
  ExpectShowsPage(terminal, video);
  EXPECT_LT(update.size(), full.size() / 2) << "300 of 2000 cells changed";

  host.Present(video);
  EXPECT_EQ(pty.Take().size(), 0u) << "an unchanged screen sends nothing";
}

TEST(LinuxHost, MonochromeUsesNoColours) {
  testing_support::ScopedEnvironment noColor("NO_COLOR", "1");
  testing_support::PtyCapture pty(25, 80);
  ASSERT_TRUE(pty.Ok());
  LinuxHost host(testing_support::PtyHostOptions(pty));
  EXPECT_FALSE(host.ColourDisplay());
  machine::VideoMemory video;
  const struct {
    uint8_t attribute;
    bool bold, reverse, blink, blank;
  } cases[] = {
      {0x07, false, false, false, false}, {0x0F, true, false, false, false},
      {0x70, false, true, false, false},  {0x8F, true, false, true, false},
      {0x00, false, false, false, true},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SetCell(video, 1, i + 1, 'A', cases[i].attribute);
  }
  host.Present(video);
  TestTerminal terminal(25, 80);
  terminal.Feed(pty.Take());
  EXPECT_EQ(JoinUnexpected(terminal), "");
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& cell = terminal.At(0, i);
    SCOPED_TRACE(int(cases[i].attribute));
    EXPECT_EQ(cell.bold, cases[i].bold);
    EXPECT_EQ(cell.reverse, cases[i].reverse);
    EXPECT_EQ(cell.blink, cases[i].blink);
    EXPECT_EQ(cell.glyph, cases[i].blank ? U' ' : U'A');
    EXPECT_TRUE(cell.foreground == -1 || cell.foreground == 7) << cell.foreground;
    EXPECT_TRUE(cell.background == -1 || cell.background == 0) << cell.background;
  }
}

TEST(LinuxHost, EightColourTerminalShowsBrightAsBold) {
  testing_support::ScopedEnvironment noColor("NO_COLOR", nullptr);
  testing_support::PtyCapture pty(25, 80);
  ASSERT_TRUE(pty.Ok());
  LinuxHost host(testing_support::PtyHostOptions(pty, "xterm"));
  EXPECT_TRUE(host.ColourDisplay());
  machine::VideoMemory video;
  SetCell(video, 1, 1, 'T', 0x1F);  // bright white on blue
  SetCell(video, 1, 2, 'P', 0x17);  // light grey on blue
  host.Present(video);
  TestTerminal terminal(25, 80);
  terminal.Feed(pty.Take());
  EXPECT_EQ(JoinUnexpected(terminal), "");
  EXPECT_TRUE(terminal.At(0, 0).bold);
  EXPECT_EQ(terminal.At(0, 0).foreground, 7);
  EXPECT_EQ(terminal.At(0, 0).background, 4);
  EXPECT_FALSE(terminal.At(0, 1).bold);
  EXPECT_EQ(terminal.At(0, 1).foreground, 7);
  EXPECT_EQ(terminal.At(0, 1).background, 4);
}

TEST(LinuxHost, SmallTerminalShowsTheNoticeUntilItGrows) {
  for (const char* term : {"xterm-256color", "xterm"}) {
    SCOPED_TRACE(term);
    testing_support::PtyCapture pty(20, 60);
    ASSERT_TRUE(pty.Ok());
    LinuxHost host(testing_support::PtyHostOptions(pty, term, true));
    machine::VideoMemory video;
    SetCell(video, 1, 1, 'Q', 0x1F);
    host.Present(video);
    EXPECT_TRUE(host.ShowingNotice());
    TestTerminal small(20, 60);
    small.Feed(pty.Take());
    EXPECT_EQ(small.RowText(0).substr(0, kTooSmallNotice.size()), kTooSmallNotice);
    EXPECT_NE(small.At(0, 0).foreground, small.At(0, 0).background) << "notice readable";

    pty.Type("x");  // typed at the notice: goes nowhere
    machine::HostEvent event;
    EXPECT_FALSE(host.NextEvent(event, false));

    pty.Resize(25, 80);
    raise(SIGWINCH);
    EXPECT_FALSE(host.NextEvent(event, false));
    EXPECT_FALSE(host.ShowingNotice());
    TestTerminal grown(25, 80);
    grown.Feed(pty.Take());
    EXPECT_EQ(JoinUnexpected(grown), "");
    EXPECT_EQ(grown.At(0, 0).glyph, U'Q');
    EXPECT_EQ(grown.At(0, 0).background, 4);
    host.Shutdown();
  }
}

TEST(LinuxHost, KeysAndMouseComeFromTheTerminal) {
  testing_support::PtyCapture pty(25, 80);
  ASSERT_TRUE(pty.Ok());
  LinuxHost host(testing_support::PtyHostOptions(pty));
  machine::HostEvent event;
  EXPECT_FALSE(host.NextEvent(event, false));  // sets the terminal up
  pty.Take();

  pty.Type("\x1b[1;5Dq\x1b[<0;11;3M");
  ASSERT_TRUE(host.NextEvent(event, true));
  EXPECT_EQ(event.key, (machine::KeyPair{0, 115}));
  EXPECT_EQ(event.shiftState, machine::kCtrl);
  ASSERT_TRUE(host.NextEvent(event, true));
  EXPECT_EQ(event.key, (machine::KeyPair{'q', 16}));
  ASSERT_TRUE(host.NextEvent(event, true));
  EXPECT_EQ(event.kind, machine::HostEvent::kMousePress);
  EXPECT_EQ(event.column, 10);
  EXPECT_EQ(event.row, 2);

  // A lone Esc is the Esc key once the sequence timeout has passed.
  pty.Type("\x1b");
  const uint64_t start = host.MonotonicMillis();
  ASSERT_TRUE(host.NextEvent(event, true));
  EXPECT_EQ(event.key, (machine::KeyPair{27, 1}));
  EXPECT_GE(host.MonotonicMillis() - start, static_cast<uint64_t>(kEscapeMillis) - 5);
  EXPECT_FALSE(host.NextEvent(event, false));
  // Polled as fast as a scan polls (the terminal is looked at only now and
  // then): Esc and the key behind it still arrive, in order.
  pty.Type("\x1b");
  std::vector<machine::KeyPair> polled;
  while (polled.size() < 2) {
    if (host.NextEvent(event, false)) {
      polled.push_back(event.key);
      if (polled.size() == 1) pty.Type("z");
    }
  }
  EXPECT_EQ(polled, (std::vector<machine::KeyPair>{{27, 1}, {'z', 44}}));
  // Ctrl-C is a key, not an interrupt.
  pty.Type("\x03");
  ASSERT_TRUE(host.NextEvent(event, true));
  EXPECT_EQ(event.key, (machine::KeyPair{3, 46}));
}

// Waits until bytes typed into the pty have reached the host's side.
void WaitUntilReadable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 60000), 1);
}

// A program busy with files polls between them. An Esc typed during a file
// is the Esc key at the first poll after it (that poll waits out the rest
// of the sequence time), and a sequence whose rest is already there is one
// key: the Esc never stays behind for a later poll the work may not make.
TEST(LinuxHost, EscTypedWhileBusyIsSeenAtTheFirstPoll) {
  testing_support::PtyCapture pty(25, 80);
  ASSERT_TRUE(pty.Ok());
  LinuxHost host(testing_support::PtyHostOptions(pty));
  machine::HostEvent event;
  EXPECT_FALSE(host.NextEvent(event, false));  // sets the terminal up
  pty.Take();
  const struct {
    const char* typed;
    std::vector<machine::KeyPair> keys;
  } cases[] = {
      {"\x1b", {{27, 1}}},
      {"\x1b[B", {{0, 80}}},
      {"\x1by", {{27, 1}, {'y', 21}}},
      {"\x1b\x1b", {{27, 1}, {27, 1}}},
  };
  for (const auto& c : cases) {
    pty.Type(c.typed);
    WaitUntilReadable(pty.TerminalFd());
    // The rest of one file's work: the next poll is not too soon to look.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<machine::KeyPair> polled;
    for (bool found = host.NextEvent(event, false); found; found = host.NextEvent(event, false)) {
      polled.push_back(event.key);
    }
    EXPECT_EQ(polled, c.keys) << c.typed + 1;
  }
  host.Shutdown();
}

using testing_support::Printable;

// A page whose every row names itself ("row 7"), but for a blank row 12.
machine::VideoMemory NumberedRows() {
  machine::VideoMemory video;
  for (int row = 1; row <= machine::kRows; ++row) {
    for (int column = 1; column <= machine::kColumns; ++column) SetCell(video, row, column, ' ', 0x07);
    if (row == 12) continue;
    const std::string name = "row " + std::to_string(row);
    for (size_t i = 0; i < name.size(); ++i) {
      SetCell(video, row, static_cast<int>(i) + 1, static_cast<uint8_t>(name[i]), 0x07);
    }
  }
  return video;
}

// 80 x 24: the screen less one row without text, mouse rows counted to
// match; the notice says what is needed and what there is, and Esc, Y there
// asks the program to end.
TEST(LinuxHost, TwentyFourRowsShowAllButARowWithoutText) {
  testing_support::PtyCapture pty(24, 80);
  ASSERT_TRUE(pty.Ok());
  LinuxHost host(testing_support::PtyHostOptions(pty, "xterm-256color", true));
  host.Present(NumberedRows());
  EXPECT_FALSE(host.ShowingNotice());
  TestTerminal terminal(24, 80);
  terminal.Feed(pty.Take());
  EXPECT_EQ(JoinUnexpected(terminal), "");
  for (int row = 0; row < 24; ++row) {
    const int pageRow = row < 11 ? row + 1 : row + 2;
    EXPECT_EQ(terminal.RowText(row).substr(0, 7), ("row " + std::to_string(pageRow) + "   ").substr(0, 7));
  }
  machine::HostEvent event;
  pty.Type("\x1b[<0;5;11M\x1b[<0;5;12M");
  ASSERT_TRUE(host.NextEvent(event, true));
  EXPECT_EQ(event.row, 10);  // row 11 of the page, 0-based
  ASSERT_TRUE(host.NextEvent(event, true));
  EXPECT_EQ(event.row, 12);  // row 13: row 12 is left out

  pty.Resize(20, 60);
  raise(SIGWINCH);
  host.Present(NumberedRows());
  EXPECT_FALSE(host.NextEvent(event, false));
  ASSERT_TRUE(host.ShowingNotice());
  TestTerminal small(20, 60);
  small.Feed(pty.Take());
  EXPECT_EQ(small.RowText(0).substr(0, 45), std::string(kTooSmallNotice));
  EXPECT_EQ(small.RowText(1).substr(0, 19), "This one is 60 x 20");
  // Keys typed at the notice never reach the program.
  const auto typeAtNotice = [&](const char* typed) {
    pty.Type(typed);
    WaitUntilReadable(pty.TerminalFd());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(host.NextEvent(event, false)) << typed;
  };
  typeAtNotice("\x1b");
  small.Feed(pty.Take());
  EXPECT_EQ(small.RowText(2).substr(0, kLeaveQuestion.size()), std::string(kLeaveQuestion));
  typeAtNotice("n");  // not leaving: back to the notice
  small.Feed(pty.Take());
  EXPECT_EQ(small.RowText(2).substr(0, kLeaveHint.size()), std::string(kLeaveHint));
  EXPECT_FALSE(host.LeaveRequested());
  typeAtNotice("\x1b");
  typeAtNotice("Y");  // a poll: the program is busy and ends at its next wait
  EXPECT_TRUE(host.LeaveRequested());
  host.Shutdown();
}

// Leaving gives back only what the program took: a terminal without an
// alternate screen is cleared, one with it is not; the cursor's shape is
// reset only after the program set one.
TEST(LinuxHost, LeavingResetsOnlyWhatWasChanged) {
  const struct {
    const char* term;
    bool cursorShown;
    bool cleared, styleReset;
  } cases[] = {
      {"linux", false, true, false},
      {"xterm-256color", false, false, false},
      {"xterm-256color", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.cursorShown ? " with a cursor" : ""));
    testing_support::PtyCapture pty(25, 80);
    ASSERT_TRUE(pty.Ok());
    LinuxHost host(testing_support::PtyHostOptions(pty, c.term));
    machine::VideoMemory video = NumberedRows();
    video.cursor[0] = c.cursorShown ? machine::TextCursor{2, 2, 0x000D} : machine::TextCursor{0, 0, 0x2000};
    host.Present(video);
    const std::string drawn = pty.Take();
    host.Shutdown();
    const std::string leaving = pty.Take();
    const std::string clear = "\x1b[H\x1b[J";
    EXPECT_EQ(leaving.size() >= clear.size() && leaving.rfind(clear) == leaving.size() - clear.size(),
              c.cleared) << Printable(leaving);
    EXPECT_EQ(leaving.find("\x1b[2 q") != std::string::npos, c.styleReset) << Printable(leaving);
    EXPECT_EQ(drawn.find(" q") != std::string::npos, c.styleReset) << "a style set";
  }
}

// A locale that is not UTF-8 gets no byte above ASCII: lines in the
// terminal's own line-drawing set (xterm's: "Esc ( 0", then "q" for a
// line), or ASCII where the terminal has none (sun here).
TEST(LinuxHost, NonUtf8LocaleDrawsInAscii) {
  testing_support::ScopedEnvironment c("LC_ALL", "C");
  for (const char* term : {"xterm-256color", "sun"}) {
    SCOPED_TRACE(term);
    testing_support::PtyCapture pty(25, 80);
    ASSERT_TRUE(pty.Ok());
    LinuxHost host(testing_support::PtyHostOptions(pty, term));
    machine::VideoMemory video = NoisyPage(5);
    const std::string line = "\xC9\xCD\xBB \x82t\x82 \xB0";  // ╔═╗ été ░
    for (size_t i = 0; i < line.size(); ++i) {
      SetCell(video, 1, static_cast<int>(i) + 1, static_cast<uint8_t>(line[i]), 0x07);
    }
    host.Present(video);
    const std::string drawn = pty.Take();
    host.Shutdown();
    pty.Take();
    const auto high = std::find_if(drawn.begin(), drawn.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(high, drawn.end()) << "a byte above ASCII at " << (high - drawn.begin());
    if (std::string(term) != "sun") {
      EXPECT_NE(drawn.find("\x1b(0"), std::string::npos) << Printable(drawn.substr(0, 300));
      EXPECT_NE(drawn.find("lqk"), std::string::npos);
    } else {
      EXPECT_NE(drawn.find("+-+"), std::string::npos) << Printable(drawn.substr(0, 300));
    }
    EXPECT_NE(drawn.find(" ete "), std::string::npos);
  }
}

TEST(LinuxHost, ProbesWithoutTouchingTheTerminal) {
  testing_support::ScopedEnvironment noColor("NO_COLOR", nullptr);
  testing_support::ScopedEnvironment mouse("QUIRVAL_MOUSE", nullptr);
  testing_support::PtyCapture pty(25, 80);
  ASSERT_TRUE(pty.Ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.TerminalFd(), &before), 0);
  const struct {
    const char* term;
    bool colour, mouse;
  } cases[] = {
      {"xterm-256color", true, true},
      {"xterm-mono", false, true},
      {"vt100", false, false},
      {"linux", true, true},  // its description has the mouse key
      {"no-such-terminal", true, true},  // falls back to xterm
  };
  for (const auto& c : cases) {
    LinuxHost host(testing_support::PtyHostOptions(pty, c.term));
    EXPECT_EQ(host.ColourDisplay(), c.colour) << c.term;
    EXPECT_EQ(host.MouseAvailable(), c.mouse) << c.term;
    EXPECT_FALSE(host.Active());
  }
  {
    // Only a value turns colour off.
    testing_support::ScopedEnvironment noColorEmpty("NO_COLOR", "");
    LinuxHost host(testing_support::PtyHostOptions(pty));
    EXPECT_TRUE(host.ColourDisplay());
  }
  {
    testing_support::ScopedEnvironment noColorSet("NO_COLOR", "1");
    testing_support::ScopedEnvironment noMouse("QUIRVAL_MOUSE", "0");
    LinuxHost host(testing_support::PtyHostOptions(pty));
    EXPECT_FALSE(host.ColourDisplay());
    EXPECT_FALSE(host.MouseAvailable());
  }
  EXPECT_EQ(pty.Take().size(), 0u);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.TerminalFd(), &after), 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// Feeds what the host sends until the terminal shows what is awaited.
template <typename Done>
void FeedUntil(testing_support::PtyCapture& pty, TestTerminal& terminal, Done done) {
  // A generous bound: a sanitizer build on a busy machine may take seconds
  // to start the child; the loop ends as soon as the state is there.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < giveUp) terminal.Feed(pty.TakeQuiet());
}

TEST(LinuxHost, ShutdownGivesTheTerminalBack) {
  testing_support::PtyCapture pty(25, 80);
  ASSERT_TRUE(pty.Ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.TerminalFd(), &before), 0);
  TestTerminal terminal(25, 80);
  {
    LinuxHost host(testing_support::PtyHostOptions(pty));
    machine::VideoMemory video = NoisyPage(3);
    video.cursor[0] = machine::TextCursor{2, 2, 0x000D};
    host.Present(video);
    terminal.Feed(pty.Take());
    EXPECT_TRUE(terminal.AlternateScreen());
    EXPECT_TRUE(terminal.MouseReporting());
    termios during{};
    tcgetattr(pty.TerminalFd(), &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    host.Shutdown();
    host.Shutdown();  // twice is harmless
    host.Present(video);  // and nothing comes back afterwards
  }
  FeedUntil(pty, terminal, [&] { return !terminal.AlternateScreen(); });
  EXPECT_FALSE(terminal.AlternateScreen());
  EXPECT_FALSE(terminal.MouseReporting());
  EXPECT_TRUE(terminal.CursorVisible());
  termios after{};
  ASSERT_EQ(tcgetattr(pty.TerminalFd(), &after), 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// The fake terminal answers the device attributes query as every terminal
// does, and the kitty keyboard query when it speaks that protocol.
void AnswerQueries(testing_support::PtyCapture& pty, bool kitty) {
  if (kitty) pty.Answer("\x1b[?u", "\x1b[?0u");
  pty.Answer("\x1b[c", "\x1b[?62;22c");
}


std::string DescribeEvents(const std::vector<machine::HostEvent>& events) {
  std::string text;
  for (const machine::HostEvent& e : events) {
    text += e.kind == machine::HostEvent::kShiftKeys ? "held " + std::to_string(e.shiftState)
            : "key " + std::to_string(e.key.character) + "/" + std::to_string(e.key.scan) +
                  " shift " + std::to_string(e.shiftState);
    text += "; ";
  }
  return text;
}

TEST(LinuxHost, KittyKeysOnlyWhereTheTerminalAnswers) {
  const struct {
    const char* name;
    bool kittyTerminal;
    bool silent;          // answers no query at all
    const char* setting;  // QUIRVAL_KITTY_KEYS
    bool on;
  } cases[] = {
      {"kitty terminal", true, false, nullptr, true},
      {"kitty terminal, switched off", true, false, "0", false},
      {"other terminal", false, false, nullptr, false},
      {"silent terminal", false, true, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScopedEnvironment setting("QUIRVAL_KITTY_KEYS", c.setting);
    testing_support::PtyCapture pty(25, 80);
    ASSERT_TRUE(pty.Ok());
    // A key typed just before the answer is not lost in the wait.
    if (c.kittyTerminal) pty.Answer("\x1b[?u", "q\x1b[?0u");
    if (!c.silent) pty.Answer("\x1b[c", "\x1b[?62;22c");
    TestTerminal terminal(25, 80);
    LinuxHost host(testing_support::PtyHostOptions(pty));
    host.Present(NoisyPage(5));
    terminal.Feed(pty.Take());
    EXPECT_EQ(JoinUnexpected(terminal), "");
    EXPECT_TRUE(terminal.AlternateScreen());
    EXPECT_EQ(terminal.KittyQueries(), c.setting == nullptr ? 1 : 0);
    EXPECT_EQ(terminal.AttributeQueries(), c.setting == nullptr ? 1 : 0);
    EXPECT_EQ(terminal.KittyFlags(true), c.on ? 31 : 0) << "pushed on the alternate screen";
    EXPECT_EQ(terminal.KittyFlags(false), 0);
    EXPECT_EQ(terminal.FocusReporting(), c.on);

    // Ctrl down, Ctrl-C, then an x as ordinary text.
    pty.Type("\x1b[57442;5u\x1b[99;5ux");
    std::vector<machine::HostEvent> events;
    machine::HostEvent event;
    while (host.NextEvent(event, true)) {
      events.push_back(event);
      if (event.kind == machine::HostEvent::kKey && event.key.character == 'x') break;
    }
    const bool asked = c.setting == nullptr;
    const std::string typedFirst = c.kittyTerminal && asked ? "key 113/16 shift 0; " : "";
    EXPECT_EQ(DescribeEvents(events),
              typedFirst + (c.on ? "held 4; key 3/46 shift 4; " : "") + "key 120/45 shift 0; ");

    host.Shutdown();
    terminal.Feed(pty.Take());
    EXPECT_EQ(JoinUnexpected(terminal), "");
    EXPECT_FALSE(terminal.AlternateScreen());
    EXPECT_EQ(terminal.KittyPushes(), c.on ? 1 : 0);
    EXPECT_EQ(terminal.KittyFlags(true), 0) << "popped before leaving the alternate screen";
    EXPECT_EQ(terminal.KittyFlags(false), 0);
    EXPECT_FALSE(terminal.FocusReporting());
  }
}

TEST(LinuxHost, ModifierKeysCountEvenAtTheSmallTerminalNotice) {
  testing_support::PtyCapture pty(20, 60);
  ASSERT_TRUE(pty.Ok());
  AnswerQueries(pty, true);
  LinuxHost host(testing_support::PtyHostOptions(pty));
  host.Present(machine::VideoMemory{});
  ASSERT_TRUE(host.ShowingNotice());
  pty.Type("\x1b[57441;2ux\x1b[57441;1:3u");
  std::vector<machine::HostEvent> events;
  machine::HostEvent event;
  const uint64_t end = host.MonotonicMillis() + 2000;
  while (events.size() < 2 && host.MonotonicMillis() < end) {
    if (host.NextEvent(event, false)) events.push_back(event);
  }
  EXPECT_EQ(DescribeEvents(events), "held 2; held 0; ");
}

// In a terminal speaking the kitty keys: Shift down, t, Shift up. The key
// waits in the BIOS buffer, but the Shift let go behind it is taken in all
// the same (or the turbo keys would run on for ever). Input never read is
// thrown away once the protocol is popped at the end.
TEST(LinuxHost, HeldKeysLetGoBehindAWaitingKeyAndUnreadInputIsDropped) {
  testing_support::PtyCapture pty(25, 80);
  ASSERT_TRUE(pty.Ok());
  AnswerQueries(pty, true);
  LinuxHost host(testing_support::PtyHostOptions(pty));
  machine::Machine machine(host);
  machine.Present();
  pty.Type("\x1b[57441;2u\x1b[116;2:1;84u\x1b[57441;1:3u");
  machine::KeyPair key;
  const uint64_t end = host.MonotonicMillis() + 2000;
  bool keyWaits = false;
  while (host.MonotonicMillis() < end && (!keyWaits || machine.ShiftState() != 0)) {
    machine.PollInput();
    keyWaits = machine.PeekKey(key);
  }
  EXPECT_TRUE(keyWaits);
  EXPECT_EQ(machine.ShiftState(), 0) << "Shift let go is never seen";
  EXPECT_EQ(key.character, 'T');

  pty.Type("\x1b[97u\x1b[98u");  // typed, never read
  pollfd arrived{pty.TerminalFd(), POLLIN, 0};
  ASSERT_EQ(poll(&arrived, 1, 5000), 1);  // returns as soon as they are there
  host.Shutdown();
  pollfd ready{pty.TerminalFd(), POLLIN, 0};
  EXPECT_EQ(poll(&ready, 1, 0), 0) << "unread input left for the shell";
}

// Waits until the child writes a byte to `fd`: a signal handler of its
// has run and returned.
bool AwaitHandled(int fd) {
  pollfd ready{fd, POLLIN, 0};
  char byte = 0;
  return poll(&ready, 1, 60000) == 1 && read(fd, &byte, 1) == 1;
}

// A stop request from outside gives the terminal back, kitty keys popped,
// and going on takes it again with them pushed: one push for each pop on
// every way through a stop. A continue without a stop of ours before it
// (stray, or after a SIGSTOP no handler sees) finds the keys still pushed
// and pushes nothing; an end signal waiting behind a stop finds them popped
// and pops nothing. The shell's own flags on the main screen are never
// touched, and nothing is left pushed for the next program.
TEST(LinuxHost, StopAndContinueGiveBackAndRetakeKittyKeys) {
  enum Step { kStop, kHardStop, kContinue, kEndWhileStopped };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"stop, continue", {kStop, kContinue}},
      {"stop, continue, twice", {kStop, kContinue, kStop, kContinue}},
      {"a continue without a stop", {kContinue, kContinue}},
      {"SIGSTOP, continue", {kHardStop, kContinue}},
      {"ended while stopped", {kStop, kEndWhileStopped}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::PtyCapture pty(25, 80);
    ASSERT_TRUE(pty.Ok());
    AnswerQueries(pty, true);
    int handled[2];
    ASSERT_EQ(pipe(handled), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(handled[0]);
      setpgid(0, 0);  // its parent outside its group keeps it able to stop
      static LinuxHost* host = new LinuxHost(testing_support::PtyHostOptions(pty, "xterm-256color", true));
      host->Present(NoisyPage(6));
      for (;;) {
        pause();
        [[maybe_unused]] const ssize_t told = write(handled[1], "h", 1);
      }
    }
    close(handled[1]);
    TestTerminal terminal(25, 80);
    terminal.Feed("\x1b[>1u");  // the shell's own flags, pushed before the program started
    const int shellPushes = 1;
    FeedUntil(pty, terminal, [&] { return terminal.KittyFlags(true) == 31; });
    EXPECT_TRUE(terminal.AlternateScreen());
    EXPECT_EQ(terminal.KittyFlags(true), 31);

    int status = 0;
    bool ended = false;
    for (const Step step : c.steps) {
      switch (step) {
        case kStop:
        case kHardStop:
          kill(child, step == kStop ? SIGTSTP : SIGSTOP);
          ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
          EXPECT_TRUE(WIFSTOPPED(status)) << status;
          terminal.Feed(pty.Take());
          // A SIGSTOP cannot be caught: the terminal stays as it was.
          EXPECT_EQ(terminal.AlternateScreen(), step == kHardStop);
          EXPECT_EQ(terminal.KittyDepth(true), step == kHardStop ? 1u : 0u);
          break;
        case kContinue:
          kill(child, SIGCONT);
          ASSERT_TRUE(AwaitHandled(handled[0]));
          terminal.Feed(pty.Take());
          EXPECT_TRUE(terminal.AlternateScreen());
          EXPECT_EQ(terminal.KittyFlags(true), 31);
          EXPECT_EQ(terminal.KittyDepth(true), 1u) << "pushed once";
          break;
        case kEndWhileStopped:
          kill(child, SIGTERM);  // waits behind the stop, and comes before the continue
          kill(child, SIGCONT);
          ended = true;
          break;
      }
      EXPECT_EQ(terminal.KittyFlags(false), 1) << "the shell's flags";
    }
    if (!ended) kill(child, SIGTERM);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(handled[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    terminal.Feed(pty.Take());
    EXPECT_FALSE(terminal.AlternateScreen());
    EXPECT_EQ(terminal.KittyDepth(true), 0u) << "left pushed for the next program";
    EXPECT_EQ(terminal.KittyFlags(false), 1) << "the shell's flags";
    EXPECT_EQ(terminal.KittyPushes() - shellPushes, terminal.KittyPops());
    EXPECT_EQ(JoinUnexpected(terminal), "");
  }
}

// A vt100's description asks for delays ($<2> after an attribute, $<50>
// after clearing) that it never needs (it paces the line with xon/xoff):
// none goes out as text, neither in the picture nor on the way out, at the
// end or on a signal. Without an alternate screen the way out clears the
// picture.
TEST(LinuxHost, AVt100GetsNoDelayAsText) {
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "exit");
    testing_support::PtyCapture pty(25, 80);
    ASSERT_TRUE(pty.Ok());
    AnswerQueries(pty, false);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      static LinuxHost* host = new LinuxHost(testing_support::PtyHostOptions(pty, "vt100", true));
      host->Present(NumberedRows());
      if (bySignal) raise(SIGTERM);
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string sent = pty.Take();
    EXPECT_NE(sent.find("row 25"), std::string::npos) << "drawn";
    EXPECT_EQ(sent.find("$<"), std::string::npos) << Printable(sent);
    const std::string clear = "\x1b[H\x1b[J";
    EXPECT_EQ(Printable(sent.substr(sent.size() - std::min(sent.size(), clear.size()))), Printable(clear));
  }
}

// A child process draws, then ends in one of the ways a program can end;
// the terminal must be given back each time.
TEST(LinuxHost, EveryWayOutRestoresTheTerminal) {
  enum Ending { kExit, kSignal };
  const struct {
    const char* name;
    Ending ending;
    int signal;
  } cases[] = {
      {"exit", kExit, 0},          {"SIGTERM", kSignal, SIGTERM}, {"SIGINT", kSignal, SIGINT},
      {"SIGHUP", kSignal, SIGHUP}, {"SIGSEGV", kSignal, SIGSEGV}, {"SIGABRT", kSignal, SIGABRT},
      {"SIGFPE", kSignal, SIGFPE}, {"SIGBUS", kSignal, SIGBUS},
  };
  for (const bool kitty : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (kitty ? ", kitty keys" : ""));
      testing_support::PtyCapture pty(25, 80);
      ASSERT_TRUE(pty.Ok());
      AnswerQueries(pty, kitty);
      termios before{};
      ASSERT_EQ(tcgetattr(pty.TerminalFd(), &before), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        static LinuxHost* host = new LinuxHost(testing_support::PtyHostOptions(pty, "xterm-256color", true));
        machine::VideoMemory video = NoisyPage(4);
        video.cursor[0] = machine::TextCursor{1, 1, 0x0607};
        host->Present(video);
        if (c.ending == kExit) std::exit(3);
        raise(c.signal);
        _exit(99);  // not reached when the signal does its work
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      if (c.ending == kExit) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      }
      TestTerminal terminal(25, 80);
      // The child is gone and all it wrote is on its way: read until the
      // alternate screen is left (or clearly never will be), however busy
      // the machine is.
      std::string stream;
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (stream.find("\x1b[?1049l") == std::string::npos &&
             std::chrono::steady_clock::now() < giveUp) {
        stream += pty.Take();
      }
      terminal.Feed(stream);
      // Whatever band a cut-short frame left as the scrolling region, the
      // last region set is the whole screen.
      const std::regex region("\x1b\\[([0-9]+);([0-9]+)r");
      std::string lastRegion;
      for (auto it = std::sregex_iterator(stream.begin(), stream.end(), region); it != std::sregex_iterator(); ++it) {
        lastRegion = it->str();
      }
      EXPECT_EQ(lastRegion, "\x1b[1;25r");
      EXPECT_FALSE(terminal.AlternateScreen());
      EXPECT_FALSE(terminal.MouseReporting());
      EXPECT_TRUE(terminal.CursorVisible());
      EXPECT_EQ(terminal.KittyPushes(), kitty ? 1 : 0);
      EXPECT_EQ(terminal.KittyFlags(true), 0) << "popped before leaving the alternate screen";
      EXPECT_FALSE(terminal.FocusReporting());
      termios after{};
      ASSERT_EQ(tcgetattr(pty.TerminalFd(), &after), 0);
      EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    }
  }
}

}  // namespace
}  // namespace quirval::host
