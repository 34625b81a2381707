// The texts under the keys "1" to "10" of the section "Search History".
#include "ui/search_history.h"

#include <algorithm>

#include "toolkit/profile.h"

namespace {

constexpr const char* kSection = "Search History";

}  // namespace

std::vector<std::string> SearchHistory::Load() {
  std::vector<std::string> texts;
  for (std::size_t place = 1; place <= kMaxTexts; ++place) {
    const std::string text = GetProfileString(kSection, std::to_string(place), "");
    // The first of two equal texts wins, which keeps the more recent position.
    if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  }
  return texts;
}

void SearchHistory::Add(const std::string& text) {
  std::vector<std::string> texts = Load();
  // Taking the text out before inserting it moves a repeat to the front; a new text on a full list
  // makes 11, and the resize drops the oldest.
  texts.erase(std::remove(texts.begin(), texts.end(), text), texts.end());
  texts.insert(texts.begin(), text);
  if (texts.size() > kMaxTexts) texts.resize(kMaxTexts);
  // Unused keys are written empty, so no old text stays behind them.
  for (std::size_t place = 1; place <= kMaxTexts; ++place) {
    (void)WriteProfileString(kSection, std::to_string(place), place <= texts.size() ? texts[place - 1] : "");
  }
}
