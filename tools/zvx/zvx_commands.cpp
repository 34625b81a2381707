#include "tools/zvx/zvx_commands.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/colour_codes.h"
#include "engine/parallel_search.h"
#include "tools/zvx/listing_reader.h"
#include "tools/zvx/listing_session.h"
#include "tools/zvx/parallel_export.h"
#include "tools/zvx/progress_line.h"
#include "tools/zvx/text_encoder.h"

namespace {

const char* StateName(ListingState state) {
  switch (state) {
    case Done:
      return "Done";
    case Pending:
      return "Pending";
    case Stale:
      return "Stale";
    case Changed:
      return "Changed";
    case TooLarge:
      break;
  }
  return "TooLarge";
}

// Opens the listing and makes its index ready, saying on stderr when it has to be built first.
// False (with a message) when the listing cannot be read or its index is not complete.
bool OpenReady(ListingSession& session, const std::string& listing, SliceSchedule slices,
               SampleCheck check = SampleCheck::Now) {
  if (!session.Open(listing, check)) return false;
  if (session.GetOpenState() == Pending) {
    std::fprintf(stderr, "zvx: %s has no index yet; indexing it\n", listing.c_str());
  } else if (session.GetOpenState() == Stale && !session.Index().GetFileError().empty()) {
    // Not out of date, for all that is known: it could not be read (no descriptor was left, say).
    const char* indexPath = session.Index().GetFileName();
    std::fprintf(stderr, "zvx: cannot read the index file %s: %s; indexing %s again\n", indexPath != nullptr ? indexPath : "",
                 session.Index().GetFileError().c_str(), listing.c_str());
  } else if (session.GetOpenState() == Stale) {
    std::fprintf(stderr, "zvx: the index of %s is out of date; indexing it again\n", listing.c_str());
  }
  // An index that could not be saved is still complete in memory: the command goes on.
  (void)session.Ready(slices, ListingSession::IndexUse::LoadWhenValid);
  return session.IsComplete();
}

// Lets `reader` read the very file the session opened.
bool OpenReader(ListingReader& reader, ListingSession& session) {
  if (reader.Borrow(session.Descriptor())) return true;
  std::fprintf(stderr, "zvx: cannot read %s: %s\n", session.Path().c_str(), reader.LastError().c_str());
  return false;
}

// `reason` says why, as ListingReader::LastError does.
void ReportUnreadableEntry(std::int32_t entry, const std::string& listing, const std::string& reason) {
  std::fprintf(stderr, "zvx: cannot read entry %d of %s: %s\n", entry, listing.c_str(), reason.c_str());
}

bool ParseEntryNumber(const std::string& text, std::int32_t& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end && !text.empty();
}

// Hands the hits of a threaded search to the printer in order, batch by batch, and keeps the
// progress line; stops the search at a hit whose entry cannot be read or a failed write.
class PrintingReceiver final : public SearchReceiver {
 public:
  PrintingReceiver(HitPrinter& hitPrinter, StandardOutput& output, ProgressLine& progressLine,
                   const ParallelSearch& parallelSearch)
      : printer(hitPrinter), out(output), progress(progressLine), search(parallelSearch) {}

  bool Receive(const SearchHit* hits, std::int32_t count, std::int32_t) override {
    if (hits == nullptr) {
      printer.Counted(count);
    } else {
      for (std::int32_t i = 0; i < count; ++i) {
        if (!printer.Print(hits[i])) {
          unreadableEntry = hits[i].entry;
          return false;
        }
      }
    }
    if (out.Failed()) return false;
    progress.Update(search.PercentDone(), printer.Hits(), "hits");
    return true;
  }

  std::int32_t unreadableEntry = -1;  // the hit's entry that could not be read, if one could not

