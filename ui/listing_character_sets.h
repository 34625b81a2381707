// ListingCharacterSets: the character set the user chose for each listing, kept in the settings file
// across runs, the most recent choice first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/character_set.h"

class ListingCharacterSets {
 public:
  // Choices beyond this many listings are forgotten, the oldest first.
  static constexpr std::size_t kMaxListings = 100;

  // The set chosen last for the listing at `path`, if one was.
  static std::optional<CharacterSet> Find(const std::string& path);
  // Remembers `set` for `path`, first in the list, and saves; false when the settings file cannot
  // be written.
  [[nodiscard]] static bool Remember(const std::string& path, CharacterSet set);
};
