/*
 * Runs one typed suite of HVArray tests twice, for 32-bit offsets and for 18-byte hits. The tests
 * state their expectations in small integers, and Records turns these into records: Numbered where
 * values need only be distinct, Keyed where their order must follow the integer. MakeArray fills
 * an array through Add and Contents reads it back through the const operator[], so many tests rest
 * on those two working. Refused growth is staged by holding a HeapLimit in an inner scope; once
 * the scope ends the array must be intact and able to grow. Sizes follow one arithmetic
 * throughout: 2000 slots at first, growth by the delta, and one spare slot in the block beyond the
 * capacity.
 */
#include "engine/hvarray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "engine/search_hit.h"

namespace {

using fylex_test::HeapLimit;
using fylex_test::Hit;

// What the tests need to know of each record type the arrays hold: offsets of the listing index and
// the hits of a search.
template <typename T>
struct Records;

template <>
struct Records<std::int32_t> {
  // 2001 slots of 4 bytes, the 2000 of the first capacity and the spare one. It is a literal so
  // that it can be checked against sizeof.
  static constexpr std::size_t kFreshBlockBytes = 8004;
  // A distinct value for each n, none of them the fresh slots' 0.
  static std::int32_t Numbered(std::int32_t n) { return 7 * n + 1; }
  // A value ordered as `key` is.
  static std::int32_t Keyed(std::int32_t key) { return key; }
  // No Numbered value can pass for a fresh slot, because 7 * n + 1 is 0 for no whole n.
  static bool IsFreshSlot(std::int32_t value) { return value == 0; }
  // Values next to `value` that Find and IsEqual must tell from it.
  static std::vector<std::pair<std::string, std::int32_t>> NearMisses(std::int32_t value) {
    // For 71, which is Numbered(10), the probes are 72, 70 and 0. The value must not be 0 itself,
    // or the last probe would equal it.
    return {{"one more", value + 1}, {"one less", value - 1}, {"fresh slot", 0}};
  }
};

template <>
struct Records<SearchHit> {
  // 2001 slots of 18 bytes, which holds only while a hit has no padding.
  static constexpr std::size_t kFreshBlockBytes = 36018;
  // A distinct hit for each number, so that equality and order can be told apart.
  static SearchHit Numbered(std::int32_t n) {
    // For n = 10 the arguments are 10, 100, 109, 103 and 4. The last one repeats every seven
    // numbers, so distinctness rests on the others.
    return Hit(n, 10 * n, 10 * n + 9, 10 * n + 3, static_cast<std::int16_t>(1 + n % 7));
  }
  // Hits are ordered by their entry's start: a hit whose fields all follow from `key`.
  static SearchHit Keyed(std::int32_t key) {
    // The remainder is taken before abs: it lies between -6 and 6, so the length is 1 to 7 even
    // for the smallest int32, whose own absolute value does not fit. The key is used without
    // multiplying, so that the extreme keys of the Locate test do not overflow.
    return Hit(key, key, key, key, static_cast<std::int16_t>(1 + std::abs(key % 7)));
  }
  // A block that is merely zeroed does not pass for hits: the entry would be 0, where a fresh slot
  // has -1.
  static bool IsFreshSlot(const SearchHit& hit) {
    return hit.entry == -1 && hit.entryStart == 0 && hit.entryEnd == 0 && hit.matchOffset == 0 &&
           hit.matchLength == 0;
  }
  // Find and IsEqual compare all five fields: a hit that differs in any one is another hit.
  static std::vector<std::pair<std::string, SearchHit>> NearMisses(const SearchHit& hit) {
    // All six start as copies of the hit and the first five then change a single field each, so a
    // comparison that leaves out a field finds a match where none is expected, and the probe's
    // name tells which field it was.
    std::vector<std::pair<std::string, SearchHit>> misses(6, {"", hit});
    misses[0].first = "other entry";
    misses[0].second.entry += 1;
    misses[1].first = "other start";
    misses[1].second.entryStart += 1;
    misses[2].first = "other end";
    misses[2].second.entryEnd -= 1;
    misses[3].first = "other match";
    misses[3].second.matchOffset += 1;
    misses[4].first = "other match length";
    // The sum is an int, so it is narrowed back explicitly.
    misses[4].second.matchLength = static_cast<std::int16_t>(hit.matchLength + 1);
    misses[5] = {"fresh slot", SearchHit{}};
    return misses;
  }
};

// Reads any slot of the block, also those beyond the count, to see how a new block is filled.
template <typename T>
class SlotReader : public HVArray<T> {
 public:
  // Valid slots run from 0 to GetCapacity() inclusive, the last being the spare. The this-> is
  // required: the base class depends on T, so a bare `data` would not be looked up in it.
  const T& Slot(std::int32_t slot) const { return this->data[slot]; }
};

// T has to be named at the call, since the int32 argument says nothing of the record type; the
// same goes for Keyed.
template <typename T>
T Numbered(std::int32_t n) {
  return Records<T>::Numbered(n);
}

template <typename T>
T Keyed(std::int32_t key) {
  return Records<T>::Keyed(key);
}

// Here T is deduced from the value, so callers leave it out.
template <typename T>
bool IsFreshSlot(const T& value) {
  return Records<T>::IsFreshSlot(value);
}

// An array of the records keyed by `keys`, added one by one.
template <typename T>
HVArray<T> MakeArray(const std::vector<std::int32_t>& keys) {
  HVArray<T> array;
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so works only in
  // functions that return void. A refused Add is therefore reported, but the array still comes
  // back, short of that element.
  for (const std::int32_t key : keys) EXPECT_EQ(array.Add(Keyed<T>(key)), 1);
  return array;
}

// The plain vector that Contents must equal for an array holding the same keys in the same order.
template <typename T>
std::vector<T> KeyedRecords(const std::vector<std::int32_t>& keys) {
  std::vector<T> records;
  for (const std::int32_t key : keys) records.push_back(Keyed<T>(key));
  return records;
}

template <typename T>
std::vector<T> Contents(const HVArray<T>& array) {
  // Stops at the count, so slots that Remove or Flush left behind do not show up in comparisons.
  std::vector<T> contents;
  for (std::int32_t i = 0; i < array.GetCount(); ++i) contents.push_back(array[i]);
  return contents;
}

// Every behaviour of the array holds for both record types.
template <typename T>
class HVArrayTest : public testing::Test {};

// Puts a readable type name into the test names in place of the type's index. The index passed in
// is not needed, as T decides.
class RecordTypeNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    // Whatever is not SearchHit is called Offset, so a third record type would need a branch of
    // its own here.
    return std::is_same_v<T, SearchHit> ? "SearchHit" : "Offset";
  }
};

