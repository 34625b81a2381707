// How many processors the process may use: the control groups' CPU quotas read from a tree laid out
// as the kernel lays it out, and the affinity mask of the calling thread, which taskset sets.
#include "engine/processor_count.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/parallel_index_build.h"
#include "engine/parallel_search.h"
#include "tests/engine/engine_test_support.h"

namespace {

using fylex_test::TempDir;
using fylex_test::WriteBytes;

struct QuotaFile {
  const char* path;  // under the hierarchy's root
  const char* text;
};

// Each case writes its quota files and its group list into a fresh folder, so a file left by one
// case cannot change the answer of the next.
TEST(ProcessorCountTest, TheSmallestQuotaOfTheGroupAndTheGroupsAboveItRoundedUp) {
  struct Case {
    const char* name;
    const char* selfCgroup;
    std::vector<QuotaFile> files;
    // The quota divided by the period, rounded up, or 0 where no quota applies: 250000 / 100000 is
    // 2.5 and gives 3.
    int processors;
  };
  // The smallest quota wins, not the nearest: a/b allows 400000 / 100000 = 4, its parent a allows
  // 1, and 1 is expected. The last case has a quota under cpuset alone, which must not count.
  const Case cases[] = {
      {"version 2, no quota", "0::/a/b\n", {{"a/b/cpu.max", "max 100000\n"}}, 0},
      {"version 2, a quota of one and a half", "0::/a/b\n", {{"a/b/cpu.max", "150000 100000\n"}}, 2},
      {"version 2, a smaller quota above", "0::/a/b\n",
       {{"a/b/cpu.max", "400000 100000\n"}, {"a/cpu.max", "100000 100000\n"}}, 1},
      {"version 2, at the root of a namespace", "0::/\n", {{"cpu.max", "300000 100000\n"}}, 3},
      {"version 2, no file", "0::/a\n", {}, 0},
      {"version 1, cpu and cpuacct together", "4:memory:/x\n3:cpu,cpuacct:/g\n",
       {{"cpu,cpuacct/g/cpu.cfs_quota_us", "250000\n"}, {"cpu,cpuacct/g/cpu.cfs_period_us", "100000\n"}}, 3},
      {"version 1, no quota", "3:cpu,cpuacct:/g\n",
       {{"cpu,cpuacct/g/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/g/cpu.cfs_period_us", "100000\n"}}, 0},
      {"version 1, mounted as cpu", "3:cpu,cpuacct:/g\n",
       {{"cpu/g/cpu.cfs_quota_us", "50000\n"}, {"cpu/g/cpu.cfs_period_us", "100000\n"}}, 1},
      {"version 1, only another controller", "5:cpuset:/g\n",
       {{"cpuset/g/cpu.cfs_quota_us", "50000\n"}, {"cpuset/g/cpu.cfs_period_us", "100000\n"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string root = dir.File("cgroup");
    for (const QuotaFile& file : c.files) {
      const std::filesystem::path path = std::filesystem::path(root) / file.path;
      std::filesystem::create_directories(path.parent_path());
      WriteBytes(path.string(), file.text);
    }
    WriteBytes(dir.File("self"), c.selfCgroup);
    EXPECT_EQ(CgroupProcessorQuota(root, dir.File("self")), c.processors);
  }
}

// Restores the calling thread's affinity mask when the test ends, however it ends.
class KeptAffinity {
 public:
  // Process id 0 means the calling thread. When the call fails, ok stays false and the destructor
  // does not apply a mask that was not filled in.
  KeptAffinity() { ok = sched_getaffinity(0, sizeof mask, &mask) == 0; }
  KeptAffinity(const KeptAffinity&) = delete;
  KeptAffinity& operator=(const KeptAffinity&) = delete;
  ~KeptAffinity() {
    if (ok) (void)sched_setaffinity(0, sizeof mask, &mask);
  }
  cpu_set_t mask;
  bool ok = false;
};

// As under `taskset -c 0,1`: the default thread counts follow the processors the mask allows.
TEST(ProcessorCountTest, TheDefaultThreadCountsFollowTheAffinityMask) {
  // Made before the mask is first narrowed, so a failed ASSERT that leaves the test early still
  // restores it.
  const KeptAffinity kept;
  ASSERT_TRUE(kept.ok);
  std::vector<int> allowed;
  // Processor numbers need not start at 0 or be consecutive: with 4, 5 and 6 allowed, the narrowed
  // masks are {4}, {4, 5} and {4, 5, 6}.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &kept.mask)) allowed.push_back(cpu);
  }
  const int quota = CgroupProcessorQuota("/sys/fs/cgroup", "/proc/self/cgroup");
  for (const std::size_t wanted : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (wanted > allowed.size()) break;
    SCOPED_TRACE(testing::Message() << wanted << " processors allowed");
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (std::size_t n = 0; n < wanted; ++n) CPU_SET(allowed[n], &narrowed);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    // A quota of 0 means none and must stay out of the minimum, which it would pull down to 0.
    // With three processors allowed, a quota of 2 gives 2.
    const int expected = quota > 0 ? std::min(static_cast<int>(wanted), quota) : static_cast<int>(wanted);
    EXPECT_EQ(UsableProcessors(), expected);
    EXPECT_EQ(DefaultBuildThreads(), expected);
    EXPECT_EQ(ParallelSearch::DefaultThreads(), expected);
  }
}

TEST(ProcessorCountTest, ThreadsForKeepsBetweenOneAndTheMostUseful) {
  struct Case {
    int usable;
    int mostUseful;
    int threads;
  };
  // The floor of one holds even against a ceiling of 0, as in the last case; 15 usable with at
  // most 4 useful gives 4.
  for (const Case& c : {Case{0, 4, 1}, Case{1, 4, 1}, Case{3, 4, 3}, Case{15, 4, 4}, Case{15, 6, 6}, Case{2, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.usable << " usable, " << c.mostUseful << " at most");
    EXPECT_EQ(ThreadsFor(c.usable, c.mostUseful), c.threads);
  }
}

}  // namespace
