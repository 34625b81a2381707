// The frame's place as "x y w h maximised" in the section "Frame"; the selected entries as
// "entry start path" under the keys "1" to "50" of the section "Selected Entries".
#include "ui/remembered_places.h"

#include <sstream>
#include <vector>

#include "toolkit/profile.h"

namespace {

constexpr const char* kFrameSection = "Frame";
constexpr const char* kPlaceKey = "Place";
constexpr const char* kEntriesSection = "Selected Entries";

struct Remembered {
  RememberedEntry entry;
  std::string path;
};

// Reads the keys in ascending order, so the result is most recent first. Values that don't parse
// are skipped, which closes gaps: an entry's index need not match its key number.
std::vector<Remembered> LoadEntries() {
  std::vector<Remembered> entries;
  for (int place = 1; place <= RememberedEntries::kMaxListings; ++place) {
    const std::string value = GetProfileString(kEntriesSection, std::to_string(place), "");
    std::istringstream in(value);
    Remembered remembered;
    // Fails on an empty value, on text that is not a number and on a number too large for 32 bits.
    if (!(in >> remembered.entry.Entry >> remembered.entry.EntryStart)) continue;
    // Drops the one space after the second number; getline then takes the rest, so a path may hold
    // spaces: "12 3400 my list.txt" gives entry 12, start 3400 and path "my list.txt".
    in.get();
    std::getline(in, remembered.path);
    if (!remembered.path.empty() && remembered.entry.Entry >= 0) entries.push_back(remembered);
  }
  return entries;
}

}  // namespace

std::optional<FramePlace> LoadFramePlace() {
  std::istringstream in(GetProfileString(kFrameSection, kPlaceKey, ""));
  FramePlace place;
  int maximized = 0;
  // All five numbers must be there. X and Y may be negative, but a width or height of zero or less
  // rejects the whole place.
  if (!(in >> place.X >> place.Y >> place.W >> place.H >> maximized) || place.W <= 0 || place.H <= 0) {
    return std::nullopt;
  }
  place.Maximized = maximized != 0;
  return place;
}

void SaveFramePlace(const FramePlace& place) {
  (void)WriteProfileString(kFrameSection, kPlaceKey,
                           std::to_string(place.X) + " " + std::to_string(place.Y) + " " + std::to_string(place.W) +
                               " " + std::to_string(place.H) + " " + (place.Maximized ? "1" : "0"));
}

// Paths are compared exactly, so another spelling of the same path finds nothing.
std::optional<RememberedEntry> RememberedEntries::Find(const std::string& path) {
  for (const Remembered& remembered : LoadEntries()) {
    if (remembered.path == path) return remembered.entry;
  }
  return std::nullopt;
}

void RememberedEntries::Remember(const std::string& path, const RememberedEntry& entry) {
  std::vector<Remembered> entries = LoadEntries();
  // Without this, a listing closed again would take up two of the places.
  std::erase_if(entries, [&](const Remembered& remembered) { return remembered.path == path; });
  entries.insert(entries.begin(), Remembered{entry, path});
  // Every key is rewritten, those past the end of the list with an empty value that LoadEntries
  // skips. If only keys 1 and 3 held entries, the list closes up, and key 3 must be emptied or its
  // old entry would be read twice.
  for (int place = 1; place <= kMaxListings; ++place) {
    const std::size_t at = static_cast<std::size_t>(place - 1);
    const std::string value = at < entries.size() ? std::to_string(entries[at].entry.Entry) + " " +
                                                        std::to_string(entries[at].entry.EntryStart) + " " +
                                                        entries[at].path
                                                  : std::string();
    (void)WriteProfileString(kEntriesSection, std::to_string(place), value);
  }
}
