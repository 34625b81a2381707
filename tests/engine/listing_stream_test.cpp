// The listing file stream: positioning, counted reads and line reads as std::istream defines them,
// and the index build and search over it.
#include "engine/listing_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "engine/listing_array.h"
#include "engine/listing_index.h"
#include "engine/listing_search.h"

namespace {

using fylex_test::BuildToEnd;
using fylex_test::Elements;
using fylex_test::FillIndex;
using fylex_test::Hit;
using fylex_test::Hits;
using fylex_test::SearchToEnd;
using fylex_test::TempDir;
using fylex_test::UnwritableIndexPath;
using fylex_test::WriteBytes;

using Offsets = std::vector<std::int32_t>;

// 10,000 bytes of 100-byte lines: 99 printable characters (running through 90 values, so that no
// two windows look alike) and a line feed.
std::string PatternBytes() {
  std::string bytes(10000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 100 == 99 ? '\n' : 32 + i % 90);
  return bytes;
}

class ListingStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("pattern-bin");
    bytes = PatternBytes();
    WriteBytes(path, bytes);
  }
  TempDir dir;
  std::string path;
  std::string bytes;
};

TEST_F(ListingStreamTest, CountedReadsFromAnyPosition) {
  struct Case {
    std::int64_t at;
    std::streamsize count;
  };
  // Small reads served from the buffer, reads of a buffer or more, and reads across the buffer's
  // 4096-byte windows and the end of the file.
  const Case cases[] = {{0, 80},    {0, 4096},  {0, 4097},  {4000, 200}, {4095, 2}, {4096, 80}, {100, 9000},
                        {9990, 80}, {9999, 1},  {9999, 10}, {8000, 4096}, {1, 32687}, {5, 0}};
  ListingStream stream(path);
  ASSERT_TRUE(stream.is_open());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << ", " << c.count << " bytes");
    stream.clear();
    stream.seekg(c.at);
    std::string got(static_cast<std::size_t>(c.count), '?');
    stream.read(got.data(), c.count);
    const std::size_t expectedCount = std::min<std::size_t>(static_cast<std::size_t>(c.count), bytes.size() - c.at);
    EXPECT_EQ(stream.gcount(), static_cast<std::streamsize>(expectedCount));
    EXPECT_EQ(got.substr(0, expectedCount), bytes.substr(static_cast<std::size_t>(c.at), expectedCount));
    EXPECT_EQ(stream.eof(), expectedCount < static_cast<std::size_t>(c.count));
    if (!stream.eof()) {
      EXPECT_EQ(stream.tellg(), std::streampos(c.at + static_cast<std::int64_t>(expectedCount)));
    }
  }
}

TEST_F(ListingStreamTest, SequentialReadsMatchTheFile) {
  // Reads of mixed sizes one after the other, as the index build makes them.
  ListingStream stream(path);
  std::string all;
  const std::streamsize sizes[] = {80, 79, 4096, 1, 5000, 3};
  std::size_t next = 0;
  while (all.size() < bytes.size()) {
    std::string part(static_cast<std::size_t>(sizes[next++ % 6]), '\0');
    stream.read(part.data(), static_cast<std::streamsize>(part.size()));
    all += part.substr(0, static_cast<std::size_t>(stream.gcount()));
    if (stream.gcount() == 0) break;
  }
  EXPECT_EQ(all, bytes);
}

TEST_F(ListingStreamTest, LineReadsStopAtTheLineFeedOr79Characters) {
  // With this file's 100-byte lines, getline(buffer, 80) stores 79 characters and stops before the
  // 80th (failbit set); from one byte before a line feed it stores one character and consumes the
  // line feed; from 20 bytes before one it stores 19 and consumes the line feed, the 79th case.
  struct Case {
    std::int64_t at;
    std::streamsize stored;
    std::streamsize consumed;
    bool failed;
  };
  const Case cases[] = {
      {0, 79, 79, true},          {98, 1, 2, false},   {20, 79, 80, false}, {4080, 19, 20, false},
      {4020, 79, 80, false},      {4090, 9, 10, false}, {9920, 79, 80, false}, {9950, 49, 50, false},
  };
  ListingStream stream(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at);
    stream.clear();
    stream.seekg(c.at);
    char line[80];
    stream.getline(line, 80);
    EXPECT_EQ(stream.gcount(), c.consumed);
    EXPECT_EQ(std::string(line), bytes.substr(static_cast<std::size_t>(c.at), static_cast<std::size_t>(c.stored)));
    EXPECT_EQ(stream.fail(), c.failed);
    stream.clear();
    EXPECT_EQ(stream.tellg(), std::streampos(c.at + c.consumed));
  }
}

