#include "engine/global_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "engine/page_prefaulter.h"
#include "tests/test_support/heap_limit.h"

namespace {

// While set on a thread, operator new refuses every request made on it, as a heap that has run out.
thread_local bool refuseNew = false;

}  // namespace

// The whole test program's operator new, so that a test can refuse it on its own thread. Its
// blocks come from malloc, and its delete gives them back there, as the compiler cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t bytes) {
  if (refuseNew) throw std::bad_alloc();
  if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using fylex_test::HeapLimit;

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

// The byte a block filled by Fill holds at `at`, different for each block and position.
unsigned char Expected(std::size_t at, unsigned seed) { return static_cast<unsigned char>((at * 131 + seed) % 251); }

void Fill(void* block, std::size_t from, std::size_t to, unsigned seed) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (std::size_t at = from; at < to; ++at) bytes[at] = Expected(at, seed);
}

// The first position in [from, to) whose byte is not what Fill wrote, or `to`.
std::size_t FirstWrong(const void* block, std::size_t to, unsigned seed, std::size_t from = 0) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t at = from; at < to; ++at) {
    if (bytes[at] != Expected(at, seed)) return at;
  }
  return to;
}

bool AllZero(const void* block, std::size_t bytes) {
  const auto* at = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (at[i] != 0) return false;
  }
  return true;
}

TEST(GlobalMemoryTest, NewBlocksAreZeroOfEverySize) {
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, kMegabyte - 1, kMegabyte,
                                  3 * kMegabyte + 17, 40 * kMegabyte}) {
    SCOPED_TRACE(bytes);
    void* block = GlobalAlloc(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllZero(block, bytes));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    GlobalFree(block);
  }
}

// Growing keeps the contents up to the old size and shrinking up to the new one, on the C heap, in
// a mapping of its own, across the step from one to the other and across the end of a mapping's
// reservation, however the sizes go.
TEST(GlobalMemoryTest, ResizingKeepsTheContentsWhereverTheBlockLives) {
  const std::vector<std::vector<std::size_t>> walks = {
      {100, 900 * 1024, kMegabyte + 1, 5 * kMegabyte, 30 * kMegabyte},  // heap, then mapped, moving
      {36018, 36018 + 18018, 2 * kMegabyte, 2 * kMegabyte + 18018, 9 * kMegabyte + 1},
      {20 * kMegabyte, 3 * kMegabyte, 20 * kMegabyte, 61 * kMegabyte},  // shrink, grow back, move
      {4 * kMegabyte, 512, 8 * kMegabyte, 1},                           // mapped down to a few bytes
      {kMegabyte, kMegabyte - 1, kMegabyte, 0, 70000},
  };
  unsigned seed = 1;
  for (const std::vector<std::size_t>& walk : walks) {
    SCOPED_TRACE(testing::Message() << "walk from " << walk.front() << " bytes");
    void* block = GlobalAlloc(walk.front());
    ASSERT_NE(block, nullptr);
    Fill(block, 0, walk.front(), seed);
    std::size_t filled = walk.front();
    for (std::size_t step = 1; step < walk.size(); ++step) {
      const std::size_t bytes = walk[step];
      SCOPED_TRACE(testing::Message() << "to " << bytes << " bytes");
      block = GlobalReAlloc(block, bytes);
      ASSERT_NE(block, nullptr);
      const std::size_t kept = filled < bytes ? filled : bytes;
      ASSERT_EQ(FirstWrong(block, kept, seed), kept);
      Fill(block, kept, bytes, seed);  // what lies beyond the old contents is the caller's to write
      filled = bytes;
      ASSERT_EQ(FirstWrong(block, filled, seed), filled);
    }
    GlobalFree(block);
    ++seed;
  }
  GlobalFree(nullptr);
}

// Grows the block of `bytes` at `block`, filled by Fill with `seed`, to `to` bytes in steps of `step`,
// filling each new part; answers the block, or null when a step was refused or lost the contents.
void* GrowInSteps(void* block, std::size_t bytes, std::size_t to, std::size_t step, unsigned seed) {
  while (bytes < to) {
    const std::size_t grown = std::min(to, bytes + step);
    block = GlobalReAlloc(block, grown);
    if (block == nullptr) return nullptr;
    // The first and the last pages written are checked at every step, the whole block at the end.
    if (FirstWrong(block, std::min<std::size_t>(bytes, 8192), seed) != std::min<std::size_t>(bytes, 8192)) return nullptr;
    const std::size_t lastFrom = bytes > 8192 ? bytes - 8192 : 0;
    if (FirstWrong(block, bytes, seed, lastFrom) != bytes) return nullptr;
    Fill(block, bytes, grown, seed);
    bytes = grown;
  }
  return block;
}

