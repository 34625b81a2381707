// The sample listings a new user opens first: one opens from its committed index, the other is
// indexed on first opening; both are what the viewer reads as listings.
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "tests/ui/shell_test_support.h"

namespace shell_test {
namespace {

std::string SamplePath(const std::string& name) {
  const std::filesystem::path samples =
      std::filesystem::weakly_canonical(std::filesystem::path(FYLEX_TEST_DATA_DIR) / ".." / ".." / "samples");
  return (samples / name).string();
}

TEST(SamplesTest, ListingsOpenAsTheirIndexFilesSay) {
  struct Case {
    const char* name;
    std::int16_t state;
    std::int32_t entries;
  };
  for (const Case& c : {Case{"utility-shed.txt", Done, 40}, Case{"shareware-cd.txt", Pending, 1000}}) {
    SCOPED_TRACE(c.name);
    const std::string path = SamplePath(c.name);
    if (path.find('.') != path.rfind('.')) GTEST_SKIP() << "the checkout's path holds a \".\"";
    ListingStream listing(path);
    ASSERT_TRUE(listing.is_open()) << path;
    ListingIndex index;
    ASSERT_EQ(index.Open(ListingIndex::IndexPathFor(path), &listing), c.state);
    index.Close();
    // Counted from an index built elsewhere: building here would write beside the sample.
    const std::string built = EngineIndexBytes(path);
    ASSERT_GE(built.size(), 8u);
    EXPECT_EQ(static_cast<unsigned char>(built[4]) | static_cast<unsigned char>(built[5]) << 8, c.entries);
    if (c.state == Done) {
      EXPECT_EQ(ReadFile(ListingIndex::IndexPathFor(path)), built);
    }
  }
}

TEST(SamplesTest, ListingsHaveCrLfLinesUnder80Columns) {
  for (const char* name : {"utility-shed.txt", "shareware-cd.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadFile(SamplePath(name));
    ASSERT_FALSE(text.empty());
    std::size_t lineStart = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', lineStart)) {
      ASSERT_GT(at, lineStart);
      EXPECT_EQ(text[at - 1], '\r') << "line at byte " << lineStart;
      EXPECT_LT(at - 1 - lineStart, 80u) << "line at byte " << lineStart;
      lineStart = at + 1;
    }
    EXPECT_EQ(lineStart, text.size()) << "the last line ends too";
  }
}

}  // namespace
}  // namespace shell_test