TEST_F(ListingStreamTest, LengthIsTheFileSizeAndKeepsThePosition) {
  ListingStream stream(path);
  stream.seekg(4100);
  EXPECT_EQ(ListingLengthOf(stream), 10000);
  char next = 0;
  stream.get(next);
  EXPECT_EQ(next, bytes[4100]);
  EXPECT_EQ(stream.tellg(), std::streampos(4101));
}

TEST_F(ListingStreamTest, ReadBeyondTheEndDeliversNothing) {
  ListingStream stream(path);
  stream.seekg(20000);
  char buffer[16];
  stream.read(buffer, 16);
  EXPECT_EQ(stream.gcount(), 0);
  EXPECT_TRUE(stream.eof());
}

TEST(ListingStreamOpenTest, MissingFileOrDirectoryCannotBeOpened) {
  TempDir dir;
  ListingStream missing(dir.File("missing"));
  EXPECT_FALSE(missing.is_open());
  EXPECT_TRUE(missing.fail());
  EXPECT_FALSE(missing.LastError().empty());
  ListingStream directory(dir.Path());
  EXPECT_FALSE(directory.is_open());
  EXPECT_TRUE(directory.fail());
  EXPECT_FALSE(directory.LastError().empty());
}

// Listings whose slices cut long lines, built from a file through the stream, with the entries
// reasoned out in the tests of the build over string streams.
TEST(ListingStreamBuildTest, LongLinesAreCutAsOverStringStreams) {
  struct Case {
    const char* name;
    std::string listing;
    Offsets small;
    Offsets large;
  };
  std::string fullSlice(32680, '\n');
  fullSlice += "AB.C" + std::string(20, ' ') + "\nDE.F\n";
  const Case cases[] = {
      {"piece positions depend on the slice size", std::string(165, 'a') + ".TXT\n", {159}, {158}},
      {"a line feed right after 79 read-on characters is consumed",
       std::string(79, 'X') + "\n" + std::string(79, 'Y') + "\n" + std::string(166, 'z') + ".ZIP\n", {319}, {318}},
      {"79 characters and a CR", std::string(79, 'x') + "\r\nREADME.TXT\r\n", {81}, {81}},
      {"a full large slice reads on to the line's end", fullSlice, {32680, 32705}, {32680, 32705}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("listing-txt");
    WriteBytes(path, c.listing);
    for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
      ListingStream stream(path);
      ListingIndex index;
      (void)index.Open(UnwritableIndexPath(), &stream);
      BuildToEnd(index, largeSlices);
      EXPECT_EQ(Elements(index), largeSlices ? c.large : c.small) << (largeSlices ? "large" : "small");
      EXPECT_EQ(index.GetListingLength(), static_cast<std::int32_t>(c.listing.size()));
    }
  }
}

TEST(ListingStreamSearchTest, SearchOverTheStreamAfterABuild) {
  TempDir dir;
  const std::string path = dir.File("files-bbs");
  std::string text;
  for (int n = 0; n < 3000; ++n) text += "F" + std::to_string(n) + ".ZIP " + (n % 3 ? "game" : "modem tool") + "\r\n";
  WriteBytes(path, text);
  for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
    SCOPED_TRACE(largeSlices ? "large" : "small");
    ListingStream stream(path);
    ListingIndex index;
    (void)index.Open(UnwritableIndexPath(), &stream);
    BuildToEnd(index, largeSlices);
    ASSERT_EQ(index.GetCount(), 3000);
    ListingSearch search(&stream);
    EXPECT_EQ(search.GetListingLength(), static_cast<std::int32_t>(text.size()));
    SearchToEnd(search, index, "MODEM", largeSlices);
    ASSERT_EQ(search.GetCount(), 1000);
    for (std::int32_t n = 0; n < 3000; n += 3) {
      const std::int32_t start = index[n];
      const std::int32_t end = n + 1 < 3000 ? index[n + 1] - 1 : static_cast<std::int32_t>(text.size());
      const std::int32_t match = start + static_cast<std::int32_t>(std::to_string(n).size()) + 6;
      ASSERT_EQ(search[n / 3], Hit(n, start, end, match, 5)) << "entry " << n;
    }
  }
}

}  // namespace

TEST(ListingStreamChangeTest, APositionedReadSeesTheFileAsItIsNowNotAsItWasBuffered) {
  // A window that read a line, then the listing was cut by another program: reading the same place
  // again must meet the end of the file, not the bytes buffered before.
  const TempDir folder;
  const std::string path = folder.File("listing");
  {
    std::ofstream out(path, std::ios::binary);
    out << "FIRST.ZIP  one\r\nSECOND.ZIP two\r\n";
  }
  ListingStream stream;
  ASSERT_TRUE(stream.open(path));
  char line[80];
  stream.seekg(16);
  stream.getline(line, sizeof line);
  EXPECT_STREQ(line, "SECOND.ZIP two\r");
  ASSERT_EQ(::truncate(path.c_str(), 16), 0);
  stream.clear();
  stream.seekg(16);
  stream.getline(line, sizeof line);
  EXPECT_EQ(stream.gcount(), 0);
  EXPECT_TRUE(stream.eof());
}