 private:
  HitPrinter& printer;
  StandardOutput& out;
  ProgressLine& progress;
  const ParallelSearch& search;
};

// Searches one listing on `options.jobs` threads, handing each hit to the printer in order as soon
// as it and every hit before it are found; a thread keeps no more than a few batches' hits.
// Answers kExitSuccess (hits), kExitNegative (none) or kExitError.
int SearchListing(const std::string& listing, const std::string& text, const CommandOptions& options,
                  const SearchForm& form, StandardOutput& out) {
  const bool countOnly = form.output == SearchOutput::Count;
  // A count is printed only at the end: the index's sampled offsets that are not in memory are
  // checked as the search reads them, not read ahead of it. An index found out of date then is built
  // and searched again, as it would have been had they been read first.
  bool rebuild = false;
  for (;;) {
    ListingSession session(options.jobs);
    if (rebuild) {
      if (!session.OpenToRebuild(listing)) return kExitError;
      (void)session.Ready(options.slices, ListingSession::IndexUse::AlwaysBuild);
      if (!session.IsComplete()) return kExitError;
    } else if (!OpenReady(session, listing, options.slices, countOnly ? SampleCheck::AsScanned : SampleCheck::Now)) {
      return kExitError;
    }
    ListingReader reader;
    if (!OpenReader(reader, session)) return kExitError;
    const ListingIndex& index = session.Index();

    HitPrinter printer(out, reader, listing, index.GetListingLength(), form);
    ProgressLine progress("zvx: searching " + listing);
    ParallelSearch search(index, options.slices, options.jobs > 0 ? options.jobs : ParallelSearch::DefaultThreads());
    PrintingReceiver receiver(printer, out, progress, search);
    const SearchOutcome outcome = search.Run(session.Descriptor(), text.c_str(), receiver,
                                               countOnly ? SearchReport::CountOnly : SearchReport::Hits);
    const int runError = errno;  // what the examination of the file met, when it failed
    progress.Finish();
    if (out.Failed()) return kExitError;
    switch (outcome) {
      case SearchOutcome::Done:
        break;
      case SearchOutcome::IndexStale:
        // Only an opened index leaves samples to the search: a built one is searched once.
        std::fprintf(stderr, "zvx: the index of %s is out of date; indexing it again\n", listing.c_str());
        rebuild = true;
        continue;
      case SearchOutcome::Stopped:
        if (receiver.unreadableEntry >= 0) ReportUnreadableEntry(receiver.unreadableEntry, listing, reader.LastError());
        return kExitError;
      case SearchOutcome::CannotRead:
        std::fprintf(stderr, "zvx: cannot read %s: %s\n", listing.c_str(), std::strerror(runError));
        return kExitError;
      case SearchOutcome::OutOfMemory:
        std::fprintf(stderr, "zvx: out of memory for the hits in %s\n", listing.c_str());
        return kExitError;
    }
    printer.Finish();
    return printer.Hits() > 0 ? kExitSuccess : kExitNegative;
  }
}

}  // namespace

int RunIndex(const std::vector<std::string>& listings, const CommandOptions& options, StandardOutput& out) {
  int status = kExitSuccess;
  for (const std::string& listing : listings) {
    ListingSession session;
    // A forced build replaces the index file whatever it holds: it is not read first.
    if (!(options.force ? session.OpenToRebuild(listing) : session.Open(listing))) {
      status = kExitError;
      continue;
    }
    const bool wasValid = session.GetOpenState() == Done;
    const auto use = options.force ? ListingSession::IndexUse::AlwaysBuild : ListingSession::IndexUse::LoadWhenValid;
    if (!session.Ready(options.slices, use)) status = kExitError;
    if (!session.IsComplete()) continue;
    const bool upToDate = wasValid && !options.force;
    if (options.json) {
      out.Write("{\"listing\":");
      out.Write(TextEncoder::QuotedName(listing, TextStyle::Json));
      out.Write(",\"entries\":");
      out.Number(session.Index().GetCount());
      out.Write(upToDate ? ",\"upToDate\":true}\n" : ",\"upToDate\":false}\n");
    } else {
      out.Write(listing);
      out.Write(": ");
      out.Number(session.Index().GetCount());
      out.Write(upToDate ? " entries (index up to date)\n" : " entries\n");
    }
    out.EndOfItem();
    if (out.Failed()) return kExitError;
  }
  return status;
}

int RunCheck(const std::vector<std::string>& listings, const CommandOptions& options, StandardOutput& out) {
  int status = kExitSuccess;
  for (const std::string& listing : listings) {
    ListingSession session;
    if (!session.Open(listing)) {
      status = kExitError;
      continue;
    }
    const ListingState state = session.GetOpenState();
    // An index file that is there but cannot be read is named with the system's reason. Where the
    // reason is the process's or the system's own want (of descriptors, of memory) or the medium's
    // failure, nothing is known of the index: an error, and no state.
    if (const int error = session.Index().IndexReadError(); error != 0) {
      const char* indexPath = session.Index().GetFileName();
      std::fprintf(stderr, "zvx: cannot read the index file %s: %s\n", indexPath != nullptr ? indexPath : listing.c_str(),
                   std::strerror(error));
      if (error == EMFILE || error == ENFILE || error == ENOMEM || error == EIO) {
        status = kExitError;
        continue;
      }
    }
    if (options.json) {
      out.Write("{\"listing\":");
      out.Write(TextEncoder::QuotedName(listing, TextStyle::Json));
      out.Write(",\"state\":\"");
      out.Write(StateName(state));
      out.Write("\"}\n");
    } else {
      // One listing: the state alone, for scripts; several: each with its listing's name.
      out.Write(StateName(state));
      if (listings.size() > 1) {
        out.Put('\t');
        out.Write(listing);
      }
      out.Put('\n');
    }
    out.EndOfItem();
    if (out.Failed()) return kExitError;
    if (state != Done && status == kExitSuccess) status = kExitNegative;
  }
  return status;
}

