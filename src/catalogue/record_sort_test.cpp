/*
 * Checks SortRecords on a record store built by the test rig, with each parameterized test run
 * once per placement, conventional and expanded. Records are written with Put, sorted, then read
 * back by element number to compare names or texts. ExpectOwnersInStep checks that every record's
 * owner word still names the element it now sits in. The larger tests check a shuffled fill, the
 * multiset of texts, and the key order of a reference middle-pivot quicksort. Two plain tests
 * cover the conventional memory that an expanded sort borrows for its index copy.
 */
#include "catalogue/record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include "catalogue/record_codec.h"
#include "testing/record_store_test_support.h"

namespace quirval::catalogue {
namespace {

using testing_support::SortKeyText;
using testing_support::StoreRig;

// Encodes a file row with the given name. The other fields default to 1/1/1993, a default
// RecordTime and the root directory, so tests that sort by name only vary the name.
std::string FileRecordOf(const std::string& name, RecordDate date = {1, 1, 1993}, RecordTime time = {},
                         const std::string& dir = "C:\\") {
  FileRow row;
  row.name = name;
  row.date = date;
  row.time = time;
  row.dirPath = dir;
  return EncodeFileRow(row);
}

class SortTest : public ::testing::TestWithParam<int> {
 protected:
  void Allocate(int capacity) {
    // Conventional arrays get 560000 bytes and expanded ones 40 pages of 16384 bytes, which is
    // 655360.
    const int32_t size = GetParam() == kStoreAllocateConventional ? 560000 : 40 * 16384;
    ASSERT_EQ(kStoreOk, rig.Allocate(GetParam(), FileArray, size, capacity));
  }
  // Element k+1 gets records[k], so the first record lands in element 1 and element 0 is left
  // alone.
  void Fill(const std::vector<std::string>& records) {
    for (size_t k = 0; k < records.size(); ++k) {
      ASSERT_EQ(kStoreOk, rig.Put(FileArray, static_cast<int>(k) + 1, records[k]));
    }
  }
  int Sort(int count, SortKey key, int order = kSortAscending) {
    // Starts at -99, so a call that never writes its status cannot pass a comparison with
    // kStoreOk.
    int status = -99;
    SortRecords(rig.store, count, FileArray, order, key, status);
    return status;
  }
  std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    // Reads each element's text and decodes its name field, with elements counted from 1 as in
    // SortRecords.
    for (int k = 1; k <= count; ++k) names.emplace_back(FileRowView(rig.Text(FileArray, k)).Name());
    return names;
  }
  void ExpectOwnersInStep(int count) {
    // Element 0 is included and must keep its owner word even though it never takes part in a
    // sort. The store writes the owner as the element times the 5-byte entry size, so element 4's
    // record must carry 20.
    for (int k = 0; k <= count; ++k) {
      const IndexEntry entry = rig.Entry(FileArray, k);
      // An entry with offset 0 has no record, so there is no header to read.
      if (entry.offset == 0) continue;
      uint8_t state = 0;
      uint16_t word = 0;
      rig.RecordHeader(FileArray, entry, state, word);
      ASSERT_EQ(5 * k, word) << "element " << k;
    }
  }

