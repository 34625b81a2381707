// The commands of zvx, each answering the program's exit status. Each writes its results to the
// borrowed output and its messages to stderr; after a failed write it stops early, and the caller
// reports the write error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/character_set.h"
#include "engine/slice_buffer.h"
#include "tools/zvx/hit_printer.h"
#include "tools/zvx/record_writer.h"
#include "tools/zvx/standard_output.h"

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitNegative = 1;  // check: not every index is Done; search: no hit
inline constexpr int kExitError = 2;

// Longest search text, as the viewer's Find dialog takes it.
inline constexpr std::size_t kLongestSearchText = 78;

// The options a command was given (each command reads only its own).
struct CommandOptions {
  SliceSchedule slices = kLargeSlices;  // index and search: --small-slices asks for small ones
  bool force = false;
  bool json = false;
  bool raw = false;  // search, show, export: texts keep the listing's colour codes
  SearchOutput searchOutput = SearchOutput::FirstLines;
  RecordFormat exportFormat = RecordFormat::JsonLines;
  int jobs = 0;  // threads a search runs on; 0: as many as help on this machine
  // --encoding: the listing's character set; the search text is then UTF-8 and plain output is
  // decoded to UTF-8. Without it the text and plain output are the listing's bytes, and the
  // records are decoded from code page 437.
  std::optional<CharacterSet> encoding;

  CharacterSet SetOfListing() const { return encoding.value_or(CharacterSet::kCp437); }
};

int RunIndex(const std::vector<std::string>& listings, const CommandOptions& options, StandardOutput& out);
int RunCheck(const std::vector<std::string>& listings, const CommandOptions& options, StandardOutput& out);
// Searches each listing in turn: exit status 0 when any has a hit, 1 when none has, 2 when any could
// not be searched (the others are searched all the same).
int RunSearch(const std::vector<std::string>& listings, const std::string& text, const CommandOptions& options,
              StandardOutput& out);
int RunShow(const std::string& listing, const std::vector<std::string>& entryNumbers, const CommandOptions& options,
            StandardOutput& out);
// Every entry of every listing as one record each.
int RunExport(const std::vector<std::string>& listings, const CommandOptions& options, StandardOutput& out);
