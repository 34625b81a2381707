/*
 * Redraws one line of stderr in place: Update draws it when enough time has passed since the start
 * and the last drawing, and Finish erases it if it was drawn.
 */
#include "tools/zvx/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr std::chrono::milliseconds kFirstShowing{300};
constexpr std::chrono::milliseconds kInterval{100};
}  // namespace

ProgressLine::ProgressLine(std::string labelText)
    : label(std::move(labelText)), enabled(::isatty(STDERR_FILENO) == 1), started(std::chrono::steady_clock::now()) {}

void ProgressLine::Update(std::int64_t percent, std::int64_t count, const char* what) {
  if (!enabled) return;
  const auto now = std::chrono::steady_clock::now();
  // A run shorter than 300 ms shows nothing. The interval counts only once something was shown, as
  // lastShown is unset until then.
  if (now - started < kFirstShowing || (shown && now - lastShown < kInterval)) return;
  lastShown = now;
  shown = true;
  // The erase after the text removes the rest of a longer earlier line.
  std::fprintf(stderr, "\r%s: %3lld%%, %lld %s\033[K", label.c_str(), static_cast<long long>(percent),
               static_cast<long long>(count), what);
  std::fflush(stderr);
}

void ProgressLine::Finish() {
  if (!shown) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown = false;
}