using RecordTypes = testing::Types<std::int32_t, SearchHit>;
// A type added to RecordTypes also needs a Records specialization, because the primary template is
// declared without a body.
TYPED_TEST_SUITE(HVArrayTest, RecordTypes, RecordTypeNames);

TYPED_TEST(HVArrayTest, NewArrayIsEmptyWithRoomFor2000) {
  const HVArray<TypeParam> array;
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_TRUE(array.IsEmpty());
  EXPECT_EQ(array.GetCursor(), -1);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.GetDelta(), 1000);
  EXPECT_EQ(array.GetBlockBytes(), Records<TypeParam>::kFreshBlockBytes);
  // Together with the check before it this pins the record size: hits padded to 20 bytes would
  // make 40020 bytes here, not 36018.
  EXPECT_EQ(array.GetBlockBytes(), 2001 * sizeof(TypeParam)) << "a hit is 18 bytes, an offset 4";
}

TYPED_TEST(HVArrayTest, FirstAddSetsCursorToZero) {
  HVArray<TypeParam> array;
  EXPECT_EQ(array.Add(Numbered<TypeParam>(42)), 1);
  EXPECT_EQ(array.GetCount(), 1);
  EXPECT_FALSE(array.IsEmpty());
  EXPECT_EQ(array.GetCursor(), 0);
  EXPECT_EQ(array[0], Numbered<TypeParam>(42));
  EXPECT_EQ(array.Add(Numbered<TypeParam>(43)), 1);
  EXPECT_EQ(array.GetCursor(), 0) << "only the first Add moves the cursor";
}

TYPED_TEST(HVArrayTest, FreshBlockHoldsTheDefaultValueInEverySlotIncludingTheSpare) {
  const SlotReader<TypeParam> array;
  // The loop includes the capacity itself: slot 2000, the 2001st, is the spare, which the capacity
  // does not count.
  for (std::int32_t slot = 0; slot <= array.GetCapacity(); ++slot) {
    ASSERT_TRUE(IsFreshSlot(array.Slot(slot))) << "slot " << slot;
  }
  EXPECT_TRUE(IsFreshSlot(array.GetSpareSlot()));
}

