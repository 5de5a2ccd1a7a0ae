// The main screen: frame, totals area, column heads, list window and the
// key legend whose words double as mouse buttons.
#pragma once

#include <cstdint>
#include <string>

#include "browser/theme.h"
#include "machine/machine.h"

namespace quirval::browser {

constexpr int kListFirstRow = 8;
constexpr int kListLastRow = 18;
constexpr int kListRows = 11;
constexpr int kMessageRow = 24;
constexpr int kProgressColumn = 35;
constexpr int kProgressWidth = 20;

void DrawMainFrame(machine::Machine& pc, uint8_t frameAttr, uint8_t headAttr);
// Draws the legend panel and the volume label of the title bar.
void DrawKeyLegend(machine::Machine& pc, uint8_t hotKeyAttr, uint8_t panelAttr,
                   const std::string& volumeLabel);

// The key a left click on the legend stands for. Clicks on rows 21 to 23
// outside every word give an unassigned key (character 0, scan 0xFF);
// false when the cell is not on a legend row.
bool LegendKeyAt(int row, int column, machine::KeyPair& key);

// Clears the title bar's progress field.
void ClearProgressField(machine::Machine& pc, const Theme& theme);
// Clears the message row.
void ClearMessageRow(machine::Machine& pc, const Theme& theme);

}  // namespace quirval::browser
