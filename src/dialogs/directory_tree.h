// The directory tree: the directories of the current drive (the directory
// records of DirArray) drawn with line characters across the text screen,
// a highlight moved with the arrow keys, Home, End or the mouse, and the
// chosen directory handed back. Plus the path helper the tree's labels
// rest on.
//
// Screen of the tree: row 1 columns 70-80 the volume label; row 2 the
// highlighted directory's path; column 1 rows 3-6 the word Root while the
// root is the first record drawn; rows 4-23 one tree line each; row 24 down
// arrows under the levels that go on below the screen. Six levels are
// shown at a time, 13 columns each: the label of level r starts at column
// 13r - 10, its connector column is 13r - 11.
//
// The tree writes the screen place of every label it draws (row, column
// and length) and the layout line into the directory's record; nothing else
// is kept between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace quirval::catalogue {
class RecordStore;
}  // namespace quirval::catalogue

namespace quirval::dialogs {

// The characters after the n-th "\" of text; empty when n is 0 (or
// negative) or text holds fewer than n "\".
std::string PathTail(std::string_view text, int n);

// What the tree says when the directory array could not hold every
// directory of the drive (the scan's leftOut, leftOutAtLeast): "Tree
// FULL! 12 directories not shown.", "... 1 directory ...", "... 40 or more
// directories ..."; empty when none was left out. The tree shows it at the
// right of row 3, in the highlight colour, whenever it is drawn.
std::string TreeFullText(int64_t leftOut, bool atLeast);

// What the tree shows of its drive besides the records: the volume label,
// and the directories the array could not hold (TreeFullText).
struct TreeFigures {
  std::string volumeLabel;
  int64_t leftOut = 0;
  bool leftOutAtLeast = false;
};

// Shows the tree of DirArray elements 1..count of records and lets the user
// choose, the highlight starting on currentDirectory. Returns, on Enter,
// the highlighted directory's path with "\" appended (a root as it is,
// "C:\"); on Esc (or with no records) currentDirectory. mousePresent is
// the tree's mouse flag; the three colours are the tree area, the
// highlight bar and the path on row 2.
std::string DirectoryTree(machine::Machine& pc, catalogue::RecordStore& records, const std::string& currentDirectory,
                          const TreeFigures& figures, uint16_t mousePresent, uint8_t normalAttr,
                          uint8_t highlightAttr, uint8_t pathAttr, int count);

}  // namespace quirval::dialogs