TYPED_TEST(HVArrayTest, FlushWithReleaseGivesAFreshDefaultFilledBlock) {
  SlotReader<TypeParam> array;
  // 2500 elements force one growth to 3000, so the checks below would show a block that kept its
  // old size as well as one that kept old records.
  for (std::int32_t n = 0; n < 2500; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  array.Flush(kReleaseBlock);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.GetBlockBytes(), Records<TypeParam>::kFreshBlockBytes);
  for (std::int32_t slot = 0; slot <= array.GetCapacity(); ++slot) {
    ASSERT_TRUE(IsFreshSlot(array.Slot(slot))) << "slot " << slot;
  }
}

TYPED_TEST(HVArrayTest, GrowsBy1000AtTheBoundaryAndKeepsEveryElement) {
  HVArray<TypeParam> array;
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  EXPECT_EQ(array.GetCapacity(), 2000) << "2000 elements fit without growing";

  // The 2001st element finds no free slot. The block goes to 3001 slots, which is 54018 bytes of
  // hits or 12004 of offsets.
  ASSERT_EQ(array.Add(Numbered<TypeParam>(2000)), 1);
  EXPECT_EQ(array.GetCount(), 2001);
  EXPECT_EQ(array.GetCapacity(), 3000);
  EXPECT_EQ(array.GetBlockBytes(), 3001 * sizeof(TypeParam));
  // ASSERT ends the test at the first wrong element, where EXPECT would report up to 2001 of them.
  for (std::int32_t n = 0; n <= 2000; ++n) ASSERT_EQ(array[n], Numbered<TypeParam>(n)) << "element " << n;

  for (std::int32_t n = 2001; n < 3000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  EXPECT_EQ(array.GetCapacity(), 3000);
  // The second boundary starts from a block that has already grown, so the step must be added to
  // the current capacity, 3000 + 1000, and not to the initial one.
  ASSERT_EQ(array.Add(Numbered<TypeParam>(3000)), 1);
  EXPECT_EQ(array.GetCapacity(), 4000);
  EXPECT_EQ(array.GetCount(), 3001);
  for (std::int32_t n = 0; n <= 3000; ++n) ASSERT_EQ(array[n], Numbered<TypeParam>(n)) << "element " << n;
  EXPECT_EQ(array.GetCursor(), 0);
}

TYPED_TEST(HVArrayTest, FlushKeepsTheGrownBlockUnlessReleased) {
  HVArray<TypeParam> array;
  for (std::int32_t n = 0; n < 2001; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  ASSERT_EQ(array.GetCapacity(), 3000);
  // Takes the cursor from 0 to 1, so that the -1 expected after the Flush is reset from a position
  // that had been stepped to.
  array.PostIncrement();

  array.Flush(kKeepBlock);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetCursor(), -1);
  EXPECT_EQ(array.GetCapacity(), 3000);
  EXPECT_EQ(array.GetBlockBytes(), 3001 * sizeof(TypeParam));

  for (std::int32_t n = 0; n < 2001; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  EXPECT_EQ(array.GetCapacity(), 3000) << "refilling the kept block needs no growth";
  array.Flush(kReleaseBlock);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetCursor(), -1);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.GetBlockBytes(), 2001 * sizeof(TypeParam));

  // An emptied array counts as new for the cursor: the first Add after a Flush takes it from -1 to
  // 0 again.
  ASSERT_EQ(array.Add(Numbered<TypeParam>(5)), 1);
  EXPECT_EQ(array.GetCursor(), 0);
  EXPECT_EQ(array[0], Numbered<TypeParam>(5));
}

TYPED_TEST(HVArrayTest, ZeroDeltaMakesAddRefuseWhenFullAndKeepsEverything) {
  HVArray<TypeParam> array;
  // The delta matters only when the array is full, so the 2000 slots of the first block still fill
  // up normally.
  array.SetDelta(0);
  EXPECT_EQ(array.GetDelta(), 0);
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  EXPECT_EQ(array.Add(Numbered<TypeParam>(2000)), 0);
  // A second try shows that a refusal leaves the array in a state that refuses again, with count
  // and capacity unmoved.
  EXPECT_EQ(array.Add(Numbered<TypeParam>(2001)), 0);
  EXPECT_EQ(array.GetCount(), 2000);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.Grow(), 0);
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array[n], Numbered<TypeParam>(n)) << "element " << n;
}

