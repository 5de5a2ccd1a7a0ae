#include "platform/linux_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/short_terminal.h"
#include "platform/terminal_description.h"
#include "platform/terminal_signals.h"

// ncurses comes last: its terminfo header defines a macro for every
// capability name (lines, columns, bell...).
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace quirval::platform {

namespace {

constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// The kitty keyboard protocol's flags are asked for with the primary device
// attributes behind, which every terminal answers: one that does not know
// the protocol ends the wait at once all the same.
constexpr char kKittyQuery[] = "\x1b[?u\x1b[c";
constexpr int kKittyAnswerMillis = 100;
// Pushed flags: disambiguated keys (1), event types (2), alternate keys (4),
// every key as a sequence (8) and the text a key types (16). Focus reports
// go with them: a modifier key let go in another window is never reported.
constexpr char kKittyOn[] = "\x1b[>31u\x1b[?1004h";
constexpr char kKittyOff[] = "\x1b[?1004l\x1b[<u";
// CAN first: it ends any escape sequence a signal may have cut in half.
constexpr char kCancelSequence[] = "\x18";

// PC colour numbers (blue is 1, red 4) to ANSI ones (red is 1, blue 4).
constexpr short kAnsiColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

LinuxHost* g_signalHost = nullptr;  // the host that handles signals and exit()
bool g_atExitRegistered = false;
void ShutdownAtExit() {
  if (g_signalHost != nullptr) g_signalHost->Shutdown();
}

bool SameDevice(int first, int second) {
  struct stat a {}, b {};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_rdev == b.st_rdev;
}

}  // namespace


LinuxHost::LinuxHost() : LinuxHost(LinuxHostOptions{}) {}

LinuxHost::LinuxHost(LinuxHostOptions options) : options_(std::move(options)) {}

LinuxHost::~LinuxHost() { Shutdown(); }

// ---------------------------------------------------------------- set-up

void LinuxHost::ResolveDescriptors() {
  if (resolved_) return;
  resolved_ = true;
  inFd_ = options_.inputFd;
  outFd_ = options_.outputFd;
  if (inFd_ < 0) {
    inFd_ = STDIN_FILENO;
    if (!isatty(inFd_)) {
      const int tty = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (tty >= 0) {
        inFd_ = tty;
        ownsIn_ = true;
      }
    }
  }
  if (outFd_ < 0) {
    outFd_ = STDOUT_FILENO;
    if (!isatty(outFd_)) {
      const int tty = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (tty >= 0) {
        outFd_ = tty;
        ownsOut_ = true;
      }
    }
  }
}

std::string LinuxHost::TerminalName() const {
  if (!options_.terminalName.empty()) return options_.terminalName;
  const char* name = std::getenv("TERM");
  return name != nullptr ? name : "";
}

// Reads the terminal description once.
void LinuxHost::ProbeTerminal() {
  if (probed_) return;
  probed_ = true;
  ResolveDescriptors();
  terminal_ = DescribeTerminal(TerminalName(), outFd_);
}

bool LinuxHost::CanDraw() {
  ResolveDescriptors();
  std::string problem;
  if (!isatty(inFd_) || !isatty(outFd_)) {
    problem = "Quirval needs a terminal: standard input and output are not one and /dev/tty cannot be opened";
  } else {
    ProbeTerminal();
    if (terminal_.name.empty()) {
      problem = "Quirval: the terminal type is not known (TERM)";
    } else if (!terminal_.PlacesCursor()) {
      problem = "Quirval cannot draw on a terminal of type \"" + terminal_.name +
                "\" (TERM): it needs one that places the cursor, such as xterm";
    }
  }
  if (problem.empty()) return true;
  problem += '\n';
  WriteAll(STDERR_FILENO, problem.data(), problem.size());
  return false;
}

bool LinuxHost::ColourDisplay() {
  if (colourAnswer_ < 0) {
    // Only a value counts: NO_COLOR set but empty leaves colour on.
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') {
      colourAnswer_ = 0;
    } else {
      ProbeTerminal();
      colourAnswer_ = terminal_.colours >= 8 ? 1 : 0;
    }
  }
  return colourAnswer_ == 1;
}

