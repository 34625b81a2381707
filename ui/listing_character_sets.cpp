// ListingCharacterSets in the settings file: the section "Character Sets" holds one key per place,
// "1" to "100", whose value is the set's zvx name, a blank and the listing's path.
#include "ui/listing_character_sets.h"

#include <utility>
#include <vector>

#include "toolkit/profile.h"

namespace {

// Keeps the choices as a list of path and set pairs, newest first, whose position gives the key
// number. No copy is held between calls: Find and Remember both start from LoadChoices, and
// Remember writes the changed list back over all the places.
constexpr const char* kSection = "Character Sets";

using Choice = std::pair<std::string, CharacterSet>;

std::vector<std::string> PlaceKeys() {
  std::vector<std::string> keys;
  for (std::size_t place = 1; place <= ListingCharacterSets::kMaxListings; ++place) keys.push_back(std::to_string(place));
  return keys;
}

std::vector<Choice> LoadChoices() {
  std::vector<Choice> choices;
  for (const std::string& value : GetProfileStrings(kSection, PlaceKeys())) {
    // Only the first blank separates, so a path may contain blanks. A value with no blank or an
    // unknown set name is skipped.
    const std::size_t blank = value.find(' ');
    if (blank == std::string::npos) continue;
    const std::optional<CharacterSet> set = CharacterSetNamed(value.substr(0, blank));
    if (set) choices.emplace_back(value.substr(blank + 1), *set);
  }
  return choices;
}

}  // namespace

std::optional<CharacterSet> ListingCharacterSets::Find(const std::string& path) {
  for (const Choice& choice : LoadChoices()) {
    if (choice.first == path) return choice.second;
  }
  return std::nullopt;
}

bool ListingCharacterSets::Remember(const std::string& path, CharacterSet set) {
  std::vector<Choice> choices = LoadChoices();
  // Dropping the old pair first keeps one choice per path. Paths are compared exactly, including
  // case.
  std::erase_if(choices, [&](const Choice& choice) { return choice.first == path; });
  choices.insert(choices.begin(), Choice(path, set));
  std::vector<std::pair<std::string, std::string>> values;
  const std::vector<std::string> keys = PlaceKeys();
  // Every key is rewritten because the pairs shift. With 100 stored, a new path makes 101 and the
  // last pair gets no key.
  for (std::size_t place = 0; place < keys.size(); ++place) {
    values.emplace_back(keys[place], place < choices.size()
                                         ? std::string(ZvxName(choices[place].second)) + " " + choices[place].first
                                         : "");
  }
  return WriteProfileStrings(kSection, values) != FALSE;
}