TYPED_TEST(HVArrayTest, RefusedReallocationMakesAddReturnZeroAndKeepsEverything) {
  HVArray<TypeParam> array;
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  {
    // The heap grants no block larger than the current one.
    const HeapLimit limit(array.GetBlockBytes());
    // One step needs 3001 slots while the limit grants the bytes of 2001, so the larger block is
    // refused and the old one must stay in use with its contents.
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

TYPED_TEST(HVArrayTest, AddAllEndsAsTheSameAddsOneByOne) {
  // Elements already held, values added together, the largest block the heap grants (in slots; 0:
  // no limit) while they are added, and the growth step.
  struct Case {
    std::int32_t held;
    std::int32_t added;
    std::int32_t grantedSlots;
    std::int32_t delta;
  };
  // Granted slots include the spare, so 3001 allow a capacity of 3000. With 2500 held, 3700 more
  // make 6200 and take four steps in one call, from 3000 to 7000; 2600 more under 4001 slots reach
  // 4000 and store 1500. With a step of 0, 1990 held and 30 added, the 10 free slots are filled
  // and 20 values refused.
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
    for (std::int32_t n = 0; n < c.held; ++n) {
      ASSERT_EQ(together.Add(Numbered<TypeParam>(n)), 1);
      ASSERT_EQ(oneByOne.Add(Numbered<TypeParam>(n)), 1);
    }
    std::vector<TypeParam> values;
    // Numbering goes on from the held elements, so element n should be Numbered(n) in both arrays
    // and a batch copied to the wrong place shows.
    for (std::int32_t n = 0; n < c.added; ++n) values.push_back(Numbered<TypeParam>(c.held + n));
    std::int32_t storedOneByOne = 0;
    std::int32_t storedTogether = 0;
    {
      const HeapLimit limit(c.grantedSlots > 0 ? static_cast<std::size_t>(c.grantedSlots) * sizeof(TypeParam)
                                               : std::numeric_limits<std::size_t>::max());
      // Add answers 1 or 0, so the sum is the number stored. The loop goes on after a refusal, and
      // the later Adds must be refused too for the counts to agree.
      for (const TypeParam& value : values) storedOneByOne += oneByOne.Add(value);
      // With nothing to add, data() of the empty vector may be null, so AddAll must accept that
      // with a count of 0.
      storedTogether = together.AddAll(values.data(), c.added);
    }
    EXPECT_EQ(storedTogether, storedOneByOne);
    // Must hold before the loop below, which indexes `together` up to the count of the other
    // array.
    ASSERT_EQ(together.GetCount(), oneByOne.GetCount());
    // AddAll has to stop at the first step that fits: 2000 held and 1001 added must end at 4000,
    // as single Adds do, without extra room.
    EXPECT_EQ(together.GetCapacity(), oneByOne.GetCapacity());
    EXPECT_EQ(together.GetBlockBytes(), oneByOne.GetBlockBytes());
    EXPECT_EQ(together.GetCursor(), oneByOne.GetCursor());
    for (std::int32_t n = 0; n < oneByOne.GetCount(); ++n) ASSERT_EQ(together[n], oneByOne[n]) << "element " << n;
  }
}

TYPED_TEST(HVArrayTest, RefusedAddAllChangesNothingAndTheArrayGrowsLater) {
  HVArray<TypeParam> array;
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array.Add(Numbered<TypeParam>(n)), 1);
  const std::vector<TypeParam> values = {Numbered<TypeParam>(2000), Numbered<TypeParam>(2001)};
  {
    const HeapLimit limit(array.GetBlockBytes());
    // The answer is 0 because the array is exactly full. With free slots left, the part that fits
    // would be stored, as in the cases of the previous test.
    EXPECT_EQ(array.AddAll(values.data(), 2), 0);
  }
  EXPECT_EQ(array.GetCount(), 2000);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.AddAll(values.data(), 2), 2);
  EXPECT_EQ(array.GetCount(), 2002);
  EXPECT_EQ(array.GetCapacity(), 3000);
  EXPECT_EQ(array[2001], Numbered<TypeParam>(2001));
}

