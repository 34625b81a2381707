/*
 * Pins down what HVArray promises callers, for four-byte offsets and 18-byte hits. The tests fill
 * arrays through Add or AddAll, then compare count, capacity, cursor and block size with worked
 * figures and read the elements back. A block holds one slot more than the capacity, so byte
 * counts are (capacity + 1) * sizeof(T). Growth tests run once per record type, with Numbered
 * supplying values that tell positions apart, and a scoped HeapLimit makes reallocation fail on
 * demand. Since the cursor and the block carry over from one call to the next, the order of calls
 * within a test matters.
 */
#include "engine/hvarray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "engine/search_hit.h"

namespace {

using fylex_test::Elements;
using fylex_test::HeapLimit;
using fylex_test::Hit;

using Offsets = HVArray<std::int32_t>;
using HitArray = HVArray<SearchHit>;

// Reads any slot of the block, also those beyond the count, to see how a new block is filled.
template <typename T>
class SlotReader : public HVArray<T> {
 public:
  // The base class depends on T, so its member is found only through `this->`. There is no range
  // check here: callers may go up to and including GetCapacity(), which is the spare slot.
  const T& Slot(std::int32_t slot) const { return this->data[slot]; }
};

Offsets MakeOffsets(const std::vector<std::int32_t>& values) {
  Offsets array;
  // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
  // function that answers an array. A refused Add is reported and the loop goes on.
  for (const std::int32_t value : values) EXPECT_EQ(array.Add(value), 1);
  return array;
}

// A distinct hit for each number, so that equality and order can be told apart.
SearchHit NumberedHit(std::int32_t n) {
  // For n = 3 this gives entry 3, start 30, end 39, match offset 33 and length 4. The length
  // repeats every seven numbers, but the other four fields already differ for each n.
  return Hit(n, 10 * n, 10 * n + 9, 10 * n + 3, static_cast<std::int16_t>(1 + n % 7));
}

// The entry of -1 is what tells a default hit from zeroed memory, so a block that was merely
// zero-filled does not pass.
bool IsDefaultHit(const SearchHit& hit) {
  return hit.entry == -1 && hit.entryStart == 0 && hit.entryEnd == 0 && hit.matchOffset == 0 && hit.matchLength == 0;
}

TEST(HVArrayTest, NewOffsetArrayIsEmptyWithRoomFor2000) {
  const Offsets array;
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_TRUE(array.IsEmpty());
  EXPECT_EQ(array.GetCursor(), -1);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.GetDelta(), 1000);
  // 2001 slots of 4 bytes: room for 2000 elements and the spare.
  EXPECT_EQ(array.GetBlockBytes(), 8004u);
}

TEST(HVArrayTest, NewHitArrayIsEmptyWithRoomFor2000) {
  const HitArray array;
  // The block sizes expected for hits rest on this: 2001 * 18 = 36018. As 18 is no multiple of
  // four, hits in an array cannot all start on a four-byte boundary, so code that takes pointers
  // to their fields needs care.
  EXPECT_EQ(sizeof(SearchHit), 18u);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetCursor(), -1);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.GetBlockBytes(), 36018u);
}

TEST(HVArrayTest, FirstAddSetsCursorToZero) {
  Offsets array;
  EXPECT_EQ(array.Add(42), 1);
  EXPECT_EQ(array.GetCount(), 1);
  EXPECT_FALSE(array.IsEmpty());
  EXPECT_EQ(array.GetCursor(), 0);
  EXPECT_EQ(array[0], 42);
  EXPECT_EQ(array.Add(43), 1);
  EXPECT_EQ(array.GetCursor(), 0) << "only the first Add moves the cursor";

  HitArray hits;
  EXPECT_EQ(hits.Add(NumberedHit(1)), 1);
  EXPECT_EQ(hits.GetCursor(), 0);
  EXPECT_EQ(hits[0], NumberedHit(1));
}

