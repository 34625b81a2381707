// ListingSession: one listing opened by zvx, with its index validated, loaded or built as needed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "engine/parallel_index_build.h"
#include "engine/slice_buffer.h"

// Owns the listing stream and the index over it; the index borrows the stream, so both live and die
// together here. Every failure is reported on stderr, prefixed "zvx: ".
class ListingSession {
 public:
  // Builds run on `buildThreads` threads (0: as many as help where the process may run).
  explicit ListingSession(int buildThreads = 0) : threads(buildThreads > 0 ? buildThreads : DefaultBuildThreads()) {}

  // Opens `path` and checks its index file, beside it or in the cache folder as the viewer finds it
  // (OpenIndexFor on the listing's absolute path). False, with a message, when the listing cannot be read or is too large.
  // With SampleCheck::AsScanned, sampled offsets not in memory are left for the search to check.
  [[nodiscard]] bool Open(const std::string& path, SampleCheck check = SampleCheck::Now);
  // As Open, for a build that replaces the index file whatever it holds: the file is not read, and
  // GetOpenState answers Pending.
  [[nodiscard]] bool OpenToRebuild(const std::string& path);

  // What Open found: Done, Pending or Stale.
  ListingState GetOpenState() const { return openState; }

  // Whether Ready may load a valid index or builds one in any case.
  enum class IndexUse { LoadWhenValid, AlwaysBuild };
  // Loads a valid index, or builds one (always with IndexUse::AlwaysBuild) in `slices` and saves it. False, with a message,
  // when the index file could not be written or the index is not complete in memory (IsComplete).
  // A build that finds the listing changed under it starts over once; a second change is reported
  // ("LISTING changed while it was indexed") and leaves no index, in memory or on disk.
  [[nodiscard]] bool Ready(SliceSchedule slices, IndexUse use);

  // False after Ready when the index in memory misses entries: memory ran out for its offsets, the
  // listing reached 2 GiB during the build, or it changed during both builds. Nothing may be
  // answered from it then.
  bool IsComplete() const { return complete; }

  const ListingIndex& Index() const { return index; }
  std::istream& Stream() { return stream; }
  // The descriptor of the listing as it was opened, for every reader of it; owned by the session.
  int Descriptor() const { return stream.Descriptor(); }
  const std::string& Path() const { return path; }

 private:
  [[nodiscard]] bool Build(SliceSchedule slices);
  // One build from the listing's start to its end; false, with a message, when it cannot be
  // complete in memory (no room, or the listing is too large).
  [[nodiscard]] bool RunBuild(SliceSchedule slices);
  [[nodiscard]] bool OpenWith(const std::string& path, bool rebuild, SampleCheck check);

  std::string path;
  std::string indexPath;
  ListingStream stream;
  ListingIndex index;
  ListingState openState = Pending;
  bool complete = true;
  int threads;
};
