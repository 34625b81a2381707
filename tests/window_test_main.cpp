// Entry point of the window tests: starts the window system once (on the offscreen platform unless
// the environment names another), gives the process a configuration and a cache folder of its own,
// so that no test reads or changes the user's settings or cached indexes, and runs the tests.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/testing.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string config = (std::filesystem::temp_directory_path() / "fylexconfigXXXXXX").string();
  if (mkdtemp(config.data()) == nullptr) return 2;
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::string cache = (std::filesystem::temp_directory_path() / "fylexcacheXXXXXX").string();
  if (mkdtemp(cache.data()) == nullptr) return 2;
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  StartWindowSystem(argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(config, ignored);
  std::filesystem::remove_all(cache, ignored);
  return status;
}