TEST(HVArrayTest, FreshHitBlockHoldsDefaultHitInEverySlotIncludingTheSpare) {
  const SlotReader<SearchHit> array;
  // The bound is inclusive: slot 2000, one past the last usable element, is the spare and must
  // hold a default hit too.
  for (std::int32_t slot = 0; slot <= array.GetCapacity(); ++slot) {
    ASSERT_TRUE(IsDefaultHit(array.Slot(slot))) << "slot " << slot;
  }
  EXPECT_TRUE(IsDefaultHit(array.GetSpareSlot()));
  // The braces make a copy of the field. EXPECT_EQ takes its arguments by reference, and a
  // reference should not be bound to a field of a record that may lie unaligned.
  EXPECT_EQ(std::int32_t{array.GetSpareSlot().entry}, -1);
}

TEST(HVArrayTest, FreshOffsetBlockIsZeroFilled) {
  const SlotReader<std::int32_t> array;
  for (std::int32_t slot = 0; slot <= array.GetCapacity(); ++slot) ASSERT_EQ(array.Slot(slot), 0) << "slot " << slot;
  EXPECT_EQ(array.GetSpareSlot(), 0);
}

TEST(HVArrayTest, FlushWithReleaseGivesAFreshDefaultFilledBlock) {
  SlotReader<SearchHit> array;
  // 2500 hits force one growth to 3000 and overwrite the first 2001 slots. The checks after Flush
  // therefore fail if the old block, or its old contents, were still in place.
  for (std::int32_t n = 0; n < 2500; ++n) ASSERT_EQ(array.Add(NumberedHit(n)), 1);
  array.Flush(1);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.GetBlockBytes(), 36018u);
  for (std::int32_t slot = 0; slot <= array.GetCapacity(); ++slot) {
    ASSERT_TRUE(IsDefaultHit(array.Slot(slot))) << "slot " << slot;
  }
}

// The growth steps must hold for both record sizes.
template <typename T>
class HVArrayGrowthTest : public testing::Test {};

// Only declared here; each record type needs its own specialization, and a type added to
// RecordTypes without one fails at link time.
template <typename T>
T Numbered(std::int32_t n);
// 7n + 1 is not zero for any n from 0 up, so a slot that still has its zero fill cannot pass for a
// stored element.
template <>
std::int32_t Numbered<std::int32_t>(std::int32_t n) {
  return 7 * n + 1;
}
template <>
SearchHit Numbered<SearchHit>(std::int32_t n) {
  return NumberedHit(n);
}

using RecordTypes = testing::Types<std::int32_t, SearchHit>;
// Must stand before the first TYPED_TEST of the suite. The list goes in through an alias because
// the preprocessor would split it at its comma into two macro arguments.
TYPED_TEST_SUITE(HVArrayGrowthTest, RecordTypes);

TYPED_TEST(HVArrayGrowthTest, GrowsBy1000AtTheBoundaryAndKeepsEveryElement) {
  HVArray<TypeParam> array;
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  EXPECT_EQ(array.GetCapacity(), 2000) << "2000 elements fit without growing";

  // Growth happens in the Add that finds the array full, not in the one that fills it. The block
  // then has 3001 slots: 12004 bytes for offsets, 54018 for hits.
  ASSERT_EQ(array.Add(Numbered<TypeParam>(2000)), 1);
  EXPECT_EQ(array.GetCount(), 2001);
  EXPECT_EQ(array.GetCapacity(), 3000);
  EXPECT_EQ(array.GetBlockBytes(), 3001 * sizeof(TypeParam));
  // Reallocation may move the block, so every element is read again, not just the new one.
  for (std::int32_t n = 0; n <= 2000; ++n) ASSERT_EQ(array[n], Numbered<TypeParam>(n)) << "element " << n;

  for (std::int32_t n = 2001; n < 3000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  EXPECT_EQ(array.GetCapacity(), 3000);
  // The second step is what proves growth by a fixed amount: growing by half would also turn 2000
  // into 3000, but would then give 4500 instead of 4000.
  ASSERT_EQ(array.Add(Numbered<TypeParam>(3000)), 1);
  EXPECT_EQ(array.GetCapacity(), 4000);
  EXPECT_EQ(array.GetCount(), 3001);
  for (std::int32_t n = 0; n <= 3000; ++n) ASSERT_EQ(array[n], Numbered<TypeParam>(n)) << "element " << n;
  EXPECT_EQ(array.GetCursor(), 0);
}

TYPED_TEST(HVArrayGrowthTest, FlushKeepsTheGrownBlockUnlessReleased) {
  HVArray<TypeParam> array;
  for (std::int32_t n = 0; n < 2001; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  ASSERT_EQ(array.GetCapacity(), 3000);
  // Moves the cursor from 0 to 1, so that the -1 expected after Flush is seen to come from a
  // cursor that had been stepped.
  array.PostIncrement();

  array.Flush(0);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetCursor(), -1);
  EXPECT_EQ(array.GetCapacity(), 3000);
  EXPECT_EQ(array.GetBlockBytes(), 3001 * sizeof(TypeParam));

  // 2001 elements are one more than a new block holds, so this refill would have to grow if
  // Flush(0) had gone back to the initial size.
  for (std::int32_t n = 0; n < 2001; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  EXPECT_EQ(array.GetCapacity(), 3000) << "refilling the kept block needs no growth";
  array.Flush(1);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetCursor(), -1);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.GetBlockBytes(), 2001 * sizeof(TypeParam));

  // After a Flush the next Add counts as a first one again and takes the cursor from -1 to 0.
  ASSERT_EQ(array.Add(Numbered<TypeParam>(5)), 1);
  EXPECT_EQ(array.GetCursor(), 0);
  EXPECT_EQ(array[0], Numbered<TypeParam>(5));
}

