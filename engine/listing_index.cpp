#include "engine/listing_index.h"

#include <fcntl.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include "engine/entry_scan.h"
#include "engine/file_io.h"
#include "engine/listing_stream.h"
#include "engine/parallel_index_build.h"
#include "engine/fatal_assertion.h"
#include "engine/slice_buffer.h"


namespace {

// Reads one slice of `wanted` bytes and its read-on from the position of `listing` into `text` and
// leaves the stream right after what the slice consumed; answers the bytes consumed, 0 at the end,
// and in `arrivedBytes` (when given) the bytes the read gave, fewer than asked only at the end.
std::int64_t ReadSlice(std::istream& listing, char* text, std::int32_t wanted, std::int32_t* arrivedBytes = nullptr) {
  // The slice and what its read-on can take arrive in one read; the read-on is then done here.
  listing.read(text, wanted + kPieceLength + 1);
  const auto arrived = static_cast<std::int32_t>(listing.gcount());
  if (arrivedBytes != nullptr) *arrivedBytes = arrived;
  std::int64_t got = arrived;
  if (arrived >= wanted) {
    got = wanted + ReadOn(text + wanted, arrived - wanted);
    // The next slice starts right after what this one consumed: a step back within what was just
    // read, which keeps the stream's buffered bytes for it.
    listing.clear();
    listing.seekg(got - arrived, std::ios_base::cur);
  }
  return got;
}

// Why no index file is written for a listing that would be its own index file.
constexpr char kIndexPathNamesListing[] = "the index file would be the listing itself";
// Why no index file is written for a build whose array could not grow to hold every entry.
constexpr char kNotEveryEntryKept[] = "not every entry could be kept in memory";
// Why no index file is written for a listing that changed while it was indexed.
constexpr char kListingChanged[] = "the listing changed while it was indexed";

// Offsets moved between the index file and memory in one read.
constexpr std::int32_t kOffsetsPerChunk = 16384;
// Offsets an opening reads into memory at a time and checks while they are in the cache (256 KB).
constexpr std::int32_t kOffsetsPerRead = 65536;
// Offsets the build gathers before it writes them to the new index file (256 KB).
constexpr std::int32_t kStreamedOffsets = 65536;
// Offsets written to the new index file between two syncs in the background (1 MB), so that the
// disk takes them while the build goes on and Save has little left to wait for.
constexpr std::int32_t kSyncedOffsets = 4 * kStreamedOffsets;
constexpr std::int32_t kSampledOffsets = ListingIndex::kSampledOffsets;

// The position in 0..entries-1 of sampled offset k (0..kSampledOffsets-1): every offset when there
// are no more than kSampledOffsets, else the first, the last and those spread evenly between them.
std::int32_t SampledPosition(std::int32_t k, std::int32_t entries) {
  if (entries <= kSampledOffsets) return k;
  return static_cast<std::int32_t>(std::int64_t{k} * (entries - 1) / (kSampledOffsets - 1));
}

constexpr CheckSite kPathCopied{"fileName != NULL", "ZV", 89};

// True when each of the `count` offsets is greater than the one before it (the first greater than
// `previous`) and the last is below `limit`. Compares without an early exit, eight offsets a step
// where SSE2 is there: an opening checks millions of them.
bool AscendingBelow(const std::int32_t* offsets, std::int32_t count, std::int32_t previous, std::int32_t limit) {
  int descents = offsets[0] <= previous ? 1 : 0;
  std::int32_t i = 1;
#ifdef __SSE2__
  // All ones in each lane while every offset compared exceeds the one before it.
  __m128i rising = _mm_set1_epi32(-1);
  for (; i + 8 <= count; i += 8) {
    const __m128i now0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + i));
    const __m128i now1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + i + 4));
    const __m128i before0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + i - 1));
    const __m128i before1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + i + 3));
    rising = _mm_and_si128(rising, _mm_and_si128(_mm_cmpgt_epi32(now0, before0), _mm_cmpgt_epi32(now1, before1)));
  }
  descents |= _mm_movemask_epi8(rising) != 0xFFFF ? 1 : 0;
#endif
  for (; i < count; ++i) descents |= offsets[i] <= offsets[i - 1] ? 1 : 0;
  return descents == 0 && offsets[count - 1] < limit;
}

}  // namespace

