// RecentListings: the last listings the viewer showed, most recent first, kept in the settings file
// across runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class RecentListings {
 public:
  static constexpr std::size_t kMaxListings = 4;

  // Reads the list from the settings file; entries beyond kMaxListings, empty ones and repeats are
  // left out.
  void Load();
  // Puts `path` first (moving it up when it is listed already), keeps kMaxListings and saves. The
  // list is read again first, so that what another run of the viewer saved meanwhile is kept.
  void Add(const std::string& path);
  // Takes `path` off the list and saves.
  void Remove(const std::string& path);

  const std::vector<std::string>& Paths() const { return paths; }

 private:
  void Save() const;
  std::vector<std::string> paths;
};