TYPED_TEST(HVArrayGrowthTest, ZeroDeltaMakesAddRefuseWhenFullAndKeepsEverything) {
  HVArray<TypeParam> array;
  array.SetDelta(0);
  EXPECT_EQ(array.GetDelta(), 0);
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  EXPECT_EQ(array.Add(Numbered<TypeParam>(2000)), 0);
  // A second try shows that a refusal leaves the array in a state where the next Add is refused in
  // the same way.
  EXPECT_EQ(array.Add(Numbered<TypeParam>(2001)), 0);
  EXPECT_EQ(array.GetCount(), 2000);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.Grow(), 0);
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array[n], Numbered<TypeParam>(n)) << "element " << n;
}

TYPED_TEST(HVArrayGrowthTest, RefusedReallocationMakesAddReturnZeroAndKeepsEverything) {
  HVArray<TypeParam> array;
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  {
    // The heap grants no block larger than the current one.
    const HeapLimit limit(array.GetBlockBytes());
    // Growing would need 3001 slots while the limit stands at the current 2001, so the
    // reallocation is refused. The count must not have been raised before that is known.
    EXPECT_EQ(array.Add(Numbered<TypeParam>(2000)), 0);
    EXPECT_EQ(array.GetCount(), 2000);
    EXPECT_EQ(array.GetCapacity(), 2000);
    EXPECT_EQ(array.GetBlockBytes(), 2001 * sizeof(TypeParam));
    for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array[n], Numbered<TypeParam>(n)) << "element " << n;
  }
  // Once the heap grants blocks again the same array grows as usual.
  EXPECT_EQ(array.Add(Numbered<TypeParam>(2000)), 1);
  EXPECT_EQ(array.GetCapacity(), 3000);
  for (std::int32_t n = 0; n <= 2000; ++n) ASSERT_EQ(array[n], Numbered<TypeParam>(n)) << "element " << n;
}

