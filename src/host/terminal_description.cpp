#include "host/terminal_description.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

// ncurses comes last: its terminfo header defines a macro for every
// capability name (lines, columns, bell...).
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace quirval::platform {

namespace {

bool CapabilityPresent(const char* value) {
  return value != nullptr && value != reinterpret_cast<char*>(-1) && value[0] != '\0';
}

std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  return CapabilityPresent(value) ? std::string(value) : std::string();
}

// A number the description gives, 0 where it has none.
int Number(const char* name) { return std::max(tigetnum(name), 0); }

bool Switch(const char* name) { return tigetflag(name) > 0; }

// Terminals known to report the mouse the way xterm does even when their
// description leaves it out.
bool XtermLikeName(const std::string& name) {
  constexpr const char* kPrefixes[] = {"xterm", "screen", "tmux", "rxvt", "alacritty", "kitty",
                                       "foot", "wezterm", "st-", "vte", "gnome", "konsole",
                                       "iterm", "contour", "mintty", "putty"};
  for (const char* prefix : kPrefixes) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return name == "st";
}

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Everything the host uses from the description now loaded.
void ReadLoaded(TerminalDescription& terminal) {
  terminal.colours = Number("colors");
  terminal.colourPairs = Number("pairs");
  terminal.statedRows = Number("lines");
  terminal.statedColumns = Number("cols");
  terminal.mouse = CapabilityPresent(tigetstr("kmous"));
  terminal.autoMargins = Switch("am");
  terminal.eatsNewline = Switch("xenl");
  terminal.backColourErase = Switch("bce");
  terminal.cursorAddress = Capability("cup");
  terminal.cursorHome = Capability("home");
  terminal.columnAddress = Capability("hpa");
  terminal.cursorRight = Capability("cuf");
  terminal.cursorRightOne = Capability("cuf1");
  terminal.eraseCharacters = Capability("ech");
  terminal.clearScreen = Capability("clear");
  terminal.attributesOff = Capability("sgr0");
  terminal.bold = Capability("bold");
  terminal.reverse = Capability("rev");
  terminal.underline = Capability("smul");
  terminal.blink = Capability("blink");
  terminal.foreground = Capability("setaf");
  terminal.background = Capability("setab");
  terminal.lineDrawingOn = Capability("smacs");
  terminal.lineDrawingOff = Capability("rmacs");
  terminal.lineDrawingPairs = Capability("acsc");
  terminal.cursorHidden = Capability("civis");
  terminal.cursorNormal = Capability("cnorm");
  terminal.enterFullScreen = Capability("smcup");
  terminal.leaveFullScreen = Capability("rmcup");
  terminal.audibleBell = Capability("bel");
  terminal.scrollRegion = Capability("csr");
  terminal.scrollUp = Capability("indn");
  terminal.scrollUpOne = Capability("ind");
  terminal.scrollDown = Capability("rin");
  terminal.scrollDownOne = Capability("ri");
  // The cursor's style only where both setting and resetting it are known.
  const std::string start = Capability("Ss");
  const std::string reset = Capability("Se");
  if (!start.empty() && !reset.empty()) {
    terminal.cursorStyle = start;
    terminal.cursorStyleReset = reset;
  }
}

// Loads a description without setting anything up; false when there is none.
bool DescriptionLoads(const char* name, int fd, TerminalDescription& terminal) {
  TERMINAL* previous = cur_term;
  int error = 0;
  if (setupterm(name, fd, &error) != OK) {
    set_curterm(previous);
    return false;
  }
  ReadLoaded(terminal);
  TERMINAL* probe = cur_term;
  set_curterm(previous);
  del_curterm(probe);
  return true;
}

}  // namespace

TerminalDescription DescribeTerminal(const std::string& name, int fd) {
  TerminalDescription terminal;
  for (const std::string& candidate : {name, std::string("xterm")}) {
    if (candidate.empty()) continue;
    if (DescriptionLoads(candidate.c_str(), fd, terminal)) {
      terminal.name = candidate;
      terminal.mouse = terminal.mouse || XtermLikeName(name);
      return terminal;
    }
  }
  return TerminalDescription{};
}

// In UTF-8 every glyph of code page 437 goes out as itself; otherwise
// (LANG=C, a Latin-1 locale) lines go out in the terminal's own
// line-drawing set and the rest as ASCII, and never a byte the terminal
// would take for something else.
bool UseTheLocale() {
  std::setlocale(LC_CTYPE, "");
  return Utf8Locale();
}

}  // namespace quirval::platform
