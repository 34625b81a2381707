#include "engine/parallel_search.h"

#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "engine/fatal_assertion.h"
#include "engine/entry_scan.h"
#include "engine/file_io.h"
#include "engine/find_pattern.h"
#include "engine/mapped_listing.h"
#include "engine/ordered_work.h"
#include "engine/processor_count.h"
#include "engine/search_slice.h"
#include "engine/slice_buffer.h"

namespace {

constexpr std::int64_t kBatchBytes = ParallelSearch::kBatchBytes;
// Batches found but not yet handed over, per thread, before the threads wait for the receiver.
constexpr int kBatchesAheadPerThread = 2;
// Batches in hand at least while helpers count: 8 MB of the listing, so that the helpers' reads
// reach that far ahead of the oldest batch. A listing that is not in memory then streams in at the
// disk's pace instead of a few reads at a time, each waiting for the one batch the receiver waits for.
constexpr int kBatchesInHand = static_cast<int>((std::int64_t{8} << 20) / kBatchBytes);
// Entries one batch covers at most, but for a batch of one slice, so that the hits waiting to be
// handed over stay few: each batch holds at most one per entry.
constexpr std::int32_t kBatchEntries = 8192;
// Hits a batch has room for, allocated before the threads start: one per entry of the most a batch
// covers, one slice of entries a byte long included.
constexpr std::int32_t kBatchHits = std::max(kBatchEntries, kSliceBufferBytes + 1);
constexpr CheckSite kRoomForTheHit{"batch.count < kBatchHits", "PARALLEL_SEARCH", 1};

// A run of consecutive slices, from entry `firstEntry` up to `endEntry` (exclusive), reading the
// listing's bytes `start` to `end` (exclusive), and what its search found.
struct Batch {
  std::int32_t firstEntry = 0;
  std::int32_t endEntry = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool alone = false;  // one entry searched alone, in chunks
  std::vector<SearchHit> hits;  // kBatchHits slots unless the search only counts
  std::int32_t count = 0;
  std::int32_t nextEntry = 0;  // the first entry after the entries searched
  bool ended = false;          // the listing ended within the batch: no later entry is searched
  // Where the batch's first read that gave fewer bytes than the listing held at the search's start
  // ended; -1 when none did.
  std::int64_t shortReadEnd = -1;
  // Forgets what a search of the batch found, before it is searched (again).
  void ClearResults() {
    count = 0;
    ended = false;
    shortReadEnd = -1;
    nextEntry = endEntry;
  }
  // The samples the index left for the scan (ListingIndex::LeftSamples) among the batch's entries,
  // and whether each begins an entry.
  std::int32_t firstSample = 0;
  std::int32_t endSample = 0;
  bool samplesSound = true;
};

// The search as pieces of ordered work: batches of slices handed out in order, searched side by
// side and handed over in the same order. Every buffer is allocated here, by the calling thread.
class SearchJob final : public OrderedJob {
 public:
  SearchJob(const ListingIndex& listingIndex, int file, std::int32_t length, SliceSchedule schedule, bool onlyCount,
            const char* text, int workers, std::size_t slots, SearchReceiver& searchReceiver,
            std::int32_t& handedOver, const char* mappedListing)
      : index(listingIndex),
        descriptor(file),
        mapped(mappedListing),
        listingLength(length),
        slices(schedule),
        countOnly(onlyCount),
        textLength(SearchTextLength(text)),
        finder(text, static_cast<std::size_t>(textLength)),
        entries(index.GetCount()),
        batches(slots),
        buffers(static_cast<std::size_t>(workers)),
        receiver(searchReceiver),
        delivered(handedOver) {
    for (Batch& batch : batches) {
      if (!countOnly) batch.hits.resize(static_cast<std::size_t>(kBatchHits));
    }
    for (std::vector<char>& buffer : buffers) buffer.resize(static_cast<std::size_t>(kBatchBytes));
  }

  bool Describe(std::int64_t sequence, std::size_t slot) override;
  void Perform(std::size_t slot, int worker) override;
  bool Deliver(std::size_t slot) override;

  // The receiver ended the search.
  bool Stopped() const { return stopped; }
  // A sample the index left for the scan begins no entry: the index does not match the listing.
  bool FoundStale() const { return foundStale; }
  // Where the first short read of the batches handed over ended (the listing was cut while it was
  // searched); -1 when none read short.
  std::int64_t ShortReadEnd() const { return shortReadEnd; }
  // Checks the samples left for the scan that no delivered batch has checked (the listing ended
  // before them); false when one begins no entry.
  bool CheckSamplesNotReached();