bool LinuxHost::MouseAvailable() {
  if (mouseAnswer_ < 0) {
    const char* setting = std::getenv("QUIRVAL_MOUSE");
    if (setting != nullptr && std::strcmp(setting, "0") == 0) {
      mouseAnswer_ = 0;
    } else {
      ProbeTerminal();
      mouseAnswer_ = terminal_.mouse ? 1 : 0;
    }
  }
  return mouseAnswer_ == 1;
}

bool LinuxHost::EnsureStarted() {
  if (shutDown_) return false;
  if (started_) return true;
  started_ = true;
  ResolveDescriptors();
  ProbeTerminal();
  reader_.SetDescriptor(inFd_);
  haveSavedIn_ = tcgetattr(inFd_, &savedIn_) == 0;
  haveSavedOut_ = !SameDevice(inFd_, outFd_) && tcgetattr(outFd_, &savedOut_) == 0;
  if (options_.handleSignals) {
    // Ours go in before ncurses starts, so it adds no handlers of its own.
    g_signalHost = this;
    TakeSignals(inFd_, outFd_);
    if (!g_atExitRegistered) {
      g_atExitRegistered = true;
      std::atexit(ShutdownAtExit);
    }
  }
  if (OpenScreen()) SetUpColours();
  if (options_.handleSignals) ReclaimStopHandler();
  EnterRawMode();
  if (screen_ != nullptr) def_prog_mode();
  if (MouseAvailable()) {
    WriteTerminal(kMouseOn);
    mouseOn_ = true;
  }
  PrepareEmergencyBytes();
  if (options_.handleSignals) ArmSignals(true);
  StartKittyKeys();
  CheckSize();
  return true;
}

// Asks whether the terminal speaks the kitty keyboard protocol and, if it
// does, switches it on for the alternate screen. Whatever else arrives in
// the meantime (keys typed early) goes to the decoder as usual.
void LinuxHost::StartKittyKeys() {
  const char* setting = std::getenv("QUIRVAL_KITTY_KEYS");
  if (setting != nullptr && std::strcmp(setting, "0") == 0) return;
  if (!isatty(inFd_) || !isatty(outFd_)) return;
  WriteTerminal(kKittyQuery);
  if (!reader_.AwaitKittyAnswer(kKittyAnswerMillis)) return;
  kittyOn_ = true;
  PrepareEmergencyBytes();  // from now on every way out pops the flags again
  WriteTerminal(kKittyOn);
  reader_.Decoder().SetKittyKeys(true);
}

bool LinuxHost::OpenScreen() {
  if (terminal_.name.empty()) {
    static constexpr char kMessage[] = "Quirval: the terminal type is not known (TERM)\n";
    WriteAll(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    return false;
  }
  utf8Output_ = UseTheLocale();
  FILE* out = fdopen(dup(outFd_), "w");
  FILE* in = fdopen(dup(inFd_), "r");
  if (out == nullptr || in == nullptr) {
    if (out != nullptr) std::fclose(out);
    if (in != nullptr) std::fclose(in);
    return false;
  }
  use_tioctl(TRUE);  // the window size, not stale LINES and COLUMNS
  screen_ = newterm(terminal_.name.c_str(), out, in);
  if (screen_ == nullptr) {
    std::fclose(out);
    std::fclose(in);
    return false;
  }
  outFile_ = out;
  inFile_ = in;
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);  // never hold back a screen update because keys are waiting
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  return true;
}

// Keys arrive byte by byte, unechoed, with Ctrl-C, Ctrl-S, Ctrl-Z and CR
// as themselves.
void LinuxHost::EnterRawMode() {
  termios raw{};
  if (tcgetattr(inFd_, &raw) != 0) return;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(inFd_, TCSADRAIN, &raw);
  SetRawInputModes(raw);
}