TYPED_TEST(HVArrayGrowthTest, AddAllEndsAsTheSameAddsOneByOne) {
  // Elements already held, values added together, the largest block the heap grants (in slots; 0:
  // no limit) while they are added, and the growth step.
  struct Case {
    std::int32_t held;
    std::int32_t added;
    // Counts the spare as well: 3001 granted slots allow a capacity of 3000.
    std::int32_t grantedSlots;
    std::int32_t delta;
  };
  // Expected results follow from the step: 2500 + 3700 = 6200 elements need five steps of 1000,
  // giving 7000, and 1500 + 600 with steps of 250 ends at 2250. The pairs 2000 + 1000 and 2000 +
  // 1001 lie on either side of a boundary: 3000 elements fit a capacity of 3000, one more needs
  // 4000.
  const Case cases[] = {
      {0, 0, 0, 1000},       {0, 1, 0, 1000},       {0, 2000, 0, 1000},    {0, 2001, 0, 1000},
      {1999, 2, 0, 1000},    {2000, 1000, 0, 1000}, {2000, 1001, 0, 1000}, {2500, 3700, 0, 1000},
      {1500, 600, 0, 250},   {2500, 600, 3001, 1000},  // room up to 3000: 500 of 600 stored
      {2500, 2600, 4001, 1000},                          // growth refused beyond 4000
      {2000, 10, 2001, 1000},                            // no growth at all
      {1990, 30, 0, 0},                                  // the step forbids growth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << c.held << ", added " << c.added << ", granted " << c.grantedSlots
                                    << ", delta " << c.delta);
    HVArray<TypeParam> together;
    HVArray<TypeParam> oneByOne;
    together.SetDelta(c.delta);
    oneByOne.SetDelta(c.delta);
    // The held elements go in before the limit is set, as 2500 of them already need one growth of
    // their own.
    for (std::int32_t n = 0; n < c.held; ++n) {
      ASSERT_EQ(together.Add(Numbered<TypeParam>(n)), 1);
      ASSERT_EQ(oneByOne.Add(Numbered<TypeParam>(n)), 1);
    }
    std::vector<TypeParam> values;
    // Numbering goes on from the held elements, so element n should be Numbered(n) in both arrays.
    for (std::int32_t n = 0; n < c.added; ++n) values.push_back(Numbered<TypeParam>(c.held + n));
    std::int32_t storedOneByOne = 0;
    std::int32_t storedTogether = 0;
    {
      // The limit bounds the size of a single block, not the total, so the two arrays do not
      // compete for memory under it.
      const HeapLimit limit(c.grantedSlots > 0 ? static_cast<std::size_t>(c.grantedSlots) * sizeof(TypeParam)
                                               : std::numeric_limits<std::size_t>::max());
      // Add answers 1 or 0, so the sum is the number stored. The loop does not stop at a refusal,
      // and later values are tried as well.
      for (const TypeParam& value : values) storedOneByOne += oneByOne.Add(value);
      // With nothing to add, data() of the empty vector may be null; AddAll must then store
      // nothing and leave the cursor at -1, as no Add at all does.
      storedTogether = together.AddAll(values.data(), c.added);
    }
    EXPECT_EQ(storedTogether, storedOneByOne);
    // ASSERT, because the loop below indexes `together` up to the other array's count.
    ASSERT_EQ(together.GetCount(), oneByOne.GetCount());
    EXPECT_EQ(together.GetCapacity(), oneByOne.GetCapacity());
    EXPECT_EQ(together.GetBlockBytes(), oneByOne.GetBlockBytes());
    EXPECT_EQ(together.GetCursor(), oneByOne.GetCursor());
    for (std::int32_t n = 0; n < oneByOne.GetCount(); ++n) ASSERT_EQ(together[n], oneByOne[n]) << "element " << n;
  }
}

// Hits stored a batch at a time, as a search stores them, up to seven megabytes: the block moves off
// the heap, onto large pages and into a larger reservation on the way, while from outside the array
// grows in its steps of 1000 and keeps every element.
TEST(HVArrayTest, HitsStoredInBatchesGrowInStepsAndKeepEveryElement) {
  constexpr std::int32_t kBatch = 512;
  constexpr std::int32_t kHits = 400000;
  HitArray array;
  std::vector<SearchHit> batch(kBatch);
  std::int32_t stored = 0;
  while (stored < kHits) {
    // Batches of varying sizes, so that growth falls at every position within a batch.
    const std::int32_t n = std::min(kHits - stored, 1 + (stored * 7 + 301) % kBatch);
    for (std::int32_t i = 0; i < n; ++i) batch[static_cast<std::size_t>(i)] = NumberedHit(stored + i);
    ASSERT_EQ(array.AddAll(batch.data(), n), n) << "after " << stored;
    stored += n;
    // Rounds the elements beyond 2000 up to whole steps: 2001 and 3000 both give 1, 3001 gives 2.
    // At 400000 hits it is 398 steps, a capacity of 400000 and a block of 7200018 bytes.
    const std::int32_t steps = stored <= 2000 ? 0 : (stored - 2000 + 999) / 1000;
    ASSERT_EQ(array.GetCount(), stored);
    ASSERT_EQ(array.GetCapacity(), 2000 + 1000 * steps) << "after " << stored;
    ASSERT_EQ(array.GetBlockBytes(), static_cast<std::size_t>(array.GetCapacity() + 1) * sizeof(SearchHit));
  }
  for (std::int32_t n = 0; n < kHits; ++n) ASSERT_EQ(array[n], NumberedHit(n)) << "element " << n;
  EXPECT_EQ(array.GetCursor(), 0);
  array.Flush(1);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.GetBlockBytes(), 36018u);
  EXPECT_EQ(array.Add(NumberedHit(1)), 1);
}

