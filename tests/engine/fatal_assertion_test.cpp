// The engine's consistency checks end the program with their report on stderr and exit status 3.
#include "engine/fatal_assertion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <latch>
#include <sstream>
#include <thread>

#include "tests/engine/engine_test_support.h"
#include "engine/global_memory.h"
#include "engine/hvarray.h"
#include "engine/listing_index.h"
#include "engine/listing_search.h"
#include "engine/search_hit.h"
#include "engine/slice_buffer.h"

namespace {

// Runs each statement that must fail in a gtest death test, so a child process dies while the
// parent compares its exit status and stderr with one of the patterns below. Whatever the dying
// block changes, such as the heap limit or a claim on the slice buffer, is lost with the child, so
// the parent can go on using the same objects. The last test differs: it sets the heap limit in
// the test process itself and therefore has to lift it again.
class FatalAssertionTest : public testing::Test {
 protected:
  // The threadsafe style starts the test binary afresh for each death test instead of only
  // forking, so the child runs the test's earlier lines again before it reaches the dying
  // statement.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The line number is what tells this check from the writable one, whose expression and file are
// the same.
constexpr char kReadOnlyAccess[] =
    "^Assertion failed: \\(index >= 0\\) && \\(index < count\\), file HVARRAY, line 187\n";
constexpr char kWritableAccess[] =
    "^Assertion failed: \\(index >= 0\\) && \\(index < count\\), file HVARRAY, line 200\n";
constexpr char kSteppingOnEmpty[] = "^Assertion failed: !IsEmpty\\(\\), file HVARRAY, line 355\n";
// Construction, copying and a releasing Flush are all expected to report this same check.
constexpr char kNoBlock[] = "^Assertion failed: NULL != data, file HVARRAY, line 124\n";
constexpr char kNoPathCopy[] = "^Assertion failed: fileName != NULL, file ZV, line 89\n";
// The line number is left open, unlike in the other patterns.
constexpr char kTwoSlicesAtOnce[] = "^Assertion failed: !sliceBufferClaimed, file ZV, line [0-9]+\n";

// The closing "$" also requires that nothing follows the report on stderr.
TEST_F(FatalAssertionTest, ReportsTheExpressionSourceAndLine) {
  EXPECT_EXIT(FatalAssertion("x > 0", "ZV", 12), testing::ExitedWithCode(kFatalAssertionStatus),
              "^Assertion failed: x > 0, file ZV, line 12\n$");
}

TEST_F(FatalAssertionTest, ReadOnlyAccessOutOfRange) {
  struct Case {
    const char* name;
    std::int32_t elements;
    std::int32_t index;
  };
  // Index 3 of 3 elements is the first one out of range, and index 0 is already out of range when
  // the array is empty.
  const Case cases[] = {
      {"empty array, index 0", 0, 0}, {"index -1", 3, -1}, {"index count", 3, 3}, {"far beyond", 3, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HVArray<std::int32_t> array;
    for (std::int32_t n = 0; n < c.elements; ++n) ASSERT_EQ(array.Add(n), 1);
    const HVArray<std::int32_t>& view = array;
    EXPECT_EXIT((void)view[c.index], testing::ExitedWithCode(kFatalAssertionStatus), kReadOnlyAccess);
  }
}

TEST_F(FatalAssertionTest, WritableAccessOutOfRange) {
  struct Case {
    const char* name;
    std::int32_t elements;
    std::int32_t index;
  };
  const Case cases[] = {{"empty array, index 0", 0, 0}, {"index -1", 3, -1}, {"index count", 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HVArray<std::int32_t> array;
    for (std::int32_t n = 0; n < c.elements; ++n) ASSERT_EQ(array.Add(n), 1);
    EXPECT_EXIT(array[c.index] = 1, testing::ExitedWithCode(kFatalAssertionStatus), kWritableAccess);
  }
}

TEST_F(FatalAssertionTest, HitArrayAccessOutOfRange) {
  HVArray<SearchHit> hits;
  const HVArray<SearchHit>& view = hits;
  EXPECT_EXIT((void)view[0], testing::ExitedWithCode(kFatalAssertionStatus), kReadOnlyAccess);
  EXPECT_EXIT(hits[0] = SearchHit{}, testing::ExitedWithCode(kFatalAssertionStatus), kWritableAccess);
}

TEST_F(FatalAssertionTest, SteppingOnAnEmptyArray) {
  HVArray<std::int32_t> array;
  EXPECT_EXIT(array.PreIncrement(), testing::ExitedWithCode(kFatalAssertionStatus), kSteppingOnEmpty);
  EXPECT_EXIT(array.PostIncrement(), testing::ExitedWithCode(kFatalAssertionStatus), kSteppingOnEmpty);
  EXPECT_EXIT(array.PreDecrement(), testing::ExitedWithCode(kFatalAssertionStatus), kSteppingOnEmpty);
  EXPECT_EXIT(array.PostDecrement(), testing::ExitedWithCode(kFatalAssertionStatus), kSteppingOnEmpty);
}

// A flush that keeps the block must still leave the array empty for the check, which asks for
// elements and not for memory.
TEST_F(FatalAssertionTest, SteppingAfterFlushOfAFilledArray) {
  HVArray<SearchHit> hits;
  ASSERT_EQ(hits.Add(SearchHit{}), 1);
  hits.Flush(kKeepBlock);
  EXPECT_EXIT(hits.PostIncrement(), testing::ExitedWithCode(kFatalAssertionStatus), kSteppingOnEmpty);
}

TEST_F(FatalAssertionTest, NoBlockAtConstruction) {
  EXPECT_EXIT(
      {
        SetLargestGlobalBlock(0);
        HVArray<std::int32_t> array;
      },
      testing::ExitedWithCode(kFatalAssertionStatus), kNoBlock);
  // A limit above zero must fail too when it is too small for the block of a hit array.
  EXPECT_EXIT(
      {
        SetLargestGlobalBlock(36017);
        HVArray<SearchHit> hits;
      },
      testing::ExitedWithCode(kFatalAssertionStatus), kNoBlock);
}

// The array gets its first block before the limit is set, so the failure can only come from the
// new block that Flush asks for after releasing the old one.
TEST_F(FatalAssertionTest, NoBlockAtFlushWithRelease) {
  EXPECT_EXIT(
      {
        HVArray<std::int32_t> array;
        SetLargestGlobalBlock(8003);
        array.Flush(kReleaseBlock);
      },
      testing::ExitedWithCode(kFatalAssertionStatus), kNoBlock);
}

// The source is built before the limit, so it is the copy's own block that is refused.
TEST_F(FatalAssertionTest, NoBlockForACopy) {
  EXPECT_EXIT(
      {
        HVArray<std::int32_t> array;
        SetLargestGlobalBlock(0);
        HVArray<std::int32_t> copy(array);
      },
      testing::ExitedWithCode(kFatalAssertionStatus), kNoBlock);
}

TEST_F(FatalAssertionTest, NoCopyOfTheIndexPath) {
  // The check comes before anything looks at the path, which need not exist.
  const std::string path = "/nonexistent-fylex-test-dir/listing-zvx";
  // The index has to exist before the limit is set: it is itself an array of offsets, and
  // constructing it without memory would end in kNoBlock instead of kNoPathCopy.
  EXPECT_EXIT(
      {
        std::istringstream listing("README.TXT\n", std::ios::in | std::ios::binary);
        ListingIndex index;
        SetLargestGlobalBlock(0);
        (void)index.Open(path, &listing);
      },
      testing::ExitedWithCode(kFatalAssertionStatus), kNoPathCopy);
}

TEST_F(FatalAssertionTest, ASliceWhileAnotherHoldsTheSliceBuffer) {
  std::istringstream listing("README.TXT zip\nB.ZIP zip\n", std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(fylex_test::UnwritableIndexPath(), &listing);
  // The claim is held only in the child, so the parent's index is still unbuilt and the buffer
  // free for BuildToEnd below.
  EXPECT_EXIT(
      {
        const SliceBufferClaim held;
        index.BuildSlice(kLargeSlices);
      },
      testing::ExitedWithCode(kFatalAssertionStatus), kTwoSlicesAtOnce);
  fylex_test::BuildToEnd(index, kLargeSlices);
  ASSERT_EQ(index.GetCount(), 2);
  ListingSearch search(&listing);
  EXPECT_EXIT(
      {
        const SliceBufferClaim held;
        search.SearchSlice(index, "zip", kLargeSlices);
      },
      testing::ExitedWithCode(kFatalAssertionStatus), kTwoSlicesAtOnce);
  // One slice after the other is the rule kept.
  fylex_test::SearchToEnd(search, index, "zip", kLargeSlices);
  // Hits count entries, not occurrences: "zip" in either case stands once in the first line and
  // twice in the second, which gives 2 hits and not 3.
  EXPECT_EQ(search.GetCount(), 2);
}

TEST_F(FatalAssertionTest, TwoThreadsClaimingTheSliceBufferAtOnce) {
  // Both threads are let go together and each holds its claim until both have claimed: one of the
  // two claims must find the buffer taken, however their steps interleave.
  EXPECT_EXIT(
      {
        std::latch start(2);
        std::latch bothClaimed(2);
        const auto claim = [&] {
          // Neither thread goes on to claim until both have arrived here.
          start.arrive_and_wait();
          const SliceBufferClaim held;
          // Keeps the claim alive until the other thread has claimed too. Without this wait one
          // thread could claim and release before the other began, and the child would leave with
          // status 0. If the check works, the second arrival never comes, and the waiting thread
          // ends with the process.
          bothClaimed.arrive_and_wait();
        };
        std::thread other(claim);
        claim();
        other.join();
        std::exit(0);
      },
      testing::ExitedWithCode(kFatalAssertionStatus), kTwoSlicesAtOnce);
}

TEST_F(FatalAssertionTest, TheHeapRefusingOnlyTheArrayGrowthIsNoFailure) {
  // The same refusal that ends a construction only makes a full array's Add answer 0.
  HVArray<std::int32_t> array;
  // Fills the array to the point where one more element needs a larger block.
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(array.Add(n), 1);
  SetLargestGlobalBlock(0);
  EXPECT_EQ(array.Add(2000), 0);
  // The largest std::size_t value lifts the limit for the tests that follow in this process. The
  // check above is an EXPECT and not an ASSERT, so this line is reached even when that check
  // fails.
  SetLargestGlobalBlock(static_cast<std::size_t>(-1));
  // The refused Add must leave the count as it was.
  EXPECT_EQ(array.GetCount(), 2000);
}

}  // namespace