std::string ListingIndex::IndexPathFor(const std::string& listingPath) {
  // A backslash ends a folder's name too, so that a path written the DOS way is read the same.
  const std::string::size_type slash = listingPath.find_last_of("/\\");
  const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A hidden file's leading "." is part of its name, not the start of an extension.
  const std::string::size_type dot = listingPath.find('.', nameStart + 1);
  if (dot == std::string::npos) return listingPath + ".zvx";
  return listingPath.substr(0, dot) + ".zvx";
}

ListingState ListingIndex::BeginOpening(const std::string& path, std::istream* stream,
                                        const std::string& listingFile, std::int64_t& currentLength) {
  Close();
  fileName.reset(static_cast<char*>(GlobalAlloc(path.size() + 1)));
  Check(fileName != nullptr, kPathCopied);
  std::memcpy(fileName.get(), path.c_str(), path.size() + 1);
  listing = stream;
  listingPath = listingFile;
  incomplete = false;
  leftCount = 0;
  indexReadError = 0;
  currentLength = stream != nullptr ? ListingLengthOf(*stream) : -1;
  if (currentLength > kLargestListing) return TooLarge;
  // A listing that would be its own index file has no index: it is read, never written.
  namesListing = !listingPath.empty() && NamesTheSameFile(path, listingPath);
  return Pending;
}

ListingState ListingIndex::Open(const std::string& path, std::istream* stream, const std::string& listingFile,
                                SampleCheck check) {
  std::int64_t currentLength = -1;
  state = BeginOpening(path, stream, listingFile, currentLength);
  if (state == TooLarge || namesListing || !PathExists(path)) return state;
  state = Done;

  std::int32_t recordedLength = 0;
  std::int32_t entries = 0;
  const bool opened = indexFile.OpenForReading(path);
  if (!opened) indexReadError = indexFile.OpenErrorNumber();
  bool sound = opened && indexFile.ReadHeader(recordedLength, entries);
  if (sound) listingLength = recordedLength;
  sound = sound && listingLength == currentLength && entries >= 0 && indexFile.Size() == IndexFileBytes(entries);
  CheckedOffsets checked;
  sound = sound && OffsetsAreSound(entries, checked, check);
  // An index of no entries is sound for a listing in which none begins; no sample can show that.
  sound = sound && (entries > 0 || FindsNoEntry());
  preloaded = sound ? checked : CheckedOffsets{};
  validated = sound ? entries : 0;
  if (!sound) {
    state = Stale;
    leftCount = 0;
    indexFile.Close();
  }
  fileWasSound = sound;
  return state;
}

ListingState ListingIndex::OpenToRebuild(const std::string& path, std::istream* stream,
                                         const std::string& listingFile) {
  std::int64_t currentLength = -1;
  state = BeginOpening(path, stream, listingFile, currentLength);
  if (state == TooLarge) return state;
  // Unread, whatever is there may be a sound index: a build given up leaves it in place.
  fileWasSound = !namesListing && PathExists(path);
  return state;
}

bool ListingIndex::OffsetsAreSound(std::int32_t entries, CheckedOffsets& checked, SampleCheck check) {
  // Ascending offsets below the listing length cannot outnumber its bytes.
  if (entries > listingLength) return false;
  std::array<std::int32_t, kSampledOffsets> sample;
  const std::int32_t sampled = std::min(entries, kSampledOffsets);
  // With room for them, the offsets are read straight into the slots past the last element, where
  // Load takes them over, their pages made present meanwhile; without, a chunk at a time into
  // `chunk`, to be read again by Load. Either way each part is checked while it is in the cache.
  const bool kept = entries < kLargestListing - count && GrowTo(count + entries);
  if (kept) {
    GlobalWillWrite(handle, sizeof(std::int32_t) * static_cast<std::size_t>(count),
                    sizeof(std::int32_t) * (static_cast<std::size_t>(count) + entries));
  }
  std::array<std::int32_t, kOffsetsPerChunk> chunk;
  const std::int32_t perRead = kept ? kOffsetsPerRead : kOffsetsPerChunk;
  std::int32_t previous = -1;
  std::int32_t nextSample = 0;
  for (std::int32_t done = 0; done < entries;) {
    const std::int32_t wanted = std::min(perRead, entries - done);
    std::int32_t* offsets = kept ? data + count + done : chunk.data();
    if (indexFile.ReadOffsets(offsets, wanted) != wanted) return false;
    if (!AscendingBelow(offsets, wanted, previous, listingLength)) return false;
    for (; nextSample < sampled && SampledPosition(nextSample, entries) < done + wanted; ++nextSample) {
      sample[nextSample] = offsets[SampledPosition(nextSample, entries) - done];
    }
    previous = offsets[wanted - 1];
    done += wanted;
  }
  if (!SampleBeginsEntries(sample.data(), sampled, check)) return false;
  if (!kept) return indexFile.SeekToOffsets();
  checked = {entries, true};
  return true;
}

