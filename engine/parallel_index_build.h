// The index build's slices run ahead on several threads (an OrderedWork): each thread reads its own
// runs of whole slices with pread, from the descriptor the caller opened, into a buffer the caller
// allocated (the listing is never mapped, so a listing cut meanwhile only ends the run early) and
// finds their entry starts, and the calling thread receives them in listing order. Where each slice ends (its read-on) is worked out in order first, from the few bytes
// after each slice, so that every slice is the very one BuildSlice would read.
#pragma once

#include <cstdint>

// Receives the entry starts of a run of slices, in listing order, on the thread that runs them.
class EntryStartReceiver {
 public:
  virtual ~EntryStartReceiver() = default;
  // The `count` entry starts, ascending, of the slices from where the previous batch ended up to
  // listing offset `end`. False ends the run after this batch.
  virtual bool Receive(const std::int32_t* starts, std::int32_t count, std::int32_t end) = 0;
};

// Threads that help as long as the machine has them: beyond six, reading the listing out of the
// page cache contends in the kernel and the build takes longer.
inline constexpr int kMostUsefulBuildThreads = 6;

// The processors the process may run on (UsableProcessors), at most kMostUsefulBuildThreads.
int DefaultBuildThreads();

// Runs the build slices of `sliceBytes` bytes and their read-ons from listing offset `start` on, as
// BuildSlice runs them one after another, on `threads` threads besides the calling one, reading the
// listing through `descriptor` (borrowed). Only slices whose whole read (the slice and the 80 bytes
// its read-on may take) ends at or before `length` are run, and none that begins at or after
// `stopAt`. Threads that cannot be started, or whose buffers cannot be had, mean fewer threads, down
// to the calling one alone. Answers where the slice after the last one handed to `receiver` begins:
// `start` when none was (not even the calling thread's buffers could be had, the listing was cut).
std::int32_t RunSlicesAhead(int descriptor, std::int32_t length, std::int32_t start, std::int64_t stopAt,
                            std::int32_t sliceBytes, int threads, EntryStartReceiver& receiver);
