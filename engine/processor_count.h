// How many processors the process may run on: the ones its affinity mask allows, fewer where a
// control group gives it a smaller CPU quota. The default thread counts of the engine follow it.
#pragma once

#include <string>

// The processors in the calling thread's affinity mask (sched_getaffinity), at most the CPU quota of
// its control group and of each group above it (cgroup v2 `cpu.max`, v1 `cpu.cfs_quota_us` over
// `cpu.cfs_period_us`, rounded up); at least 1. Read anew at each call.
int UsableProcessors();

// The smallest CPU quota, in whole processors rounded up, that the control groups listed in
// `selfCgroup` (as /proc/self/cgroup lists them) and the groups above them set under the hierarchy
// mounted at `cgroupRoot`; 0 when none sets one. A version 1 `cpu` hierarchy is looked for at
// `cgroupRoot`/<its controllers> and `cgroupRoot`/cpu, version 2 at `cgroupRoot` itself.
int CgroupProcessorQuota(const std::string& cgroupRoot, const std::string& selfCgroup);

// `usable` processors, or fewer: at most `mostUseful`; at least 1.
int ThreadsFor(int usable, int mostUseful);