void LinuxHost::SetUpColours() {
  palette_ = Palette::kMono;
  if (!ColourDisplay() || !has_colors()) return;
  if (start_color() != OK || COLORS < 8 || COLOR_PAIRS < 64) return;
  palette_ = COLORS >= 16 && COLOR_PAIRS >= 128 ? Palette::kSixteen : Palette::kEight;
  const int foregrounds = palette_ == Palette::kSixteen ? 16 : 8;
  const int needed = foregrounds * 8;
  // Pair 0 is the terminal's own colours; it stands for black on black
  // only when the terminal has no pair to spare.
  pairOffset_ = COLOR_PAIRS > needed ? 1 : 0;
  if (pairOffset_ == 0) assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      const int pair = background * foregrounds + foreground + pairOffset_;
      if (pair == 0) continue;
      const short ansi = static_cast<short>(kAnsiColour[foreground & 7] + (foreground & 8));
      init_pair(static_cast<short>(pair), ansi, kAnsiColour[background]);
    }
  }
}

// The bytes that give the terminal back, ready for a signal handler.
void LinuxHost::PrepareEmergencyBytes() {
  std::string restore = kCancelSequence;
  std::string reenter;
  if (kittyOn_) {
    restore += kKittyOff;
    reenter += kKittyOn;
  }
  if (mouseOn_) {
    restore += kMouseOff;
    reenter += kMouseOn;
  }
  if (screen_ != nullptr) {
    if (cursorStyleUsed_) restore += terminal_.cursorStyleReset;
    restore += terminal_.attributesOff;
    restore += terminal_.cursorNormal;
    if (!terminal_.leaveFullScreen.empty()) {
      restore += terminal_.leaveFullScreen;
    } else {
      restore += LeaveWithoutAlternateScreen();
    }
    reenter = terminal_.enterFullScreen + reenter + terminal_.cursorHidden;
  }
  if (!options_.handleSignals) return;
  SetEmergencyBytes(restore, reenter, haveSavedIn_ ? &savedIn_ : nullptr,
                    haveSavedOut_ ? &savedOut_ : nullptr, started_ && !shutDown_);
}

// ---------------------------------------------------------------- screen

void LinuxHost::Present(const VideoMemory& video) {
  if (!EnsureStarted()) return;
  ServiceSignals();
  for (int cell = 0; cell < kRows * kColumns; ++cell) {
    wanted_[cell] = Cell{video.bytes[cell * 2], video.bytes[cell * 2 + 1]};
  }
  wantedCursor_ = video.cursor[0];
  leftOut_ = RowToLeaveOut(video, leftOut_);
  presented_ = true;
  DrawWanted();
}

// The terminal row (0-based) that shows a row of the page, or -1 for the
// row a 24-row terminal leaves out.
int LinuxHost::TerminalRowOf(int pageRow) const {
  if (rows_ >= kRows) return pageRow;
  const int leftOut = shownLeftOut_ - 1;
  if (pageRow == leftOut) return -1;
  return pageRow > leftOut ? pageRow - 1 : pageRow;
}

// Sends what differs between the wanted page and the terminal.
void LinuxHost::DrawWanted() {
  if (screen_ == nullptr || tooSmall_ || !presented_) return;
  if (rows_ < kRows && leftOut_ != shownLeftOut_) {
    // Another row is left out now: every row below it moves.
    shownLeftOut_ = leftOut_;
    clearok(curscr, TRUE);
    shownValid_ = false;
  }
  bool changed = false;
  for (int row = 0; row < kRows; ++row) {
    const int terminalRow = TerminalRowOf(row);
    if (terminalRow < 0) continue;
    for (int column = 0; column < kColumns; ++column) {
      const int cell = row * kColumns + column;
      if (shownValid_ && shown_[cell] == wanted_[cell]) continue;
      DrawCell(terminalRow, column, wanted_[cell]);
      shown_[cell] = wanted_[cell];
      changed = true;
    }
  }
  shownValid_ = true;
  CursorLook look = LookOf(wantedCursor_);
  if (look.visible) look.row = TerminalRowOf(look.row);
  look.visible = look.visible && look.row >= 0;
  if (!changed && shownCursorValid_ && look == shownCursor_) return;
  if (!look.visible) curs_set(0);  // hidden before the update, so it never flickers
  leaveok(stdscr, look.visible ? FALSE : TRUE);
  if (look.visible) wmove(stdscr, look.row, look.column);
  wnoutrefresh(stdscr);
  doupdate();
  if (look.visible) {
    curs_set(1);
    SetCursorStyle(look.block);
  }
  shownCursor_ = look;
  shownCursorValid_ = true;
}