// Records stored a batch at a time, as a search stores its hits, up to seven megabytes: the block
// moves off the heap, onto large pages and into a larger reservation on the way, while from outside
// the array grows in its steps of 1000 and keeps every element.
TYPED_TEST(HVArrayTest, RecordsStoredInBatchesGrowInStepsAndKeepEveryElement) {
  constexpr std::int32_t kBatch = 512;
  constexpr auto kRecords = static_cast<std::int32_t>(7200000 / sizeof(TypeParam));  // 400000 hits
  HVArray<TypeParam> array;
  std::vector<TypeParam> batch(kBatch);
  std::int32_t stored = 0;
  // A batch has 1 to 512 records, so the buffer suffices and each round makes progress. The first
  // is 1 + 301 % 512 = 302, the second 1 + 2415 % 512 = 368; min cuts the last one to what
  // remains.
  while (stored < kRecords) {
    // Batches of varying sizes, so that growth falls at every position within a batch.
    const std::int32_t n = std::min(kRecords - stored, 1 + (stored * 7 + 301) % kBatch);
    for (std::int32_t i = 0; i < n; ++i) batch[static_cast<std::size_t>(i)] = Numbered<TypeParam>(stored + i);
    ASSERT_EQ(array.AddAll(batch.data(), n), n) << "after " << stored;
    stored += n;
    // Adding 999 rounds the division up: 2001 stored give 1000 / 1000 = 1 step, 3000 give 1999 /
    // 1000 = 1, and 3001 give 2000 / 1000 = 2.
    const std::int32_t steps = stored <= 2000 ? 0 : (stored - 2000 + 999) / 1000;
    ASSERT_EQ(array.GetCount(), stored);
    ASSERT_EQ(array.GetCapacity(), 2000 + 1000 * steps) << "after " << stored;
    ASSERT_EQ(array.GetBlockBytes(), static_cast<std::size_t>(array.GetCapacity() + 1) * sizeof(TypeParam));
  }
  for (std::int32_t n = 0; n < kRecords; ++n) ASSERT_EQ(array[n], Numbered<TypeParam>(n)) << "element " << n;
  EXPECT_EQ(array.GetCursor(), 0);
  array.Flush(kReleaseBlock);
  EXPECT_EQ(array.GetCapacity(), 2000);
  EXPECT_EQ(array.GetBlockBytes(), Records<TypeParam>::kFreshBlockBytes);
  EXPECT_EQ(array.Add(Numbered<TypeParam>(1)), 1);
}

TYPED_TEST(HVArrayTest, FindAnswersTheFirstEqualElement) {
  EXPECT_EQ(HVArray<TypeParam>().Find(Keyed<TypeParam>(7)), -1);
  const HVArray<TypeParam> array = MakeArray<TypeParam>({7, 9, 7});
  EXPECT_EQ(array.Find(Keyed<TypeParam>(7)), 0);
  EXPECT_EQ(array.Find(Keyed<TypeParam>(9)), 1);
  EXPECT_EQ(array.Find(Keyed<TypeParam>(8)), -1);
  EXPECT_EQ(array.Find(TypeParam{}), -1) << "the default-filled slots beyond the count are not searched";
}

TYPED_TEST(HVArrayTest, FindTellsEveryNearMissFromTheElement) {
  HVArray<TypeParam> array;
  const TypeParam element = Numbered<TypeParam>(10);
  // A different record goes in first, so the element must be found at 1, and a near miss must
  // match neither of the two.
  ASSERT_EQ(array.Add(Numbered<TypeParam>(5)), 1);
  ASSERT_EQ(array.Add(element), 1);
  EXPECT_EQ(array.Find(element), 1);
  for (const auto& [name, probe] : Records<TypeParam>::NearMisses(element)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(array.Find(probe), -1);
  }
}

