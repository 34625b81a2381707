// ListingIndex: where each file entry of a listing begins, built by scanning the listing in slices
// and kept in an index file (".zvx") beside it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <span>
#include <string>

#include "engine/entry_scan.h"
#include "engine/global_memory.h"
#include "engine/index_file.h"
#include "engine/listing_array.h"
#include "engine/slice_buffer.h"

// How Open checks its sample of offsets against the listing.
enum class SampleCheck {
  Now,        // every sampled offset is read before Open answers: those already in memory first
  AsScanned,  // those whose bytes are not in memory are left to the scan that reads them (LeftSamples)
};

// The offsets (elements) of every entry-start line, strictly ascending, and the index file.
// The listing stream is borrowed from the caller (see ListingArray); the index file and the copy of
// its path are owned and released by Close, at the latest on destruction.
//
// Calling order: Open; then Load when it answers Done, otherwise BuildSlice until the state is Done
// (or TooLarge) and Save; then Close.
class ListingIndex final : public ListingArray<std::int32_t> {
 public:
  ListingIndex();
  ~ListingIndex() override;

  // The listing path cut at the first "." of its file name (what follows the last "/" or "\") with
  // ".zvx" put in place of the rest; a file name with no "." after its first character gets ".zvx"
  // appended. Folder names play no part: every listing gets an index of its own beside it.
  static std::string IndexPathFor(const std::string& listingPath);

  // Validates the index file at `path` for the listing `stream`, read from `listingPath`: Done (the
  // file stays open for Load), Pending (no file), Stale (it does not match or is damaged, or some of
  // a sample of its offsets begin no entry in the listing) or TooLarge (the listing is 2 GiB or
  // longer; nothing can be indexed). When `path` names the listing itself (see NamesListing), it is
  // not read: Pending. Keeps `stream` for BuildSlice and leaves its read position as it was. Without
  // a `listingPath` (a listing not read from a file) only the index path is looked at. With
  // SampleCheck::AsScanned, Done holds only while every offset of LeftSamples begins an entry.
  ListingState Open(const std::string& path, std::istream* stream, const std::string& listingPath = std::string(),
                    SampleCheck check = SampleCheck::Now);

  // Offsets of a sample Open checks against the listing: the first, the last and as many spread
  // evenly between them as this leaves (every offset of a smaller index).
  static constexpr std::int32_t kSampledOffsets = 258;

  // The sampled offsets that Open (with SampleCheck::AsScanned) left unread because their bytes were
  // not in memory, ascending: a scan that reads the listing checks each as it reads its bytes
  // (IsEntryStart of the kNameWindow bytes there, fewer at the listing's end), and the index is Stale
  // if one begins no entry. Emptied by the next opening, a build, and whatever empties the array.
  std::span<const std::int32_t> LeftSamples() const { return {leftSamples.data(), static_cast<std::size_t>(leftCount)}; }
  // Reads and checks the samples Open left; false, with the state Stale, when one begins no entry.
  // None are left afterwards.
  bool CheckLeftSamples();

  // As Open, for a build that replaces whatever index file there is: the file at `path` is neither
  // read nor checked. Answers Pending, or TooLarge. Should the build be given up, a file that was at
  // `path` stays as it was.
  ListingState OpenToRebuild(const std::string& path, std::istream* stream, const std::string& listingPath);

  // Appends the offsets of the index file that Open validated, and no more: whatever the file holds
  // after them (it may have grown since) is not read. Answers true when it took every offset it had
  // left to take (a second Load takes none); false when some could not be kept (IsIncomplete) or no
  // longer ascend or are no longer there to read, or when Open left no sound index file to load.
  [[nodiscard]] bool Load();

  // Scans one slice of the listing from its current position and appends the entry starts found;
  // kLargeSlices reads 32,687 bytes and the rest of the line, kSmallSlices reads 80. The first slice
  // creates a new file beside the index path for Save (nothing at the index path is touched) and
  // measures the listing; when the file cannot be created, or the index path names the listing, the
  // build goes on in memory. Sets Done at the end of the listing, TooLarge when the listing is, or
  // has grown during the build to, 2 GiB or more (the entries of the slice that reaches that far are
  // not added), and Changed when the end of the listing is met anywhere but at the length measured,
  // or the listing no longer has that length then (it was cut, grown or rewritten meanwhile).
  void BuildSlice(SliceSchedule slices);

  // Listings shorter than this are built on the calling thread alone by BuildSlices.
  static constexpr std::int64_t kSingleThreadBytes = std::int64_t{4} << 20;