bool ListingIndex::FindsNoEntry() {
  if (listing == nullptr) return false;
  listing->clear();
  const std::streampos position = listing->tellg();
  listing->seekg(0);
  const SliceBufferClaim slice;
  bool none = true;
  for (std::int64_t base = 0; none && base < listingLength;) {
    const std::int64_t got = ReadSlice(*listing, slice.Text(), kLargeSliceBytes);
    if (got == 0 || got > kLargestListing - base) break;
    none = FindEntryStarts(slice.Text(), static_cast<std::int32_t>(got), kSliceBufferBytes,
                           static_cast<std::int32_t>(base), slice.LineStarts()) == 0;
    base += got;
  }
  listing->clear();
  if (position != std::streampos(-1)) listing->seekg(position);
  return none;
}

bool ListingIndex::SampleBeginsEntries(const std::int32_t* sample, std::int32_t sampled, SampleCheck check) {
  if (listing == nullptr) return false;
  // Offsets whose bytes are in memory cost no read: they are checked first. The others would each
  // wait for the disk, scattered over the listing ahead of any scan of it.
  const int descriptor = ListingFileDescriptor(*listing);
  const PageCacheView cache(descriptor, listingLength);
  std::array<std::int32_t, kSampledOffsets> cached;
  std::array<std::int32_t, kSampledOffsets> uncached;
  std::int32_t inMemory = 0;
  std::int32_t onDisk = 0;
  for (std::int32_t k = 0; k < sampled; ++k) {
    if (cache.Holds(sample[k], kPieceLength)) {
      cached[static_cast<std::size_t>(inMemory++)] = sample[k];
    } else {
      uncached[static_cast<std::size_t>(onDisk++)] = sample[k];
    }
  }
  if (!ReadSamplesBeginEntries(cached.data(), inMemory)) return false;
  if (check == SampleCheck::AsScanned) {
    std::copy_n(uncached.begin(), onDisk, leftSamples.begin());
    leftCount = onDisk;
    return true;
  }
  // Asked for all at once, the disk fetches them side by side rather than one after another.
  for (std::int32_t k = 0; k < onDisk; ++k) StartReading(descriptor, uncached[static_cast<std::size_t>(k)], kPieceLength);
  return ReadSamplesBeginEntries(uncached.data(), onDisk);
}

bool ListingIndex::ReadSamplesBeginEntries(const std::int32_t* sample, std::int32_t sampled) {
  listing->clear();
  const std::streampos position = listing->tellg();
  bool begin = true;
  for (std::int32_t k = 0; k < sampled && begin; ++k) {
    // The whole piece: colour codes at its start may put its name further on.
    char line[kPieceLength];
    listing->clear();
    listing->seekg(sample[k]);
    listing->read(line, kPieceLength);
    begin = IsEntryStart(line, static_cast<std::int32_t>(listing->gcount()));
  }
  listing->clear();
  if (position != std::streampos(-1)) listing->seekg(position);
  return begin;
}

bool ListingIndex::CheckLeftSamples() {
  const std::int32_t left = std::exchange(leftCount, 0);
  if (left == 0) return true;
  if (listing != nullptr && ReadSamplesBeginEntries(leftSamples.data(), left)) return true;
  state = Stale;
  return false;
}

