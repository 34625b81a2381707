#include "engine/processor_count.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The whole processors `quota` microseconds of every `period` give, rounded up; 0 when there is no
// quota ("max", -1 or unreadable).
int ProcessorsOfQuota(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>((quota + period - 1) / period, 1 << 20));
}

// The quota a version 2 group's `cpu.max` ("QUOTA PERIOD" or "max PERIOD") sets in `folder`.
int VersionTwoQuota(const std::string& folder) {
  std::ifstream file(folder + "/cpu.max");
  std::string quota;
  std::int64_t period = 0;
  if (!(file >> quota >> period) || quota == "max") return 0;
  std::int64_t microseconds = 0;
  std::istringstream(quota) >> microseconds;
  return ProcessorsOfQuota(microseconds, period);
}

// The quota a version 1 group's `cpu.cfs_quota_us` and `cpu.cfs_period_us` set in `folder`.
int VersionOneQuota(const std::string& folder) {
  std::ifstream quotaFile(folder + "/cpu.cfs_quota_us");
  std::ifstream periodFile(folder + "/cpu.cfs_period_us");
  std::int64_t quota = 0;
  std::int64_t period = 0;
  if (!(quotaFile >> quota) || !(periodFile >> period)) return 0;
  return ProcessorsOfQuota(quota, period);
}

// The smallest quota set on `group` (a path from the hierarchy's root) or a group above it.
int SmallestQuotaUp(const std::string& mount, std::string group, int (*quotaIn)(const std::string&)) {
  int smallest = 0;
  for (;;) {
    while (group.size() > 1 && group.back() == '/') group.pop_back();
    const int quota = quotaIn(mount + (group == "/" ? std::string() : group));
    if (quota > 0) smallest = smallest == 0 ? quota : std::min(smallest, quota);
    const std::size_t slash = group.rfind('/');
    if (group.empty() || group == "/" || slash == std::string::npos) break;
    group.erase(slash == 0 ? 1 : slash);
  }
  return smallest;
}

bool NamesCpuController(const std::string& controllers) {
  std::istringstream list(controllers);
  std::string controller;
  while (std::getline(list, controller, ',')) {
    if (controller == "cpu") return true;
  }
  return false;
}

}  // namespace

int CgroupProcessorQuota(const std::string& cgroupRoot, const std::string& selfCgroup) {
  std::ifstream groups(selfCgroup);
  std::string line;
  int smallest = 0;
  const auto take = [&](int quota) {
    if (quota > 0) smallest = smallest == 0 ? quota : std::min(smallest, quota);
  };
  while (std::getline(groups, line)) {
    // "ID:CONTROLLERS:PATH"; the path may itself hold colons.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      take(SmallestQuotaUp(cgroupRoot, group, &VersionTwoQuota));
    } else if (NamesCpuController(controllers)) {
      take(SmallestQuotaUp(cgroupRoot + "/" + controllers, group, &VersionOneQuota));
      if (controllers != "cpu") take(SmallestQuotaUp(cgroupRoot + "/cpu", group, &VersionOneQuota));
    }
  }
  return smallest;
}

int UsableProcessors() {
  int usable = 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) usable = CPU_COUNT(&allowed);
  if (usable <= 0) {
    // A mask wider than cpu_set_t (over 1024 processors): ask with a larger one.
    const int processors = 1 << 14;
    cpu_set_t* wide = CPU_ALLOC(processors);
    if (wide != nullptr) {
      const std::size_t bytes = CPU_ALLOC_SIZE(processors);
      CPU_ZERO_S(bytes, wide);
      if (sched_getaffinity(0, bytes, wide) == 0) usable = CPU_COUNT_S(bytes, wide);
      CPU_FREE(wide);
    }
  }
  const int quota = CgroupProcessorQuota("/sys/fs/cgroup", "/proc/self/cgroup");
  if (quota > 0) usable = usable > 0 ? std::min(usable, quota) : quota;
  return std::max(usable, 1);
}

int ThreadsFor(int usable, int mostUseful) { return std::clamp(usable, 1, std::max(mostUseful, 1)); }