LinuxHost::CursorLook LinuxHost::LookOf(const TextCursor& cursor) {
  CursorLook look;
  const int start = (cursor.shape >> 8) & 0x1F;
  const int end = cursor.shape & 0x1F;
  const bool disabled = (cursor.shape & 0x2000) != 0 || start > end;
  if (disabled || cursor.row < 1 || cursor.row > kRows || cursor.column < 1 ||
      cursor.column > kColumns) {
    return look;
  }
  look.visible = true;
  look.row = cursor.row - 1;
  look.column = cursor.column - 1;
  look.block = start <= 2;  // a cursor from the top line fills the cell
  return look;
}

// A terminal without an alternate screen (the Linux console, GNU screen as
// it comes) would keep the last picture above the shell's prompt: it is
// cleared, or where it cannot be, the cursor goes below it.
std::string LinuxHost::LeaveWithoutAlternateScreen() const {
  if (!terminal_.clearScreen.empty()) return terminal_.clearScreen;
  std::string bytes;
  if (terminal_.PlacesCursor()) bytes = tiparm(terminal_.cursorAddress.c_str(), std::max(LINES, 1) - 1, 0);
  return bytes + "\r\n";
}

// Block or underline, where the terminal lets a program choose.
void LinuxHost::SetCursorStyle(bool block) {
  if (terminal_.cursorStyle.empty() || (cursorStyleKnown_ && cursorBlock_ == block)) return;
  if (!cursorStyleUsed_) {
    cursorStyleUsed_ = true;
    PrepareEmergencyBytes();  // from now on the way out resets the style
  }
  cursorStyleKnown_ = true;
  cursorBlock_ = block;
  WriteTerminal(tiparm(terminal_.cursorStyle.c_str(), block ? 2 : 4));
}

void LinuxHost::DrawCell(int row, int column, Cell cell) {
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  attr_t attributes = A_NORMAL;
  int pair = 0;
  char32_t glyph = Cp437ToUnicode(cell.character);
  if (palette_ == Palette::kMono) {
    // As a monochrome adapter shows them: a background makes it inverse,
    // the intensity bit bold, blue (1) underlined, equal colours nothing.
    if (background != 0) attributes |= A_REVERSE;
    if (foreground & 8) attributes |= A_BOLD;
    if ((foreground & 7) == 1 && background == 0) attributes |= A_UNDERLINE;
    if ((foreground & 7) == background) {
      glyph = U' ';
      attributes &= ~static_cast<attr_t>(A_BOLD);
    }
  } else {
    const int foregrounds = palette_ == Palette::kSixteen ? 16 : 8;
    pair = background * foregrounds + (foreground & (foregrounds - 1)) + pairOffset_;
    if (palette_ == Palette::kEight && (foreground & 8)) attributes |= A_BOLD;
  }
  if (cell.attribute & 0x80) attributes |= A_BLINK;
  if (!utf8Output_) {
    // ncurses sends the line-drawing letter through the terminal's acsc
    // map, or its own ASCII stand-in where the terminal has none.
    const char acs = Cp437ToAcs(cell.character);
    if (acs != 0 && glyph != U' ') attributes |= A_ALTCHARSET;
    if (glyph != U' ') glyph = static_cast<unsigned char>(acs != 0 ? acs : Cp437ToAscii(cell.character));
  }
  const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
  cchar_t character;
  setcchar(&character, text, attributes, static_cast<short>(pair), nullptr);
  mvwadd_wch(stdscr, row, column, &character);
}

