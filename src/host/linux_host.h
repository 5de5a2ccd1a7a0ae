// The real terminal: page 0 of the video memory drawn as code page 437
// glyphs in colour (or monochrome) with the sequences its terminal
// description gives, only what changed (RenderScreen); keys and mouse
// reports read straight from the terminal and decoded (TerminalReader).
//
// Nothing touches the terminal until the first Present or NextEvent, so a
// run that only prints the usage text leaves it alone. From then on the
// terminal is in raw mode on the alternate screen until Shutdown, which
// every way out reaches: the destructor, exit(), the end signals (SIGINT,
// SIGTERM, SIGHUP) and the crash signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE),
// after which a signal goes on to its default action.
//
// At set-up the terminal is asked whether it speaks the kitty keyboard
// protocol (QUIRVAL_KITTY_KEYS=0 leaves it unasked). One that answers gets
// its enhanced key reports switched on for the alternate screen, so that
// Shift, Ctrl and Alt held on their own are known; every way out, a stop
// request included, switches them off again before leaving that screen.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/host.h"
#include "host/screen_renderer.h"
#include "host/terminal_description.h"
#include "host/terminal_reader.h"
#include "host/terminal_signals.h"

namespace quirval::host {

struct LinuxHostOptions {
  // -1: the controlling terminal (standard input and output when they are
  // terminals, /dev/tty otherwise). Given descriptors stay open afterwards.
  int inputFd = -1;
  int outputFd = -1;
  // Empty: the TERM variable.
  std::string terminalName;
  // Restore the terminal on signals and exit(). Only one host at a time
  // may have this on.
  bool handleSignals = true;
};

// The text shown instead of the screen while the terminal is too small.
inline constexpr std::string_view kTooSmallNotice = "Quirval needs a terminal of at least 80 x 24.";
inline constexpr std::string_view kLeaveHint = "Make it larger, or press Esc to leave.";
inline constexpr std::string_view kLeaveQuestion = "Leave Quirval (Y/N)?";

class LinuxHost : public machine::Host {
 public:
  LinuxHost();
  explicit LinuxHost(LinuxHostOptions options);
  ~LinuxHost() override;
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  void Present(const machine::VideoMemory& video) override;
  bool NextEvent(machine::HostEvent& event, bool wait) override;
  uint64_t MonotonicMillis() override;
  void SleepMillis(uint32_t millis) override;
  void Bell() override;
  bool ColourDisplay() override;
  bool MouseAvailable() override;
  void WriteStdout(std::string_view text) override;
  void Shutdown() override;
  // A terminal that can place the cursor, on standard input and output or
  // /dev/tty.
  bool CanDraw() override;

  // True between the terminal's set-up and Shutdown.
  bool Active() const { return started_ && !shutDown_; }
  // True while the terminal is too small and shows the notice.
  bool ShowingNotice() const { return tooSmall_; }
  // Esc and Y were typed at the notice. The program ends at its next wait
  // for input (status 0) where the host handles signals.
  bool LeaveRequested() const { return leaveRequested_; }

 private:
  bool EnsureStarted();
  void ResolveDescriptors();
  void ProbeTerminal();
  bool OpenScreen();
  void EnterRawMode();
  void SetUpColours();
  void StartKittyKeys();
  void PrepareEmergencyBytes();
  void ServiceSignals();
  void CheckSize();
  void RedrawAll();
  void DrawWanted();
  void DrawNotice();
  void TakeNoticeKey(const machine::HostEvent& event, bool waiting);
  void LeaveIfIdle(bool waiting);
  std::string LeaveWithoutAlternateScreen() const;
  std::string LeavingBytes() const;
  void WriteTerminal(std::string_view bytes);
  void HangUp();
  std::string TerminalName() const;

  LinuxHostOptions options_;
  int inFd_ = -1;
  int outFd_ = -1;
  bool ownsIn_ = false;
  bool ownsOut_ = false;
  bool resolved_ = false;

  // What the terminal description says, read before any set-up.
  bool probed_ = false;
  TerminalDescription terminal_;
  int colourAnswer_ = -1;  // -1 not asked yet
  int mouseAnswer_ = -1;

  bool started_ = false;
  bool shutDown_ = false;
  bool inputClosed_ = false;
  bool screenOpen_ = false;  // on the alternate screen, drawing
  termios savedIn_{};
  termios savedOut_{};
  bool haveSavedIn_ = false;
  bool haveSavedOut_ = false;
  bool mouseOn_ = false;
  bool kittyOn_ = false;  // kitty keyboard flags pushed: popped on the way out
  bool cursorStyleUsed_ = false;  // a cursor style was sent: reset on the way out
  TerminalCapabilities capabilities_;

  int rows_ = 0;
  int columns_ = 0;
  bool tooSmall_ = false;
  bool noticeAsking_ = false;    // Esc typed at the notice: leave?
  bool leaveRequested_ = false;  // and answered Y
  int leftOut_ = machine::kRows;          // the row a 24-row terminal would leave out
  int shownLeftOut_ = machine::kRows;     // the row it leaves out now
  TerminalScreen wanted_;        // the last page presented
  TerminalScreen shown_;         // what the terminal shows
  bool presented_ = false;
  bool shownValid_ = false;

  TerminalReader reader_;
};

}  // namespace quirval::host
