#include "host/linux_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/short_terminal.h"
#include "host/terminal_signals.h"

namespace quirval::host {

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
    g_signalHost = this;
    TakeSignals(inFd_, outFd_);
    if (!g_atExitRegistered) {
      g_atExitRegistered = true;
      std::atexit(ShutdownAtExit);
    }
  }
  if (OpenScreen()) SetUpColours();
  EnterRawMode();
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
  capabilities_.description = terminal_;
  capabilities_.utf8 = UseTheLocale();
  screenOpen_ = true;
  WriteTerminal(terminal_.enterFullScreen);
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

// Sixteen colours where the terminal has them, eight with bright ones shown
// bold where not (the colour-pair counts are those a terminal with that
// many colours has in full), monochrome otherwise.
void LinuxHost::SetUpColours() {
  capabilities_.palette = Palette::kMono;
  const bool canColour = !terminal_.foreground.empty() && !terminal_.background.empty();
  if (!ColourDisplay() || !canColour || terminal_.colours < 8 || terminal_.colourPairs < 64) return;
  const bool sixteen = terminal_.colours >= 16 && terminal_.colourPairs >= 128;
  capabilities_.palette = sixteen ? Palette::kSixteen : Palette::kEight;
}

// What gives the terminal back: the protocols popped, then (kitty keys
// before it) the alternate screen left, the cursor and attributes normal.
std::string LinuxHost::LeavingBytes() const {
  std::string bytes;
  if (kittyOn_) bytes += kKittyOff;
  if (mouseOn_) bytes += kMouseOff;
  if (!screenOpen_) return bytes;
  if (cursorStyleUsed_) bytes += terminal_.cursorStyleReset;
  // A frame cut short may have left a band of rows as the scrolling region.
  if (!terminal_.scrollRegion.empty()) {
    bytes += ExpandCapability(terminal_.scrollRegion, 0, std::max(rows_, 1) - 1);
  }
  bytes += terminal_.attributesOff;
  bytes += terminal_.cursorNormal;
  const bool alternateScreen = !terminal_.leaveFullScreen.empty();
  return bytes + (alternateScreen ? terminal_.leaveFullScreen : LeaveWithoutAlternateScreen());
}

// The bytes that give the terminal back and take it again, ready for a
// signal handler.
void LinuxHost::PrepareEmergencyBytes() {
  if (!options_.handleSignals) return;
  std::string reenter;
  if (screenOpen_) reenter += terminal_.enterFullScreen;
  if (kittyOn_) reenter += kKittyOn;
  if (mouseOn_) reenter += kMouseOn;
  if (screenOpen_) reenter += terminal_.cursorHidden;
  SetEmergencyBytes(kCancelSequence + LeavingBytes(), reenter, haveSavedIn_ ? &savedIn_ : nullptr,
                    haveSavedOut_ ? &savedOut_ : nullptr, started_ && !shutDown_);
}

// ---------------------------------------------------------------- screen

void LinuxHost::Present(const machine::VideoMemory& video) {
  if (!EnsureStarted()) return;
  ServiceSignals();
  leftOut_ = RowToLeaveOut(video, leftOut_);
  wanted_ = ScreenOf(video, 0);
  presented_ = true;
  DrawWanted();
}

// Sends what differs between the wanted page and the terminal.
void LinuxHost::DrawWanted() {
  if (!screenOpen_ || tooSmall_ || !presented_) return;
  // Another row left out moves every row below it: the renderer repaints.
  if (rows_ < machine::kRows) shownLeftOut_ = leftOut_;
  wanted_.leftOutRow = rows_ < machine::kRows ? shownLeftOut_ : 0;
  const bool cursorShown = wanted_.cursor.visible && wanted_.cursor.row + 1 != wanted_.leftOutRow;
  const bool styled = cursorShown && !terminal_.cursorStyle.empty();
  if (styled && !cursorStyleUsed_) {
    cursorStyleUsed_ = true;
    PrepareEmergencyBytes();  // from now on the way out resets the style
  }
  WriteTerminal(RenderScreen(shownValid_ ? &shown_ : nullptr, wanted_, capabilities_));
  shown_ = wanted_;
  shownValid_ = true;
}