TYPED_TEST(HVArrayGrowthTest, RefusedAddAllChangesNothingAndTheArrayGrowsLater) {
  HVArray<TypeParam> array;
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  const std::vector<TypeParam> values = {Numbered<TypeParam>(2000), Numbered<TypeParam>(2001)};
  {
    const HeapLimit limit(array.GetBlockBytes());
    // AddAll stores as many values as there is room for. The array is exactly full and may not
    // grow, so that is none here.
    EXPECT_EQ(array.AddAll(values.data(), 2), 0);
  }
  EXPECT_EQ(array.GetCount(), 2000);
  EXPECT_EQ(array.GetCapacity(), 2000);
  // The same values are passed again and must land at 2000 and 2001, with no gap left by the
  // refused call.
  EXPECT_EQ(array.AddAll(values.data(), 2), 2);
  EXPECT_EQ(array.GetCount(), 2002);
  EXPECT_EQ(array.GetCapacity(), 3000);
  EXPECT_EQ(array[2001], Numbered<TypeParam>(2001));
}

TEST(HVArrayTest, FindAnswersTheFirstEqualElement) {
  EXPECT_EQ(Offsets().Find(7), -1);
  // 7 stands at both ends, so the index answered tells a search for the first match from one for
  // the last.
  const Offsets array = MakeOffsets({7, 9, 7});
  EXPECT_EQ(array.Find(7), 0);
  EXPECT_EQ(array.Find(9), 1);
  EXPECT_EQ(array.Find(8), -1);
  EXPECT_EQ(array.Find(0), -1) << "the zero-filled slots beyond the count are not searched";
}

