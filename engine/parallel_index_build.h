// The index build's slices run ahead on several threads (an OrderedWork): each thread reads its own
// runs of whole slices with pread, from the descriptor the caller opened, into a buffer the caller
// allocated (the listing is never mapped, so a listing cut meanwhile only ends the run early) and
// finds their entry starts, and the calling thread receives them in listing order. Where each slice ends (its read-on) is worked out in order first, from the few bytes
// after each slice, so that every slice is the very one BuildSlice would read.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/ordered_work.h"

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

// The same run of slices for a caller that works in turns (the viewer's progress dialog): the threads
// start with Start and work on between the caller's Turn calls, each of which hands the receiver what
// they have finished. Thread-safety as OrderedWork's: every member is called from the thread that
// made it, which also runs the receiver. Stop, at the latest on destruction, ends the threads.
class SlicesAhead {
 public:
  // The run RunSlicesAhead(descriptor, length, start, stopAt, sliceBytes, threads, receiver) makes.
  SlicesAhead(int descriptor, std::int32_t length, std::int32_t start, std::int64_t stopAt, std::int32_t sliceBytes,
              int threads, EntryStartReceiver& receiver);
  SlicesAhead(const SlicesAhead&) = delete;
  SlicesAhead& operator=(const SlicesAhead&) = delete;
  ~SlicesAhead();

  // Starts the helper threads; where memory for every helper's buffers is refused, fewer of them,
  // and with none the calling thread scans the batches itself in Turn. False when not even its own
  // buffers could be had: nothing is run.
  [[nodiscard]] bool Start();
  // Hands the receiver the batches finished by now, in order, waiting at most `longest` for the next
  // (OrderedWork::TakeFinished). Working: more is left; Finished or Stopped: the run is over.
  WorkState Turn(std::chrono::nanoseconds longest);
  // Hands over every batch left, waiting for each.
  WorkState Run();
  // Ends the threads after the batches in their hands; nothing more is handed over.
  void Stop();
  // Where the slice after the last one handed over begins.
  std::int32_t Reached() const;

 private:
  struct Parts;
  const int descriptor;
  const std::int32_t length;
  const std::int32_t start;
  const std::int64_t stopAt;
  const std::int32_t sliceBytes;
  const int threads;
  EntryStartReceiver& receiver;
  std::unique_ptr<Parts> parts;
};
