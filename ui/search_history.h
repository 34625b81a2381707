// SearchHistory: the last texts Find searched for, most recent first, kept in the settings file
// across runs; the Find box starts with the first and steps through them with Up and Down.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class SearchHistory {
 public:
  static constexpr std::size_t kMaxTexts = 10;

  // The texts as saved, at most kMaxTexts, without empty ones or repeats.
  static std::vector<std::string> Load();
  // Puts `text` first (moving it up when it is there already), keeps kMaxTexts and saves.
  static void Add(const std::string& text);
};
