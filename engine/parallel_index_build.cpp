#include "engine/parallel_index_build.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/entry_scan.h"
#include "engine/file_io.h"
#include "engine/ordered_work.h"
#include "engine/processor_count.h"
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
// Entry starts a batch keeps for the receiver: one per 32 bytes, more than listings hold. The
// slices of a batch that find more are scanned again by the receiving thread.
constexpr std::int32_t kStartsPerBatch = kBatchBytes / 32;
// Bytes read at once to find where slices end: the read-on alone after a large slice, many read-ons'
// worth where the slices are small.
constexpr std::int32_t kSmallSliceEndsRead = 64 << 10;

// A run of consecutive slices from listing offset `start` to `end` (`sliceEnds` holds where each
// slice ends, the next one begins) and what its scan found: the starts of its slices up to
// `scannedEnd`, which falls short of `end` when the room for starts ran out.
struct Batch {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::vector<std::int32_t> sliceEnds;
  std::vector<std::int32_t> starts;  // kStartsPerBatch slots, `found` of them used
  std::int32_t found = 0;
  std::size_t slicesScanned = 0;
  bool failed = false;  // the listing ended before the batch's last byte
};

// A worker's buffer for a batch's bytes and the room one slice's scan needs.
struct Scratch {
  std::vector<char> text;
  std::vector<std::int32_t> sliceStarts;
};

// The build's slices as pieces of ordered work: each batch of whole slices is scanned by one worker
// and received in listing order. Every buffer is allocated here, by the calling thread.
class SliceJob final : public OrderedJob {
 public:
  SliceJob(int file, std::int32_t listingLength, std::int32_t from, std::int64_t stop, std::int32_t slice,
           int workers, std::size_t slotCount, EntryStartReceiver& receiver)
      : descriptor(file),
        length(listingLength),
        stopAt(stop),
        sliceBytes(slice),
        next(from),
        reached(from),
        bufferBytes(kBatchBytes + slice + kReadOnBytes + kScanPadding),
        slicesPerBatch(kBatchBytes / slice + 1),
        endsRead(slice >= kReadOnBytes * 8 ? kReadOnBytes : kSmallSliceEndsRead),
        ends(static_cast<std::size_t>(endsRead)),
        batches(slotCount),
        scratch(static_cast<std::size_t>(workers)),
        to(receiver) {
    for (Batch& batch : batches) {
      batch.sliceEnds.reserve(slicesPerBatch);
      batch.starts.resize(static_cast<std::size_t>(kStartsPerBatch));
    }
    for (Scratch& own : scratch) {
      own.text.resize(bufferBytes);
      own.sliceStarts.resize(static_cast<std::size_t>(slice + kReadOnBytes + 1));
    }
  }

  bool Describe(std::int64_t sequence, std::size_t slot) override;
  void Perform(std::size_t slot, int worker) override;
  bool Deliver(std::size_t slot) override;

  // Where the slice after the last one received begins.
  std::int32_t Reached() const { return reached; }

 private:
  // Where the slice that begins at `sliceStart` ends; false when the bytes after it cannot be read.
  bool SliceEnd(std::int32_t sliceStart, std::int32_t& sliceEnd);
  // Reads the batch's bytes from the start of slice `first` on into `own` and hands each slice's
  // entry starts, from that one on, to take(starts, found, sliceEnd) until it answers false. False
  // when the listing ended before the batch's end.
  template <typename Take>
  bool ScanSlices(const Batch& batch, std::size_t first, Scratch& own, Take&& take) const;

  const int descriptor;
  const std::int32_t length;
  const std::int64_t stopAt;
  const std::int32_t sliceBytes;
  std::int32_t next;     // where the next slice to describe begins
  bool last = false;     // the batch described last was the last one
  std::int32_t reached;  // where the slice after the last one received begins
  const std::size_t bufferBytes;
  const std::size_t slicesPerBatch;
  const std::int32_t endsRead;
  std::vector<char> ends;  // bytes read to find where slices end
  std::int32_t endsStart = 0;
  std::int32_t endsLength = 0;
  std::vector<Batch> batches;
  std::vector<Scratch> scratch;
  EntryStartReceiver& to;
};