  StoreRig rig{600000};
};

// Names the two instantiations after the placement, so failures read as Conventional or Expanded.
INSTANTIATE_TEST_SUITE_P(Both, SortTest,
                         ::testing::Values(kStoreAllocateConventional, kStoreAllocateExpanded),
                         [](const auto& info) {
                           return info.param == kStoreAllocateConventional ? "Conventional" : "Expanded";
                         });

TEST_P(SortTest, SmallCounts) {
  Allocate(10);
  Fill({FileRecordOf("B.EXE"), FileRecordOf("A.EXE"), FileRecordOf("C.EXE")});
  const IndexEntry first = rig.Entry(FileArray, 1);
  // Counts 0 and 1 have nothing to order but must still report success, and element 1's entry must
  // come out unchanged.
  EXPECT_EQ(kStoreOk, Sort(0, kSortByName));
  EXPECT_EQ(kStoreOk, Sort(1, kSortByName));
  EXPECT_EQ(first, rig.Entry(FileArray, 1));
  // Count 2 orders only B.EXE and A.EXE. C.EXE in element 3 stays where it is and is already in
  // order.
  EXPECT_EQ(kStoreOk, Sort(2, kSortByName));
  EXPECT_EQ((std::vector<std::string>{"A.EXE", "B.EXE", "C.EXE"}), Names(3));
  const IndexEntry second = rig.Entry(FileArray, 2);
  EXPECT_EQ(kStoreOk, Sort(2, kSortByName));  // already in order: nothing moves
  EXPECT_EQ(second, rig.Entry(FileArray, 2));
  ExpectOwnersInStep(3);
}

TEST_P(SortTest, NamesDatesTimesAndPaths) {
  Allocate(10);
  Fill({FileRecordOf("Z.COM", RecordDate{12, 24, 1992}, RecordTime{5, 0, 0}, "C:\\B\\"),
        FileRecordOf("AB.EXE", RecordDate{1, 5, 1993}, RecordTime{23, 0, 0}, "C:\\A\\B\\"),
        FileRecordOf("A.EXE", RecordDate{6, 1, 2001}, RecordTime{}, "C:\\A\\"),
        FileRecordOf("B.ZIP", RecordDate{6, 1, 1999}, RecordTime{12, 0, 0}, "C:\\")});
  // Each sort starts from the order the previous sort left. None of these four records tie on any
  // key, so every expected order is fully fixed.
  ASSERT_EQ(kStoreOk, Sort(4, kSortByName));
  EXPECT_EQ((std::vector<std::string>{"A.EXE", "AB.EXE", "B.ZIP", "Z.COM"}), Names(4));
  // By year, month and day: 1992, 1993, 1999, 2001.
  ASSERT_EQ(kStoreOk, Sort(4, kSortByDate));
  EXPECT_EQ((std::vector<std::string>{"Z.COM", "AB.EXE", "B.ZIP", "A.EXE"}), Names(4));
  // The times are A.EXE 00:00, Z.COM 05:00, B.ZIP 12:00 and AB.EXE 23:00.
  ASSERT_EQ(kStoreOk, Sort(4, kSortByTime));
  EXPECT_EQ((std::vector<std::string>{"A.EXE", "Z.COM", "B.ZIP", "AB.EXE"}), Names(4));
  // The paths come out as C:\, C:\A\, C:\A\B\, then C:\B\, where the fourth byte A sorts before B.
  ASSERT_EQ(kStoreOk, Sort(4, kSortByDirPath));
  EXPECT_EQ((std::vector<std::string>{"B.ZIP", "A.EXE", "AB.EXE", "Z.COM"}), Names(4));
  ASSERT_EQ(kStoreOk, Sort(4, kSortByName, kSortDescending));
  EXPECT_EQ((std::vector<std::string>{"Z.COM", "B.ZIP", "AB.EXE", "A.EXE"}), Names(4));
  ExpectOwnersInStep(4);
}

// F10 orders by year, then month, then day, then the time of day, across
// every year DOS keeps; F9 by the time of day alone.
TEST_P(SortTest, DatesOrderByYearMonthDayThenTime) {
  Allocate(20);
  struct Dated {
    const char* name;
    int year, month, day, hour;
  };
  // In the order F10 must give.
  const Dated dated[] = {
      {"Y1980.DAT", 1980, 12, 31, 0}, {"Y1999A.DAT", 1999, 1, 2, 0},  {"Y1999B.DAT", 1999, 2, 1, 0},
      {"Y2000.DAT", 2000, 1, 1, 0},   {"Y2026A.DAT", 2026, 5, 7, 8},  {"Y2026B.DAT", 2026, 5, 7, 9},
      {"Y2043.DAT", 2043, 12, 31, 23}, {"Y2044.DAT", 2044, 1, 1, 0}, {"Y2107.DAT", 2107, 1, 1, 0},
  };
  const int count = static_cast<int>(std::size(dated));
  std::vector<std::string> expected, records;
  for (const Dated& d : dated) expected.push_back(d.name);
  // Filled back to front, with the two 1999 files and the two 2026 files
  // swapped, so no element starts where it belongs.
  for (int k = count - 1; k >= 0; --k) {
    const Dated& d = dated[k];
    records.push_back(FileRecordOf(d.name, RecordDate{d.month, d.day, d.year}, RecordTime{d.hour, 0, 0}));
  }
  // Reversed, elements 7 and 8 hold Y1999B and Y1999A, and elements 4 and 5 hold Y2026B and
  // Y2026A. The swaps flip each pair, so for example Y1999A sits in element 7 although it belongs
  // in element 2.
  std::swap(records[count - 2], records[count - 3]);
  std::swap(records[3], records[4]);
  Fill(records);
  ASSERT_EQ(kStoreOk, Sort(count, kSortByDate));
  EXPECT_EQ(expected, Names(count));
  // Descending must give the exact reverse, since no two of these dates with times are equal.
  ASSERT_EQ(kStoreOk, Sort(count, kSortByDate, kSortDescending));
  EXPECT_EQ(std::vector<std::string>(expected.rbegin(), expected.rend()), Names(count));
  // By time of day alone: midnight first (its order among equal times is
  // not fixed), then 08:00, 09:00 and 23:00.
  ASSERT_EQ(kStoreOk, Sort(count, kSortByTime));
  // Six files share 00:00, so only the last three places are fixed.
  const std::vector<std::string> byTime = Names(count);
  EXPECT_EQ((std::vector<std::string>{"Y2026A.DAT", "Y2026B.DAT", "Y2043.DAT"}),
            std::vector<std::string>(byTime.end() - 3, byTime.end()));
  ExpectOwnersInStep(count);
}

TEST_P(SortTest, ShortRecordsAndEmptyElementsSortFirst) {
  Allocate(10);
  Fill({"abc", "ab", "a", "b"});
  // Element 5 has no record: its key is empty like the one of "a" from 2.
  ASSERT_EQ(kStoreOk, Sort(5, SortKey{2, 5}));
  std::vector<std::string> texts;
  for (int k = 1; k <= 5; ++k) texts.push_back(rig.Text(FileArray, k));
  // Keys "", "", "" (in any order), then "b" and "bc".
  std::vector<std::string> firstThree(texts.begin(), texts.begin() + 3);
  // Sorted before the comparison, so the check holds whatever order the three empty keys come out
  // in.
  std::sort(firstThree.begin(), firstThree.end());
  EXPECT_EQ((std::vector<std::string>{"", "a", "b"}), firstThree);
  EXPECT_EQ("ab", texts[3]);
  EXPECT_EQ("abc", texts[4]);
  ExpectOwnersInStep(5);
}

TEST_P(SortTest, OnlyElementsOneToCountTakePart) {
  Allocate(10);
  // Elements 0 and 5 lie just outside 1..4 and must keep their texts. The key 0 in element 5 would
  // sort before all four if it took part.
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 0, "zero"));
  Fill({"d", "c", "b", "a", "0"});
  ASSERT_EQ(kStoreOk, Sort(4, SortKey{1, 1}));
  EXPECT_EQ("zero", rig.Text(FileArray, 0));
  EXPECT_EQ("a", rig.Text(FileArray, 1));
  EXPECT_EQ("d", rig.Text(FileArray, 4));
  EXPECT_EQ("0", rig.Text(FileArray, 5));
}

