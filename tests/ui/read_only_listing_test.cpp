// A listing on a read-only medium: the first opening indexes it into the cache folder, the second
// finds the index there and asks nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/index_location.h"
#include "engine/listing_index.h"
#include "tests/test_support/read_only_view.h"
#include "tests/ui/shell_test_support.h"
#include "ui/entry_list_window.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

// Mounts a folder read-only and opens its listing in two runs: the first asks, indexes and writes
// to the cache folder, the second must show all 30 entries from that cached index alone.
TEST_F(ShellTest, AReadOnlyListingIsIndexedOnceAndOpensWithoutQuestionsThereafter) {
  fs::create_directory(dir / "files");
  WriteFile(dir.File("files/list.txt"), ListingText(30));
  const fylex_test::ReadOnlyView medium(dir.File("files"), dir.File("medium"));
  // Where the view cannot be mounted the test is skipped, not failed.
  if (!medium.IsMounted()) GTEST_SKIP() << medium.Reason();
  const std::string listing = dir.File("medium/list.txt");

  OpenThroughMenu(listing);
  ASSERT_EQ(script->boxes.size(), 1u) << "the question whether to index it, and no failure to write";
  EXPECT_EQ(script->boxes[0].text, "File is not indexed.  OK to proceed?");
  EXPECT_EQ(script->progressShown.size(), 1u);
  ASSERT_NE(Frame().EntryList, nullptr);
  // The cached name comes from the path on the medium, while the expected bytes come from the same
  // listing in its writable folder.
  const std::string cached = CachedIndexPathFor(listing, IndexCacheFolder());
  EXPECT_EQ(ReadFile(cached), EngineIndexBytes(dir.File("files/list.txt")));
  EXPECT_FALSE(FileExists(ListingIndex::IndexPathFor(listing)));

  // A new run holds no index in memory, so only the cached file can spare the question.
  EndRun();
  StartRun();
  OpenThroughMenu(listing);
  // The text after << is evaluated only on failure, when a box exists.
  EXPECT_TRUE(script->boxes.empty()) << script->boxes[0].text;
  EXPECT_TRUE(script->progressShown.empty());
  ASSERT_NE(Frame().EntryList, nullptr);
  EXPECT_EQ(Frame().Index.GetCount(), 30);
}

}  // namespace
}  // namespace shell_test