bool SliceJob::SliceEnd(std::int32_t sliceStart, std::int32_t& sliceEnd) {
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

bool SliceJob::Describe(std::int64_t, std::size_t slot) {
  if (last) return false;
  Batch& batch = batches[slot];
  batch.start = next;
  batch.sliceEnds.clear();
  while (batch.sliceEnds.size() < slicesPerBatch && next - batch.start < kBatchBytes) {
    std::int32_t sliceEnd = 0;
    // A batch cut short by the end is the last: the slices after it are BuildSlice's.
    if (next >= stopAt || length - next < sliceBytes + kReadOnBytes || !SliceEnd(next, sliceEnd)) {
      last = true;
      break;
    }
    batch.sliceEnds.push_back(sliceEnd);
    next = sliceEnd;
  }
  batch.end = next;
  return !batch.sliceEnds.empty();
}

template <typename Take>
bool SliceJob::ScanSlices(const Batch& batch, std::size_t first, Scratch& own, Take&& take) const {
  const std::int32_t from = first == 0 ? batch.start : batch.sliceEnds[first - 1];
  char* const text = own.text.data();
  const auto bytes = static_cast<std::size_t>(batch.end - from);
  if (ReadFully(descriptor, text, bytes, from) != bytes) return false;
  std::int32_t sliceStart = from;
  for (std::size_t n = first; n < batch.sliceEnds.size(); ++n) {
    const std::int32_t sliceEnd = batch.sliceEnds[n];
    char* const slice = text + (sliceStart - from);
    const std::int32_t got = sliceEnd - sliceStart;
    // The read-on stores a zero in place of the line feed it consumed, as getline does.
    if (slice[got - 1] == '\n') slice[got - 1] = '\0';
    const auto readable = static_cast<std::int32_t>(bufferBytes - static_cast<std::size_t>(sliceStart - from));
    const std::int32_t found = FindEntryStarts(slice, got, readable, sliceStart, own.sliceStarts.data());
    if (!take(own.sliceStarts.data(), found, sliceEnd)) break;
    sliceStart = sliceEnd;
  }
  return true;
}

void SliceJob::Perform(std::size_t slot, int worker) {
  Batch& batch = batches[slot];
  batch.found = 0;
  batch.slicesScanned = 0;
  batch.failed = !ScanSlices(batch, 0, scratch[static_cast<std::size_t>(worker)],
                             [&](const std::int32_t* starts, std::int32_t found, std::int32_t) {
                               if (found > kStartsPerBatch - batch.found) return false;
                               std::memcpy(batch.starts.data() + batch.found, starts,
                                           sizeof(std::int32_t) * static_cast<std::size_t>(found));
                               batch.found += found;
                               ++batch.slicesScanned;
                               return true;
                             });
}

bool SliceJob::Deliver(std::size_t slot) {
  const Batch& batch = batches[slot];
  if (batch.failed) return false;
  const std::int32_t scannedEnd = batch.slicesScanned == 0 ? batch.start : batch.sliceEnds[batch.slicesScanned - 1];
  bool goOn = to.Receive(batch.starts.data(), batch.found, scannedEnd);
  reached = scannedEnd;
  if (goOn && batch.slicesScanned < batch.sliceEnds.size()) {
    // The slices whose starts found no room: scanned here, each handed over as it is found.
    const bool read = ScanSlices(batch, batch.slicesScanned, scratch[0],
                                 [&](const std::int32_t* starts, std::int32_t found, std::int32_t sliceEnd) {
                                   goOn = to.Receive(starts, found, sliceEnd);
                                   reached = sliceEnd;
                                   return goOn;
                                 });
    goOn = goOn && read;
  }
  return goOn;
}

}  // namespace

int DefaultBuildThreads() { return ThreadsFor(UsableProcessors(), kMostUsefulBuildThreads); }

struct SlicesAhead::Parts {
  std::unique_ptr<SliceJob> job;
  std::unique_ptr<OrderedWork> work;
};

SlicesAhead::SlicesAhead(int file, std::int32_t listingLength, std::int32_t from, std::int64_t stop,
                         std::int32_t slice, int threadCount, EntryStartReceiver& to)
    : descriptor(file),
      length(listingLength),
      start(from),
      stopAt(stop),
      sliceBytes(slice),
      threads(threadCount),
      receiver(to) {}

SlicesAhead::~SlicesAhead() { Stop(); }

bool SlicesAhead::Start() {
  if (threads < 1 || sliceBytes < 1 || start < 0) return false;
  // Where memory for every helper's buffers is refused, fewer helpers; none, and the calling thread
  // scans the batches itself.
  for (int helpers = threads; helpers >= 0; --helpers) {
    auto made = std::make_unique<Parts>();
    const std::size_t slots = static_cast<std::size_t>(helpers == 0 ? 1 : kBatchesAheadPerThread * helpers);
    try {
      made->job = std::make_unique<SliceJob>(descriptor, length, start, stopAt, sliceBytes, helpers + 1, slots, receiver);
      made->work = std::make_unique<OrderedWork>(*made->job, slots, helpers);
    } catch (const std::bad_alloc&) {
      continue;
    }
    parts = std::move(made);
    parts->work->Start();
    return true;
  }
  return false;
}

WorkState SlicesAhead::Turn(std::chrono::nanoseconds longest) {
  return parts != nullptr ? parts->work->TakeFinished(longest) : WorkState::Stopped;
}

WorkState SlicesAhead::Run() { return parts != nullptr ? parts->work->Run() : WorkState::Stopped; }

void SlicesAhead::Stop() {
  if (parts != nullptr) parts->work->Stop();
}

std::int32_t SlicesAhead::Reached() const { return parts != nullptr ? parts->job->Reached() : start; }

std::int32_t RunSlicesAhead(int descriptor, std::int32_t length, std::int32_t start, std::int64_t stopAt,
                            std::int32_t sliceBytes, int threads, EntryStartReceiver& receiver) {
  SlicesAhead run(descriptor, length, start, stopAt, sliceBytes, threads, receiver);
  if (!run.Start()) return start;
  (void)run.Run();
  return run.Reached();
}