TEST(HVArrayTest, FindOnHitsComparesAllFiveFields) {
  HitArray hits;
  const SearchHit hit = Hit(3, 100, 199, 120, 4);
  ASSERT_EQ(hits.Add(Hit(2, 50, 99, 60, 4)), 1);
  ASSERT_EQ(hits.Add(hit), 1);
  EXPECT_EQ(hits.Find(hit), 1);

  struct Case {
    const char* name;
    SearchHit probe;
  };
  // Each of the first five probes differs from the stored hit by one in a single field, so a
  // comparison that skips a field finds a match. The default hit equals what fills the unused
  // slots, so finding it would mean that the search ran past the count.
  const Case cases[] = {
      {"other entry", Hit(4, 100, 199, 120, 4)},       {"other start", Hit(3, 101, 199, 120, 4)},
      {"other end", Hit(3, 100, 198, 120, 4)},         {"other match", Hit(3, 100, 199, 121, 4)},
      {"other match length", Hit(3, 100, 199, 120, 5)}, {"default hit", SearchHit{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hits.Find(c.probe), -1);
  }
}

// Locate expects ascending elements and answers an index, not a value. For {10, 20, 30}, key 25
// gives 1, a key equal to an element gives that element's own index, and a key below the first
// element, or an empty array, gives -1.
TEST(HVArrayTest, LocateOnSmallArraysAnswersTheLastElementNotGreater) {
  struct Case {
    std::vector<std::int32_t> elements;
    std::int32_t key;
    std::int32_t expected;
  };
  const Case cases[] = {
      {{}, 0, -1},        {{}, 10, -1},       {{10, 20, 30}, 5, -1}, {{10, 20, 30}, 10, 0}, {{10, 20, 30}, 25, 1},
      {{10, 20, 30}, 30, 2}, {{10, 20, 30}, 35, 2}, {{10, 20, 30}, 20, 1}, {{10, 20, 30}, 19, 0}, {{10, 20, 30}, 29, 1},
      {{10}, 9, -1},      {{10}, 10, 0},      {{10}, 11, 0},         {{10, 20}, 15, 0},     {{10, 20}, 20, 1},
      {{10, 20}, 21, 1},  {{0, 1, 2, 3}, -1, -1}, {{0, 1, 2, 3}, 3, 3},
  };
  for (const Case& c : cases) {
    const Offsets array = MakeOffsets(c.elements);
    SCOPED_TRACE(testing::Message() << c.elements.size() << " elements, key " << c.key);
    EXPECT_EQ(array.Locate(c.key), c.expected);
  }
}

TEST(HVArrayTest, LocateAgreesWithUpperBoundOnAscendingArrays) {
  // With a constant seed mt19937 yields the same sequence on every run, so a failure can be
  // repeated.
  std::mt19937 random(20251220);
  // Sizes next to powers of two try the uneven splits of a halving search; 1999 to 2001 lie around
  // the first growth.
  for (const std::int32_t size : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 100, 1999, 2000, 2001, 4500}) {
    std::vector<std::int32_t> elements;
    std::int32_t next = static_cast<std::int32_t>(random() % 5);
    for (std::int32_t i = 0; i < size; ++i) {
      elements.push_back(next);
      // Steps of 1 to 50 keep the elements strictly ascending, and at most about 225000, so the
      // neighbouring keys taken below cannot overflow.
      next += 1 + static_cast<std::int32_t>(random() % 50);
    }
    const Offsets array = MakeOffsets(elements);
    std::vector<std::int32_t> keys = {elements.front() - 1, elements.back() + 1, std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::min()};
    for (const std::int32_t element : elements) {
      keys.push_back(element);
      keys.push_back(element - 1);
      keys.push_back(element + 1);
    }
    for (const std::int32_t key : keys) {
      // upper_bound points at the first element greater than the key, so the one before it is the
      // last not greater. For {10, 20, 30} and 25 that is index 2 - 1 = 1, and when even the first
      // element is greater it is 0 - 1 = -1.
      const auto expected =
          static_cast<std::int32_t>(std::upper_bound(elements.begin(), elements.end(), key) - elements.begin()) - 1;
      ASSERT_EQ(array.Locate(key), expected) << size << " elements, key " << key;
    }
  }
}

TEST(HVArrayTest, RemoveEdgeCases) {
  Offsets array = MakeOffsets({1, 2, 3, 4});
  EXPECT_EQ(array.Remove(-1), 0);
  // Index 4 is one past the last element, and 1000 is still inside the allocated block: the bound
  // is the count, not the capacity.
  EXPECT_EQ(array.Remove(4), 0);
  EXPECT_EQ(array.Remove(1000), 0);
  EXPECT_EQ(Elements(array), (std::vector<std::int32_t>{1, 2, 3, 4}));

  EXPECT_EQ(array.Remove(3), 1) << "the last element";
  EXPECT_EQ(Elements(array), (std::vector<std::int32_t>{1, 2, 3}));

  EXPECT_EQ(array.Remove(0), 1) << "the first element moves the rest down";
  EXPECT_EQ(Elements(array), (std::vector<std::int32_t>{2, 3}));

  // Adding after removals shows that the new element goes right behind the moved ones: {2, 3}
  // becomes {2, 3, 9}, and removing index 1 leaves {2, 9}.
  ASSERT_EQ(array.Add(9), 1);
  EXPECT_EQ(array.Remove(1), 1) << "a middle element";
  EXPECT_EQ(Elements(array), (std::vector<std::int32_t>{2, 9}));

  EXPECT_EQ(array.Remove(0), 1);
  EXPECT_EQ(array.Remove(0), 1);
  EXPECT_TRUE(array.IsEmpty());
  EXPECT_EQ(array.Remove(0), 0) << "nothing to remove from an empty array";
}