// A block grown a step at a time, as an array grows, from the heap into a mapping of its own, on
// small pages and then on large ones, and on into larger reservations, keeps its contents all along;
// shrunk and grown again it reads its old contents up to the shrunk size.
TEST(GlobalMemoryTest, BlocksGrownStepByStepKeepTheirContents) {
  struct Walk {
    std::size_t from;
    std::size_t to;
    std::size_t step;
  };
  const Walk walks[] = {
      {36018, 300 * 1024, 18018},          // heap, then a mapping on small pages
      {8004, 2 * kMegabyte + 4000, 4000},  // an offset array's steps, onto large pages
      {36018, 14 * kMegabyte, 18018 * 7},  // and into two larger reservations
      {3 * kMegabyte, 12 * kMegabyte, 18018 * 13},
  };
  unsigned seed = 40;
  for (const Walk& walk : walks) {
    SCOPED_TRACE(testing::Message() << "from " << walk.from << " to " << walk.to << " by " << walk.step);
    void* block = GlobalAlloc(walk.from);
    ASSERT_NE(block, nullptr);
    Fill(block, 0, walk.from, seed);
    block = GrowInSteps(block, walk.from, walk.to, walk.step, seed);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(FirstWrong(block, walk.to, seed), walk.to);
    block = GlobalReAlloc(block, walk.to / 3);
    ASSERT_NE(block, nullptr);
    block = GlobalReAlloc(block, walk.to);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(FirstWrong(block, walk.to / 3, seed), walk.to / 3);
    GlobalFree(block);
    ++seed;
  }
}

// Pages of `bytes` at `area` that are present.
std::size_t ResidentPages(void* area, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> present(bytes / page);
  if (::mincore(area, bytes, present.data()) != 0) return 0;
  std::size_t resident = 0;
  for (const unsigned char flag : present) resident += flag & 1;
  return resident;
}

// A block that has grown past the heap but is still small takes about the memory it fills, not a
// whole large page, even once the pages ahead of it have been made present.
TEST(GlobalMemoryTest, SmallGrownBlocksTakeLittleMoreMemoryThanTheyFill) {
  constexpr std::size_t kBytes = 120 * 1024;
  void* block = GlobalAlloc(36018);
  ASSERT_NE(block, nullptr);
  Fill(block, 0, 36018, 3);
  block = GrowInSteps(block, 36018, kBytes, 18018, 3);
  ASSERT_NE(block, nullptr);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto* start = reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(block) / page * page);
  // A megabyte from the block's first page lies within its reservation; wait for the pages asked for
  // ahead of it to arrive.
  std::size_t resident = ResidentPages(start, kMegabyte);
  for (int wait = 0; wait < 40; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::size_t now = ResidentPages(start, kMegabyte);
    if (now == resident && wait >= 10) break;
    resident = now;
  }
  EXPECT_GT(resident, 0u);
  EXPECT_LE(resident * page, 3 * kBytes) << "resident pages: " << resident;
  EXPECT_EQ(FirstWrong(block, kBytes, 3), kBytes);
  GlobalFree(block);
}

// A block grown out of the heap has the pages it grows into made present on the prefaulting thread,
// before its owner writes them.
TEST(GlobalMemoryTest, PagesAGrownBlockGrowsIntoBecomePresentAhead) {
#ifndef MADV_POPULATE_WRITE
  GTEST_SKIP() << "the system cannot make pages present ahead";
#else
  constexpr std::size_t kMoved = 54036;  // grown past the heap: moved into a mapping at this size
  constexpr std::size_t kGrown = 200000;
  void* block = GlobalAlloc(36018);
  ASSERT_NE(block, nullptr);
  Fill(block, 0, 36018, 5);
  block = GrowInSteps(block, 36018, kMoved, 18018, 5);
  ASSERT_NE(block, nullptr);
  block = GlobalReAlloc(block, kGrown);
  ASSERT_NE(block, nullptr);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
  auto* from = reinterpret_cast<unsigned char*>((at + kMoved + page - 1) / page * page);
  const std::size_t bytes = (at + kGrown) / page * page - reinterpret_cast<std::uintptr_t>(from);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ResidentPages(from, bytes) < bytes / page && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ResidentPages(from, bytes), bytes / page);
  EXPECT_EQ(FirstWrong(block, kMoved, 5), kMoved);
  GlobalFree(block);
