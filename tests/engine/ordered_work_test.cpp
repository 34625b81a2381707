// The driver of the engine's threaded work: pieces delivered in order whatever the helpers do, fewer
// helpers when threads are refused, the turn form that never waits, and a stop.
#include "engine/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace {

// Pieces 0 .. pieces-1; each works out a value from its number, the odd ones taking longer, and is
// delivered with it. Records what was delivered, on which thread, and workers used twice at once.
class CountingJob final : public OrderedJob {
 public:
  CountingJob(std::int64_t pieceCount, std::size_t slots, int workers)
      : pieces(pieceCount), numbers(slots), values(slots), busy(static_cast<std::size_t>(workers)) {}

  bool Describe(std::int64_t sequence, std::size_t slot) override {
    if (sequence >= pieces) return false;
    numbers[slot] = sequence;
    return true;
  }
  void Perform(std::size_t slot, int worker) override {
    if (worker < 0 || worker >= static_cast<int>(busy.size()) || busy[static_cast<std::size_t>(worker)]++ != 0) {
      ++misusedWorkers;
    }
    std::uint64_t value = static_cast<std::uint64_t>(numbers[slot]);
    for (int round = 0; round < (numbers[slot] % 2 == 0 ? 10 : 20000); ++round) value = value * 6364136223846793005u + 1;
    values[slot] = value;
    if (worker == 0) ++performedByCaller;
    --busy[static_cast<std::size_t>(worker)];
  }
  bool Deliver(std::size_t slot) override {
    delivered.push_back(numbers[slot]);
    delivering.push_back(std::this_thread::get_id());
    std::uint64_t expected = static_cast<std::uint64_t>(numbers[slot]);
    for (int round = 0; round < (numbers[slot] % 2 == 0 ? 10 : 20000); ++round) {
      expected = expected * 6364136223846793005u + 1;
    }
    if (values[slot] != expected) ++wrongValues;
    return static_cast<std::int64_t>(delivered.size()) != stopAfter;
  }

  const std::int64_t pieces;
  std::int64_t stopAfter = -1;
  std::vector<std::int64_t> numbers;
  std::vector<std::uint64_t> values;
  std::vector<std::atomic<int>> busy;
  std::vector<std::int64_t> delivered;
  std::vector<std::thread::id> delivering;
  std::atomic<int> misusedWorkers{0};
  std::atomic<int> performedByCaller{0};
  int wrongValues = 0;
};

std::vector<std::int64_t> Numbers(std::int64_t count) {
  std::vector<std::int64_t> numbers;
  for (std::int64_t n = 0; n < count; ++n) numbers.push_back(n);
  return numbers;
}

TEST(OrderedWorkTest, PiecesAreDeliveredInOrderOnTheCallingThreadWhateverTheHelpers) {
  struct Case {
    std::int64_t pieces;
    std::size_t slots;
    int helpers;
  };
  const Case cases[] = {{0, 1, 3}, {1, 1, 0}, {500, 1, 1}, {500, 2, 2}, {500, 3, 3}, {2000, 16, 8}, {7, 64, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pieces << " pieces, " << c.slots << " slots, " << c.helpers << " helpers");
    CountingJob job(c.pieces, c.slots, c.helpers + 1);
    OrderedWork work(job, c.slots, c.helpers);
    EXPECT_EQ(work.Start(), c.helpers);
    EXPECT_EQ(work.Run(), WorkState::Finished);
    EXPECT_EQ(job.delivered, Numbers(c.pieces));
    EXPECT_EQ(work.Delivered(), c.pieces);
    EXPECT_EQ(job.wrongValues, 0);
    EXPECT_EQ(job.misusedWorkers, 0) << "a worker's scratch is never used twice at once";
    for (const std::thread::id id : job.delivering) ASSERT_EQ(id, std::this_thread::get_id());
    if (c.helpers > 0) {
      EXPECT_EQ(job.performedByCaller, 0) << "the calling thread only delivers";
    }
  }
}

