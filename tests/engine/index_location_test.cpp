// Where an index lives: beside the listing, and in the user's cache folder for a listing in a folder
// that takes no new files (a read-only medium), found there again at the next opening.
#include "engine/index_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/engine/engine_test_support.h"
#include "tests/test_support/read_only_view.h"

namespace {

using fylex_test::BuildToEnd;
using fylex_test::Elements;
using fylex_test::LittleEndianWords;
using fylex_test::ReadBytes;
using fylex_test::ReadOnlyView;
using fylex_test::TempDir;
using fylex_test::WriteBytes;

using Offsets = std::vector<std::int32_t>;
namespace fs = std::filesystem;

// Sets an environment variable (or unsets it, for nullopt) for the object's lifetime.
class ScopedEnvironment {
 public:
  // The caller's pointer is kept in `variable` and used again by the destructor, so `name` must
  // outlive the object; the callers pass string literals.
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : variable(name) {
    // Copied into a string before Set runs, because setenv may invalidate what getenv returned. A
    // variable that was not set leaves `previous` empty, so the destructor unsets it again instead
    // of leaving it set to "".
    if (const char* before = std::getenv(name)) previous = before;
    Set(value);
  }
  // Objects for the same variable may nest, since each restores what it found: the inner one gives
  // back the outer one's value first.
  ~ScopedEnvironment() { Set(previous); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(variable, value->c_str(), 1);
    } else {
      unsetenv(variable);
    }
  }
  const char* variable;
  std::optional<std::string> previous;
};

// Only an extension of the last path component is replaced: the dot in "area.1" stays, and the
// leading dot of ".hidden" begins a name, so ".zvx" is appended there. A relative listing path or
// an empty cache folder gives an empty path.
TEST(CachedIndexPathForTest, TheListingsPathBelowTheCacheFolderWithItsIndexName) {
  struct Case {
    std::string listing, cache, expected;
  } cases[] = {
      {"/mnt/cd/FILES.BBS", "/home/u/.cache/fylex", "/home/u/.cache/fylex/mnt/cd/FILES.zvx"},
      {"/mnt/cd/files.txt", "/c/fylex/", "/c/fylex/mnt/cd/files.zvx"},
      {"/mnt/area.1/ALLFILES", "/c/fylex", "/c/fylex/mnt/area.1/ALLFILES.zvx"},
      {"/media/.hidden", "/c", "/c/media/.hidden.zvx"},
      {"relative/files.txt", "/c", ""},
      {"/mnt/cd/files.txt", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing + " in " + c.cache);
    EXPECT_EQ(CachedIndexPathFor(c.listing, c.cache), c.expected);
  }
}

// An empty or relative XDG_CACHE_HOME counts as unset and falls back to HOME; with neither
// variable set the folder is the empty string.
TEST(IndexCacheFolderTest, XdgCacheHomeWhenAbsoluteElseTheHomesCache) {
  struct Case {
    std::optional<std::string> cacheHome, home;
    std::string expected;
  } cases[] = {
      {"/var/cache/u", "/home/u", "/var/cache/u/fylex"},
      {"relative/cache", "/home/u", "/home/u/.cache/fylex"},
      {"", "/home/u", "/home/u/.cache/fylex"},
      {std::nullopt, "/home/u", "/home/u/.cache/fylex"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cacheHome.value_or("(unset)") + ", HOME " + c.home.value_or("(unset)"));
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", c.cacheHome);
    ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(IndexCacheFolder(), c.expected);
  }
}

// A listing of two entries in a folder seen read-only at `medium`, and a cache folder of its own.
class IndexLocationTest : public testing::Test {
 protected:
  // Each line is 13 bytes with its line feed, so the entries begin at 0 and 13 and the length is
  // 26. The offsets and `kLength` used below depend on this text and must change with it.
  static constexpr char kListing[] = "README.TXT a\nFILE.ZIP bcd\n";
  static constexpr std::int32_t kLength = 26;

  void SetUp() override {
    fs::create_directory(disc / "files");
    WriteBytes((disc / "files" / "list.txt").string(), kListing);
  }