 private:
  // Searches the batch in `slot`, reading into `buffer` (kBatchBytes).
  void Search(Batch& batch, std::vector<char>& buffer) const;
  // Searches the batch's slices over `available` bytes from its start at `bytes`.
  void SearchSlices(Batch& batch, const char* bytes, std::int64_t available) const;
  // Searches the batch on the mapped listing; false when the listing was found cut under it (a
  // fault, or a length now short of the bytes it read), and the batch must be read again.
  bool SearchMapped(Batch& batch) const;
  // Reads the piece at each of the batch's samples, which its search has just brought
  // into memory, and notes whether each begins an entry.
  void CheckSamples(Batch& batch) const;
  bool SampleBeginsEntry(std::int32_t offset) const;
  // Reads `bytes` bytes at listing offset `position` into `into`; nothing before the listing's start,
  // which an index of damaged offsets may name (the sliced search reads nothing there either).
  std::int64_t ReadAt(char* into, std::int64_t bytes, std::int64_t position) const {
    if (position < 0 || bytes <= 0) return 0;
    return static_cast<std::int64_t>(ReadFully(descriptor, into, static_cast<std::size_t>(bytes), position));
  }
  // The same for a read of the batch's search, noting in it a read that gives fewer bytes than the
  // listing held there when the search began.
  std::int64_t ReadFor(Batch& batch, char* into, std::int64_t bytes, std::int64_t position) const {
    const std::int64_t got = ReadAt(into, bytes, position);
    if (ReadCameShort(got, bytes, position, listingLength)) {
      batch.shortReadEnd = batch.shortReadEnd < 0 ? position + got : std::min(batch.shortReadEnd, position + got);
    }
    return got;
  }
  void Record(const SearchHit& hit, Batch& batch) const {
    if (!countOnly) {
      Check(batch.count < kBatchHits, kRoomForTheHit);
      batch.hits[static_cast<std::size_t>(batch.count)] = hit;
    }
    ++batch.count;
  }

