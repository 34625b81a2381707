/*
 * Chooses which of two places a listing's index is opened from. OpenIndexFor tries the path beside
 * the listing, and turns to the cache path only when that gives no usable index and its folder
 * cannot be written. The cache path mirrors the listing's absolute path, so listings of the same
 * name in different folders keep separate indexes.
 */
#include "engine/index_location.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kCacheFolderName = "fylex";

// Cache folders are the user's alone.
constexpr std::filesystem::perms kPrivateFolder = std::filesystem::perms::owner_all;

// Makes the folders of `path` that are missing, each for the user alone; true when its folder exists.
bool MakeFoldersOf(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(path).parent_path();
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  fs::path made;
  // Builds the path one part at a time from the root. Existing folders keep their permissions;
  // only those made here are narrowed to the user.
  for (const fs::path& part : folder) {
    made /= part;
    if (fs::is_directory(made, error)) continue;
    // The second test accepts a folder that another process made between the check and the
    // creation.
    if (!fs::create_directory(made, error) && !fs::is_directory(made, error)) return false;
    fs::permissions(made, kPrivateFolder, error);
  }
  return fs::is_directory(folder, error);
}

}  // namespace

std::string IndexCacheFolder() {
  const char* cacheHome = std::getenv("XDG_CACHE_HOME");
  if (cacheHome != nullptr && cacheHome[0] == '/') return std::string(cacheHome) + "/" + kCacheFolderName;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/" + kCacheFolderName;
  return {};
}

std::string CachedIndexPathFor(const std::string& absoluteListingPath, const std::string& cacheFolder) {
  // The listing path must begin with a slash because it is appended directly to the folder, whose
  // own trailing slashes are cut.
  if (cacheFolder.empty() || absoluteListingPath.empty() || absoluteListingPath[0] != '/') return {};
  std::string folder = cacheFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return ListingIndex::IndexPathFor(folder + absoluteListingPath);
}

bool FolderTakesNewFiles(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  // A slash at position 0 means the root, where cutting before the slash would leave an empty
  // name. Adding an entry to a folder takes both write and search permission.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

ListingState OpenIndexFor(ListingIndex& index, const std::string& absoluteListingPath, std::istream* stream,
                          bool rebuild, SampleCheck check) {
  const std::string beside = ListingIndex::IndexPathFor(absoluteListingPath);
  const auto open = [&](const std::string& path) {
    return rebuild ? index.OpenToRebuild(path, stream, absoluteListingPath)
                   : index.Open(path, stream, absoluteListingPath, check);
  };
  const ListingState besideState = open(beside);
  // A listing that is too large would be so from the cache as well. The folder is tested last, so
  // a sound index in a read-only folder is still used.
  if (besideState == Done || besideState == TooLarge || index.NamesListing() || FolderTakesNewFiles(beside)) {
    return besideState;
  }
  const std::string cached = CachedIndexPathFor(absoluteListingPath, IndexCacheFolder());
  // Folders are made only once the cache is really needed. If that fails, the index remains as the
  // first open left it.
  if (cached.empty() || !MakeFoldersOf(cached)) return besideState;
  return open(cached);
}
