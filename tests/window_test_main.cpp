// Entry point of the window tests: starts the window system once (on the offscreen platform unless
// the environment names another) and runs the tests.
#include <cstdlib>

#include <gtest/gtest.h>

#include "toolkit/testing.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  StartWindowSystem(argc, argv);
  return RUN_ALL_TESTS();
}