  // Mounts the folder read-only; skips the test when that cannot be done here.
  bool MountReadOnly() {
    // `view` holds a value from here on even if the mount failed, which switches ListingPath to
    // "medium"; a test must therefore skip when this returns false.
    view.emplace((disc / "files").string(), (disc / "medium").string());
    return view->IsMounted();
  }
  // The answer depends on whether MountReadOnly has run, and BesidePath and CachedPath follow it.
  // A path taken before the mount names "files", not "medium".
  std::string ListingPath() const { return (disc / (view ? "medium" : "files") / "list.txt").string(); }
  std::string BesidePath() const { return ListingIndex::IndexPathFor(ListingPath()); }
  std::string CachedPath() const { return CachedIndexPathFor(ListingPath(), (cache / "fylex").string()); }

  // Opens the listing afresh and its index where OpenIndexFor finds it.
  ListingState OpenFor(ListingIndex& index, bool rebuild = false) {
    // A new stream starts at the beginning with no error flags. It replaces the one an earlier
    // index was opened on, so that index should be closed first, as BuildAndSave does.
    listing = std::ifstream(ListingPath(), std::ios::in | std::ios::binary);
    EXPECT_TRUE(listing.is_open());
    return OpenIndexFor(index, ListingPath(), &listing, rebuild);
  }
  // Builds and saves the index OpenFor opened; answers whether Save wrote it.
  bool BuildAndSave(ListingIndex& index) {
    BuildToEnd(index, kLargeSlices);
    EXPECT_EQ(Elements(index), (Offsets{0, 13}));
    // Save comes before Close, and its answer is kept so that the index is closed by the time a
    // test reads the file back.
    const bool saved = index.Save();
    index.Close();
    return saved;
  }

  TempDir disc;
  TempDir cache;
  // Must be declared after `cache`, whose path it takes. It makes IndexCacheFolder give the same
  // "fylex" folder that CachedPath uses.
  ScopedEnvironment cacheHome{"XDG_CACHE_HOME", cache.Path()};
  std::ifstream listing;
  std::optional<ReadOnlyView> view;  // unmounted before the folders go
};

TEST_F(IndexLocationTest, AWritableFolderKeepsTheIndexBesideTheListing) {
  ListingIndex index;
  EXPECT_EQ(OpenFor(index), Pending);
  EXPECT_EQ(std::string(index.GetFileName()), BesidePath());
  EXPECT_TRUE(BuildAndSave(index));
  // The file is a run of 32-bit words: the listing's length, the number of entries, then the
  // offset of each entry.
  EXPECT_EQ(ReadBytes(BesidePath()), LittleEndianWords({kLength, 2, 0, 13}));
  EXPECT_FALSE(fs::exists(cache / "fylex")) << "nothing is made in the cache folder";
}

TEST_F(IndexLocationTest, AReadOnlyFolderKeepsTheIndexInTheCacheAndFindsItThereNextTime) {
  if (!MountReadOnly()) GTEST_SKIP() << view->Reason();
  ListingIndex first;
  EXPECT_EQ(OpenFor(first), Pending);
  EXPECT_EQ(std::string(first.GetFileName()), CachedPath());
  EXPECT_TRUE(BuildAndSave(first));
  EXPECT_EQ(ReadBytes(CachedPath()), LittleEndianWords({kLength, 2, 0, 13}));
  EXPECT_FALSE(fs::exists(BesidePath()));
  // The folder made for the index grants everything to its owner and nothing to group or others.
  EXPECT_EQ(fs::status(cache / "fylex").permissions() & fs::perms::all, fs::perms::owner_all);

  ListingIndex second;
  // Done comes straight from the opening, before any slice is built, so the saved file was
  // accepted as it is.
  EXPECT_EQ(OpenFor(second), Done) << "the second opening finds the index and asks nothing";
  EXPECT_EQ(std::string(second.GetFileName()), CachedPath());
  EXPECT_TRUE(second.Load());
  EXPECT_EQ(Elements(second), (Offsets{0, 13}));
}

TEST_F(IndexLocationTest, ASoundIndexBesideAReadOnlyListingComesFirst) {
  // Written through "files" before the mount; BesidePath later names this same file through the
  // read-only view.
  WriteBytes((disc / "files" / "list.zvx").string(), LittleEndianWords({kLength, 2, 0, 13}));
  if (!MountReadOnly()) GTEST_SKIP() << view->Reason();
  ListingIndex index;
  EXPECT_EQ(OpenFor(index), Done);
  EXPECT_EQ(std::string(index.GetFileName()), BesidePath());
  EXPECT_FALSE(fs::exists(cache / "fylex"));
}