// A thread the system refuses means fewer helpers, down to the calling thread doing every piece.
TEST(OrderedWorkTest, AHelperRefusedAtAnyStartMeansFewerHelpersAndTheSamePieces) {
  constexpr int kHelpers = 4;
  for (int refused = 0; refused <= kHelpers; ++refused) {
    SCOPED_TRACE(testing::Message() << "starts refused from helper " << refused);
    const fylex_test::RefusedHelperStarts refusal(refused);
    CountingJob job(300, 8, kHelpers + 1);
    OrderedWork work(job, 8, kHelpers);
    EXPECT_EQ(work.Start(), refused);
    EXPECT_EQ(work.HelpersStarted(), refused);
    EXPECT_EQ(work.Run(), WorkState::Finished);
    EXPECT_EQ(job.delivered, Numbers(300));
    EXPECT_EQ(job.wrongValues, 0);
    EXPECT_EQ(job.performedByCaller, refused == 0 ? 300 : 0);
  }
}

// The turn form hands over what is finished without waiting; with no helper, each turn does one
// piece itself, so that a turn stays short.
TEST(OrderedWorkTest, TurnsTakeWhatIsFinishedAndDoAtMostOnePieceThemselves) {
  for (const int helpers : {0, 3}) {
    SCOPED_TRACE(testing::Message() << helpers << " helpers");
    CountingJob job(200, 6, helpers + 1);
    OrderedWork work(job, 6, helpers);
    ASSERT_EQ(work.Start(), helpers);
    WorkState state = WorkState::Working;
    int turns = 0;
    while (state == WorkState::Working) {
      const std::int64_t before = work.Delivered();
      state = work.TakeFinished();
      ++turns;
      if (helpers == 0) {
        ASSERT_LE(work.Delivered() - before, 1) << "turn " << turns;
      }
      ASSERT_LE(work.Delivered() - before, 6) << "no more than the slots in hand";
    }
    EXPECT_EQ(state, WorkState::Finished);
    EXPECT_EQ(job.delivered, Numbers(200));
    EXPECT_EQ(work.TakeFinished(), WorkState::Finished) << "a finished work stays finished";
    if (helpers == 0) {
      EXPECT_GE(turns, 200);
    }
  }
}

// Deliver answering false, or Stop, ends the work: nothing is delivered after it and every helper
// has ended when the call returns.
TEST(OrderedWorkTest, AStopEndsTheWorkAndTheHelpers) {
  for (const int helpers : {0, 1, 4}) {
    SCOPED_TRACE(testing::Message() << helpers << " helpers");
    CountingJob refusing(1'000'000, 8, helpers + 1);
    refusing.stopAfter = 5;
    {
      OrderedWork work(refusing, 8, helpers);
      work.Start();
      EXPECT_EQ(work.Run(), WorkState::Stopped);
      EXPECT_EQ(work.TakeFinished(), WorkState::Stopped);
    }
    EXPECT_EQ(refusing.delivered, Numbers(5));

    CountingJob endless(1'000'000, 8, helpers + 1);
    OrderedWork work(endless, 8, helpers);
    work.Start();
    while (work.Delivered() < 20) ASSERT_EQ(work.TakeFinished(std::chrono::milliseconds(50)), WorkState::Working);
    work.Stop();
    const std::size_t delivered = endless.delivered.size();
    EXPECT_EQ(work.TakeFinished(), WorkState::Stopped);
    EXPECT_EQ(work.Run(), WorkState::Stopped);
    EXPECT_EQ(endless.delivered.size(), delivered) << "nothing after the stop";
    EXPECT_EQ(endless.delivered, Numbers(static_cast<std::int64_t>(delivered)));
    for (const std::atomic<int>& busy : endless.busy) EXPECT_EQ(busy.load(), 0) << "no piece still in hand";
  }
}

}  // namespace
