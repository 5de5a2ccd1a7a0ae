// Sorting a record array in place by a key field: only the 5-byte index
// entries move (and the owner word of each moved record follows its
// entry), never the record texts. Works in both placements.
#pragma once

#include "catalogue/record_store.h"

namespace quirval {

// A key: 1-based start position in the record and length in bytes. A
// record that ends early has a shorter key (empty when it ends before the
// start); an element without a record has an empty key.
struct SortKey {
  int start;
  int length;
};

// The keys of the sort menu, all on file records.
constexpr SortKey kSortByName{1, 12};
constexpr SortKey kSortByDirPath{97, 66};
constexpr SortKey kSortByTime{36, 8};
constexpr SortKey kSortByDate{28, 8};

constexpr int kSortAscending = 1;
constexpr int kSortDescending = 2;

// Sorts elements 1..count of the array by the key, keys compared byte by
// byte as unsigned values, a prefix before the longer key. Equal keys keep
// the order they had. Status 0; 3 for a free slot or an array number out
// of range; 8 for a count above the capacity; 10 when an expanded array's
// temporary index copy cannot be had. Nothing changes on a failure.
void SortRecords(RecordStore& store, int count, int array, int order, int keyStart, int keyLength,
                 int& status);

}  // namespace quirval