TEST_F(IndexLocationTest, AStaleIndexBesideAReadOnlyListingGivesWayToTheCache) {
  // The recorded length is 27 while the listing has 26 bytes, which makes the index stale.
  const std::string stale = LittleEndianWords({kLength + 1, 2, 0, 13});
  WriteBytes((disc / "files" / "list.zvx").string(), stale);
  if (!MountReadOnly()) GTEST_SKIP() << view->Reason();
  ListingIndex index;
  // Pending, not Stale: the unsound file beside the listing cannot be replaced, so the state
  // reported is that of the cache, which holds no index yet.
  EXPECT_EQ(OpenFor(index), Pending);
  EXPECT_EQ(std::string(index.GetFileName()), CachedPath());
  EXPECT_TRUE(BuildAndSave(index));
  EXPECT_EQ(ReadBytes(BesidePath()), stale);
  ListingIndex again;
  // The stale file still lies beside the listing, yet the sound one in the cache is found.
  EXPECT_EQ(OpenFor(again), Done);
}

// Three unsound files: a length of 27 for 26 bytes, an offset 12 that is the first line's line
// feed, and a count of 2 followed by one offset. Each gives Stale at the cached path, so a build
// would replace it there.
TEST_F(IndexLocationTest, TheCachedIndexObeysTheSameChecks) {
  if (!MountReadOnly()) GTEST_SKIP() << view->Reason();
  fs::create_directories(fs::path(CachedPath()).parent_path());
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"another length", LittleEndianWords({kLength + 1, 2, 0, 13})},
      {"an offset that begins no entry", LittleEndianWords({kLength, 2, 0, 12})},
      {"cut short", LittleEndianWords({kLength, 2, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(CachedPath(), c.bytes);
    ListingIndex index;
    EXPECT_EQ(OpenFor(index), Stale);
    EXPECT_EQ(std::string(index.GetFileName()), CachedPath());
  }
}

TEST_F(IndexLocationTest, ARebuildOfAReadOnlyListingReplacesTheCachedIndex) {
  if (!MountReadOnly()) GTEST_SKIP() << view->Reason();
  fs::create_directories(fs::path(CachedPath()).parent_path());
  // Kept inside the cache's own temporary folder because a hard link cannot cross file systems.
  const fs::path kept = cache / "kept";
  WriteBytes(kept.string(), "kept\n");
  fs::create_hard_link(kept, CachedPath());
  ListingIndex index;
  // With `rebuild` set the state is Pending, although an unsound cached file gives Stale at an
  // ordinary opening.
  EXPECT_EQ(OpenFor(index, true), Pending);
  EXPECT_EQ(std::string(index.GetFileName()), CachedPath());
  EXPECT_TRUE(BuildAndSave(index));
  EXPECT_EQ(ReadBytes(CachedPath()), LittleEndianWords({kLength, 2, 0, 13}));
  // Both names led to one file before the save. Differing contents now show that Save put a new
  // file under the cached name instead of writing into the old one.
  EXPECT_EQ(ReadBytes(kept.string()), "kept\n") << "the file a link pointed to is left as it was";
}

TEST_F(IndexLocationTest, WithoutAUsableCacheFolderTheIndexStaysInMemory) {
  if (!MountReadOnly()) GTEST_SKIP() << view->Reason();
  // /dev/null is not a directory, so no folder can be made below it, whatever the user's rights.
  // The path is absolute, so IndexCacheFolder does not fall back to HOME.
  ScopedEnvironment noCache("XDG_CACHE_HOME", std::string("/dev/null/no-cache"));
  ListingIndex index;
  EXPECT_EQ(OpenFor(index), Pending);
  // The name falls back to the path beside the listing, where the read-only view refuses the file;
  // the build itself still completes and only Save fails.
  EXPECT_EQ(std::string(index.GetFileName()), BesidePath());
  EXPECT_FALSE(BuildAndSave(index)) << "built in memory; nothing can be written";
  EXPECT_FALSE(fs::exists(BesidePath()));
}

}  // namespace
