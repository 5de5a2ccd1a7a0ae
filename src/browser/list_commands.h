// The browser's commands on the list as a whole: sort, re-read, refresh,
// only-branded, recursion, the view switches and the drive change; and the
// way into the setting dialogs and help.
#pragma once

#include <cstdint>

#include "browser/browser_state.h"

namespace quirval::browser {

void SortMenu(BrowserState& state);
void QuickReread(BrowserState& state);        // leaves the re-scan code
void Refresh(BrowserState& state);            // "/E": squeezes out deleted files
void BrandedOnlySwitch(BrowserState& state);  // leaves the re-scan code
void RecursionSwitch(BrowserState& state);
void TimeViewSwitch(BrowserState& state);
void BrandView(BrowserState& state);
void PathView(BrowserState& state);
// True when the browser returns (the change-directory code is set).
bool DriveChange(BrowserState& state);
// E, P, J, X and F9; true when a changed setting asks for a re-scan.
bool SettingDialog(BrowserState& state, uint8_t scan);
void HelpCommand(BrowserState& state);

}  // namespace quirval::browser