TEST(HVArrayTest, RemoveDoesNotMoveTheCursor) {
  Offsets array = MakeOffsets({10, 20, 30, 40});
  array.PostIncrement();
  array.PostIncrement();
  ASSERT_EQ(array.GetCursor(), 2);
  EXPECT_EQ(array.Remove(0), 1);
  EXPECT_EQ(array.GetCursor(), 2);
  // The cursor is an index and does not follow an element. After the first removal, 2 stands on 40
  // instead of 30; after this one only two elements are left and the cursor equals the count, so
  // code that removes elements must not assume it still points at one.
  EXPECT_EQ(array.Remove(2), 1);
  EXPECT_EQ(array.GetCursor(), 2);
  EXPECT_EQ(Elements(array), (std::vector<std::int32_t>{20, 30}));
}

// The Post forms answer the element the cursor was on before the step, the Pre forms the one it is
// on afterwards, and either kind stops at the ends. Each call starts from the cursor the previous
// one left, so lines cannot be reordered or dropped.
TEST(HVArrayTest, SteppingHoldsTheCursorWithinTheElements) {
  Offsets array = MakeOffsets({'a', 'b', 'c'});
  ASSERT_EQ(array.GetCursor(), 0);
  EXPECT_EQ(array.PostIncrement(), 'a');
  EXPECT_EQ(array.PostIncrement(), 'b');
  EXPECT_EQ(array.PostIncrement(), 'c');
  EXPECT_EQ(array.GetCursor(), 2);
  EXPECT_EQ(array.PreIncrement(), 'c') << "the cursor stays on the last element";
  EXPECT_EQ(array.GetCursor(), 2);
  EXPECT_EQ(array.PreDecrement(), 'b');
  EXPECT_EQ(array.GetCursor(), 1);
  EXPECT_EQ(array.PostDecrement(), 'b');
  EXPECT_EQ(array.GetCursor(), 0);
  EXPECT_EQ(array.PostDecrement(), 'a');
  EXPECT_EQ(array.GetCursor(), 0) << "the cursor stays on the first element";
  EXPECT_EQ(array.PreDecrement(), 'a');
  EXPECT_EQ(array.GetCursor(), 0);
  EXPECT_EQ(array.PreIncrement(), 'b');
  EXPECT_EQ(array.GetCursor(), 1);
}

TEST(HVArrayTest, SteppingOnASingleElementStaysOnIt) {
  Offsets array = MakeOffsets({5});
  EXPECT_EQ(array.PreIncrement(), 5);
  EXPECT_EQ(array.PostIncrement(), 5);
  EXPECT_EQ(array.PreDecrement(), 5);
  EXPECT_EQ(array.PostDecrement(), 5);
  EXPECT_EQ(array.GetCursor(), 0);
}

TEST(HVArrayTest, IsEqualComparesMembershipAndCountNotOrder) {
  struct Case {
    std::vector<std::int32_t> self;
    std::vector<std::int32_t> other;
    int expected;
  };
  // With equal counts, it matters only that each element of `self` occurs in `other`, which makes
  // the answer depend on the side. Both 1s of {1, 1} occur in {1, 2}, giving 1, but the 2 of {1,
  // 2} is missing from {1, 1}, giving 0. Two empty arrays are equal.
  const Case cases[] = {
      {{1, 2}, {2, 1}, 1}, {{1, 1}, {1, 2}, 1}, {{1, 2}, {1, 1}, 0}, {{1, 2}, {1, 2, 3}, 0},
      {{1, 2, 3}, {1, 2}, 0}, {{}, {}, 1},      {{}, {1}, 0},        {{1, 2, 3}, {3, 2, 1}, 1},
      {{4}, {5}, 0},
  };
  for (const Case& c : cases) {
    const Offsets self = MakeOffsets(c.self);
    const Offsets other = MakeOffsets(c.other);
    SCOPED_TRACE(testing::Message() << "sizes " << c.self.size() << " and " << c.other.size());
    EXPECT_EQ(self.IsEqual(other), c.expected);
  }
}