bool ListingIndex::Load() {
  if (!indexFile.IsOpen() || indexFile.IsWritable()) return false;
  const CheckedOffsets handed = std::exchange(preloaded, CheckedOffsets{});
  const std::int32_t entries = std::exchange(validated, 0);
  if (handed.entries > 0 && handed.intact && count + handed.entries <= capacity) {
    if (count == 0) cursor = 0;
    count += handed.entries;
    return true;
  }
  if (entries == 0) return true;
  if (!indexFile.SeekToOffsets()) return false;
  // Read again: the offsets Open checked and no more, whatever the file holds after them now, and
  // only while they still ascend below the listing length.
  std::array<std::int32_t, kOffsetsPerChunk> chunk;
  std::int32_t previous = -1;
  for (std::int32_t remaining = entries; remaining > 0;) {
    const std::int32_t wanted = std::min(kOffsetsPerChunk, remaining);
    const std::int32_t got = indexFile.ReadOffsets(chunk.data(), wanted);
    for (std::int32_t i = 0; i < got; ++i) {
      const std::int32_t offset = chunk[static_cast<std::size_t>(i)];
      if (offset <= previous || offset >= listingLength) return false;
      Keep(offset);
      if (incomplete) return false;
      previous = offset;
    }
    if (got < wanted) return false;
    remaining -= wanted;
  }
  return true;
}

void ListingIndex::BuildSlice(SliceSchedule slices) {
  if (IsFinished(state)) return;
  if (!build.started) {
    build.started = true;
    leftCount = 0;
    const std::int64_t length = listing != nullptr ? ListingLengthOf(*listing) : 0;
    if (length > kLargestListing) {
      state = TooLarge;
      return;
    }
    listingLength = static_cast<std::int32_t>(std::max<std::int64_t>(length, 0));
    // The index file is written beside the index path and takes its place only when complete.
    if (namesListing) {
      indexFile.SetLastError(kIndexPathNamesListing);
    } else if (!indexFile.IsOpen() && fileName != nullptr) {
      (void)indexFile.CreateBeside(fileName.get());
    }
  }
  if (listing == nullptr) {
    state = Done;
    return;
  }

  // The build reads on sequentially; a short read or a cut line at the end of the previous slice
  // leaves flags that must not end this one.
  listing->clear();
  const std::streamoff position = listing->tellg();
  if (position < 0) {
    // Where the build stands is not known, so neither is whether it read the whole listing.
    state = Changed;
    return;
  }
  if (position >= kLargestListing) {
    // A listing of exactly the largest length is done; one byte more and it has grown too large.
    state = listing->peek() == std::char_traits<char>::eof() ? EndOfListingAt(position) : TooLarge;
    listing->clear();
    return;
  }
  const auto base = static_cast<std::int32_t>(position);
  const std::int32_t wanted = BuildSliceBytes(slices);
  const SliceBufferClaim slice;
  std::int32_t arrived = 0;  // what the read gave, before the read-on is cut to its line
  const std::int64_t got = ReadSlice(*listing, slice.Text(), wanted, &arrived);
  if (got == 0) {
    state = EndOfListingAt(base);
    return;
  }
  // A listing grown past the largest one since the build began: its offsets no longer fit, and the
  // build ends as it would have ended had the listing been that long from the start.
  if (got > kLargestListing - base) {
    state = TooLarge;
    return;
  }
  // A read that comes back short met the end of the listing: anywhere but at the length measured,
  // the listing was cut (and may be written back before the next read).
  if (arrived < wanted + kPieceLength + 1 && std::int64_t{base} + arrived != listingLength) {
    state = Changed;
    return;
  }
  ScanSlice(slice, base, static_cast<std::int32_t>(got));
}

ListingState ListingIndex::EndOfListingAt(std::int64_t end) const {
  if (end != listingLength) return Changed;
  // A listing cut and written back meanwhile has its length again: what tells of it is an end met
  // early, above.
  return listing != nullptr && ListingLengthOf(*listing) != listingLength ? Changed : Done;
}

void ListingIndex::ScanSlice(const SliceBufferClaim& slice, std::int32_t base, std::int32_t got) {
  std::int32_t* const starts = slice.LineStarts();
  const std::int32_t found = FindEntryStarts(slice.Text(), got, kSliceBufferBytes, base, starts);
  KeepFound(starts, found);
}

