#include "host/terminal_description.h"

#include <langinfo.h>
#include <termios.h>

#include <algorithm>
#include <clocale>
#include <cstring>

// ncurses comes last: its terminfo header defines a macro for every
// capability name (lines, columns, bell...).
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace quirval::host {

namespace {

bool CapabilityPresent(const char* value) {
  return value != nullptr && value != reinterpret_cast<char*>(-1) && value[0] != '\0';
}

std::string LoadedCapability(const char* name, const PaddingRule& padding) {
  const char* value = tigetstr(name);
  return CapabilityPresent(value) ? ResolvePadding(value, padding) : std::string();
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

// The bits per second of a line speed as termios gives it, 0 for none.
int BaudOf(speed_t speed) {
  static constexpr struct {
    speed_t speed;
    int baud;
  } kSpeeds[] = {{B50, 50},       {B75, 75},       {B110, 110},       {B134, 134},       {B150, 150},
                 {B200, 200},     {B300, 300},     {B600, 600},       {B1200, 1200},     {B1800, 1800},
                 {B2400, 2400},   {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                 {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  for (const auto& known : kSpeeds) {
    if (known.speed == speed) return known.baud;
  }
  return 0;
}

int LineBaud(int fd) {
  termios modes{};
  if (fd < 0 || tcgetattr(fd, &modes) != 0) return 0;
  return BaudOf(cfgetospeed(&modes));
}

// Which delays of the description now loaded go out, on the line of fd.
PaddingRule PaddingOfLoaded(int fd) {
  PaddingRule rule;
  rule.baud = LineBaud(fd);
  const int paddingBaud = std::max(tigetnum("pb"), 0);
  rule.ordinaryDelays = !(tigetflag("xon") > 0) && paddingBaud > 0 && rule.baud >= paddingBaud;
  rule.padCharacter = !(tigetflag("npc") > 0);
  const char* pad = tigetstr("pad");
  // A NUL is kept as \200 in a description's strings.
  if (CapabilityPresent(pad) && static_cast<unsigned char>(pad[0]) != 0200) rule.pad = pad[0];
  return rule;
}

// Everything the host uses from the description now loaded.
void ReadLoaded(TerminalDescription& terminal, int fd) {
  const PaddingRule padding = PaddingOfLoaded(fd);
  const auto Capability = [&padding](const char* name) { return LoadedCapability(name, padding); };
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
  terminal.lineDrawingEnable = Capability("enacs");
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
  ReadLoaded(terminal, fd);
  TERMINAL* probe = cur_term;
  set_curterm(previous);
  del_curterm(probe);
  return true;
}

// No sequence of a real terminal waits longer; a description asking for
// more is taken at this.
constexpr int kLongestDelayMillis = 1000;

// The length of the delay that starts at `at` ("$<" already seen there):
// digits with at most one decimal, then any of "*" and "/", then ">".
// 0 where the text is no delay.
size_t DelayLength(std::string_view text, size_t at, int& tenths, bool& mandatory) {
  size_t end = at + 2;
  int millis = 0;
  bool digits = false;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
    millis = std::min(millis * 10 + (text[end++] - '0'), kLongestDelayMillis);
    digits = true;
  }
  tenths = millis * 10;
  if (end < text.size() && text[end] == '.') {
    ++end;
    if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      tenths += text[end++] - '0';
      digits = true;
    }
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  }
  mandatory = false;
  while (end < text.size() && (text[end] == '*' || text[end] == '/')) mandatory = mandatory || text[end++] == '/';
  if (!digits || end >= text.size() || text[end] != '>') return 0;
  return end + 1 - at;
}

}  // namespace

// A delay is as many pad characters as the line carries in it, at ten bits
// a character; a proportional delay (*) counts once, for one line.
std::string ResolvePadding(std::string_view capability, const PaddingRule& rule) {
  std::string out;
  out.reserve(capability.size());
  for (size_t at = 0; at < capability.size();) {
    int tenths = 0;
    bool mandatory = false;
    const size_t length = capability.compare(at, 2, "$<") == 0 ? DelayLength(capability, at, tenths, mandatory) : 0;
    if (length == 0) {
      out += capability[at++];
      continue;
    }
    at += length;
    if (!rule.padCharacter || !(mandatory || rule.ordinaryDelays)) continue;
    const long long bits = static_cast<long long>(tenths) * rule.baud / 10000;
    out.append(static_cast<size_t>(bits / 10), rule.pad);
  }
  return out;
}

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

}  // namespace quirval::host