int RunSearch(const std::vector<std::string>& listings, const std::string& text, const CommandOptions& options,
              StandardOutput& out) {
  if (text.empty()) {
    std::fprintf(stderr, "zvx: the search text is empty\n");
    return kExitError;
  }
  std::string searched = text;
  std::size_t characters = text.size();
  if (options.encoding) {
    if (!EncodeFromUtf8(CharacterSet::kUtf8, text)) {
      std::fprintf(stderr, "zvx: the search text is not UTF-8\n");
      return kExitError;
    }
    const std::optional<std::string> encoded = EncodeFromUtf8(*options.encoding, text);
    if (!encoded) {
      std::fprintf(stderr, "%s\n", UnencodableTextMessage(*options.encoding).c_str());
      return kExitError;
    }
    searched = *encoded;
    characters = static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
  }
  if (characters > kLongestSearchText) {
    std::fprintf(stderr, "zvx: the search text is longer than %zu characters\n", kLongestSearchText);
    return kExitError;
  }
  SearchForm form;
  form.output = options.searchOutput;
  form.json = options.json;
  form.namesListing = listings.size() > 1;
  form.set = options.SetOfListing();
  form.decodesLines = options.encoding.has_value();
  form.withCodes = options.raw;
  bool anyHit = false;
  bool anyError = false;
  for (const std::string& listing : listings) {
    const int status = SearchListing(listing, searched, options, form, out);
    if (out.Failed()) return kExitError;
    anyHit = anyHit || status == kExitSuccess;
    anyError = anyError || status == kExitError;
  }
  return anyError ? kExitError : anyHit ? kExitSuccess : kExitNegative;
}

int RunShow(const std::string& listing, const std::vector<std::string>& entryNumbers, const CommandOptions& options,
            StandardOutput& out) {
  ListingSession session;
  if (!OpenReady(session, listing, kLargeSlices)) return kExitError;
  const ListingIndex& index = session.Index();
  const std::int32_t entries = index.GetCount();
  ListingReader reader;
  if (!OpenReader(reader, session)) return kExitError;
  RecordWriter records(out, reader, listing, RecordFormat::JsonLines, options.SetOfListing(), options.raw);
  TextEncoder decoded(out, TextStyle::Plain, options.SetOfListing());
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
    const EntrySpan span = SpanOf(index, entry);
    bool read = true;
    if (options.json) {
      read = records.WriteEntry(span);
    } else {
      // The entry's bytes, without their colour codes unless --raw, decoded when a set was named.
      ColourCodeFilter filter;
      std::string shown;
      const auto emit = [&](std::string_view part) {
        if (options.encoding) {
          // The decoder reads whole blocks past what it is given.
          shown.assign(part);
          decoded.Put(TextEncoder::Readable(shown));
        } else {
          out.Write(part);
        }
      };
      if (options.encoding) decoded.Begin();
      for (std::int64_t at = span.entryStart; read && at < span.textEnd && !out.Failed();) {
        const std::string_view bytes = reader.BytesAt(at, span.textEnd);
        if (!options.raw) {
          filter.Put(bytes, emit);
        } else if (options.encoding) {
          decoded.Put(bytes);
        } else {
          out.Write(bytes);
        }
        at += static_cast<std::int64_t>(bytes.size());
        read = !bytes.empty();
      }
      filter.Finish(emit);
      if (options.encoding) decoded.End();
    }
    if (out.Failed()) return kExitError;
    if (!read) {
      ReportUnreadableEntry(entry, listing, reader.LastError());
      return kExitError;
    }
  }
  return kExitSuccess;
}

int RunExport(const std::vector<std::string>& listings, const CommandOptions& options, StandardOutput& out) {
  if (options.exportFormat != RecordFormat::JsonLines) RecordWriter::WriteCsvHeader(out);
  int status = kExitSuccess;
  for (const std::string& listing : listings) {
    ListingSession session;
    if (!OpenReady(session, listing, options.slices)) {
      status = kExitError;
      continue;
    }
    ProgressLine progress("zvx: exporting " + listing);
    ParallelExport encoding(session.Index(), session.Descriptor(), listing, options.exportFormat,
                            options.SetOfListing(), options.raw, ParallelSearch::DefaultThreads());
    class Writer final : public ExportReceiver {
     public:
      Writer(StandardOutput& output, ProgressLine& progressLine, const ParallelExport& running)
          : out(output), progress(progressLine), encoding(running) {}
      bool Receive(std::string_view records, std::int32_t nextEntry) override {
        out.Write(records);
        out.EndOfItem();
        progress.Update(encoding.PercentDone(), nextEntry, "entries");
        return !out.Failed();
      }

     private:
      StandardOutput& out;
      ProgressLine& progress;
      const ParallelExport& encoding;
    } writer(out, progress, encoding);
    const ExportOutcome outcome = encoding.Run(writer);
    progress.Finish();
    if (out.Failed()) return kExitError;
    if (outcome == ExportOutcome::Unreadable) {
      ReportUnreadableEntry(encoding.UnreadableEntry(), listing, encoding.UnreadableReason());
      status = kExitError;
    } else if (outcome == ExportOutcome::OutOfMemory) {
      std::fprintf(stderr, "zvx: out of memory for the export of %s\n", listing.c_str());
      status = kExitError;
    }
  }
  return status;
}