void ListingIndex::KeepFound(const std::int32_t* starts, std::int32_t found) {
  if (found > 0 && found <= kLargestListing - count && GrowTo(count + found)) {
    preloaded.intact = false;
    std::memcpy(data + count, starts, sizeof(std::int32_t) * static_cast<std::size_t>(found));
    if (count == 0) cursor = 0;
    count += found;
  } else {
    for (std::int32_t i = 0; i < found; ++i) Keep(starts[i]);
  }
  StreamOffsets(OffsetsWritten::OnceGathered);
}

// Where the offsets find no more room, the threads stop before that batch and give their buffers
// back, and the calling thread reads on from there alone: the build then needs no more memory than
// one on a single thread would.
class ListingIndex::ThreadedSlices final : public EntryStartReceiver {
 public:
  ThreadedSlices(ListingIndex& built, const std::function<void()>& told, int descriptor, std::int32_t from,
                 std::int64_t stopAt, std::int32_t sliceBytes, int threads)
      : index(built),
        progressed(told),
        taken(from),
        run(descriptor, built.listingLength, from, stopAt, sliceBytes, threads, *this) {}

  bool Receive(const std::int32_t* starts, std::int32_t found, std::int32_t end) override {
    if (found > kLargestListing - index.count || !index.GrowTo(index.count + found)) {
      refused = true;
      return false;
    }
    index.KeepFound(starts, found);
    taken = end;
    if (progressed) progressed();
    return true;
  }

  SlicesAhead& Run() { return run; }
  // Where the slices the threads did not run begin.
  std::int32_t Reached() const { return refused ? taken : run.Reached(); }

 private:
  ListingIndex& index;
  const std::function<void()> progressed;
  bool refused = false;
  std::int32_t taken;  // where the slice after the last one taken begins
  SlicesAhead run;
};

