// How many of the engine's work threads (those OrderedWork starts, known by their name) the test's
// process runs at the moment.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

}  // namespace fylex_test
