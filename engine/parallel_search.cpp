#include "engine/parallel_search.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/fatal_assertion.h"
#include "engine/file_io.h"
#include "engine/find_pattern.h"
#include "engine/search_slice.h"
#include "engine/slice_buffer.h"

namespace {

constexpr std::int64_t kBatchBytes = ParallelSearch::kBatchBytes;
// Batches found but not yet handed over, per thread, before the threads wait for the receiver.
constexpr std::int64_t kBatchesAheadPerThread = 2;
// Entries one batch covers at most, so that the hits waiting to be handed over stay few (each batch
// holds at most one per entry).
constexpr std::int32_t kBatchEntries = 8192;
constexpr std::size_t kHelperStackBytes = std::size_t{256} << 10;

// A run of consecutive slices, from entry `firstEntry` up to `endEntry` (exclusive), reading the
// listing's bytes `start` to `end` (exclusive).
struct Batch {
  std::int64_t sequence = 0;
  std::int32_t firstEntry = 0;
  std::int32_t endEntry = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool alone = false;  // one entry searched alone, in chunks
};

// What a batch found, waiting to be handed over in sequence.
struct BatchResult {
  std::vector<SearchHit> hits;
  std::int32_t count = 0;
  std::int32_t nextEntry = 0;  // the first entry after the entries searched
  bool ended = false;          // the listing ended within the batch: no later entry is searched
  bool outOfMemory = false;
  bool ready = false;
};

// One Run: the batches handed out to the threads in order, and their results, held until the
// calling thread hands them over in the same order.
class SearchRun {
 public:
  SearchRun(const ListingIndex& listingIndex, int file, std::int32_t length, bool large, bool onlyCount,
            const char* text, int threads)
      : index(listingIndex),
        descriptor(file),
        listingLength(length),
        largeSlices(large),
        countOnly(onlyCount),
        textLength(SearchTextLength(text)),
        finder(text, static_cast<std::size_t>(textLength)),
        entries(index.GetCount()),
        window(kBatchesAheadPerThread * threads),
        results(static_cast<std::size_t>(window)) {}

  // Runs the search with `workers` threads beside the calling one (none: all on the calling
  // thread) and hands the results over in order.
  SearchOutcome Run(SearchReceiver& receiver, int workers, int& threadsUsed);

 private:
  // Takes the next batch in order; false when there is none left or the run is stopping. Waits
  // while `window` batches are waiting to be handed over.
  bool Dispatch(Batch& batch);
  // Searches the batch into `result`, reading into `buffer` (kBatchBytes).
  void Search(const Batch& batch, std::vector<char>& buffer, BatchResult& result) const;
  void SearchAlone(const Batch& batch, std::vector<char>& buffer, BatchResult& result) const;
  void Record(const SearchHit& hit, BatchResult& result) const;
  // A helper thread's loop: batches until none is left.
  void Work();
  // Stores a searched batch for the calling thread.
  void Finish(std::int64_t sequence, BatchResult&& result);

  const ListingIndex& index;
  const int descriptor;
  const std::int32_t listingLength;
  const bool largeSlices;
  const bool countOnly;
  const std::int32_t textLength;
  const PatternFinder finder;
  const std::int32_t entries;
  const std::int64_t window;