TYPED_TEST(HVArrayTest, LocateOnSmallArraysAnswersTheLastElementNotGreater) {
  struct Case {
    std::vector<std::int32_t> elements;
    std::int32_t key;
    // The index of the last element not greater than the key, or -1 when there is none, either
    // because the array is empty or because its first element is already greater.
    std::int32_t expected;
  };
  const Case cases[] = {
      {{}, 0, -1},        {{}, 10, -1},       {{10, 20, 30}, 5, -1}, {{10, 20, 30}, 10, 0}, {{10, 20, 30}, 25, 1},
      {{10, 20, 30}, 30, 2}, {{10, 20, 30}, 35, 2}, {{10, 20, 30}, 20, 1}, {{10, 20, 30}, 19, 0}, {{10, 20, 30}, 29, 1},
      {{10}, 9, -1},      {{10}, 10, 0},      {{10}, 11, 0},         {{10, 20}, 15, 0},     {{10, 20}, 20, 1},
      {{10, 20}, 21, 1},  {{0, 1, 2, 3}, -1, -1}, {{0, 1, 2, 3}, 3, 3},
  };
  for (const Case& c : cases) {
    const HVArray<TypeParam> array = MakeArray<TypeParam>(c.elements);
    SCOPED_TRACE(testing::Message() << c.elements.size() << " elements, key " << c.key);
    EXPECT_EQ(array.Locate(Keyed<TypeParam>(c.key)), c.expected);
  }
}

TYPED_TEST(HVArrayTest, LocateAgreesWithUpperBoundOnAscendingArrays) {
  // The fixed seed gives the same arrays on each run, so a failure can be repeated.
  std::mt19937 random(20251220);
  // The sizes lie around powers of two, where a halving search changes its number of steps, and
  // around 2000, where the block grows.
  for (const std::int32_t size : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 100, 1999, 2000, 2001, 4500}) {
    std::vector<std::int32_t> elements;
    std::int32_t next = static_cast<std::int32_t>(random() % 5);
    for (std::int32_t i = 0; i < size; ++i) {
      elements.push_back(next);
      // Gaps of 1 to 50 keep the elements strictly ascending, so the answer for a key is never
      // open between equal elements. The largest possible value stays near 225000, far from
      // overflow.
      next += 1 + static_cast<std::int32_t>(random() % 50);
    }
    const HVArray<TypeParam> array = MakeArray<TypeParam>(elements);
    std::vector<std::int32_t> keys = {elements.front() - 1, elements.back() + 1, std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::min()};
    for (const std::int32_t element : elements) {
      keys.push_back(element);
      keys.push_back(element - 1);
      keys.push_back(element + 1);
    }
    for (const std::int32_t key : keys) {
      // upper_bound finds the first element greater than the key, and the one before it is the
      // answer. In {10, 20, 30} the key 20 gives 2 - 1 = 1, and the key 5 gives 0 - 1 = -1.
      const auto expected =
          static_cast<std::int32_t>(std::upper_bound(elements.begin(), elements.end(), key) - elements.begin()) - 1;
      ASSERT_EQ(array.Locate(Keyed<TypeParam>(key)), expected) << size << " elements, key " << key;
    }
  }
}

TYPED_TEST(HVArrayTest, RemoveEdgeCases) {
  HVArray<TypeParam> array = MakeArray<TypeParam>({1, 2, 3, 4});
  EXPECT_EQ(array.Remove(-1), 0);
  // The index equal to the count is the first one outside the elements, although the block has a
  // slot there.
  EXPECT_EQ(array.Remove(4), 0);
  EXPECT_EQ(array.Remove(1000), 0);
  EXPECT_EQ(Contents(array), KeyedRecords<TypeParam>({1, 2, 3, 4}));

  EXPECT_EQ(array.Remove(3), 1) << "the last element";
  EXPECT_EQ(Contents(array), KeyedRecords<TypeParam>({1, 2, 3}));

  EXPECT_EQ(array.Remove(0), 1) << "the first element moves the rest down";
  EXPECT_EQ(Contents(array), KeyedRecords<TypeParam>({2, 3}));

  // The new element must land directly behind the two that moved down, giving 2, 3, 9 before the
  // middle one goes.
  ASSERT_EQ(array.Add(Keyed<TypeParam>(9)), 1);
  EXPECT_EQ(array.Remove(1), 1) << "a middle element";
  EXPECT_EQ(Contents(array), KeyedRecords<TypeParam>({2, 9}));

  EXPECT_EQ(array.Remove(0), 1);
  EXPECT_EQ(array.Remove(0), 1);
  EXPECT_TRUE(array.IsEmpty());
  EXPECT_EQ(array.Remove(0), 0) << "nothing to remove from an empty array";
}