TEST_P(SortTest, FailuresChangeNothing) {
  Allocate(10);
  Fill({"b", "a"});
  // Count 11 exceeds the capacity of 10 and must fail before any record moves.
  EXPECT_EQ(kStoreBadElement, Sort(11, SortKey{1, 1}));
  EXPECT_EQ("b", rig.Text(FileArray, 1));
  int status = 0;
  // DirArray was never allocated in this rig, and 20 is past the slot range. Both report the same
  // not-allocated status.
  SortRecords(rig.store, 2, DirArray, kSortAscending, 1, 1, status);
  EXPECT_EQ(kStoreNotAllocated, status);
  SortRecords(rig.store, 2, 20, kSortAscending, 1, 1, status);
  EXPECT_EQ(kStoreNotAllocated, status);
  EXPECT_EQ("b", rig.Text(FileArray, 1));
}

TEST_P(SortTest, StoreWorksOnAfterASort) {
  Allocate(100);
  std::vector<std::string> records;
  // 37 and 60 share no factor, so k*37 mod 60 visits each of 0..59 exactly once. This gives 60
  // distinct names in a shuffled order.
  for (int k = 0; k < 60; ++k) records.push_back(FileRecordOf("F" + std::to_string((k * 37) % 60) + ".EXE"));
  Fill(records);
  ASSERT_EQ(kStoreOk, Sort(60, kSortByName));
  ExpectOwnersInStep(60);
  const std::vector<std::string> sorted = Names(60);
  ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  // Remove, replace and compact: every record is still where its number says.
  ASSERT_EQ(kStoreOk, rig.Delete(FileArray, 1));
  // After the removal, element 10 holds what was the 11th sorted name, and this Put replaces it.
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 10, FileRecordOf("NEW.EXE")));
  StoreFigures figures;
  // Info compacts the array, which moves record texts and finds each index entry through the owner
  // words the sort kept up to date.
  ASSERT_EQ(kStoreOk, rig.Info(FileArray, figures));
  std::vector<std::string> expected(sorted.begin() + 1, sorted.end());
  expected[9] = "NEW.EXE";
  EXPECT_EQ(expected, Names(59));
  // Element 60 is empty after the removal, so it is skipped.
  ExpectOwnersInStep(60);
}

