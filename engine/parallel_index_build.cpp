#include "engine/parallel_index_build.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "engine/entry_scan.h"
#include "engine/file_io.h"
#include "engine/slice_buffer.h"

namespace {

// Bytes after a full slice that its read-on may take.
constexpr std::int32_t kReadOnBytes = kPieceLength + 1;
// Bytes of whole slices a thread reads and scans at a time: small enough to stay in a core's cache.
constexpr std::int32_t kBatchBytes = 256 << 10;
// Bytes the scan may read past a slice's end in one block compare.
constexpr std::int32_t kScanPadding = 64;
// Batches scanned but not yet received, per thread, before the threads wait for the receiver: enough
// that a thread held up for a few milliseconds (or a receiver busy writing) stalls none of the others.
constexpr int kBatchesAheadPerThread = 8;
constexpr std::size_t kHelperStackBytes = std::size_t{256} << 10;
// Bytes read at once to find where slices end: the read-on alone after a large slice, many read-ons'
// worth where the slices are small.
constexpr std::int32_t kSmallSliceEndsRead = 64 << 10;

// A run of consecutive slices from listing offset `start` to `end`; `sliceEnds` holds where each
// slice ends, the next one begins.
struct Batch {
  std::int64_t sequence = 0;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::vector<std::int32_t> sliceEnds;
};

// What a batch found, waiting to be received in sequence. Its starts take only the room they need,
// so that batches waiting hold no more memory than the entries they found.
struct BatchResult {
  std::vector<std::int32_t> starts;
  std::int32_t start = 0;
  std::int32_t end = 0;
  bool failed = false;  // the listing ended before the batch's last byte, or memory ran out
  bool ready = false;
};

// A helper thread's own buffer, the room one slice's scan needs, and its batch.
struct Helper {
  std::unique_ptr<char[]> text;
  std::unique_ptr<std::int32_t[]> sliceStarts;
  Batch batch;
};

class SliceRun {
 public:
  SliceRun(int file, std::int32_t listingLength, std::int32_t from, std::int64_t stop, std::int32_t slice,
           int threads)
      : descriptor(file),
        length(listingLength),
        stopAt(stop),
        sliceBytes(slice),
        next(from),
        window(kBatchesAheadPerThread * threads),
        bufferBytes(kBatchBytes + slice + kReadOnBytes + kScanPadding),
        slicesPerBatch(kBatchBytes / slice + 1),
        endsRead(slice >= kReadOnBytes * 8 ? kReadOnBytes : kSmallSliceEndsRead),
        ends(static_cast<std::size_t>(endsRead)),
        results(static_cast<std::size_t>(window)),
        helpers(static_cast<std::size_t>(threads)) {
    for (Helper& helper : helpers) {
      helper.text.reset(new char[bufferBytes]);
      std::memset(helper.text.get(), 0, bufferBytes);
      helper.sliceStarts.reset(new std::int32_t[static_cast<std::size_t>(slice + kReadOnBytes + 1)]);
      helper.batch.sliceEnds.reserve(slicesPerBatch);
    }
  }

  // Runs the batches on the helper threads and hands their results to `receiver` in order; answers
  // where the slice after the last one received begins.
  std::int32_t Run(EntryStartReceiver& receiver);

 private:
  static void* Work(void* run);
  void Work(Helper& helper);
  // Takes the next batch in order; false when there is none left or the run is stopping. Waits while
  // `window` batches are waiting to be received.
  bool Dispatch(Batch& batch);
  // Where the slice that begins at `sliceStart` ends; false when the bytes after it cannot be read.
  bool SliceEnd(std::int32_t sliceStart, std::int32_t& sliceEnd);
  void Scan(const Batch& batch, Helper& helper, BatchResult& result) const;

  const int descriptor;
  const std::int32_t length;
  const std::int64_t stopAt;
  const std::int32_t sliceBytes;
  std::int32_t next;  // where the next slice to hand out begins
  const int window;
  const std::size_t bufferBytes;
  const std::size_t slicesPerBatch;
  const std::int32_t endsRead;
  std::vector<char> ends;  // bytes read to find where slices end
  std::int32_t endsStart = 0;
  std::int32_t endsLength = 0;
  std::vector<BatchResult> results;
  std::vector<Helper> helpers;