  std::mutex mutex;
  std::condition_variable roomAhead;  // a batch was handed over, or the run is stopping
  std::condition_variable finished;   // a batch was searched, or a helper gave up
  std::int32_t cursor = 0;            // the first entry not yet handed out
  std::int64_t dispatched = 0;        // batches handed out
  std::int64_t delivered = 0;         // batches handed over to the receiver
  int helpersRunning = 0;
  bool stopping = false;
  std::vector<BatchResult> results;  // batch s in slot s % window
};

bool SearchRun::Dispatch(Batch& batch) {
  std::unique_lock lock(mutex);
  roomAhead.wait(lock, [&] { return stopping || dispatched - delivered < window; });
  if (stopping || cursor >= entries) return false;
  batch.sequence = dispatched++;
  batch.firstEntry = cursor;
  SearchSliceSpan span = SearchSliceAt(index, cursor, listingLength, largeSlices);
  batch.start = span.start;
  batch.alone = span.alone;
  batch.end = span.start + std::max<std::int64_t>(span.length, 0);
  while (!span.alone && span.endEntry < entries) {
    const SearchSliceSpan next = SearchSliceAt(index, span.endEntry, listingLength, largeSlices);
    if (next.alone || next.start + std::max<std::int64_t>(next.length, 0) - batch.start > kBatchBytes ||
        next.endEntry - batch.firstEntry > kBatchEntries) {
      break;
    }
    span = next;
    batch.end = span.start + std::max<std::int64_t>(span.length, 0);
  }
  batch.endEntry = span.endEntry;
  cursor = span.endEntry;
  return true;
}

void SearchRun::Record(const SearchHit& hit, BatchResult& result) const {
  ++result.count;
  if (!countOnly) result.hits.push_back(hit);
}

void SearchRun::Search(const Batch& batch, std::vector<char>& buffer, BatchResult& result) const {
  result.nextEntry = batch.endEntry;
  if (batch.alone) {
    SearchAlone(batch, buffer, result);
    return;
  }
  const auto wanted = static_cast<std::size_t>(batch.end - batch.start);
  const auto available = static_cast<std::int64_t>(ReadFully(descriptor, buffer.data(), wanted, batch.start));
  for (std::int32_t entry = batch.firstEntry; entry < batch.endEntry;) {
    const SearchSliceSpan span = SearchSliceAt(index, entry, listingLength, largeSlices);
    const std::int64_t sliceBytes = std::min<std::int64_t>(std::max<std::int64_t>(span.length, 0), kSliceBufferBytes);
    const std::int64_t offset = span.start - batch.start;
    const auto got = static_cast<std::int32_t>(std::clamp<std::int64_t>(available - offset, 0, sliceBytes));
    FindSliceHits(finder, static_cast<std::int16_t>(textLength), index, span, buffer.data() + offset, got,
                  listingLength, [&](const SearchHit& hit) { Record(hit, result); });
    entry = span.endEntry;
    // A slice that reads nothing ends the search, as the listing's end does.
    if (sliceBytes > 0 && got == 0) {
      result.ended = true;
      result.nextEntry = entry;
      return;
    }
  }
}

void SearchRun::SearchAlone(const Batch& batch, std::vector<char>& buffer, BatchResult& result) const {
  if (textLength == 0 || textLength > kSearchSliceLimit) return;
  const SearchSliceSpan span = SearchSliceAt(index, batch.firstEntry, listingLength, largeSlices);
  const std::int64_t limit = span.entryLimit;
  const auto chunk = static_cast<std::int64_t>(buffer.size());
  for (std::int64_t position = span.start; position < limit;) {
    const std::int64_t wanted = std::min(chunk, limit - position);
    const auto got = static_cast<std::int64_t>(
        ReadFully(descriptor, buffer.data(), static_cast<std::size_t>(wanted), position));
    if (got == 0) {
      result.ended = position == span.start;
      return;
    }
    const std::ptrdiff_t at = finder.FindIn(buffer.data(), static_cast<std::size_t>(got));
    if (at >= 0) {
      Record(HitAt(index, batch.firstEntry, static_cast<std::int32_t>(position + at),
                   static_cast<std::int16_t>(textLength), listingLength),
             result);
      return;
    }
    if (got < wanted || got < textLength) return;
    // Chunks overlap by one byte less than the text, so a match across their border is seen whole.
    position += got - (textLength - 1);
    if (position + textLength - 1 >= limit) return;
  }
}

void SearchRun::Finish(std::int64_t sequence, BatchResult&& result) {
  {
    const std::lock_guard lock(mutex);
    result.ready = true;
    results[static_cast<std::size_t>(sequence % window)] = std::move(result);
  }
  finished.notify_all();
}

void SearchRun::Work() {
  try {
    std::vector<char> buffer(static_cast<std::size_t>(kBatchBytes));
    Batch batch;
    while (Dispatch(batch)) {
      BatchResult result;
      try {
        Search(batch, buffer, result);
      } catch (const std::bad_alloc&) {
        result.outOfMemory = true;
      }
      Finish(batch.sequence, std::move(result));
    }
  } catch (const std::bad_alloc&) {
    // No buffer for this thread: the others, or the calling thread, search on.
  }
  {
    const std::lock_guard lock(mutex);
    --helpersRunning;
  }
  finished.notify_all();
}

SearchOutcome SearchRun::Run(SearchReceiver& receiver, int workers, int& threadsUsed) {
  std::vector<pthread_t> helpers;
  helpers.reserve(static_cast<std::size_t>(workers));
  pthread_attr_t attributes;
  const bool small = pthread_attr_init(&attributes) == 0;
  // A helper needs little stack; the default of several megabytes each would count against a
  // limit on the process's address space.
  if (small) (void)pthread_attr_setstacksize(&attributes, kHelperStackBytes);
  for (int i = 0; i < workers; ++i) {
    {
      const std::lock_guard lock(mutex);
      ++helpersRunning;
    }
    pthread_t helper;
    const auto work = [](void* run) -> void* {
      static_cast<SearchRun*>(run)->Work();
      return nullptr;
    };
    if (pthread_create(&helper, small ? &attributes : nullptr, work, this) != 0) {
      const std::lock_guard lock(mutex);
      --helpersRunning;
      break;
    }
    helpers.push_back(helper);
  }
  if (small) (void)pthread_attr_destroy(&attributes);
  threadsUsed = helpers.empty() ? 1 : static_cast<int>(helpers.size());

  SearchOutcome outcome = SearchOutcome::Done;
  std::vector<char> ownBuffer;
  for (std::int64_t sequence = 0;; ++sequence) {
    BatchResult result;
    {
      std::unique_lock lock(mutex);
      BatchResult& slot = results[static_cast<std::size_t>(sequence % window)];
      finished.wait(lock, [&] {
        return slot.ready || (cursor >= entries && sequence >= dispatched) || helpersRunning == 0;
      });
      if (slot.ready) {
        result = std::move(slot);
        slot = BatchResult();
        ++delivered;
      } else if (cursor >= entries && sequence >= dispatched) {
        break;
      }
    }
    if (!result.ready) {
      // No helper is left (none started, or none could get a buffer): the calling thread searches
      // the batches from here on itself; every batch handed out before has been handed over.
      try {
        if (ownBuffer.empty()) ownBuffer.resize(static_cast<std::size_t>(kBatchBytes));
        Batch batch;
        if (!Dispatch(batch)) break;
        if (batch.sequence != sequence) FatalAssertion("batch.sequence == sequence", "PARALLEL_SEARCH", 1);
        Search(batch, ownBuffer, result);
      } catch (const std::bad_alloc&) {
        result.outOfMemory = true;
      }
      const std::lock_guard lock(mutex);
      ++delivered;
    }
    roomAhead.notify_all();
    if (result.outOfMemory) {
      outcome = SearchOutcome::OutOfMemory;
      break;
    }
    if (!receiver.Receive(countOnly ? nullptr : result.hits.data(), result.count, result.nextEntry)) {
      outcome = SearchOutcome::Stopped;
      break;
    }
    if (result.ended) break;
  }
  {
    const std::lock_guard lock(mutex);
    stopping = true;
  }
  roomAhead.notify_all();
  for (const pthread_t helper : helpers) (void)pthread_join(helper, nullptr);
  return outcome;
}

}  // namespace

