// RecentListings in the settings file: one key per place, "1" to "4", in the section "Recent Listings".
#include "ui/recent_listings.h"

#include <algorithm>

#include "toolkit/profile.h"

namespace {

constexpr const char* kSection = "Recent Listings";

}  // namespace

// Gaps close up and the first of two equal paths keeps its place: stored places a, empty, a, b
// load as a, b.
void RecentListings::Load() {
  paths.clear();
  for (std::size_t place = 1; place <= kMaxListings; ++place) {
    const std::string path = GetProfileString(kSection, std::to_string(place), "");
    if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) {
      paths.push_back(path);
    }
  }
}

void RecentListings::Add(const std::string& path) {
  Load();
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
  paths.insert(paths.begin(), path);
  // With a, b, c, d stored, adding e gives e, a, b, c, while adding c only reorders to c, a, b, d.
  if (paths.size() > kMaxListings) paths.resize(kMaxListings);
  Save();
}

void RecentListings::Remove(const std::string& path) {
  Load();
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
  Save();
}

void RecentListings::Save() const {
  // Writes every place, blanking those past the end, so a shortened list leaves no old path behind
  // for Load to find.
  for (std::size_t place = 1; place <= kMaxListings; ++place) {
    (void)WriteProfileString(kSection, std::to_string(place), place <= paths.size() ? paths[place - 1] : "");
  }
}
