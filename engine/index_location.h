// Where a listing's index file lives: beside the listing, where it can be written or a sound one is
// found, and otherwise in the user's cache folder, under the listing's absolute path.
#pragma once

#include <istream>
#include <string>

#include "engine/listing_index.h"

// The cache folder of the indexes: $XDG_CACHE_HOME/fylex, or ~/.cache/fylex when XDG_CACHE_HOME is
// unset or not an absolute path; "" when neither it nor HOME names a folder. Read anew on each call.
std::string IndexCacheFolder();

// The index path kept in `cacheFolder` for the listing at `absoluteListingPath`: the listing's path
// below the cache folder, given its index name by IndexPathFor ("/mnt/cd/FILES.BBS" in
// "/home/u/.cache/fylex" gives "/home/u/.cache/fylex/mnt/cd/FILES.zvx"). "" for an empty folder
// or a path that is not absolute.
std::string CachedIndexPathFor(const std::string& absoluteListingPath, const std::string& cacheFolder);

// True when new files can be made in the folder of `path` (the current folder for a bare name).
bool FolderTakesNewFiles(const std::string& path);

// Opens `index` (ListingIndex::Open, or OpenToRebuild with `rebuild`) for the listing at
// `absoluteListingPath` read through `stream`. The index beside the listing comes first; where its
// folder takes no new files and it is not a sound index (with `rebuild`: always), the index in the
// cache folder is opened instead, the folders leading to it made first. Where those cannot be made,
// or the listing names its own index, it stays beside. Answers the state of the index opened; its
// path is then index.GetFileName(). `check` is Open's (SampleCheck).
ListingState OpenIndexFor(ListingIndex& index, const std::string& absoluteListingPath, std::istream* stream,
                          bool rebuild = false, SampleCheck check = SampleCheck::Now);
