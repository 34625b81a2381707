// ParallelExport: the records of a listing's entries encoded on several threads (an OrderedWork) and
// handed over in entry order, so that the output is the same as that of one writer going through
// the entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/listing_index.h"
#include "tools/zvx/record_writer.h"

// Receives the records of an export, a run of entries at a time, in entry order, on the calling thread.
class ExportReceiver {
 public:
  virtual ~ExportReceiver() = default;
  // The records of the entries before `nextEntry` not handed over yet. False ends the export.
  virtual bool Receive(std::string_view records, std::int32_t nextEntry) = 0;
};

enum class ExportOutcome {
  Done,        // every entry's record handed over
  Stopped,     // the receiver ended it
  Unreadable,  // an entry could not be read: the records before it are handed over
  OutOfMemory, // room for the records could not be had; the records handed over are all whole
};

// Borrows the index, which must not change while Run runs, and the descriptor of the listing, which
// every thread reads (never the path again).
class ParallelExport {
 public:
  // Bytes of the listing one run of entries covers at least (but one entry): small enough that the
  // run and the records it becomes stay in a core's cache, and that its entries fit the reader's
  // window read from the run's first entry.
  static constexpr std::int64_t kRunBytes = std::int64_t{192} << 10;

  ParallelExport(const ListingIndex& index, int descriptor, const std::string& listingPath, RecordFormat format,
                 CharacterSet set, bool withCodes, int threads);

  // Encodes every entry's record and hands them over. Threads that cannot be started, or whose
  // buffers cannot be had, mean fewer threads, down to the calling one alone.
  ExportOutcome Run(ExportReceiver& receiver);

  // The entry that could not be read, after Run answered Unreadable, and why.
  std::int32_t UnreadableEntry() const { return unreadableEntry; }
  const std::string& UnreadableReason() const { return unreadableReason; }
  // Percent of the listing before the first entry not handed over yet; callable from Receive.
  std::int32_t PercentDone() const;
  int ThreadsUsed() const { return threadsUsed; }

 private:
  const ListingIndex& index;
  const int descriptor;
  const std::string listing;
  const RecordFormat format;
  const CharacterSet set;
  const bool withCodes;  // the records keep the listing's colour codes
  const int threads;
  std::int32_t nextEntry = 0;
  std::int32_t unreadableEntry = -1;
  std::string unreadableReason;
  int threadsUsed = 0;
};
