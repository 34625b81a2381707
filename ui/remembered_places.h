// Where the user left things, kept in the settings file from one run to the next: the frame's place
// and whether it was maximised, and the entry selected in each listing when it was last closed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The frame's normal place (its client area on the screen) and its maximised state.
struct FramePlace {
  int X = 0, Y = 0, W = 0, H = 0;
  bool Maximized = false;
};

// The place saved last, or nullopt when none was saved or what was saved is not a place.
std::optional<FramePlace> LoadFramePlace();
void SaveFramePlace(const FramePlace& place);

// The entry selected in a listing: its number and the offset where it starts, so that a listing
// changed meanwhile can be told.
struct RememberedEntry {
  std::int32_t Entry = 0;
  std::int32_t EntryStart = 0;
};

// The entries of the last kMaxListings listings closed, most recent first.
class RememberedEntries {
 public:
  static constexpr int kMaxListings = 50;

  // The entry remembered for the listing at `path`, or nullopt.
  static std::optional<RememberedEntry> Find(const std::string& path);
  // Remembers `entry` for `path`, first in the list; the oldest beyond kMaxListings are forgotten.
  static void Remember(const std::string& path, const RememberedEntry& entry);
};