#endif
}

TEST(GlobalMemoryTest, RefusedGrowthLeavesTheBlockAsItWas) {
  // The size the block is taken at, and the size it is grown to in steps before the refusal: on the
  // heap, in a mapping on large pages, and grown out of the heap into a mapping on small pages.
  const std::vector<std::pair<std::size_t, std::size_t>> sizes = {
      {5000, 5000}, {3 * kMegabyte, 3 * kMegabyte}, {20000, 200000}, {36018, 3 * kMegabyte}};
  for (const auto& [taken, bytes] : sizes) {
    SCOPED_TRACE(testing::Message() << taken << " grown to " << bytes);
    void* block = GlobalAlloc(taken);
    ASSERT_NE(block, nullptr);
    Fill(block, 0, taken, 7);
    block = GrowInSteps(block, taken, bytes, 18018, 7);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(FirstWrong(block, bytes, 7), bytes);
    {
      const HeapLimit limit(bytes + 100);
      EXPECT_EQ(GlobalReAlloc(block, bytes + 101), nullptr);
      EXPECT_EQ(GlobalAlloc(bytes + 101), nullptr);
      EXPECT_EQ(FirstWrong(block, bytes, 7), bytes);
      void* grown = GlobalReAlloc(block, bytes + 100);
      ASSERT_NE(grown, nullptr);
      block = grown;
    }
    EXPECT_EQ(FirstWrong(block, bytes, 7), bytes);
    GlobalFree(block);
  }
}

