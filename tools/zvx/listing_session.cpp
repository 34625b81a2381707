#include "listing_session.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "progress_line.h"

bool ListingSession::Open(const std::string& listingPath) {
  path = listingPath;
  if (!stream.open(path)) {
    std::fprintf(stderr, "zvx: cannot open %s: %s\n", path.c_str(), stream.LastError().c_str());
    return false;
  }
  std::error_code error;
  // The viewer names the index from the absolute path its file dialog answers, which is free of
  // "." and ".." components; so must we, or the two would disagree on the index file.
  const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
  indexPath = ListingIndex::IndexPathFor(error ? path : absolute.string());
  openState = index.Open(indexPath, &stream);
  if (openState == TooLarge) {
    std::fprintf(stderr, "zvx: %s is 2 GiB or larger; listings that large cannot be indexed\n", path.c_str());
    return false;
  }
  return true;
}

bool ListingSession::Ready(bool smallSlices, bool force) {
  if (openState == Done && !force) {
    index.Load();
    index.Close();
    return true;
  }
  if (openState == Done) index.StartOver();
  return Build(smallSlices);
}

bool ListingSession::Build(bool smallSlices) {
  stream.clear();
  stream.seekg(0);
  ProgressLine progress("zvx: indexing " + path);
  while (index.GetState() != Done && index.GetState() != TooLarge) {
    index.BuildSlice(smallSlices ? 0 : 1);
    const std::int32_t entries = index.GetCount();
    const std::int64_t last = entries > 0 ? index[entries - 1] : 0;
    const std::int64_t length = index.GetListingLength();
    progress.Update(length > 0 ? 100 * last / length : 0, entries, "entries");
  }
  progress.Finish();
  if (index.GetState() == TooLarge) {
    std::fprintf(stderr, "zvx: %s is 2 GiB or larger; listings that large cannot be indexed\n", path.c_str());
    index.Close();
    return false;
  }
  const bool created = index.IsWritingFile();
  const bool saved = created && index.Save();
  if (!saved) {
    std::fprintf(stderr, "zvx: could not %s index file %s: %s\n", created ? "write" : "create", indexPath.c_str(),
                 index.GetFileError().empty() ? "unknown error" : index.GetFileError().c_str());
  }
  index.Close();
  return saved;
}
