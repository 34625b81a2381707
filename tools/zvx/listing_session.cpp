#include "tools/zvx/listing_session.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/index_location.h"
#include "engine/slice_buffer.h"
#include "tools/zvx/progress_line.h"

namespace {

// The listing's absolute path as the viewer's file dialog answers it, free of "." and ".."
// components, so that the two agree on the index file. A ".." is taken as the system takes it:
// from where any link before it leads, so the index is named after the file actually read.
std::string AbsoluteListingPath(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  fs::path head;
  fs::path tail;
  for (const fs::path& part : absolute) {
    tail /= part;
    if (part == "..") {
      head /= tail;
      tail.clear();
    }
  }
  if (head.empty()) return absolute.lexically_normal().string();
  const fs::path resolved = fs::canonical(head, error);
  if (error) return absolute.lexically_normal().string();
  return (resolved / tail).lexically_normal().string();
}

// The most entry starts one slice of the build can add: every piece of a line is at least a byte.
constexpr std::int32_t kMostEntriesPerSlice = kSliceBufferBytes + 1;
// Bytes asked of one build call: more than any listing that can be indexed, so that one run of the
// threads builds it all.
constexpr std::int64_t kWholeListing = std::int64_t{1} << 40;
// Builds of a listing that changes while it is indexed, before zvx gives up on it.
constexpr int kBuildAttempts = 2;

void ReportOutOfMemory(const std::string& path) {
  std::fprintf(stderr, "zvx: out of memory for the index of %s\n", path.c_str());
}

}  // namespace

bool ListingSession::Open(const std::string& listingPath, SampleCheck check) {
  return OpenWith(listingPath, false, check);
}

bool ListingSession::OpenToRebuild(const std::string& listingPath) {
  return OpenWith(listingPath, true, SampleCheck::Now);
}

bool ListingSession::OpenWith(const std::string& listingPath, bool rebuild, SampleCheck check) {
  path = listingPath;
  if (!stream.open(path)) {
    std::fprintf(stderr, "zvx: cannot open %s: %s\n", path.c_str(), stream.LastError().c_str());
    return false;
  }
  const std::string absolutePath = AbsoluteListingPath(path);
  openState = OpenIndexFor(index, absolutePath, &stream, rebuild, check);
  indexPath = index.GetFileName() != nullptr ? index.GetFileName() : ListingIndex::IndexPathFor(absolutePath);
  if (openState == TooLarge) {
    std::fprintf(stderr, "zvx: %s is 2 GiB or larger; listings that large cannot be indexed\n", path.c_str());
    return false;
  }
  return true;
}

bool ListingSession::Ready(SliceSchedule slices, IndexUse use) {
  if (openState == Done && use == IndexUse::LoadWhenValid) {
    // Every offset loaded, or none of the index is used: a short index would answer short. A full
    // array that cannot grow is a failure too.
    const bool loaded = index.Load();
    if (loaded || index.IsIncomplete()) {
      index.Close();
      if (!loaded || (index.GetCount() == index.GetCapacity() && !index.Grow())) {
        ReportOutOfMemory(path);
        complete = false;
        return false;
      }
      return true;
    }
    // The index file no longer holds what Open checked: it is built again, as a stale one is.
  }
  if (openState == Done) index.StartOver();
  return Build(slices);
}

bool ListingSession::Build(SliceSchedule slices) {
  for (int attempt = 1;; ++attempt) {
    if (!RunBuild(slices)) return false;
    const bool created = index.IsWritingFile();
    const bool saved = index.GetState() == Done && created && index.Save();
    if (index.GetState() == Changed) {
      // The listing was cut, grown or rewritten under the build: once more from its start, and
      // after a second change nothing is saved and nothing answered.
      if (attempt < kBuildAttempts) {
        index.StartOver();
        continue;
      }
      complete = false;
      std::fprintf(stderr, "zvx: %s changed while it was indexed\n", path.c_str());
      index.Close();
      return false;
    }
    if (index.NamesListing()) {
      std::fprintf(stderr, "zvx: %s would be its own index file; it is indexed in memory only and no index file is written\n",
                   path.c_str());
    } else if (!saved) {
      std::fprintf(stderr, "zvx: could not %s index file %s: %s\n", created ? "write" : "create", indexPath.c_str(),
                   index.GetFileError().empty() ? "unknown error" : index.GetFileError().c_str());
    }
    index.Close();
    return saved;
  }
}

bool ListingSession::RunBuild(SliceSchedule slices) {
  stream.clear();
  stream.seekg(0);
  ProgressLine progress("zvx: indexing " + path);
  while (!IsFinished(index.GetState())) {
    // Room for every entry the slice can find, so that none is dropped for want of memory.
    if (!index.GrowTo(index.GetCount() + kMostEntriesPerSlice)) {
      progress.Finish();
      ReportOutOfMemory(path);
      complete = false;
      index.Close();
      return false;
    }
    index.BuildSlices(slices, threads, kWholeListing, ListingIndex::kSingleThreadBytes,
                      [&] { progress.Update(index.PercentDone(), index.GetCount(), "entries"); });
    if (index.IsIncomplete()) {
      progress.Finish();
      ReportOutOfMemory(path);
      complete = false;
      index.Close();
      return false;
    }
    progress.Update(index.PercentDone(), index.GetCount(), "entries");
  }
  progress.Finish();
  if (index.GetState() == TooLarge) {
    complete = false;
    std::fprintf(stderr, "zvx: %s is 2 GiB or larger; listings that large cannot be indexed\n", path.c_str());
    index.Close();
    return false;
  }
  return true;
}
