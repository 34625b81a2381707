// How many of the engine's work threads (those OrderedWork starts, known by their name) the test's
// process runs at the moment.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "engine/ordered_work.h"

namespace fylex_test {

inline int WorkThreadsRunning() {
  int threads = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == OrderedWork::kHelperName) ++threads;
  }
  return threads;
}

// The count once joined threads have left: pthread_join returns when a thread has stopped running,
// a moment before the kernel drops it from /proc/self/task. Waits up to two seconds for the count to
// fall to `expected` and answers the last count seen, so a thread still running is still counted.
inline int WorkThreadsLeftAfterJoin(int expected = 0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int threads = WorkThreadsRunning();
  while (threads > expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    threads = WorkThreadsRunning();
  }
  return threads;
}

}  // namespace fylex_test