TEST_P(SortTest, ThousandsOfRecordsInEveryKindOfOrder) {
  constexpr int kCount = 4000;
  Allocate(kCount);
  // A fixed seed makes the random and few-values shapes the same on every run.
  std::mt19937 random(7);
  struct Shape {
    const char* name;
    std::function<int(int)> value;
  };
  const Shape shapes[] = {
      {"ascending", [](int k) { return k; }},
      {"descending", [](int k) { return kCount - k; }},
      {"all equal", [](int) { return 5; }},
      {"organ pipe", [](int k) { return std::min(k, kCount - k); }},
      {"sawtooth", [](int k) { return k % 17; }},
      {"random", [&](int) { return static_cast<int>(random() % 1000); }},
      {"few values", [&](int) { return static_cast<int>(random() % 3); }},
  };
  for (const Shape& shape : shapes) {
    // Emptying reformats the array, so each shape starts with fresh blocks and an empty index.
    ASSERT_EQ(kStoreOk, rig.Control(kStoreEmpty, FileArray));
    std::vector<std::string> keys;
    for (int k = 1; k <= kCount; ++k) {
      char key[16];
      std::snprintf(key, sizeof key, "%06d", shape.value(k));
      // The six-digit value is the key. The suffix .k makes every text unique, so the multiset
      // check below catches a lost or doubled record.
      keys.push_back(std::string(key) + "." + std::to_string(k));
      ASSERT_EQ(kStoreOk, rig.Put(FileArray, k, keys.back()));
    }
    ASSERT_EQ(kStoreOk, Sort(kCount, SortKey{1, 6})) << shape.name;
    std::vector<std::string> got;
    for (int k = 1; k <= kCount; ++k) got.push_back(rig.Text(FileArray, k));
    for (int k = 1; k < kCount; ++k) {
      // Only the six key bytes must be in order; records with equal keys may come out in any
      // order.
      ASSERT_LE(got[k - 1].substr(0, 6), got[k].substr(0, 6)) << shape.name << " at " << k;
    }
    std::sort(keys.begin(), keys.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(keys, got) << shape.name;  // every record exactly once
    ASSERT_NO_FATAL_FAILURE(ExpectOwnersInStep(kCount)) << shape.name;
  }
}

// The sort as it first was: partitions around the middle element, the
// pivot staying in place during the scans. Any order it gives is sorted; the
// sort must give the same texts wherever keys differ.
class MiddlePivotModel {
 public:
  MiddlePivotModel(std::vector<std::string> records, SortKey key, bool descending)
      : records_(std::move(records)), key_(key), descending_(descending) {}

  // Keeps a stack of exclusive upper bounds. The range worked on is lo..hi-1, where hi is either
  // count+1 or a pivot already in its final place. A range of fewer than three elements is
  // finished directly, swapping two if needed, and lo then jumps past hi. Larger ranges are
  // partitioned, and the pivot's place is pushed so the left part goes first. For example, with 5
  // records, 1..5 places its pivot at 3, then 1..2 and 4..5 follow.
  std::vector<std::string> Sorted() {
    const int count = static_cast<int>(records_.size());
    std::vector<int> pending{count + 1};
    int lo = 1;
    while (!pending.empty()) {
      const int hi = pending.back();
      if (hi - lo < 3) {
        if (hi - lo == 2 && Compare(lo, lo + 1) > 0) std::swap(At(lo), At(lo + 1));
        lo = hi + 1;
        pending.pop_back();
        continue;
      }
      pending.push_back(Partition(lo, hi));
    }
    return records_;
  }

  // Cuts the key bytes out with the shared test helper, so the model's order and the final checks
  // compare the same bytes.
  std::string KeyOf(const std::string& record) const {
    return SortKeyText(record, key_);
  }

 private:
  std::string& At(int element) { return records_[static_cast<size_t>(element - 1)]; }
  // Equal positions compare as equal without reading keys, which lets both scans pass over the
  // pivot. Descending order negates the result.
  int Compare(int a, int b) {
    if (a == b) return 0;
    const int order = KeyOf(At(a)).compare(KeyOf(At(b)));
    return descending_ ? -order : order;
  }
  // The pivot is the middle of lo..hi-1. i climbs over elements not above the pivot and j falls
  // over elements not below it, swapping stray pairs until the two meet at met. The pivot then
  // goes to met-1 if it lies before met, otherwise to met. For keys c, a, b in 1..3 with pivot 2:
  // i stops at c, j falls to 1, so met is 1, place is 1, and a moves to the front.
  int Partition(int lo, int hi) {
    const int pivot = (lo - 1 + hi) / 2;
    int i = lo - 1, j = hi, met = 0;
    for (;;) {
      bool stop = false;
      do {
        if (++i == j) stop = true;
      } while (!stop && Compare(i, pivot) <= 0);
      if (stop) {
        met = i;
        break;
      }
      do {
        if (--j == i) stop = true;
      } while (!stop && Compare(j, pivot) >= 0);
      if (stop) {
        met = j;
        break;
      }
      std::swap(At(i), At(j));
    }
    const int place = met > pivot ? met - 1 : met;
    if (place != pivot) std::swap(At(pivot), At(place));
    return place;
  }

  std::vector<std::string> records_;
  SortKey key_;
  bool descending_;
};

TEST_P(SortTest, SameOrderAsTheMiddlePivotSortWhereKeysDiffer) {
  constexpr int kCount = 1500;
  Allocate(kCount);
  std::mt19937 random(12);
  struct Case {
    const char* what;
    SortKey key;
    int order;
    int values;  // distinct key characters: few means many ties
  };
  const Case cases[] = {
      {"two values", SortKey{2, 3}, kSortAscending, 2},
      {"five values, descending", SortKey{2, 3}, kSortDescending, 5},
      {"short keys among longer ones", SortKey{3, 4}, kSortAscending, 3},
      {"many values", SortKey{1, 6}, kSortDescending, 26},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(kStoreOk, rig.Control(kStoreEmpty, FileArray));
    std::vector<std::string> records;
    for (int k = 1; k <= kCount; ++k) {
      // Records of 0 to 7 characters: some end before or inside the key.
      std::string record;
      // Records run 0 to 7 bytes while the keys span bytes 2..4, 3..6 or 1..6, so records end
      // before, inside or after their key.
      const int length = static_cast<int>(random() % 8);
      for (int i = 0; i < length; ++i) record.push_back(static_cast<char>('a' + random() % c.values));
      // Non-empty records get #k so each text is unique. An empty text gives an empty key.
      records.push_back(record + (record.empty() ? "" : "#" + std::to_string(k)));
      ASSERT_EQ(kStoreOk, rig.Put(FileArray, k, records.back()));
    }
    MiddlePivotModel model(records, c.key, c.order == kSortDescending);
    std::vector<std::string> expectedKeys, gotKeys;
    // The model sorts its own copy. Only the sequences of keys are compared, since records with
    // equal keys may come out in a different order.
    for (const std::string& record : model.Sorted()) expectedKeys.push_back(model.KeyOf(record));
    ASSERT_EQ(kStoreOk, Sort(kCount, c.key, c.order)) << c.what;
    std::vector<std::string> got;
    for (int k = 1; k <= kCount; ++k) got.push_back(rig.Text(FileArray, k));
    for (const std::string& record : got) gotKeys.push_back(model.KeyOf(record));
    EXPECT_EQ(expectedKeys, gotKeys) << c.what;
    std::sort(got.begin(), got.end());
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, got) << c.what;  // every record exactly once
    ASSERT_NO_FATAL_FAILURE(ExpectOwnersInStep(kCount)) << c.what;
  }
}