namespace {

// A listing stream watched against the length its index recorded, and how often it told.
class ListingStreamWatchTest : public testing::Test {
 public:
  void SetUp() override {
    path = folder.File("watched");
    WriteBytes(path, PatternBytes());
    ASSERT_TRUE(stream.open(path));
    stream.WatchLength(10000, [this] { ++told; });
  }
  // Reads `count` bytes at `at` afresh and answers how many came.
  std::streamsize ReadAt(std::int64_t at, std::streamsize count) {
    std::vector<char> into(static_cast<std::size_t>(count));
    stream.clear();
    stream.seekg(at);
    stream.read(into.data(), count);
    return stream.gcount();
  }
  // Reads a line at `at`, as the windows read rows.
  void ReadLineAt(std::int64_t at) {
    char line[80];
    stream.clear();
    stream.seekg(at);
    stream.getline(line, sizeof line);
  }
  TempDir folder;
  std::string path;
  ListingStream stream;
  int told = 0;
};

TEST_F(ListingStreamWatchTest, ReadsOfTheRecordedLengthTellNothingUntilTheFileIsCut) {
  // Lines, large reads, reads that run past the end and the length: all as recorded.
  ReadLineAt(0);
  ReadLineAt(9900);
  EXPECT_EQ(ReadAt(5000, 8000), 5000);
  EXPECT_EQ(ReadAt(10000, 100), 0);
  EXPECT_EQ(ListingLengthOf(stream), 10000);
  EXPECT_FALSE(stream.LengthChanged());
  EXPECT_EQ(told, 0);

  ASSERT_EQ(::truncate(path.c_str(), 4000), 0);
  ReadLineAt(100);  // a row before the cut, whose buffer's read comes back short
  EXPECT_EQ(told, 1);
  ReadLineAt(6000);
  EXPECT_EQ(ReadAt(3000, 5000), 1000);
  EXPECT_EQ(told, 1) << "told once";
  EXPECT_TRUE(stream.LengthChanged());
}

TEST_F(ListingStreamWatchTest, EachWayTheFileChangesIsTold) {
  struct Case {
    const char* name;
    std::int64_t newLength;
    std::function<void(ListingStreamWatchTest&)> read;
  };
  const Case cases[] = {
      {"a row past a cut", 5000, [](ListingStreamWatchTest& t) { t.ReadLineAt(7000); }},
      {"a large read past a cut", 5000, [](ListingStreamWatchTest& t) { (void)t.ReadAt(0, 9000); }},
      {"emptied", 0, [](ListingStreamWatchTest& t) { t.ReadLineAt(0); }},
      {"grown, read before the old end", 20000, [](ListingStreamWatchTest& t) { t.ReadLineAt(200); }},
      {"grown, measured", 20000, [](ListingStreamWatchTest& t) { (void)ListingLengthOf(t.stream); }},
      {"grown, asked", 20000, [](ListingStreamWatchTest& t) { (void)t.stream.LengthChanged(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, PatternBytes());
    ASSERT_TRUE(stream.open(path));
    told = 0;
    stream.WatchLength(10000, [this] { ++told; });
    ReadLineAt(0);
    ASSERT_EQ(told, 0);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.newLength)), 0);
    c.read(*this);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(stream.LengthChanged());
  }
}

TEST_F(ListingStreamWatchTest, AFileRenamedOverThePathIsNotTheOneReadAndTellsNothing) {
  const std::string other = folder.File("other");
  WriteBytes(other, "NEW.ZIP  a shorter file\n");
  std::filesystem::rename(other, path);
  char line[80];
  stream.clear();
  stream.seekg(0);
  stream.getline(line, sizeof line);
  EXPECT_EQ(std::string(line), PatternBytes().substr(0, sizeof line - 1));
  EXPECT_EQ(ReadAt(9000, 1000), 1000);
  EXPECT_FALSE(stream.LengthChanged());
  EXPECT_EQ(told, 0);
  // A watch of another length over the file read does tell.
  stream.WatchLength(9999, [this] { ++told; });
  ReadLineAt(0);
  EXPECT_EQ(told, 1);
}

TEST_F(ListingStreamWatchTest, ClosingEndsTheWatch) {
  stream.close();
  ASSERT_TRUE(stream.open(path));
  ASSERT_EQ(::truncate(path.c_str(), 10), 0);
  ReadLineAt(500);
  EXPECT_FALSE(stream.LengthChanged());
  EXPECT_EQ(told, 0);
}

}  // namespace