  std::mutex chainMutex;  // held while the next batch's slice ends are worked out (`next`, `ends`)
  std::mutex mutex;
  std::condition_variable resultReady;  // the calling thread waits for the next result
  std::condition_variable slotFree;     // helpers wait for room for one more result
  std::int64_t sequence = 0;    // batches handed out
  std::int64_t received = 0;    // batches handed to the receiver
  std::size_t helpersStarted = 0;  // helpers whose thread took them
  bool exhausted = false;       // no batch is left to hand out
  bool stopping = false;
};

bool SliceRun::SliceEnd(std::int32_t sliceStart, std::int32_t& sliceEnd) {
  const std::int32_t readOnStart = sliceStart + sliceBytes;
  if (readOnStart < endsStart || readOnStart + kReadOnBytes > endsStart + endsLength) {
    const std::int32_t wanted = std::min(endsRead, length - readOnStart);
    endsStart = readOnStart;
    endsLength = static_cast<std::int32_t>(
        ReadFully(descriptor, ends.data(), static_cast<std::size_t>(wanted), readOnStart));
    if (endsLength < kReadOnBytes) return false;
  }
  sliceEnd = readOnStart + ReadOnLength(ends.data() + (readOnStart - endsStart), kReadOnBytes);
  return true;
}

bool SliceRun::Dispatch(Batch& batch) {
  // One helper at a time works out where the next batch's slices end, without holding up the others
  // as they store what they found.
  std::lock_guard<std::mutex> chain(chainMutex);
  {
    std::unique_lock<std::mutex> lock(mutex);
    slotFree.wait(lock, [&] { return stopping || exhausted || sequence < received + window; });
    if (stopping || exhausted) return false;
  }
  batch.start = next;
  batch.sliceEnds.clear();
  bool last = false;
  while (batch.sliceEnds.size() < slicesPerBatch && next - batch.start < kBatchBytes) {
    std::int32_t sliceEnd = 0;
    if (next >= stopAt || length - next < sliceBytes + kReadOnBytes || !SliceEnd(next, sliceEnd)) {
      last = true;
      break;
    }
    batch.sliceEnds.push_back(sliceEnd);
    next = sliceEnd;
  }
  batch.end = next;
  std::lock_guard<std::mutex> lock(mutex);
  if (last) {
    exhausted = true;
    resultReady.notify_one();
    slotFree.notify_all();
  }
  if (batch.sliceEnds.empty()) return false;
  batch.sequence = sequence++;
  return true;
}

void SliceRun::Scan(const Batch& batch, Helper& helper, BatchResult& result) const {
  result.start = batch.start;
  result.end = batch.end;
  result.starts.clear();
  char* const text = helper.text.get();
  const auto bytes = static_cast<std::size_t>(batch.end - batch.start);
  result.failed = ReadFully(descriptor, text, bytes, batch.start) != bytes;
  if (result.failed) return;
  std::int32_t sliceStart = batch.start;
  for (const std::int32_t sliceEnd : batch.sliceEnds) {
    char* const slice = text + (sliceStart - batch.start);
    const std::int32_t got = sliceEnd - sliceStart;
    // The read-on stores a zero in place of the line feed it consumed, as getline does.
    if (slice[got - 1] == '\n') slice[got - 1] = '\0';
    const auto readable = static_cast<std::int32_t>(bufferBytes - static_cast<std::size_t>(sliceStart - batch.start));
    const std::int32_t found = FindEntryStarts(slice, got, readable, sliceStart, helper.sliceStarts.get());
    try {
      result.starts.insert(result.starts.end(), helper.sliceStarts.get(), helper.sliceStarts.get() + found);
    } catch (const std::bad_alloc&) {
      result.failed = true;
      return;
    }
    sliceStart = sliceEnd;
  }
}

void* SliceRun::Work(void* run) {
  auto* self = static_cast<SliceRun*>(run);
  Helper* helper = nullptr;
  {
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->helpersStarted < self->helpers.size()) helper = &self->helpers[self->helpersStarted++];
  }
  if (helper != nullptr) self->Work(*helper);
  return nullptr;
}

void SliceRun::Work(Helper& helper) {
  while (Dispatch(helper.batch)) {
    BatchResult& result = results[static_cast<std::size_t>(helper.batch.sequence % window)];
    Scan(helper.batch, helper, result);
    std::lock_guard<std::mutex> lock(mutex);
    result.ready = true;
    if (helper.batch.sequence == received) resultReady.notify_one();
  }
}

std::int32_t SliceRun::Run(EntryStartReceiver& receiver) {
  std::int32_t position = next;
  std::vector<pthread_t> threads;
  pthread_attr_t attributes;
  const bool small = pthread_attr_init(&attributes) == 0;
  if (small) (void)pthread_attr_setstacksize(&attributes, kHelperStackBytes);
  for (std::size_t i = 0; i < helpers.size(); ++i) {
    pthread_t thread;
    if (pthread_create(&thread, small ? &attributes : nullptr, &SliceRun::Work, this) != 0) break;
    threads.push_back(thread);
  }
  if (small) (void)pthread_attr_destroy(&attributes);

  std::unique_lock<std::mutex> lock(mutex);
  if (threads.empty()) stopping = true;
  for (std::int64_t taken = 0; !stopping; ++taken) {
    BatchResult& result = results[static_cast<std::size_t>(taken % window)];
    resultReady.wait(lock, [&] { return result.ready || (exhausted && taken == sequence); });
    if (!result.ready) break;
    result.ready = false;
    if (result.failed) break;
    lock.unlock();
    const bool goOn =
        receiver.Receive(result.starts.data(), static_cast<std::int32_t>(result.starts.size()), result.end);
    lock.lock();
    position = result.end;
    ++received;
    if (!goOn) break;
    slotFree.notify_one();
  }
  stopping = true;
  slotFree.notify_all();
  lock.unlock();
  for (const pthread_t thread : threads) (void)pthread_join(thread, nullptr);
  return position;
}

}  // namespace

int DefaultBuildThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMostUsefulBuildThreads);
}

std::int32_t RunSlicesAhead(int descriptor, std::int32_t length, std::int32_t start, std::int64_t stopAt,
                            std::int32_t sliceBytes, int threads, EntryStartReceiver& receiver) {
  if (threads < 1 || sliceBytes < 1 || start < 0) return start;
  try {
    SliceRun run(descriptor, length, start, stopAt, sliceBytes, threads);
    return run.Run(receiver);
  } catch (const std::bad_alloc&) {
    return start;
  }
}
