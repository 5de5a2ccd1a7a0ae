#include "browser/host_name.h"

#include "browser/main_frame.h"
#include "catalogue/records.h"
#include "machine/cp437.h"
#include "dos/dos_files.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval {

namespace {

constexpr std::string_view kLabel = "Linux name: ";
constexpr std::string_view kCut = "...";
constexpr size_t kMessageWidth = 78;

// The screen byte of one UTF-8 character (length bytes at text[at]).
char ScreenByte(std::string_view text, size_t at, size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  uint8_t byte = 0;
  return platform::UnicodeToCp437(code, byte) ? static_cast<char>(byte) : '?';
}

}  // namespace

std::string HostNameForScreen(std::string_view hostName, size_t width) {
  std::string shown;
  for (size_t at = 0; at < hostName.size();) {
    const size_t length = platform::Utf8CharLength(hostName, at);
    if (length == 0) {
      shown += '?';
      ++at;
      continue;
    }
    shown += ScreenByte(hostName, at, length);
    at += length;
  }
  if (shown.size() <= width) return shown;
  if (width <= kCut.size()) return shown.substr(0, width);
  const size_t kept = width - kCut.size();
  const size_t tail = kept / 2;
  return shown.substr(0, kept - tail) + std::string(kCut) + shown.substr(shown.size() - tail);
}

void ShowHostName(BrowserState& state) {
  FetchRecord(state, state.current);
  const std::string dosPath =
      FieldTrimmed(state.record, FileRecord::dirPath) + FieldTrimmed(state.record, FileRecord::name);
  std::string name;
  if (FieldText(state.record, FileRecord::brandState) == "D" ||
      !state.dos.HostName(dosPath, name).Ok()) {
    WarningBeep(state.pc);
    return;
  }
  ClearMessageRow(state.pc, state.settings);
  ScreenPrint(state.pc,
              std::string(kLabel) + HostNameForScreen(name, kMessageWidth - kLabel.size()), 0,
              kMessageRow, 2, state.Colours().TitleAttr);
  state.hostNameShown = true;
}

}  // namespace quirval
