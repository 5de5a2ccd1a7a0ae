/*
 * Turns host file names into code page 437 screen bytes that fit a width, and shows them on the
 * message row for key L. HostNameForScreen decodes UTF-8 one character at a time and cuts the
 * middle of a result that is too long. HostLinkForScreen splits its width between a link's name
 * and its target, cleaning both the same way. ShowHostName reads the current record, asks the DOS
 * layer for the host name and link, and prints the line. ShowHostNameOrLastError picks that line
 * or LastErrorLine from what L showed before, and records its choice in state.lineShown.
 */
#include "browser/host_name.h"

#include <algorithm>
#include <cstdint>

#include "browser/last_error.h"
#include "browser/main_frame.h"
#include "catalogue/record_codec.h"
#include "machine/cp437.h"
#include "dos/dos_files.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace quirval::browser {

using catalogue::FileRowView;
using console::ScreenPrint;
using console::WarningBeep;

namespace {

constexpr std::string_view kLabel = "Linux name: ";
constexpr std::string_view kCut = "...";
// The label takes 12 of the 78 columns, leaving 66 for the name.
constexpr size_t kMessageWidth = 78;

// The screen byte of one UTF-8 character (length bytes at text[at]).
char ScreenByte(std::string_view text, size_t at, size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // 0x7F >> length keeps the payload bits of the lead byte; for example, é is C3 A9, so C3 & 0x1F
  // = 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  uint8_t byte = 0;
  return machine::UnicodeToCp437(code, byte) ? static_cast<char>(byte) : '?';
}

}  // namespace

std::string HostNameForScreen(std::string_view hostName, size_t width) {
  std::string shown;
  for (size_t at = 0; at < hostName.size();) {
    const size_t length = machine::Utf8CharLength(hostName, at);
    if (length == 0) {
      shown += '?';
      ++at;
      continue;
    }
    shown += ScreenByte(hostName, at, length);
    at += length;
  }
  // shown holds one byte per character, so the cut below cannot split a UTF-8 sequence. Example:
  // width 15 gives kept 12 and tail 6, which yields "abcdef" + "..." + "yz.exe".
  if (shown.size() <= width) return shown;
  if (width <= kCut.size()) return shown.substr(0, width);
  const size_t kept = width - kCut.size();
  const size_t tail = kept / 2;
  return shown.substr(0, kept - tail) + std::string(kCut) + shown.substr(shown.size() - tail);
}

std::string HostLinkForScreen(std::string_view hostName, const dos::HostLinkInfo& link, size_t width) {
  using Leads = dos::HostLinkInfo::Leads;
  // A regular-file target gets no note.
  const char* note = link.leads == Leads::kMissing     ? " (missing)"
                     : link.leads == Leads::kDirectory ? " (a directory)"
                     : link.leads == Leads::kOther     ? " (not a regular file)"
                                                       : "";
  constexpr std::string_view kArrow = " -> ";
  const std::string noteText = note;
  const size_t fixed = kArrow.size() + noteText.size();
  // When the arrow and note alone fill the width, only the cleaned name is shown.
  if (width <= fixed) return HostNameForScreen(hostName, width);
  const size_t room = width - fixed;
  // SIZE_MAX measures the cleaned lengths without any cut.
  const size_t nameLength = HostNameForScreen(hostName, SIZE_MAX).size();
  const size_t targetLength = HostNameForScreen(link.target, SIZE_MAX).size();
  size_t nameWidth = nameLength;
  // Width 24, both 50 long: room 20, nameWidth = min(50, max(10, 0)) = 10, target 10. A 5-byte
  // name and 105-byte target in room 26: nameWidth 5, target cut to 21.
  if (nameLength + targetLength > room) {
    // The longer of the two is cut, down to half the room at the least.
    nameWidth = std::min(nameLength, std::max(room / 2, room > targetLength ? room - targetLength : 0));
  }
  return HostNameForScreen(hostName, nameWidth) + std::string(kArrow) +
         HostNameForScreen(link.target, room - nameWidth) + noteText;
}

void ShowHostName(BrowserState& state) {
  // Loads the current record into state.record, which the view on the next line reads.
  FetchRecord(state, state.current);
  const FileRowView row(state.record);
  const std::string dosPath = std::string(row.DirPath()) + std::string(row.Name());
  std::string name;
  // A deleted row or a failed lookup leaves the message row and lineShown unchanged, apart from
  // the beep.
  if (row.Deleted() ||
      !state.dos.HostName(dosPath, name).Ok()) {
    WarningBeep(state.pc);
    return;
  }
  const size_t width = kMessageWidth - kLabel.size();
  dos::HostLinkInfo link;
  // A failed LinkInfo is treated as no link, and the plain name is shown.
  const bool isLink = state.dos.LinkInfo(dosPath, link).Ok() && link.isLink;
  ClearMessageRow(state.pc, state.theme);
  ScreenPrint(state.pc,
              std::string(kLabel) + (isLink ? HostLinkForScreen(name, link, width) : HostNameForScreen(name, width)),
              0, kMessageRow, 2, state.Colours().TitleAttr);
  state.lineShown = BrowserState::LineShown::kHostName;
}

void ShowHostNameOrLastError(BrowserState& state, BrowserState::LineShown shownBefore) {
  ShownError& error = state.session.lastShownError;
  bool showError = false;
  // Without a noted error, L always shows the name. After the name it shows the error, and after
  // the error the name. As the first L, it shows the error only if it was never shown.
  if (error.number != 0) {
    switch (shownBefore) {
      case BrowserState::LineShown::kHostName: showError = true; break;
      case BrowserState::LineShown::kLastError: showError = false; break;
      case BrowserState::LineShown::kNothing: showError = !error.told; break;
    }
  }
  if (!showError) {
    ShowHostName(state);
    return;
  }
  ClearMessageRow(state.pc, state.theme);
  ScreenPrint(state.pc, LastErrorLine(error, kMessageWidth), 0, kMessageRow, 2, state.Colours().AlertAttr);
  // Once told, a later first L shows the name before the error.
  error.told = true;
  state.lineShown = BrowserState::LineShown::kLastError;
}

}  // namespace quirval::browser