  const ListingIndex& index;
  const int descriptor;
  const char* const mapped;  // the listing's first listingLength bytes, or null: read with pread
  const std::int32_t listingLength;
  const SliceSchedule slices;
  const bool countOnly;
  const std::int32_t textLength;
  const PatternFinder finder;
  const std::int32_t entries;
  std::vector<Batch> batches;
  std::vector<std::vector<char>> buffers;
  SearchReceiver& receiver;
  std::int32_t cursor = 0;     // the first entry not yet handed out
  std::int32_t& delivered;     // the first entry not yet handed over
  bool stopped = false;
  const std::span<const std::int32_t> samples{index.LeftSamples()};
  std::int32_t sampleCursor = 0;    // the first sample not yet handed out with a batch
  std::int32_t samplesChecked = 0;  // those before it were checked by delivered batches
  bool foundStale = false;
  std::int64_t shortReadEnd = -1;
};

bool SearchJob::Describe(std::int64_t, std::size_t slot) {
  if (cursor >= entries) return false;
  Batch& batch = batches[slot];
  batch.firstEntry = cursor;
  SearchSliceSpan span = SearchSliceAt(index, cursor, listingLength, slices);
  batch.start = span.start;
  batch.alone = span.alone;
  batch.end = span.start + std::max<std::int64_t>(span.length, 0);
  while (!span.alone && span.endEntry < entries) {
    const SearchSliceSpan next = SearchSliceAt(index, span.endEntry, listingLength, slices);
    // Slices join a batch only where each begins after the one before it ends, as they do over a
    // sound index, so that every slice's bytes lie within the batch's read.
    if (next.alone || next.start < batch.end ||
        next.start + std::max<std::int64_t>(next.length, 0) - batch.start > kBatchBytes ||
        next.endEntry - batch.firstEntry > kBatchEntries) {
      break;
    }
    span = next;
    batch.end = span.start + std::max<std::int64_t>(span.length, 0);
  }
  batch.endEntry = span.endEntry;
  cursor = span.endEntry;
  const std::int32_t lastStart = index[batch.endEntry - 1];
  batch.firstSample = sampleCursor;
  while (sampleCursor < static_cast<std::int32_t>(samples.size()) && samples[static_cast<std::size_t>(sampleCursor)] <= lastStart) {
    ++sampleCursor;
  }
  batch.endSample = sampleCursor;
  return true;
}

bool SearchJob::SampleBeginsEntry(std::int32_t offset) const {
  // The whole piece: colour codes at its start may put its name further on.
  char line[kPieceLength];
  const std::int64_t got = ReadAt(line, sizeof line, offset);
  return IsEntryStart(line, static_cast<std::int32_t>(got));
}

void SearchJob::CheckSamples(Batch& batch) const {
  batch.samplesSound = true;
  for (std::int32_t k = batch.firstSample; k < batch.endSample && batch.samplesSound; ++k) {
    batch.samplesSound = SampleBeginsEntry(samples[static_cast<std::size_t>(k)]);
  }
}

bool SearchJob::CheckSamplesNotReached() {
  for (; samplesChecked < static_cast<std::int32_t>(samples.size()); ++samplesChecked) {
    if (!SampleBeginsEntry(samples[static_cast<std::size_t>(samplesChecked)])) return false;
  }
  return true;
}

void SearchJob::Search(Batch& batch, std::vector<char>& buffer) const {
  batch.ClearResults();
  if (batch.alone) {
    const SearchSliceSpan span = SearchSliceAt(index, batch.firstEntry, listingLength, slices);
    SearchHit hit;
    const AloneSearch alone = SearchEntryAlone(
        finder, textLength, index, span, listingLength, buffer.data(), static_cast<std::int64_t>(buffer.size()),
        [&](char* into, std::int64_t bytes, std::int64_t position) { return ReadFor(batch, into, bytes, position); },
        hit);
    if (alone == AloneSearch::Hit) Record(hit, batch);
    batch.ended = alone == AloneSearch::ReadNothing;
    return;
  }
  if (mapped != nullptr && SearchMapped(batch)) return;
  // Read again with pread from the start of the batch, what the mapped scan found dropped.
  batch.ClearResults();
  const auto wanted = static_cast<std::size_t>(batch.end - batch.start);
  const std::int64_t available = ReadFor(batch, buffer.data(), static_cast<std::int64_t>(wanted), batch.start);
  SearchSlices(batch, buffer.data(), available);
}

void SearchJob::SearchSlices(Batch& batch, const char* bytes, std::int64_t available) const {
  for (std::int32_t entry = batch.firstEntry; entry < batch.endEntry;) {
    const SearchSliceSpan span = SearchSliceAt(index, entry, listingLength, slices);
    const std::int64_t sliceBytes = std::min<std::int64_t>(std::max<std::int64_t>(span.length, 0), kSliceBufferBytes);
    const std::int64_t offset = span.start - batch.start;
    const auto got = static_cast<std::int32_t>(std::clamp<std::int64_t>(available - offset, 0, sliceBytes));
    FindSliceHits(finder, static_cast<std::int16_t>(textLength), index, span, bytes + offset, got,
                  listingLength, [&](const SearchHit& hit) { Record(hit, batch); });
    entry = span.endEntry;
    if (SliceReadNothing(span, got)) {
      batch.ended = true;
      batch.nextEntry = entry;
      return;
    }
  }
}

bool SearchJob::SearchMapped(Batch& batch) const {
  // Only the bytes the listing held when the search began are mapped; a batch reaching past them
  // (an index of damaged offsets) is read as before.
  if (batch.start < 0 || batch.end > listingLength || batch.end <= batch.start) return false;
  const char* bytes = mapped + batch.start;
  const std::int64_t available = batch.end - batch.start;
  if (!GuardedScan(bytes, static_cast<std::size_t>(available), [&] { SearchSlices(batch, bytes, available); })) {
    return false;
  }
  // A cut that came while the bytes were read can have shown the end of its last page as zeros
  // instead of a fault: the batch stands only if the listing still holds every byte it read.
  return FileLength(descriptor) >= batch.end;
}

void SearchJob::Perform(std::size_t slot, int worker) {
  Search(batches[slot], buffers[static_cast<std::size_t>(worker)]);
  CheckSamples(batches[slot]);
}

bool SearchJob::Deliver(std::size_t slot) {
  const Batch& batch = batches[slot];
  // The hits of an index found not to match the listing are handed to no one.
  if (!batch.samplesSound) {
    foundStale = true;
    return false;
  }
  samplesChecked = batch.endSample;
  delivered = batch.nextEntry;
  if (batch.shortReadEnd >= 0 && (shortReadEnd < 0 || batch.shortReadEnd < shortReadEnd)) {
    shortReadEnd = batch.shortReadEnd;
  }
  if (!receiver.Receive(countOnly ? nullptr : batch.hits.data(), batch.count, batch.nextEntry)) {
    stopped = true;
    return false;
  }
  return !batch.ended;
}

}  // namespace

int ParallelSearch::DefaultThreads() { return ThreadsFor(UsableProcessors(), kMostUsefulThreads); }

