/*
 * Tests for the expanded-memory driver: what a default, an absent or a sized driver reports, how
 * allocation refuses requests, how windows show logical pages, when pages take host memory, and
 * how the size is read from QUIRVAL_EMS_KB. Each test builds its own Ems, so no state carries from
 * one test to the next. Page counts follow from the size in kilobytes at 16 KB a page, as the 64
 * KB and 4-page configuration shows.
 */
#include "testing/scoped_environment_test_support.h"
#include "dos/ems.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quirval::dos {
namespace {

TEST(EmsTest, DefaultDriverAnswersItsFigures) {
  // With no configuration the driver is present and sized at 128 pages, all free.
  Ems ems;
  ASSERT_TRUE(ems.DevicePresent());
  EXPECT_EQ(kEmsOk, ems.Status());
  uint16_t segment = 0, freePages = 0, totalPages = 0;
  uint8_t version = 0;
  EXPECT_EQ(kEmsOk, ems.PageFrame(segment));
  EXPECT_EQ(0xD000, segment);
  EXPECT_EQ(kEmsOk, ems.PageCounts(freePages, totalPages));
  EXPECT_EQ(128, totalPages);
  EXPECT_EQ(128, freePages);
  EXPECT_EQ(kEmsOk, ems.Version(version));
  EXPECT_EQ(0x40, version);
}

TEST(EmsTest, NoDriverAnswersErrors) {
  // A size of zero kilobytes means no driver, so every call below fails instead of reporting
  // figures.
  Ems ems(EmsConfig{0});
  EXPECT_FALSE(ems.DevicePresent());
  uint16_t value = 0, other = 0;
  uint8_t version = 0;
  EXPECT_NE(kEmsOk, ems.Status());
  EXPECT_NE(kEmsOk, ems.PageFrame(value));
  EXPECT_NE(kEmsOk, ems.PageCounts(value, other));
  EXPECT_NE(kEmsOk, ems.Allocate(1, value));
  EXPECT_NE(kEmsOk, ems.Version(version));
}

TEST(EmsTest, AllocationErrors) {
  EmsConfig config;
  config.kilobytes = 64;  // 4 pages
  config.handles = 2;
  Ems ems(config);
  uint16_t handle = 0, second = 0, third = 0;
  // The checks run in order: zero pages, then more than the total, then more than what is free.
  // The size-5 request against 4 pages fails on the total even when all 4 are free.
  EXPECT_EQ(kEmsZeroPages, ems.Allocate(0, handle));
  EXPECT_EQ(kEmsMoreThanTotal, ems.Allocate(5, handle));
  ASSERT_EQ(kEmsOk, ems.Allocate(3, handle));
  EXPECT_GE(handle, 1);
  // With 3 of 4 pages taken, 2 more exceed the free count but not the total, so the error names
  // the free pages.
  EXPECT_EQ(kEmsMoreThanFree, ems.Allocate(2, second));
  ASSERT_EQ(kEmsOk, ems.Allocate(1, second));
  EXPECT_NE(handle, second);
  // All 4 pages are now held, so even one more page is more than free.
  EXPECT_EQ(kEmsMoreThanFree, ems.Allocate(1, third));
  ASSERT_EQ(kEmsOk, ems.Release(second));
  ASSERT_EQ(kEmsOk, ems.Release(handle));
  uint16_t freePages = 0, totalPages = 0;
  ems.PageCounts(freePages, totalPages);
  EXPECT_EQ(4, freePages);
  // A released handle is no longer valid, and handle 0 is never a valid allocation.
  EXPECT_EQ(kEmsInvalidHandle, ems.Release(handle));  // twice
  EXPECT_EQ(kEmsInvalidHandle, ems.Release(0));
  // Handles run out before pages do.
  ASSERT_EQ(kEmsOk, ems.Allocate(1, handle));
  ASSERT_EQ(kEmsOk, ems.Allocate(1, second));
  // With the limit at 2 handles, the third allocation fails on handles even though 2 pages are
  // still free.
  EXPECT_EQ(kEmsNoMoreHandles, ems.Allocate(1, third));
}

TEST(EmsTest, MappingShowsTheSamePageInEveryWindow) {
  Ems ems;
  uint16_t handle = 0;
  ASSERT_EQ(kEmsOk, ems.Allocate(2, handle));
  // The frame has windows 0 to 3, so 4 is out of range; the handle owns logical pages 0 and 1, so
  // 2 is out of range.
  EXPECT_EQ(kEmsPhysicalPageOutOfRange, ems.Map(4, 0, handle));
  EXPECT_EQ(kEmsLogicalPageOutOfRange, ems.Map(0, 2, handle));
  // Only one handle is allocated here, so handle + 1 names none.
  EXPECT_EQ(kEmsInvalidHandle, ems.Map(0, 0, handle + 1));
  ASSERT_EQ(kEmsOk, ems.Map(0, 1, handle));
  ems.PhysicalPage(0)[100] = 0x5A;
  // Logical page 1 now sits in windows 0 and 3 together, so the byte written through window 0
  // reads back through window 3.
  ASSERT_EQ(kEmsOk, ems.Map(3, 1, handle));
  EXPECT_EQ(0x5A, ems.PhysicalPage(3)[100]);
  ASSERT_EQ(kEmsOk, ems.Map(0, 0, handle));
  // Mapping logical page 0 into window 0 replaces page 1 there, so the byte written earlier is not
  // seen.
  EXPECT_NE(0x5A, ems.PhysicalPage(0)[100]);
  uint16_t mappedHandle = 0, logical = 0;
  ASSERT_TRUE(ems.MappedAt(3, mappedHandle, logical));
  EXPECT_EQ(handle, mappedHandle);
  EXPECT_EQ(1, logical);
  // Shows is true only when window, handle and logical page all match, and false for a window past
  // the frame.
  EXPECT_TRUE(ems.Shows(3, handle, 1));
  EXPECT_FALSE(ems.Shows(3, handle, 0));
  EXPECT_FALSE(ems.Shows(3, static_cast<uint16_t>(handle + 1), 1));
  EXPECT_FALSE(ems.Shows(4, handle, 1));
  // Unmapped windows read FFh and forget what is written to them.
  ASSERT_EQ(kEmsOk, ems.Map(3, kEmsUnmapPage, handle));
  EXPECT_FALSE(ems.MappedAt(3, mappedHandle, logical));
  EXPECT_FALSE(ems.Shows(3, handle, 1));
  // A write to an unmapped window is discarded; it still reads FFh afterwards.
  ems.PhysicalPage(3)[0] = 0;
  EXPECT_EQ(0xFF, ems.PhysicalPage(3)[0]);
  // Releasing the handle empties its windows.
  ASSERT_EQ(kEmsOk, ems.Release(handle));
  // Window 0 held the handle's page 0, and releasing the handle leaves it unmapped.
  EXPECT_FALSE(ems.MappedAt(0, mappedHandle, logical));
  EXPECT_FALSE(ems.Shows(0, handle, 0));
}

// Pages take memory only once a window shows them; what a fresh page reads
// (leftovers) is the same whether it was just allocated or used before.
TEST(EmsTest, PagesTakeMemoryWhenFirstShown) {
  EmsConfig config;
  // The largest size is used because the test allocates 2048 pages from one handle.
  config.kilobytes = kEmsMaxKilobytes;
  Ems ems(config);
  EXPECT_EQ(0, ems.ResidentPages());
  uint16_t handle = 0;
  ASSERT_EQ(kEmsOk, ems.Allocate(2048, handle));
  ASSERT_EQ(kEmsOk, ems.Map(0, 7, handle));
  ASSERT_EQ(kEmsOk, ems.Map(1, 2047, handle));
  EXPECT_EQ(0, ems.ResidentPages());  // mapping alone costs nothing

  // Reading a window is what makes its page resident; this read takes the count from 0 to 1.
  const uint8_t* fresh = ems.PhysicalPage(0);
  EXPECT_EQ(1, ems.ResidentPages());
  // Every byte of a fresh page reads E5h.
  for (uint32_t i = 0; i < kEmsPageBytes; ++i) ASSERT_EQ(0xE5, fresh[i]) << i;
  ems.PhysicalPage(1)[kEmsPageBytes - 1] = 0x11;
  EXPECT_EQ(2, ems.ResidentPages());
  // Window 2 gets logical page 2047, which is already resident through window 1, so the count
  // stays at 2 and the byte written there is seen.
  ASSERT_EQ(kEmsOk, ems.Map(2, 2047, handle));
  EXPECT_EQ(0x11, ems.PhysicalPage(2)[kEmsPageBytes - 1]);
  EXPECT_EQ(2, ems.ResidentPages());

  // Released pages give their memory back; the next owner reads leftovers.
  ASSERT_EQ(kEmsOk, ems.Release(handle));
  // Release returns every resident page of the handle, bringing the count back to 0.
  EXPECT_EQ(0, ems.ResidentPages());
  ASSERT_EQ(kEmsOk, ems.Allocate(2048, handle));
  ASSERT_EQ(kEmsOk, ems.Map(0, 2047, handle));
  // A page that was written and then released reads the same E5h fill as a fresh one, not the 0x11
  // written before.
  EXPECT_EQ(0xE5, ems.PhysicalPage(0)[kEmsPageBytes - 1]);
}

TEST(EmsTest, SizeFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    uint32_t kilobytes;
  };
  // Unset, non-numeric, negative and empty values all fall back to 2048 KB; "0" is kept as no
  // driver; a value above the maximum is clamped to kEmsMaxKilobytes.
  const Case cases[] = {
      {std::nullopt, 2048}, {"0", 0},          {"1024", 1024},      {"100000", kEmsMaxKilobytes},
      {"abc", 2048},        {"-16", 2048},     {"", 2048},
  };
  for (const Case& c : cases) {
    // ScopedEnvironment sets the variable, or clears it when the value is nullopt, for the life of
    // this loop iteration.
    testing_support::ScopedEnvironment variable("QUIRVAL_EMS_KB", c.value);
    EXPECT_EQ(c.kilobytes, Ems::ConfigFromEnvironment().kilobytes) << c.value.value_or("(unset)");
  }
  // 40 KB holds two whole 16 KB pages, and the 8 KB left over is dropped.
  testing_support::ScopedEnvironment variable("QUIRVAL_EMS_KB", "40");  // rounded down to 2 pages
  Ems ems(Ems::ConfigFromEnvironment());
  uint16_t freePages = 0, totalPages = 0;
  ems.PageCounts(freePages, totalPages);
  EXPECT_EQ(2, totalPages);
}

}  // namespace
}  // namespace quirval::dos
