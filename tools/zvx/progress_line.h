// ProgressLine: the one-line progress report zvx keeps on stderr while a long build or search runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Shows only when stderr is a terminal, and at most ten times a second.
class ProgressLine {
 public:
  explicit ProgressLine(std::string label);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `percent` of the listing passed, with `count` entries or hits so far, named by `what`.
  void Update(std::int64_t percent, std::int64_t count, const char* what);
  // Clears the line, if one was shown.
  void Finish();

 private:
  std::string label;
  bool enabled;
  bool shown = false;
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point lastShown;
};