std::unique_ptr<ListingIndex::ThreadedSlices> ListingIndex::SlicesOnThreads(SliceSchedule slices, int threads,
                                                                           std::int64_t stopAt,
                                                                           std::int64_t singleThreadBytes,
                                                                           const std::function<void()>& progressed) {
  listing->clear();
  const std::streamoff from = listing->tellg();
  const int descriptor = ListingFileDescriptor(*listing);
  // The threads read the very file the stream reads, and only while it is as long as measured.
  if (from < 0 || threads <= 1 || descriptor < 0 || listingLength < singleThreadBytes || incomplete ||
      FileLength(descriptor) != listingLength) {
    return nullptr;
  }
  (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  const std::int32_t wanted = BuildSliceBytes(slices);
  auto run = std::make_unique<ThreadedSlices>(*this, progressed, descriptor, static_cast<std::int32_t>(from),
                                                 stopAt, wanted, threads);
  if (!run->Run().Start()) return nullptr;
  return run;
}

void ListingIndex::TakeOverFrom(const ThreadedSlices& slices) {
  listing->clear();
  listing->seekg(slices.Reached());
}

void ListingIndex::BuildSlices(SliceSchedule slices, int threads, std::int64_t bytes, std::int64_t singleThreadBytes,
                               const std::function<void()>& progressed) {
  if (IsFinished(state)) return;
  // The first slice measures the listing and creates the index file.
  if (!build.started) BuildSlice(slices);
  if (IsFinished(state) || listing == nullptr) return;
  listing->clear();
  const std::streamoff from = listing->tellg();
  if (from < 0) {
    BuildSlice(slices);
    return;
  }
  const std::int64_t stopAt = from + std::max<std::int64_t>(bytes, 1);
  if (const auto run = SlicesOnThreads(slices, threads, stopAt, singleThreadBytes, progressed)) {
    (void)run->Run().Run();
    TakeOverFrom(*run);
  }
  // What the threads left of the bytes asked for, slice by slice: always at least one slice. A build
  // that could not keep an entry goes no further, as the threads do not.
  do {
    BuildSlice(slices);
    if (progressed) progressed();
    if (IsFinished(state) || incomplete) return;
    listing->clear();
  } while (listing->tellg() >= 0 && listing->tellg() < stopAt);
}

void ListingIndex::BuildStep(SliceSchedule slices, int threads, std::chrono::nanoseconds longestWait,
                             std::int64_t singleThreadBytes) {
  if (IsFinished(state)) return;
  // The first slice measures the listing and creates the index file; the threads start after it.
  if (!build.started) {
    BuildSlice(slices);
    if (!IsFinished(state) && listing != nullptr) {
      stepSlices = SlicesOnThreads(slices, threads, kLargestListing, singleThreadBytes, nullptr);
    }
    return;
  }
  if (stepSlices != nullptr) {
    if (stepSlices->Run().Turn(longestWait) == WorkState::Working) return;
    // The threads have run every slice they could: those after are this thread's.
    TakeOverFrom(*stepSlices);
    stepSlices.reset();
    return;
  }
  BuildSlice(slices);
}

void ListingIndex::StopThreads() {
  if (stepSlices == nullptr) return;
  // The build can go on from where the threads stopped: the slices they handed over are kept.
  stepSlices->Run().Stop();
  TakeOverFrom(*stepSlices);
  stepSlices.reset();
}

void ListingIndex::StreamOffsets(OffsetsWritten which) {
  if (build.streamStopped || !indexFile.IsWritable() || incomplete) return;
  const std::int32_t waiting = count - build.streamed;
  if (waiting <= 0 || (which == OffsetsWritten::OnceGathered && waiting < kStreamedOffsets)) return;
  if (!indexFile.WriteOffsetsAt(data + build.streamed, waiting, build.streamed)) {
    build.streamStopped = true;
    return;
  }
  indexFile.StartWriteBack(IndexFileBytes(build.streamed), kIndexOffsetBytes * std::int64_t{waiting});
  build.streamed = count;
  if (build.streamed - build.syncRequested >= kSyncedOffsets) {
    indexFile.SyncInBackground();
    build.syncRequested = build.streamed;
  }
}

bool ListingIndex::Save() {
  build.saveTried = true;
  // The listing may have changed since the build met its end: its length is measured once more.
  if (state == Done && listing != nullptr && ListingLengthOf(*listing) != listingLength) state = Changed;
  if (state == Changed) {
    indexFile.SetLastError(kListingChanged);
    indexFile.Close();
    return false;
  }
  if (!indexFile.IsWritable() || fileName == nullptr) return false;
  // A short index would load as if complete next time.
  if (incomplete) {
    indexFile.SetLastError(kNotEveryEntryKept);
    indexFile.Close();
    return false;
  }
  // Room for the whole file first: on a full disk nothing is written, and the index path keeps what
  // it holds, which may already be this very index.
  if (!indexFile.Reserve(IndexFileBytes(count))) {
    indexFile.Close();
    return FileHoldsContents(fileName.get(), listingLength, data, count);
  }
  if (!WriteContents()) {
    indexFile.Close();
    return false;
  }
  // The listing may have been put at the index path since Open: it is never replaced.
  if (!listingPath.empty() && NamesTheSameFile(fileName.get(), listingPath)) {
    indexFile.SetLastError(kIndexPathNamesListing);
    indexFile.Close();
    return false;
  }
  return indexFile.PutInPlace(fileName.get());
}

bool ListingIndex::WriteContents() {
  build.streamStopped = false;
  StreamOffsets(OffsetsWritten::AllNow);
  return build.streamed == count && indexFile.WriteContents(listingLength, count);
}

std::int32_t ListingIndex::PercentDone() const {
  return count > 0 ? PercentOfListing((*this)[count - 1], listingLength) : 0;
}

ListingIndex::ListingIndex() = default;

ListingIndex::~ListingIndex() { Close(); }

void ListingIndex::Close() {
  // A cancelled build leaves an empty file in place of an index that was no good anyway, so that
  // the next opening asks for the index to be built again as for a damaged one.
  if (build.started && !build.saveTried && !fileWasSound && state != TooLarge && state != Changed && indexFile.IsWritable() &&
      fileName != nullptr && indexFile.Truncate(0)) {
    (void)indexFile.PutInPlace(fileName.get());
  }
  ForgetBuild();
  fileName.reset();
  fileWasSound = false;
  namesListing = false;
}

void ListingIndex::StartOver() {
  ForgetBuild();
  incomplete = false;
  Flush(kKeepBlock);
  state = Pending;
}

void ListingIndex::ForgetBuild() {
  StopThreads();
  preloaded = {};
  validated = 0;
  indexFile.Close();
  build = {};
}