ParallelSearch::ParallelSearch(const ListingIndex& listingIndex, SliceSchedule schedule, int threadCount,
                               std::int64_t smallestForThreads)
    : index(listingIndex),
      slices(schedule),
      threads(std::max(threadCount, 1)),
      singleThreadBytes(smallestForThreads) {}

std::int32_t ParallelSearch::PercentDone() const { return PercentSearched(index, nextEntry); }

struct ParallelSearch::Running {
  std::unique_ptr<MappedListing> mapping;  // outlives the threads that read it
  std::unique_ptr<SearchJob> job;
  std::unique_ptr<OrderedWork> work;
  bool stopped = false;  // Stop ended it
};

ParallelSearch::~ParallelSearch() { Stop(); }

SearchOutcome ParallelSearch::Start(int descriptor, const char* text, SearchReceiver& receiver, SearchReport report) {
  const bool countOnly = report == SearchReport::CountOnly;
  running.reset();
  threadsUsed = 0;
  nextEntry = 0;
  shortReadEnd = -1;
  readMapped = false;
  const std::int64_t fileLength = FileLength(descriptor);
  if (fileLength < 0) return SearchOutcome::CannotRead;
  const auto listingLength = static_cast<std::int32_t>(std::clamp<std::int64_t>(fileLength, 0, kLargestListing));
  // The threads read ahead of one another through the listing: one long forward read as a whole.
  (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  const int asked = threads > 1 && fileLength >= singleThreadBytes ? threads : 0;
  // The listing mapped, so that the threads scan it in place; where the mapping is refused, or the
  // memory for the buffers beside it, they read it with pread as they do without one.
  std::unique_ptr<MappedListing> mapping;
  if (reading != ListingReading::Copied && (reading == ListingReading::Mapped || threads <= kMostThreadsMapped)) {
    try {
      mapping = std::make_unique<MappedListing>(descriptor, listingLength);
    } catch (const std::bad_alloc&) {
    }
    if (mapping != nullptr && reading == ListingReading::Chosen && !mapping->InMemory()) mapping.reset();
  }
  for (const bool mapped : {true, false}) {
    if (mapped && (mapping == nullptr || mapping->Data() == nullptr)) continue;
    if (!mapped) mapping.reset();
    // Where memory for every helper's buffers is refused, fewer helpers; none, and the calling thread
    // searches alone.
    for (int helpers = asked; helpers >= 0; --helpers) {
      auto made = std::make_unique<Running>();
      // Counting, the batches hold no hits and cost nothing to keep in hand.
      const int inHand = countOnly ? std::max(kBatchesAheadPerThread * helpers, kBatchesInHand)
                                   : kBatchesAheadPerThread * helpers;
      const std::size_t slots = static_cast<std::size_t>(helpers == 0 ? 1 : inHand);
      try {
        made->job = std::make_unique<SearchJob>(index, descriptor, listingLength, slices, countOnly, text,
                                                helpers + 1, slots, receiver, nextEntry,
                                                mapped ? mapping->Data() : nullptr);
        made->work = std::make_unique<OrderedWork>(*made->job, slots, helpers);
      } catch (const std::bad_alloc&) {
        continue;
      }
      made->mapping = std::move(mapping);
      readMapped = mapped;
      running = std::move(made);
      threadsUsed = std::max(running->work->Start(), 1);
      return SearchOutcome::Done;
    }
  }
  return SearchOutcome::OutOfMemory;
}

WorkState ParallelSearch::Turn(std::chrono::nanoseconds longest) {
  return running != nullptr ? running->work->TakeFinished(longest) : WorkState::Stopped;
}

SearchOutcome ParallelSearch::Finish() {
  if (running == nullptr) return SearchOutcome::Stopped;
  running->work->Stop();
  const SearchJob& job = *running->job;
  shortReadEnd = job.ShortReadEnd();
  const SearchOutcome outcome = job.Stopped() || running->stopped ? SearchOutcome::Stopped
                                : job.FoundStale() ? SearchOutcome::IndexStale
                                : running->job->CheckSamplesNotReached() ? SearchOutcome::Done
                                                                         : SearchOutcome::IndexStale;
  running.reset();
  return outcome;
}

void ParallelSearch::Stop() {
  if (running == nullptr) return;
  running->work->Stop();
  running->stopped = true;
}

SearchOutcome ParallelSearch::Run(int descriptor, const char* text, SearchReceiver& receiver, SearchReport report) {
  const SearchOutcome started = Start(descriptor, text, receiver, report);
  if (started != SearchOutcome::Done) return started;
  (void)running->work->Run();
  return Finish();
}
