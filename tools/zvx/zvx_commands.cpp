#include "tools/zvx/zvx_commands.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "tools/zvx/listing_reader.h"
#include "engine/listing_search.h"
#include "tools/zvx/listing_session.h"
#include "tools/zvx/progress_line.h"

namespace {

// Standard output gathered in a block and written when it fills or goes out of scope.
class OutputBlock {
 public:
  OutputBlock() = default;
  OutputBlock(const OutputBlock&) = delete;
  OutputBlock& operator=(const OutputBlock&) = delete;
  ~OutputBlock() { Write(); }

  // `value` in decimal, then `after`.
  void Number(std::int32_t value, char after) {
    if (used + kLongestNumber > sizeof bytes) Write();
    char* end = std::to_chars(bytes + used, bytes + sizeof bytes, value).ptr;
    *end = after;
    used = static_cast<std::size_t>(end + 1 - bytes);
  }

  // `line` and a line feed.
  void Line(std::string_view line) {
    if (used + line.size() + 1 > sizeof bytes) Write();
    if (line.size() + 1 > sizeof bytes) {
      std::fwrite(line.data(), 1, line.size(), stdout);
    } else {
      std::memcpy(bytes + used, line.data(), line.size());
      used += line.size();
    }
    bytes[used++] = '\n';
  }

 private:
  static constexpr std::size_t kLongestNumber = 12;

  void Write() {
    std::fwrite(bytes, 1, used, stdout);
    used = 0;
  }

  char bytes[1 << 16];
  std::size_t used = 0;
};

const char* StateName(ListingState state) {
  switch (state) {
    case Done:
      return "Done";
    case Pending:
      return "Pending";
    case Stale:
      return "Stale";
    case TooLarge:
      break;
  }
  return "TooLarge";
}

// Opens the listing and makes its index ready, saying on stderr when it has to be built first.
bool OpenReady(ListingSession& session, const std::string& listing, bool smallSlices) {
  if (!session.Open(listing)) return false;
  if (session.GetOpenState() == Pending) {
    std::fprintf(stderr, "zvx: %s has no index yet; indexing it\n", listing.c_str());
  } else if (session.GetOpenState() == Stale) {
    std::fprintf(stderr, "zvx: the index of %s is out of date; indexing it again\n", listing.c_str());
  }
  // An index that could not be saved is still complete in memory: the command goes on.
  (void)session.Ready(smallSlices, false);
  return true;
}

bool ParseEntryNumber(const std::string& text, std::int32_t& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end && !text.empty();
}

}  // namespace

int RunIndex(const std::vector<std::string>& listings, bool smallSlices, bool force) {
  int status = kExitSuccess;
  for (const std::string& listing : listings) {
    ListingSession session;
    if (!session.Open(listing)) {
      status = kExitError;
      continue;
    }
    const bool wasValid = session.GetOpenState() == Done;
    if (!session.Ready(smallSlices, force)) status = kExitError;
    std::printf("%s: %d entries%s\n", listing.c_str(), session.Index().GetCount(),
                wasValid && !force ? " (index up to date)" : "");
  }
  return status;
}

int RunCheck(const std::vector<std::string>& listings) {
  int status = kExitSuccess;
  for (const std::string& listing : listings) {
    ListingSession session;
    if (!session.Open(listing)) {
      status = kExitError;
      continue;
    }
    const ListingState state = session.GetOpenState();
    // One listing: the state alone, for scripts; several: each with its listing's name.
    if (listings.size() == 1) {
      std::printf("%s\n", StateName(state));
    } else {
      std::printf("%s\t%s\n", StateName(state), listing.c_str());
    }
    if (state != Done && status == kExitSuccess) status = kExitNegative;
  }
  return status;
}

int RunSearch(const std::string& listing, const std::string& text, bool smallSlices, SearchOutput output) {
  if (text.empty()) {
    std::fprintf(stderr, "zvx: the search text is empty\n");
    return kExitError;
  }
  if (text.size() > kLongestSearchText) {
    std::fprintf(stderr, "zvx: the search text is longer than %zu characters\n", kLongestSearchText);
    return kExitError;
  }
  ListingSession session;
  if (!OpenReady(session, listing, smallSlices)) return kExitError;
  const ListingIndex& index = session.Index();

  auto search = std::make_unique<ListingSearch>(&session.Stream());
  {
    ProgressLine progress("zvx: searching " + listing);
    while (!IsFinished(search->GetState())) {
      search->SearchSlice(index, text.c_str(), smallSlices ? 0 : 1);
      progress.Update(search->PercentDone(index), search->GetCount(), "hits");
    }
  }

  const std::int32_t hits = search->GetCount();
  if (output == SearchOutput::Count) {
    std::printf("%d\n", hits);
    return hits > 0 ? kExitSuccess : kExitNegative;
  }
  ListingReader reader;
  if (output == SearchOutput::FirstLines && !reader.Open(listing)) {
    std::fprintf(stderr, "zvx: cannot read %s\n", listing.c_str());
    return kExitError;
  }
  // Hits can number millions: their lines are put together here and written a block at a time.
  OutputBlock out;
  for (std::int32_t i = 0; i < hits; ++i) {
    const SearchHit& hit = (*search)[i];
    if (output == SearchOutput::Offsets) {
      out.Number(hit.entry, '\t');
      out.Number(hit.entryStart, '\t');
      out.Number(hit.entryEnd, '\t');
      out.Number(hit.matchOffset, '\t');
      out.Number(hit.matchLength, '\n');
    } else {
      out.Line(reader.LineAt(hit.entryStart));
    }
  }
  return hits > 0 ? kExitSuccess : kExitNegative;
}

int RunShow(const std::string& listing, const std::vector<std::string>& entryNumbers) {
  ListingSession session;
  if (!OpenReady(session, listing, false)) return kExitError;
  const ListingIndex& index = session.Index();
  const std::int32_t entries = index.GetCount();
  ListingReader reader;
  if (!reader.Open(listing)) {
    std::fprintf(stderr, "zvx: cannot read %s\n", listing.c_str());
    return kExitError;
  }
  for (const std::string& text : entryNumbers) {
    std::int32_t entry = 0;
    if (!ParseEntryNumber(text, entry) || entry < 0 || entry >= entries) {
      if (entries == 0) {
        std::fprintf(stderr, "zvx: %s has no entries, so no entry %s\n", listing.c_str(), text.c_str());
      } else {
        std::fprintf(stderr, "zvx: %s has no entry %s; its entries are 0 to %d\n", listing.c_str(), text.c_str(),
                     entries - 1);
      }
      return kExitError;
    }
    const std::int64_t from = index[entry];
    const std::int64_t to = entry + 1 < entries ? index[entry + 1] : index.GetListingLength();
    if (!reader.CopyRange(from, to, stdout)) {
      std::fprintf(stderr, "zvx: cannot read entry %d of %s\n", entry, listing.c_str());
      return kExitError;
    }
  }
  return kExitSuccess;
}