// Several threads grow, move, shrink and free large blocks at once while their pages are being made
// present on the prefaulting thread: every block keeps its own contents.
TEST(GlobalMemoryTest, LargeBlocksOnSeveralThreadsKeepTheirContents) {
  constexpr int kThreads = 4;
  std::vector<std::size_t> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      const auto seed = static_cast<unsigned>(100 + t);
      for (int round = 0; round < 6; ++round) {
        std::size_t bytes = kMegabyte + 4096 * static_cast<std::size_t>(t);
        void* block = GlobalAlloc(bytes);
        if (block == nullptr) {
          ++wrong[static_cast<std::size_t>(t)];
          return;
        }
        Fill(block, 0, bytes, seed);
        while (bytes < 24 * kMegabyte) {
          const std::size_t grown = bytes + bytes / 3 + 18018;
          void* moved = GlobalReAlloc(block, grown);
          if (moved == nullptr || FirstWrong(moved, bytes, seed) != bytes) ++wrong[static_cast<std::size_t>(t)];
          if (moved == nullptr) break;
          block = moved;
          Fill(block, bytes, grown, seed);
          bytes = grown;
        }
        block = GlobalReAlloc(block, bytes / 5);
        if (block == nullptr || FirstWrong(block, bytes / 5, seed) != bytes / 5) ++wrong[static_cast<std::size_t>(t)];
        GlobalFree(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0u) << "thread " << t;
}

// A child forked while the prefaulting thread has work can still take, fill and free large blocks:
// it starts with no requests and a thread of its own.
TEST(GlobalMemoryTest, ForkedChildTakesLargeBlocks) {
  void* parents = GlobalAlloc(32 * kMegabyte);
  ASSERT_NE(parents, nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    void* block = GlobalAlloc(2 * kMegabyte);
    if (block == nullptr) ::_exit(2);
    Fill(block, 0, 2 * kMegabyte, 9);
    block = GlobalReAlloc(block, 20 * kMegabyte);
    if (block == nullptr || FirstWrong(block, 2 * kMegabyte, 9) != 2 * kMegabyte) ::_exit(3);
    GlobalFree(block);
    GlobalFree(parents);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  GlobalFree(parents);
}


TEST(GlobalMemoryTest, PrefaultedPagesBecomePresentWithoutBeingWritten) {
#ifndef MADV_POPULATE_WRITE
  GTEST_SKIP() << "the system cannot make pages present ahead";
#else
  constexpr std::size_t kBytes = 8 * kMegabyte;
  void* area = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  if (::madvise(area, 4096, MADV_POPULATE_WRITE) != 0) {
    ::munmap(area, kBytes);
    GTEST_SKIP() << "the kernel cannot make pages present ahead";
  }
  ::madvise(area, kBytes, MADV_DONTNEED);
  PrefaultLater(area, area, kBytes);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ResidentPages(area, kBytes) < kBytes / page && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ResidentPages(area, kBytes), kBytes / page);
  EXPECT_TRUE(AllZero(area, kBytes));
  ForgetPrefaults(area);
  ::munmap(area, kBytes);
#endif
}

// Requests for a mapping that is then withdrawn are dropped: the withdrawing returns, and the pages
// given back stay away.
TEST(GlobalMemoryTest, WithdrawnPrefaultsAreNotServed) {
  constexpr std::size_t kBytes = 16 * kMegabyte;
  void* area = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  for (int i = 0; i < 20; ++i) PrefaultLater(area, area, kBytes);
  ForgetPrefaults(area);
  ::madvise(area, kBytes, MADV_DONTNEED);
  // Time for a request left behind to be served, which would bring the pages back.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ResidentPages(area, kBytes), 0u);
  ::munmap(area, kBytes);
}

// A heap that refuses operator new while pages are asked for ahead (the prefaulting thread's start,
// its queue) only means fewer pages made present ahead: growing a block answers it, never an
// exception. In a child, so that the prefaulting thread is started there, with new refused.
TEST(GlobalMemoryTest, GrowingWhileOperatorNewIsRefusedNeverThrows) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    refuseNew = true;
    try {
      for (const std::size_t taken : {std::size_t{20000}, 2 * kMegabyte}) {
        void* block = GlobalAlloc(taken);
        if (block == nullptr) ::_exit(2);
        Fill(block, 0, taken, 5);
        block = GrowInSteps(block, taken, 24 * kMegabyte, kMegabyte / 3, 5);
        if (block == nullptr || FirstWrong(block, 24 * kMegabyte, 5) != 24 * kMegabyte) ::_exit(4);
        GlobalFree(block);
      }
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: refused, 3: threw, 4: contents lost";
}

// More blocks grow at once than the prefaulter queues requests for: the requests it has no room for
// are dropped, and every block keeps its contents.
TEST(GlobalMemoryTest, MoreGrowingBlocksThanRequestsQueuedKeepTheirContents) {
  constexpr std::size_t kBlocks = 150;
  std::vector<void*> blocks(kBlocks, nullptr);
  std::vector<std::size_t> sizes(kBlocks, 40000);
  for (std::size_t b = 0; b < kBlocks; ++b) {
    blocks[b] = GlobalAlloc(sizes[b]);
    ASSERT_NE(blocks[b], nullptr);
    Fill(blocks[b], 0, sizes[b], static_cast<unsigned>(b));
  }
  for (int round = 0; round < 8; ++round) {
    for (std::size_t b = 0; b < kBlocks; ++b) {
      const std::size_t grown = sizes[b] + sizes[b] / 2;
      void* moved = GlobalReAlloc(blocks[b], grown);
      ASSERT_NE(moved, nullptr);
      blocks[b] = moved;
      Fill(blocks[b], sizes[b], grown, static_cast<unsigned>(b));
      sizes[b] = grown;
    }
  }
  for (std::size_t b = 0; b < kBlocks; ++b) {
    EXPECT_EQ(FirstWrong(blocks[b], sizes[b], static_cast<unsigned>(b)), sizes[b]) << "block " << b;
    GlobalFree(blocks[b]);
  }
}

// The largest block may be changed on one thread while others take blocks: each answer is a whole
// zero-filled block, or null for a size over a limit that was set.
TEST(GlobalMemoryTest, LargestBlockMayChangeWhileOtherThreadsTakeBlocks) {
  constexpr int kThreads = 3;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  {
    const HeapLimit limit(kMegabyte);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &wrong] {
        for (int round = 0; round < 300; ++round) {
          const std::size_t small = 4096 + static_cast<std::size_t>(round);
          void* kept = GlobalAlloc(small);
          if (kept == nullptr || !AllZero(kept, small)) ++wrong[static_cast<std::size_t>(t)];
          void* large = GlobalAlloc(2 * kMegabyte);
          if (large != nullptr && !AllZero(large, 4096)) ++wrong[static_cast<std::size_t>(t)];
          GlobalFree(large);
          GlobalFree(kept);
        }
      });
    }
    for (int change = 0; change < 2000; ++change) {
      SetLargestGlobalBlock(change % 2 == 0 ? std::numeric_limits<std::size_t>::max() : kMegabyte);
    }
    for (std::thread& thread : threads) thread.join();
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

static_assert(noexcept(PrefaultLater(nullptr, nullptr, 0)) && noexcept(GlobalReAlloc(nullptr, 0)),
              "asking when refused, never an exception");

}  // namespace