TEST(SortExpandedTest, NeedsConventionalMemoryForTheIndexCopy) {
  StoreRig rig(400000, dos::EmsConfig{}, 0);  // DOS has nothing to give
  // The three-page array holds a small index, but the sort needs conventional memory for the index
  // copy. This rig cannot give that, so the sort reports kStoreFull and element 1 keeps its text.
  ASSERT_EQ(kStoreOk, rig.Allocate(kStoreAllocateExpanded, FileArray, 3 * 16384, 10));
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 1, "b"));
  ASSERT_EQ(kStoreOk, rig.Put(FileArray, 2, "a"));
  int status = 0;
  SortRecords(rig.store, 2, FileArray, kSortAscending, 1, 1, status);
  EXPECT_EQ(kStoreFull, status);
  EXPECT_EQ("b", rig.Text(FileArray, 1));
}

TEST(SortExpandedTest, GivesTheIndexCopyBackAndLeavesTheIndexMapped) {
  StoreRig rig;
  // 392192 bytes round up to 24 pages. 4001 entries of 5 bytes need 20005 bytes, so the index
  // spans more than one page.
  ASSERT_EQ(kStoreOk, rig.Allocate(kStoreAllocateExpanded, FileArray, 392192, 4000));
  for (int k = 1; k <= 300; ++k) ASSERT_EQ(kStoreOk, rig.Put(FileArray, k, std::to_string(1000 - k)));
  // An unchanged DOS block count shows that the index copy was given back.
  const int blocksBefore = rig.dos.AllocatedBlockCount();
  int status = 0;
  SortRecords(rig.store, 300, FileArray, kSortAscending, 1, 3, status);
  ASSERT_EQ(kStoreOk, status);
  EXPECT_EQ(blocksBefore, rig.dos.AllocatedBlockCount());
  // After the sort, the four physical pages must show logical pages 0..3 of this array's handle
  // again.
  for (int page = 0; page < 4; ++page) {
    uint16_t handle = 0, logical = 0;
    ASSERT_TRUE(rig.expanded.MappedAt(page, handle, logical));
    EXPECT_EQ(rig.Slot(FileArray).emsHandle, handle);
    EXPECT_EQ(page, logical);
  }
  // The texts run from 999 down to 700, and the three-byte key sorts them ascending, so 700 comes
  // first.
  EXPECT_EQ("700", rig.Text(FileArray, 1));
}

}  // namespace
}  // namespace quirval::catalogue