TYPED_TEST(HVArrayTest, RemoveDoesNotMoveTheCursor) {
  HVArray<TypeParam> array = MakeArray<TypeParam>({10, 20, 30, 40});
  array.PostIncrement();
  array.PostIncrement();
  ASSERT_EQ(array.GetCursor(), 2);
  EXPECT_EQ(array.Remove(0), 1);
  EXPECT_EQ(array.GetCursor(), 2);
  // The cursor is a plain index that does not follow its element. It stood on 30, the first
  // removal put 40 under it, and this one leaves two elements, so the cursor now equals the count
  // and lies past the last of them.
  EXPECT_EQ(array.Remove(2), 1);
  EXPECT_EQ(array.GetCursor(), 2);
  EXPECT_EQ(Contents(array), KeyedRecords<TypeParam>({20, 30}));
}

TYPED_TEST(HVArrayTest, SteppingHoldsTheCursorWithinTheElements) {
  HVArray<TypeParam> array = MakeArray<TypeParam>({'a', 'b', 'c'});
  const TypeParam a = Keyed<TypeParam>('a');
  const TypeParam b = Keyed<TypeParam>('b');
  const TypeParam c = Keyed<TypeParam>('c');
  ASSERT_EQ(array.GetCursor(), 0);
  // The Post forms answer the element the cursor stood on and then step, the Pre forms step first.
  // At either end the step is left out, so both forms answer the same element there.
  EXPECT_EQ(array.PostIncrement(), a);
  EXPECT_EQ(array.PostIncrement(), b);
  EXPECT_EQ(array.PostIncrement(), c);
  EXPECT_EQ(array.GetCursor(), 2);
  EXPECT_EQ(array.PreIncrement(), c) << "the cursor stays on the last element";
  EXPECT_EQ(array.GetCursor(), 2);
  EXPECT_EQ(array.PreDecrement(), b);
  EXPECT_EQ(array.GetCursor(), 1);
  EXPECT_EQ(array.PostDecrement(), b);
  EXPECT_EQ(array.GetCursor(), 0);
  EXPECT_EQ(array.PostDecrement(), a);
  EXPECT_EQ(array.GetCursor(), 0) << "the cursor stays on the first element";
  EXPECT_EQ(array.PreDecrement(), a);
  EXPECT_EQ(array.GetCursor(), 0);
  EXPECT_EQ(array.PreIncrement(), b);
  EXPECT_EQ(array.GetCursor(), 1);
}

TYPED_TEST(HVArrayTest, SteppingOnASingleElementStaysOnIt) {
  HVArray<TypeParam> array = MakeArray<TypeParam>({5});
  const TypeParam five = Keyed<TypeParam>(5);
  // With one element both ends coincide, so all four calls have to hold the cursor at 0.
  EXPECT_EQ(array.PreIncrement(), five);
  EXPECT_EQ(array.PostIncrement(), five);
  EXPECT_EQ(array.PreDecrement(), five);
  EXPECT_EQ(array.PostDecrement(), five);
  EXPECT_EQ(array.GetCursor(), 0);
}

TYPED_TEST(HVArrayTest, IsEqualComparesMembershipAndCountNotOrder) {
  struct Case {
    std::vector<std::int32_t> self;
    std::vector<std::int32_t> other;
    int expected;
  };
  // The counts must match and each element of `self` must occur in `other`, but repeats are not
  // counted. So {1, 1} equals {1, 2}, while {1, 2} does not equal {1, 1}, and swapping the two
  // sides can change the answer.
  const Case cases[] = {
      {{1, 2}, {2, 1}, 1}, {{1, 1}, {1, 2}, 1}, {{1, 2}, {1, 1}, 0}, {{1, 2}, {1, 2, 3}, 0},
      {{1, 2, 3}, {1, 2}, 0}, {{}, {}, 1},      {{}, {1}, 0},        {{1, 2, 3}, {3, 2, 1}, 1},
      {{4}, {5}, 0},
  };
  for (const Case& c : cases) {
    const HVArray<TypeParam> self = MakeArray<TypeParam>(c.self);
    const HVArray<TypeParam> other = MakeArray<TypeParam>(c.other);
    SCOPED_TRACE(testing::Message() << "sizes " << c.self.size() << " and " << c.other.size());
    EXPECT_EQ(self.IsEqual(other), c.expected);
  }
}