void LinuxHost::DrawNotice() {
  curs_set(0);
  leaveok(stdscr, TRUE);
  werase(stdscr);
  // Light grey on black: pair 0 may stand for black on black.
  const int pair = palette_ == Palette::kMono ? 0 : 7 + pairOffset_;
  wattr_set(stdscr, A_NORMAL, static_cast<short>(pair), nullptr);
  const std::string notice[] = {
      std::string(kTooSmallNotice),
      "This one is " + std::to_string(columns_) + " x " + std::to_string(rows_) + ".",
      std::string(noticeAsking_ ? kLeaveQuestion : kLeaveHint),
  };
  const int width = std::max(columns_, 1);
  int row = 0;
  for (const std::string& line : notice) {
    for (size_t from = 0; from < line.size() && row < std::max(rows_, 1);
         from += static_cast<size_t>(width), ++row) {
      const std::string piece = line.substr(from, static_cast<size_t>(width));
      mvwaddnstr(stdscr, row, 0, piece.c_str(), static_cast<int>(piece.size()));
    }
  }
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  wnoutrefresh(stdscr);
  doupdate();
  shownValid_ = false;
  shownCursorValid_ = false;
}

// Keys typed at the notice: Esc asks whether to leave, Y then leaves,
// anything else goes back to the notice. Nothing reaches the program.
void LinuxHost::TakeNoticeKey(const HostEvent& event, bool waiting) {
  if (event.kind != HostEvent::kKey) return;
  const uint8_t character = event.key.character;
  if (!noticeAsking_) {
    noticeAsking_ = character == 27;
  } else {
    noticeAsking_ = false;
    leaveRequested_ = character == 'y' || character == 'Y';
  }
  if (leaveRequested_) LeaveIfIdle(waiting);
  DrawNotice();
}

// The user asked to leave at the notice. A program waiting for a key is
// between steps and can end at once; a busy one ends at its next wait, so
// the file it is working on is never left half written.
void LinuxHost::LeaveIfIdle(bool waiting) {
  if (!leaveRequested_ || !waiting || !options_.handleSignals) return;
  Shutdown();
  std::exit(0);
}

void LinuxHost::CheckSize() {
  winsize size{};
  int height = 0;
  int width = 0;
  if ((ioctl(outFd_, TIOCGWINSZ, &size) == 0 || ioctl(inFd_, TIOCGWINSZ, &size) == 0) &&
      size.ws_row > 0 && size.ws_col > 0) {
    height = size.ws_row;
    width = size.ws_col;
  } else {
    // Not a terminal that knows its size: take it as big enough.
    height = std::max(screen_ != nullptr ? LINES : 0, kRows);
    width = std::max(screen_ != nullptr ? COLS : 0, kColumns);
  }
  const bool changed = height != rows_ || width != columns_;
  rows_ = height;
  columns_ = width;
  const bool wasSmall = tooSmall_;
  tooSmall_ = height < kShortTerminalRows || width < kColumns;
  if (!tooSmall_) noticeAsking_ = false;
  if (screen_ == nullptr) return;
  if (height != LINES || width != COLS) resizeterm(height, width);
  if (tooSmall_) {
    DrawNotice();
  } else if (changed || wasSmall) {
    RedrawAll();
  }
}

// Repaints every cell, for a terminal that may have lost its picture.
void LinuxHost::RedrawAll() {
  if (screen_ == nullptr) return;
  clearok(curscr, TRUE);
  shownValid_ = false;
  shownCursorValid_ = false;
  DrawWanted();
}

void LinuxHost::ServiceSignals() {
  if (g_signalHost != this) return;
  if (TakeResumed()) {
    if (screen_ != nullptr) {
      // The terminal was given back while stopped: cursor shown, colours reset.
      curs_set(1);
      curs_set(0);
      cursorStyleKnown_ = false;
    }
    reader_.Decoder().ReleaseHeldKeys();  // let go of while we were stopped
    TakeResized();
    CheckSize();
    if (!tooSmall_) RedrawAll();
  }
  if (TakeResized()) CheckSize();
}