  // Runs the slices that BuildSlice(slices) calls would run next, over about `bytes` bytes of the
  // listing or to its end, with the same elements, state and index file as they would leave. Up to
  // `threads` threads read their own runs of slices from the very file the listing stream reads (a
  // ListingStream's descriptor, never the path again), with pread into buffers allocated here; the
  // listing's last slices, and all of a listing shorter than `singleThreadBytes` or not read through
  // a ListingStream, are run by BuildSlice on this thread.
  // Every element is added to the index file as it is found. `progressed`, when given, is called on
  // this thread each time some more slices' elements have been added, so that one call can build a
  // whole listing and still show how far it has got. A call ends after the slice in which an entry
  // could not be kept (IsIncomplete).
  void BuildSlices(SliceSchedule slices, int threads, std::int64_t bytes, std::int64_t singleThreadBytes = kSingleThreadBytes,
                   const std::function<void()>& progressed = nullptr);

  // One step of the build in turns, for a caller that pumps between them (the viewer's progress
  // dialog): the slices that BuildSlice(slices) calls would run, on up to `threads` threads as
  // BuildSlices runs them, which go on working between steps. The first step runs the first slice
  // and starts the threads; each later one hands over the batches they have finished, waiting at most
  // `longestWait` for the next. Where no threads are used (a listing shorter than
  // `singleThreadBytes` or not read through a ListingStream), and once they have run every slice they
  // can, a step is one BuildSlice. The same elements, state and index file as BuildSlice calls would
  // leave. The threads end with StopThreads, Close, StartOver, the next opening or destruction.
  void BuildStep(SliceSchedule slices, int threads, std::chrono::nanoseconds longestWait,
                 std::int64_t singleThreadBytes = kSingleThreadBytes);
  // Ends the threads of BuildStep after the batches in their hands, waiting for them; what they have
  // not handed over is dropped, and the next step goes on from there on this thread. Harmless when
  // none run.
  void StopThreads();

  // Writes the listing length, the count and every offset to the file created by the build and puts
  // it in place of whatever the index path named, in one step; false when there is no such file, the
  // disk has no room for it or a write fails, and then the index path keeps what it named. On a disk
  // without room, an index path that already holds exactly these bytes answers true. A build that
  // could not keep every entry (IsIncomplete) writes nothing, so that a short index is never loaded
  // as a whole one; nor does one whose listing changed (Changed, also when the listing's length
  // differs from the one measured at the moment of saving, which then sets Changed).
  [[nodiscard]] bool Save();

  // Closes the index file and releases its path; harmless when already closed. A build that ran a
  // slice and was never saved (it was cancelled) leaves an empty file at the index path, which the
  // next Open finds Stale, unless the index path held a sound index or names the listing, or the
  // listing changed during the build (then nothing is written at all).
  void Close();

  // Sets aside what Open found, or what a build that ended Changed found, so that the following
  // BuildSlice calls rebuild the index file at the same path from the listing's start: empties the
  // array, closes the index file and sets Pending. REQUIRES: the listing stream is put back at 0.
  void StartOver();

  // Changes of the elements between Open and Load spoil the offsets Open read ahead for Load.
  int Add(std::int32_t value) override {
    preloaded.intact = false;
    return ListingArray::Add(value);
  }
  int Remove(std::int32_t index) override {
    preloaded.intact = false;
    if (index >= 0 && index < build.streamed) build.streamed = index;
    return ListingArray::Remove(index);
  }
  void Flush(FlushRelease release) override {
    preloaded.intact = false;
    // None of the offsets written ahead is an element any more.
    build.streamed = 0;
    build.syncRequested = 0;
    leftCount = 0;
    ListingArray::Flush(release);
  }

  // The offsets as one contiguous run, element i at [i] as operator[] reads it, for lookups that
  // must not go through a call per element; valid until the index next changes.
  const std::int32_t* Offsets() const { return data; }

  // The index file's path from Open, or null after Close.
  const char* GetFileName() const { return fileName.get(); }
  // Why the index file could not be created or written, when that happened.
  const std::string& GetFileError() const { return indexFile.LastError(); }
  // True while the index file created by the build is open for writing.
  bool IsWritingFile() const { return indexFile.IsWritable(); }
  // The system's error number when the last Open found an index file but could not open it to read
  // (EACCES, EMFILE, ...), which made the index Stale; 0 otherwise.
  int IndexReadError() const { return indexReadError; }
  // True when Open found that the index path names the listing itself (a listing named "*.zvx"):
  // no index file is ever read or written for it.
  bool NamesListing() const { return namesListing; }

  // Percent of the listing that lies before the last entry found so far; 0 for an empty listing.
  std::int32_t PercentDone() const;

 private:
  struct GlobalBlockFree {
    void operator()(char* block) const { GlobalFree(block); }
  };