TEST(HVArrayTest, IsEqualOnHitsNeedsAllFieldsEqual) {
  HitArray a;
  HitArray b;
  ASSERT_EQ(a.Add(NumberedHit(1)), 1);
  ASSERT_EQ(a.Add(NumberedHit(2)), 1);
  ASSERT_EQ(b.Add(NumberedHit(2)), 1);
  ASSERT_EQ(b.Add(NumberedHit(1)), 1);
  EXPECT_EQ(a.IsEqual(b), 1);

  HitArray c;
  ASSERT_EQ(c.Add(NumberedHit(1)), 1);
  SearchHit almost = NumberedHit(2);
  // Only the length changes, from 3 to 4. The sum is an int, hence the cast back to 16 bits.
  almost.matchLength = static_cast<std::int16_t>(almost.matchLength + 1);
  ASSERT_EQ(c.Add(almost), 1);
  EXPECT_EQ(a.IsEqual(c), 0);
}

TEST(HVArrayTest, CopiesAreDeep) {
  Offsets original;
  // 2500 elements make the original grow to 3000, so the copy has to take over the grown capacity,
  // not just the elements.
  for (std::int32_t n = 0; n < 2500; ++n) ASSERT_EQ(original.Add(n * 3), 1);
  original.PostIncrement();
  original.PostIncrement();

  Offsets copy(original);
  EXPECT_EQ(copy.GetCount(), 2500);
  EXPECT_EQ(copy.GetCapacity(), 3000);
  EXPECT_EQ(copy.GetCursor(), 2);
  EXPECT_EQ(copy.GetBlockBytes(), original.GetBlockBytes());
  EXPECT_EQ(Elements(copy), Elements(original));

  original[0] = -5;
  // Drops the 3 and moves the 6 from index 2 down to index 1, where it is looked for below; the
  // copy must still have 3 at index 1.
  ASSERT_EQ(original.Remove(1), 1);
  EXPECT_EQ(copy[0], 0) << "writing the original leaves the copy alone";
  EXPECT_EQ(copy[1], 3);
  EXPECT_EQ(copy.GetCount(), 2500);

  copy[2] = 77;
  EXPECT_EQ(original[1], 6) << "writing the copy leaves the original alone";

  // The target already holds elements in a block for 2000, so assignment has to replace both the
  // contents and the capacity.
  Offsets assigned = MakeOffsets({1, 2, 3});
  assigned = original;
  EXPECT_EQ(Elements(assigned), Elements(original));
  EXPECT_EQ(assigned.GetCapacity(), 3000);
  assigned[0] = 123;
  EXPECT_EQ(original[0], -5);
}

TEST(HVArrayTest, CopyOfHitsKeepsEveryField) {
  HitArray original;
  for (std::int32_t n = 0; n < 10; ++n) ASSERT_EQ(original.Add(NumberedHit(n)), 1);
  HitArray copy;
  // Assigning to an existing array runs the assignment operator; initializing `copy` in its
  // declaration would run the copy constructor instead.
  copy = original;
  ASSERT_EQ(copy.GetCount(), 10);
  for (std::int32_t n = 0; n < 10; ++n) EXPECT_EQ(copy[n], NumberedHit(n));
  EXPECT_EQ(copy.IsEqual(original), 1);
  EXPECT_TRUE(IsDefaultHit(copy.GetSpareSlot()));
}

TEST(HVArrayTest, SelfAssignmentChangesNothing) {
  Offsets array = MakeOffsets({4, 5, 6});
  array.PostIncrement();
  Offsets& same = array;
  // An assignment that gave up its own block before reading the source would lose the elements
  // here, as both sides are one object.
  array = same;
  EXPECT_EQ(Elements(array), (std::vector<std::int32_t>{4, 5, 6}));
  EXPECT_EQ(array.GetCursor(), 1);
  EXPECT_EQ(array.GetCapacity(), 2000);
}

TEST(HVArrayTest, WritableAccessChangesTheElement) {
  Offsets array = MakeOffsets({1, 2, 3});
  array[1] = 20;
  // Only const members can be called through this reference, so the written value is read back by
  // const access.
  const Offsets& view = array;
  EXPECT_EQ(view[1], 20);
  EXPECT_EQ(array.Find(20), 1);
}

}  // namespace
