// The browser's commands that change files: C (copy), M (move), D (delete),
// N (rename) and A (attributes), on the selection, with the progress screen
// of the copy and move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "fileops/file_moves.h"
#include "fileops/file_primitives.h"

namespace quirval::browser {

// What one file of a copy or move shows and does.
struct CopyMoveJob {
  std::string sourceDirectory;
  std::string name;
  std::string targetDirectory;
  int64_t fileSize = 0;
  int fileNumber = 1;
  int fileCount = 1;
  bool move = false;
  int64_t remaining = 0;
  int64_t total = 0;
  bool largeBuffer = true;
};

// Draws the progress screen for one file (its paths, the counts and, for
// more than one file, the two bars) and copies or moves it; a failed copy
// is told to ctx's status. The same directory stops it before the counts.
fileops::TransferResult CopyMoveScreen(machine::Machine& pc, fileops::FileContext& ctx, const CopyMoveJob& job,
                              std::vector<uint16_t>& copyBuffer);

// Full blocks of a 78-cell bar for done of all (halves to the even count).
int BarCells(int64_t done, int64_t all);

// C and M (state.moveFlag set for M).
void CopyMoveCommand(BrowserState& state);
void DeleteCommand(BrowserState& state);
void RenameCommand(BrowserState& state);
void AttributeCommand(BrowserState& state);

}  // namespace quirval::browser