  // Offsets Open has read and checked into the slots past the last element, until Load takes them
  // over. Any change of the elements in between spoils them, and Load reads the file again.
  struct CheckedOffsets {
    std::int32_t entries = 0;  // 0: none were read ahead
    bool intact = false;       // the slots still hold them
  };

  // Closes what was open and takes the index path, listing stream and listing path for a new
  // opening; answers TooLarge for a listing past the largest size (else Pending), with
  // `namesListing` set and the listing's current length in `currentLength`.
  ListingState BeginOpening(const std::string& path, std::istream* stream, const std::string& listingFile,
                            std::int64_t& currentLength);
  // Reads the offsets after the header and checks each is in 0..listingLength-1 and ascending, and
  // that a sample of them begin entries in the listing. Where the block has room they are read into
  // the slots after the last element and answered for Load; otherwise none are answered and the
  // file is back at the first offset.
  bool OffsetsAreSound(std::int32_t entries, CheckedOffsets& checked, SampleCheck check);
  // True when each of the `sampled` listing offsets begins a line or piece that is an entry start.
  // Those whose bytes are in memory are read first; with SampleCheck::AsScanned the others are left
  // in `leftSamples`, otherwise asked for all at once and read. The stream's read position and state
  // are left as they were.
  bool SampleBeginsEntries(const std::int32_t* sample, std::int32_t sampled, SampleCheck check);
  // True when each of the `sampled` listing offsets begins an entry, read through the stream.
  bool ReadSamplesBeginEntries(const std::int32_t* sample, std::int32_t sampled);
  class ThreadedSlices;
  // A run of the slices from the stream's position up to `stopAt` on `threads` threads, its threads
  // started, when they may be used (see BuildSlices); null otherwise.
  std::unique_ptr<ThreadedSlices> SlicesOnThreads(SliceSchedule slices, int threads, std::int64_t stopAt,
                                                  std::int64_t singleThreadBytes,
                                                  const std::function<void()>& progressed);
  // Moves the stream to where the slices the threads did not run begin.
  void TakeOverFrom(const ThreadedSlices& slices);
  // Whether a build of the whole listing in large slices finds no entry start, as an index of no
  // entries claims; the listing's read position is left as it was.
  bool FindsNoEntry();
  // Appends the `found` entry starts and writes them ahead to the index file when enough have gathered.
  void KeepFound(const std::int32_t* starts, std::int32_t found);
  // Records the entry starts among the `got` bytes of the slice's text, read from listing offset `base`.
  void ScanSlice(const SliceBufferClaim& slice, std::int32_t base, std::int32_t got);
  // Which of the offsets found since the last write StreamOffsets writes: none until enough of them
  // have gathered, or all of them now.
  enum class OffsetsWritten { OnceGathered, AllNow };
  // Writes the offsets found since the last call to the build's new file, as `which` says, and
  // starts putting them on the disk, so that Save is left with little to write and wait for. A write
  // that fails ends this until Save.
  void StreamOffsets(OffsetsWritten which);
  // The state a build ends in once it has met the end of the listing at offset `end`: Done when that
  // is the length measured at its start and the listing has that length still, else Changed.
  ListingState EndOfListingAt(std::int64_t end) const;
  // Writes the offsets the build has not streamed yet, then completes the file (IndexFile::WriteContents).
  bool WriteContents();
  // Sets back everything a build and Open's reading ahead leave behind, closing the index file: the
  // one reset that Close and StartOver share.
  void ForgetBuild();

  // What the current build has done so far, set back as one by ForgetBuild.
  struct BuildRun {
    bool started = false;            // the first slice has run
    bool saveTried = false;          // Save was called since the build began
    bool streamStopped = false;      // a streamed write failed: Save writes what is left
    std::int32_t streamed = 0;       // elements 0..streamed-1 are written at their places in the new file
    std::int32_t syncRequested = 0;  // `streamed` when the last sync in the background was asked for
  };

  IndexFile indexFile;
  std::unique_ptr<char, GlobalBlockFree> fileName;
  bool fileWasSound = false;  // Open found a sound index file at `fileName`
  bool namesListing = false;  // `fileName` names the listing itself
  int indexReadError = 0;     // see IndexReadError
  std::string listingPath;    // where the listing was read from, when Open was told
  CheckedOffsets preloaded;
  std::int32_t validated = 0;  // offsets Open found sound, all that Load may take
  BuildRun build;
  std::unique_ptr<ThreadedSlices> stepSlices;  // the threads of BuildStep, while they run
  std::array<std::int32_t, kSampledOffsets> leftSamples{};  // see LeftSamples
  std::int32_t leftCount = 0;
};