void LinuxHost::WriteTerminal(std::string_view bytes) {
  WriteAll(outFd_, bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- input

bool LinuxHost::NextEvent(HostEvent& event, bool wait) {
  if (!EnsureStarted() || inputClosed_) {
    if (wait) SleepMillis(50);  // nothing will ever come: do not spin
    return false;
  }
  for (;;) {
    ServiceSignals();
    LeaveIfIdle(wait);
    while (reader_.Next(event)) {
      // Keys typed at the notice are its own; modifier keys let go of
      // there still count, or they would seem held once the picture is back.
      if (tooSmall_ && event.kind != HostEvent::kShiftKeys) {
        TakeNoticeKey(event, wait);
        continue;
      }
      // A mouse row counts the row a short terminal leaves out.
      if (event.kind != HostEvent::kKey && event.kind != HostEvent::kShiftKeys && rows_ < kRows &&
          event.row >= shownLeftOut_ - 1) {
        ++event.row;
      }
      return true;
    }
    switch (reader_.TakeIn(wait, g_signalHost == this ? WakeUpFd() : -1)) {
      case TerminalReader::Outcome::kMore:
        continue;
      case TerminalReader::Outcome::kNothing:
        return false;
      case TerminalReader::Outcome::kClosed:
        HangUp();
        return false;
    }
  }
}

// The terminal went away: end as a hang-up would have ended us.
void LinuxHost::HangUp() {
  inputClosed_ = true;
  if (!options_.handleSignals) return;
  Shutdown();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  std::_Exit(129);
}

// ---------------------------------------------------------------- the rest

uint64_t LinuxHost::MonotonicMillis() { return MonotonicNowMillis(); }

// Sleeps, still repainting when the terminal changes size meanwhile.
void LinuxHost::SleepMillis(uint32_t millis) {
  const uint64_t end = MonotonicMillis() + millis;
  for (uint64_t now = MonotonicMillis(); now < end; now = MonotonicMillis()) {
    const auto remaining = static_cast<int>(end - now);
    if (Active() && g_signalHost == this && WakeUpFd() >= 0) {
      pollfd wake{WakeUpFd(), POLLIN, 0};
      if (poll(&wake, 1, remaining) > 0) DrainWakeUps();
      ServiceSignals();
    } else {
      timespec pause{remaining / 1000, (remaining % 1000) * 1000000L};
      nanosleep(&pause, nullptr);
    }
  }
}

void LinuxHost::Bell() {
  if (Active() && screen_ != nullptr) {
    beep();
    return;
  }
  ResolveDescriptors();
  WriteTerminal("\a");
}

void LinuxHost::WriteStdout(std::string_view text) {
  WriteAll(STDOUT_FILENO, text.data(), text.size());
}

void LinuxHost::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (started_) {
    if (g_signalHost == this) ArmSignals(false);
    if (screen_ != nullptr) {
      std::string bytes;
      if (kittyOn_) bytes += kKittyOff;  // before endwin leaves the alternate screen
      if (mouseOn_) bytes += kMouseOff;
      if (cursorStyleUsed_) bytes += terminal_.cursorStyleReset;
      WriteTerminal(bytes);
      const bool alternateScreen = !terminal_.leaveFullScreen.empty();
      const std::string clear = alternateScreen ? std::string() : LeaveWithoutAlternateScreen();
      endwin();
      WriteTerminal(clear);
    } else {
      std::string bytes;
      if (kittyOn_) bytes += kKittyOff;
      if (mouseOn_) bytes += kMouseOff;
      WriteTerminal(bytes);
    }
    // Unread input goes, after the protocols are popped: no key report in
    // the program's own encoding spills into the shell.
    if (haveSavedIn_) tcsetattr(inFd_, TCSAFLUSH, &savedIn_);
    if (haveSavedOut_) tcsetattr(outFd_, TCSADRAIN, &savedOut_);
    if (g_signalHost == this) {
      ReleaseSignals();
      g_signalHost = nullptr;
    }
    if (screen_ != nullptr) {
      delscreen(screen_);
      screen_ = nullptr;
    }
    if (outFile_ != nullptr) std::fclose(static_cast<FILE*>(outFile_));
    if (inFile_ != nullptr) std::fclose(static_cast<FILE*>(inFile_));
    outFile_ = inFile_ = nullptr;
  }
  if (ownsIn_) close(inFd_);
  if (ownsOut_) close(outFd_);
  ownsIn_ = ownsOut_ = false;
}

}  // namespace quirval::platform
