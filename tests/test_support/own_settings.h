#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/test_support/temp_dir.h"

namespace fylex_test {

// A settings folder of the test's own (XDG_CONFIG_HOME) for the object's life, so that what one
// test remembers never reaches another; the variable is set back, or unset, afterwards.
class OwnSettings {
 public:
  OwnSettings() {
    if (const char* before = std::getenv("XDG_CONFIG_HOME")) previous = before;
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
  }
  OwnSettings(const OwnSettings&) = delete;
  OwnSettings& operator=(const OwnSettings&) = delete;
  ~OwnSettings() {
    if (previous) {
      setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  const std::string& Path() const { return folder.Path(); }

 private:
  TempDir folder;
  std::optional<std::string> previous;
};

}  // namespace fylex_test
