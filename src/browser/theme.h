// The colours the screens are drawn in: one scheme for colour displays and
// one for monochrome ones, chosen once at start. The shell makes the theme;
// the screens are given it and read it.
#pragma once

#include <cstdint>

namespace quirval::browser {

// Text-mode attribute bytes of every screen the program draws.
struct ColourScheme {
  uint8_t NormalAttr;
  uint8_t AlertAttr;
  uint8_t TaggedAttr;
  uint8_t BlinkAlertAttr;
  uint8_t HeadAttr;
  uint8_t TitleAttr;
  uint8_t PanelAttr;
  uint8_t BoxAttr;
  uint8_t WorkingAttr;
  uint8_t TreeAttr;
  uint8_t ProgressAttr;
};

extern const ColourScheme kColourScheme;
extern const ColourScheme kMonoScheme;

struct Theme {
  ColourScheme colours = kColourScheme;
  bool mono = false;  // colours is the monochrome scheme
};

// The theme of a colour display, or of a monochrome one ("/C" or a display
// that shows no colour).
Theme ThemeFor(bool mono);

}  // namespace quirval::browser
