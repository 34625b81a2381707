// The commands of zvx, each answering the program's exit status.
#pragma once

#include <string>
#include <vector>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitNegative = 1;  // check: not every index is Done; search: no hit
inline constexpr int kExitError = 2;

// Longest search text, as the viewer's Find dialog takes it.
inline constexpr std::size_t kLongestSearchText = 78;

int RunIndex(const std::vector<std::string>& listings, bool smallSlices, bool force);
int RunCheck(const std::vector<std::string>& listings);
// What `zvx search` prints for each hit: the entry's first line, the hit's numbers, or only the
// number of hits at the end.
enum class SearchOutput { FirstLines, Offsets, Count };

int RunSearch(const std::string& listing, const std::string& text, bool smallSlices, SearchOutput output);
int RunShow(const std::string& listing, const std::vector<std::string>& entryNumbers);