TYPED_TEST(HVArrayTest, IsEqualNeedsEveryElementEqual) {
  HVArray<TypeParam> a;
  HVArray<TypeParam> b;
  ASSERT_EQ(a.Add(Numbered<TypeParam>(1)), 1);
  ASSERT_EQ(a.Add(Numbered<TypeParam>(2)), 1);
  ASSERT_EQ(b.Add(Numbered<TypeParam>(2)), 1);
  ASSERT_EQ(b.Add(Numbered<TypeParam>(1)), 1);
  EXPECT_EQ(a.IsEqual(b), 1);

  for (const auto& [name, almost] : Records<TypeParam>::NearMisses(Numbered<TypeParam>(2))) {
    SCOPED_TRACE(name);
    HVArray<TypeParam> c;
    ASSERT_EQ(c.Add(Numbered<TypeParam>(1)), 1);
    // `almost` also differs from Numbered(1), so the second element of `a` has no partner in `c`
    // while the counts agree, and the result depends on the element comparison alone.
    ASSERT_EQ(c.Add(almost), 1);
    EXPECT_EQ(a.IsEqual(c), 0);
  }
}

TYPED_TEST(HVArrayTest, CopiesAreDeep) {
  HVArray<TypeParam> original;
  // Grown to 3000 before copying, so a copy that took a block of the initial size would be caught.
  for (std::int32_t n = 0; n < 2500; ++n) ASSERT_EQ(original.Add(Numbered<TypeParam>(n)), 1);
  original.PostIncrement();
  original.PostIncrement();

  HVArray<TypeParam> copy(original);
  EXPECT_EQ(copy.GetCount(), 2500);
  EXPECT_EQ(copy.GetCapacity(), 3000);
  EXPECT_EQ(copy.GetCursor(), 2);
  EXPECT_EQ(copy.GetBlockBytes(), original.GetBlockBytes());
  EXPECT_EQ(Contents(copy), Contents(original));
  EXPECT_EQ(copy.IsEqual(original), 1);
  EXPECT_TRUE(IsFreshSlot(copy.GetSpareSlot()));

  original[0] = Numbered<TypeParam>(-5);
  // Moves the original's later elements down by one, so Numbered(2) is at 1 there and still at 2
  // in the copy. The write to copy[2] below is checked against original[1] for that reason.
  ASSERT_EQ(original.Remove(1), 1);
  EXPECT_EQ(copy[0], Numbered<TypeParam>(0)) << "writing the original leaves the copy alone";
  EXPECT_EQ(copy[1], Numbered<TypeParam>(1));
  EXPECT_EQ(copy.GetCount(), 2500);

  copy[2] = Numbered<TypeParam>(77);
  EXPECT_EQ(original[1], Numbered<TypeParam>(2)) << "writing the copy leaves the original alone";

  HVArray<TypeParam> assigned = MakeArray<TypeParam>({1, 2, 3});
  // The target has 2000 slots and must take over the 3000 of the source, with a fresh spare slot
  // at the new end.
  assigned = original;
  EXPECT_EQ(Contents(assigned), Contents(original));
  EXPECT_EQ(assigned.GetCapacity(), 3000);
  EXPECT_TRUE(IsFreshSlot(assigned.GetSpareSlot()));
  assigned[0] = Numbered<TypeParam>(123);
  EXPECT_EQ(original[0], Numbered<TypeParam>(-5));
}

TYPED_TEST(HVArrayTest, SelfAssignmentChangesNothing) {
  HVArray<TypeParam> array = MakeArray<TypeParam>({4, 5, 6});
  array.PostIncrement();
  // A second name for the same object makes this a self-assignment without writing `array =
  // array`, which compilers may warn about. An assignment that gave up its block before copying
  // would lose the elements here.
  HVArray<TypeParam>& same = array;
  array = same;
  EXPECT_EQ(Contents(array), KeyedRecords<TypeParam>({4, 5, 6}));
  EXPECT_EQ(array.GetCursor(), 1);
  EXPECT_EQ(array.GetCapacity(), 2000);
}

TYPED_TEST(HVArrayTest, WritableAccessChangesTheElement) {
  HVArray<TypeParam> array = MakeArray<TypeParam>({1, 2, 3});
  array[1] = Keyed<TypeParam>(20);
  // Reading through a const reference selects the const operator[], which must reach the slot that
  // the writable one changed.
  const HVArray<TypeParam>& view = array;
  EXPECT_EQ(view[1], Keyed<TypeParam>(20));
  EXPECT_EQ(array.Find(Keyed<TypeParam>(20)), 1);
}

}  // namespace