// A terminal without an alternate screen (the Linux console, GNU screen as
// it comes) would keep the last picture above the shell's prompt: it is
// cleared, or where it cannot be, the cursor goes below it.
std::string LinuxHost::LeaveWithoutAlternateScreen() const {
  if (!terminal_.clearScreen.empty()) return terminal_.clearScreen;
  std::string bytes;
  if (terminal_.PlacesCursor()) bytes = ExpandCapability(terminal_.cursorAddress, std::max(rows_, 1) - 1, 0);
  return bytes + "\r\n";
}

void LinuxHost::DrawNotice() {
  const std::string notice[] = {
      std::string(kTooSmallNotice),
      "This one is " + std::to_string(columns_) + " x " + std::to_string(rows_) + ".",
      std::string(noticeAsking_ ? kLeaveQuestion : kLeaveHint),
  };
  WriteTerminal(RenderNotice(notice, std::size(notice), capabilities_));
  shownValid_ = false;
}

// Keys typed at the notice: Esc asks whether to leave, Y then leaves,
// anything else goes back to the notice. Nothing reaches the program.
void LinuxHost::TakeNoticeKey(const machine::HostEvent& event, bool waiting) {
  if (event.kind != machine::HostEvent::kKey) return;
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
    height = std::max(terminal_.statedRows, machine::kRows);
    width = std::max(terminal_.statedColumns, machine::kColumns);
  }
  const bool changed = height != rows_ || width != columns_;
  rows_ = height;
  columns_ = width;
  const bool wasSmall = tooSmall_;
  tooSmall_ = height < kShortTerminalRows || width < machine::kColumns;
  if (!tooSmall_) noticeAsking_ = false;
  capabilities_.rows = height;
  capabilities_.columns = width;
  if (changed) PrepareEmergencyBytes();  // the region to give back is the whole new height
  if (!screenOpen_) return;
  if (tooSmall_) {
    DrawNotice();
  } else if (changed || wasSmall) {
    RedrawAll();
  }
}

// Repaints every cell, for a terminal that may have lost its picture.
void LinuxHost::RedrawAll() {
  shownValid_ = false;
  DrawWanted();
}

void LinuxHost::ServiceSignals() {
  if (g_signalHost != this) return;
  if (TakeResumed()) {
    // The terminal was given back while stopped: cursor shown, colours
    // reset; the picture is drawn again from scratch.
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

bool LinuxHost::NextEvent(machine::HostEvent& event, bool wait) {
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
      if (tooSmall_ && event.kind != machine::HostEvent::kShiftKeys) {
        TakeNoticeKey(event, wait);
        continue;
      }
      // A mouse row counts the row a short terminal leaves out.
      if (event.kind != machine::HostEvent::kKey && event.kind != machine::HostEvent::kShiftKeys && rows_ < machine::kRows &&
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
  ResolveDescriptors();
  WriteTerminal(Active() && !terminal_.audibleBell.empty() ? std::string_view(terminal_.audibleBell) : "\a");
}

void LinuxHost::WriteStdout(std::string_view text) {
  WriteAll(STDOUT_FILENO, text.data(), text.size());
}

void LinuxHost::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (started_) {
    if (g_signalHost == this) ArmSignals(false);
    WriteTerminal(LeavingBytes());
    screenOpen_ = false;
    // Unread input goes, after the protocols are popped: no key report in
    // the program's own encoding spills into the shell.
    if (haveSavedIn_) tcsetattr(inFd_, TCSAFLUSH, &savedIn_);
    if (haveSavedOut_) tcsetattr(outFd_, TCSADRAIN, &savedOut_);
    if (g_signalHost == this) {
      ReleaseSignals();
      g_signalHost = nullptr;
    }
  }
  if (ownsIn_) close(inFd_);
  if (ownsOut_) close(outFd_);
  ownsIn_ = ownsOut_ = false;
}

}  // namespace quirval::host
