// HitPrinter: where the hits of `zvx search` go. Each hit handed to Print is written at once, in the
// form asked for, so a search keeps no hit after handing it over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/search_hit.h"
#include "tools/zvx/listing_reader.h"
#include "tools/zvx/record_writer.h"
#include "tools/zvx/standard_output.h"

// What `zvx search` prints for each hit: the entry's first line, the hit's numbers, or only the
// number of hits at the end.
enum class SearchOutput { FirstLines, Offsets, Count };

struct SearchForm {
  SearchOutput output = SearchOutput::FirstLines;
  bool json = false;            // JSON Lines instead of plain lines
  bool namesListing = false;    // plain lines begin with the listing's path (several listings)
  CharacterSet set = CharacterSet::kCp437;  // what the listing's bytes are, for JSON and decoded lines
  bool decodesLines = false;    // plain lines are decoded from `set` to UTF-8, not written as they are
  bool withCodes = false;       // lines and texts keep the listing's colour codes
};

// The hits of one listing, of `listingLength` bytes, named `listing`. Borrows the output and the
// reader (opened on the listing), which must outlive it.
class HitPrinter {
 public:
  HitPrinter(StandardOutput& out, ListingReader& reader, const std::string& listing, std::int32_t listingLength,
             const SearchForm& form);

  // Writes the hit's line (or only counts it); false when the listing could not be read for it.
  [[nodiscard]] bool Print(const SearchHit& hit);
  // Adds `count` hits that were only counted, for the Count output.
  void Counted(std::int64_t count) { hits += count; }
  // Writes the count, for the Count output; nothing otherwise.
  void Finish();

  std::int64_t Hits() const { return hits; }

 private:
  StandardOutput& out;
  ListingReader& reader;
  const std::string& listing;
  std::int32_t listingLength;
  SearchForm form;
  std::optional<RecordWriter> records;  // for JSON
  TextEncoder lines;                    // for decoded plain lines
  std::int64_t hits = 0;
  std::string shownLine;  // a first line without its colour codes
};