int ParallelSearch::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMostUsefulThreads);
}

ParallelSearch::ParallelSearch(const ListingIndex& listingIndex, bool large, int threadCount,
                               std::int64_t smallestForThreads)
    : index(listingIndex),
      largeSlices(large),
      threads(std::max(threadCount, 1)),
      singleThreadBytes(smallestForThreads) {}

SearchOutcome ParallelSearch::Run(const std::string& path, const char* text, SearchReceiver& receiver, bool countOnly) {
  threadsUsed = 0;
  const int descriptor = OpenRegularFile(path, O_RDONLY);
  if (descriptor < 0) return SearchOutcome::CannotOpen;
  struct stat info;
  const std::int64_t length = ::fstat(descriptor, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  const auto listingLength = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, kLargestListing));
  // The threads read ahead of one another through the listing: one long forward read as a whole.
  (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  const int helpers = threads > 1 && length >= singleThreadBytes ? threads : 0;
  SearchOutcome outcome;
  try {
    SearchRun run(index, descriptor, listingLength, largeSlices, countOnly, text, std::max(helpers, 1));
    outcome = run.Run(receiver, helpers, threadsUsed);
  } catch (const std::bad_alloc&) {
    outcome = SearchOutcome::OutOfMemory;
  }
  ::close(descriptor);
  return outcome;
}
