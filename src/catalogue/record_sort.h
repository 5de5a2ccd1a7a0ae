// Sorting a record array in place by a key field: only the 5-byte index
// entries move (and the owner word of each moved record follows its
// entry), never the record texts. Works in both placements.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/record_codec.h"
#include "catalogue/record_store.h"

namespace quirval::catalogue {

// A piece of a key: 1-based start position in the record and length in
// bytes.
struct SortKeyPiece {
  int start = 1;
  int length = 0;
};
constexpr SortKeyPiece PieceOf(RecordRun run) { return {run.start, run.length}; }

// A key: up to four pieces of the record, compared one after the other as
// one run of bytes. A record that ends early has a shorter key (a piece
// that starts past its end adds nothing); an element without a record has
// an empty key.
struct SortKey {
  static constexpr int kMaxPieces = 4;
  SortKeyPiece pieces[kMaxPieces] = {};
  int count = 0;

  constexpr SortKey(int start, int length) : pieces{{start, length}}, count(1) {}
  constexpr SortKey(SortKeyPiece a, SortKeyPiece b, SortKeyPiece c, SortKeyPiece d)
      : pieces{a, b, c, d}, count(4) {}
  constexpr int Length() const {
    int length = 0;
    for (int i = 0; i < count; ++i) length += pieces[i].length;
    return length;
  }
};

// The keys of the sort menu, all on file records. Names, paths and times
// order as their texts do; dates by year, month and day (the record's
// mm/dd/yy read as yy, mm, dd; its year field keeps the whole year), then
// by the time of day.
constexpr SortKey kSortByName{FileRowOrder::kName.start, FileRowOrder::kName.length};
constexpr SortKey kSortByDirPath{FileRowOrder::kDirPath.start, FileRowOrder::kDirPath.length};
constexpr SortKey kSortByTime{FileRowOrder::kTime.start, FileRowOrder::kTime.length};
constexpr SortKey kSortByDate{PieceOf(FileRowOrder::kDateYear), PieceOf(FileRowOrder::kDateMonth),
                              PieceOf(FileRowOrder::kDateDay), PieceOf(FileRowOrder::kTime)};

constexpr int kSortAscending = 1;
constexpr int kSortDescending = 2;

// Sorts elements 1..count of the array by the key, keys compared byte by
// byte as unsigned values, a prefix before the longer key. Equal keys keep
// the order they had. Status 0; 3 for a free slot or an array number out
// of range; 8 for a count above the capacity; 10 when an expanded array's
// temporary index copy cannot be had. Nothing changes on a failure.
void SortRecords(RecordStore& store, int count, int array, int order, const SortKey& key, int& status);
// The same with a key of one piece.
void SortRecords(RecordStore& store, int count, int array, int order, int keyStart, int keyLength,
                 int& status);

}  // namespace quirval::catalogue
