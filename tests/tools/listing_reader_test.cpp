// zvx's reader of listing text: opening one listing after another on the same reader.
#include "tools/zvx/listing_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include "tests/tools/zvx_test_support.h"

namespace {

namespace fs = std::filesystem;

// Descriptors this process holds open, as /proc/self/fd lists them.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++count;
  return count;
}

// Two listings, and a reader that has opened the first.
class ListingReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    zvx_test::WriteBytes(dir / "one.txt", "ONE.ZIP  first\r\nNEXT.ARC  more\n");
    zvx_test::WriteBytes(dir / "two.txt", "TWO.ZIP  second\nLAST.LZH  end\n");
    ASSERT_TRUE(reader.Open(dir.File("one.txt")));
  }

  zvx_test::ScratchDir dir;
  ListingReader reader;
};

// Regression: a second Open left the first listing's descriptor open.
TEST_F(ListingReaderTest, OpeningAgainClosesTheListingOpenedBefore) {
  const std::size_t heldWithOne = OpenDescriptors();
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(reader.Open(dir.File(round % 2 == 0 ? "two.txt" : "one.txt")));
    EXPECT_EQ(OpenDescriptors(), heldWithOne) << "after open " << round + 2;
  }
  // A listing that cannot be opened lets go of the one before as well.
  EXPECT_FALSE(reader.Open(dir.File("missing.txt")));
  EXPECT_EQ(OpenDescriptors(), heldWithOne - 1);
}

TEST_F(ListingReaderTest, OpeningAgainReadsTheNewListingAtOffsetsReadBefore) {
  EXPECT_EQ(reader.LineAt(0), "ONE.ZIP  first");
  EXPECT_EQ(reader.BytesAt(0, 7), "ONE.ZIP");
  ASSERT_TRUE(reader.Open(dir.File("two.txt")));
  EXPECT_EQ(reader.LineAt(0), "TWO.ZIP  second");
  EXPECT_EQ(reader.LineAt(16), "LAST.LZH  end");
  EXPECT_EQ(reader.BytesAt(0, 7), "TWO.ZIP");
  EXPECT_FALSE(reader.Open(dir.File("missing.txt")));
  EXPECT_EQ(reader.LineAt(0), "");
  EXPECT_EQ(reader.BytesAt(0, 7), "");
}

}  // namespace
