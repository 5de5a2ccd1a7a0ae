#include "browser/theme.h"

namespace quirval::browser {

const ColourScheme kColourScheme = {
    0x07,  // NormalAttr: light grey on black
    0x4F,  // AlertAttr: bright white on red
    0x30,  // TaggedAttr: black on cyan
    0x84,  // BlinkAlertAttr: blinking red on black
    0x2F,  // HeadAttr: bright white on green
    0x1F,  // TitleAttr: bright white on blue
    0x17,  // PanelAttr: light grey on blue
    0x20,  // BoxAttr: black on green
    0xA0,  // WorkingAttr: blinking black on green
    0x0F,  // TreeAttr: bright white on black
    0x9F,  // ProgressAttr: blinking bright white on blue
};

const ColourScheme kMonoScheme = {
    0x07, 0x70, 0x0F, 0x8F, 0x70, 0x0F, 0x07, 0x70, 0x8F, 0x0F, 0x8F,
};

Theme ThemeFor(bool mono) { return Theme{mono ? kMonoScheme : kColourScheme, mono}; }

}  // namespace quirval::browser
