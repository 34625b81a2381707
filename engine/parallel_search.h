// ParallelSearch: the search of a whole listing by several threads at once (an OrderedWork), for zvx.
// Each thread searches its own ranges of entries, in the file open at the descriptor the caller
// opened (never opened again by its path): through one read-only mapping of it that every thread
// scans in place, or with pread into buffers the caller allocated (ListingReading says which). A
// listing cut meanwhile only ends the search early, as a short read, either way: a fault on a mapped
// page that the cut took is caught (MappedListing's guard) and the range read again with pread, and
// a mapped range stands only if the listing still holds it once scanned. The hits are handed over in
// entry order: the same hits as a ListingSearch run slice after slice with the same slice size.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/listing_index.h"
#include "engine/ordered_work.h"
#include "engine/search_hit.h"
#include "engine/slice_buffer.h"

// Receives the hits of a search in entry order, a batch at a time, on the thread that runs it.
class SearchReceiver {
 public:
  virtual ~SearchReceiver() = default;
  // The `count` hits of the next run of entries, every entry before `nextEntry` now searched; `hits`
  // holds them unless the search only counts (then it is null). False ends the search.
  virtual bool Receive(const SearchHit* hits, std::int32_t count, std::int32_t nextEntry) = 0;
};

// What a threaded search hands its receiver: the hits themselves, or only how many each run holds.
enum class SearchReport { Hits, CountOnly };

enum class SearchOutcome {
  Done,         // every entry searched, or the listing ended early (cut while being read)
  Stopped,      // the receiver ended it
  CannotRead,   // the descriptor gives no file that can be examined
  OutOfMemory,  // not even the calling thread's buffers could be had; nothing was searched
  // A sampled offset the index left for the scan (ListingIndex::LeftSamples) begins no entry: the
  // index does not match the listing, and what was handed over must not be used.
  IndexStale,
};

// How the threads read the listing: scanning a mapping of it in place (MappedListing), or copying
// it out with pread into their buffers.
enum class ListingReading {
  // Mapped when the listing is in memory and at most ParallelSearch::kMostThreadsMapped threads
  // search it, else copied. Beyond those threads the copies run side by side anyway, and the page
  // table work of the mapping (its faults, and the unmapping at the end on the calling thread) costs
  // more than it saves; a listing still on the disk comes in faster through pread's read-ahead.
  Chosen,
  Mapped,  // mapped wherever the system allows it
  Copied,  // copied always
};

// Borrows the index, which must not change while a search runs. Thread-safety as OrderedWork's:
// every member is called from the thread that made it, which also runs the receiver. A search may be
// run again once the last one has finished; destruction stops one that has not.
class ParallelSearch {
 public:
  // Threads that help as long as the machine has them: beyond four, reading the listing out of the
  // page cache contends in the kernel and a search takes longer.
  static constexpr int kMostUsefulThreads = 4;
  // Bytes a thread reads and searches at a time: a run of whole slices, or a chunk of an entry that
  // is searched alone. Small enough to stay in a core's cache while it is searched.
  static constexpr std::int64_t kBatchBytes = std::int64_t{256} << 10;
  // Threads up to which a listing in memory is read mapped (ListingReading::Chosen).
  static constexpr int kMostThreadsMapped = 2;
  // Listings shorter than this are searched on the calling thread alone.
  static constexpr std::int64_t kSingleThreadBytes = std::int64_t{4} << 20;

  // The processors the process may run on (UsableProcessors), at most kMostUsefulThreads.
  static int DefaultThreads();

  // A search over `index` with slices of 32,767 bytes (kLargeSlices) or two entries, on at most
  // `threads` threads; a listing shorter than `singleThreadBytes` on the calling thread alone.
  ParallelSearch(const ListingIndex& index, SliceSchedule slices, int threads,
                 std::int64_t singleThreadBytes = kSingleThreadBytes);
  ParallelSearch(const ParallelSearch&) = delete;
  ParallelSearch& operator=(const ParallelSearch&) = delete;
  ~ParallelSearch();

  // Searches the listing open at `descriptor` (borrowed; its length measured now) for `text`
  // (zero-terminated, at least one character), handing the hits (only their numbers with
  // SearchReport::CountOnly) to `receiver`. Threads that cannot be started, or whose buffers cannot be had, mean
  // fewer threads, down to the calling one alone. Checks the samples the index left for the scan as
  // it reads past them (those past where the listing ended, after it): IndexStale when one fails.
  SearchOutcome Run(int descriptor, const char* text, SearchReceiver& receiver, SearchReport report);

  // Run in turns, for a caller that pumps between them (the viewer's progress dialog). Start begins
  // the same search, its helpers working on between the caller's Turn calls; it answers Done once
  // started, else as Run would. `text` and the receiver must outlive the search.
  SearchOutcome Start(int descriptor, const char* text, SearchReceiver& receiver, SearchReport report);
  // Hands the receiver the batches finished by now, in order, waiting at most `longest` for the next
  // (OrderedWork::TakeFinished). Working: more is left; Finished or Stopped: call Finish.
  WorkState Turn(std::chrono::nanoseconds longest);
  // Ends the search that Start began and answers as Run would have (Stopped after Stop).
  SearchOutcome Finish();
  // Ends the helpers after the batches in their hands, waiting for them; nothing more is handed
  // over. Harmless when no search runs.
  void Stop();

  // How the next searches read the listing; ListingReading::Chosen unless set.
  void SetReading(ListingReading how) { reading = how; }
  // Whether the last search (Run or Start) read the listing through a mapping.
  bool ReadMapped() const { return readMapped; }

  // The threads the last Run used (the calling one when no helper started).
  int ThreadsUsed() const { return threadsUsed; }
  // After Finish (or Run): true when a read of the hits handed over came back with fewer bytes than
  // the listing held when the search began (it was cut meanwhile), so that entries went unsearched
  // although the search ended Done; ShortReadEnd is where the first such read ended (-1: none).
  bool ReadShort() const { return shortReadEnd >= 0; }
  std::int64_t ShortReadEnd() const { return shortReadEnd; }
  // Percent of the listing before the last entry handed over so far; callable from Receive.
  std::int32_t PercentDone() const;

 private:
  const ListingIndex& index;
  SliceSchedule slices;
  int threads;
  std::int64_t singleThreadBytes;
  int threadsUsed = 0;
  ListingReading reading = ListingReading::Chosen;
  bool readMapped = false;
  std::int32_t nextEntry = 0;  // every entry before it handed over
  std::int64_t shortReadEnd = -1;
  struct Running;
  std::unique_ptr<Running> running;  // the search Start began, until Finish
};
