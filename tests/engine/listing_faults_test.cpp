// Listings that are not what the engine expects: files that are no regular files, listings that are
// truncated, grown or deleted while they are open, binary garbage, one 50 MB line and ten million
// one-line entries. Each build and search must finish, read only what the file holds and agree
// with the plain reference model where one applies.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "engine/listing_index.h"
#include "engine/listing_search.h"
#include "engine/listing_stream.h"
#include "tests/engine/reference_model.h"
#include "engine/search_hit.h"

namespace {

using fylex_test::BuildToEnd;
using fylex_test::Elements;
using fylex_test::Hit;
using fylex_test::Hits;
using fylex_test::ReadBytes;
using fylex_test::SearchToEnd;
using fylex_test::SliceName;
using fylex_test::TempDir;
using fylex_test::UnwritableIndexPath;
using fylex_test::WriteBytes;

using Offsets = std::vector<std::int32_t>;

// ---------------------------------------------------------------------------------------------------
// Only regular files are listings.

// Regression: a named pipe opened as the listing waited for a writer for ever, and a device such as
// /dev/zero was read as an endless listing.
TEST(ListingKindTest, FilesThatAreNoRegularFilesAreRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string linkToFifo = dir.File("link-to-pipe");
  ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
  const std::string socketPath = dir.File("socket");
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {dir.Path(), "directory"},      {fifo, "named pipe"},          {linkToFifo, "named pipe"},
      {"/dev/zero", "device"},        {"/dev/null", "device"},       {socketPath, "socket"},
      {dir.File("missing"), "No such file"},
  };
  // Opening a pipe that nobody writes would wait for ever: should that happen, the alarm ends the test.
  ::alarm(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ListingStream stream(c.path);
    EXPECT_FALSE(stream.is_open());
    EXPECT_TRUE(stream.fail());
    EXPECT_NE(stream.LastError().find(c.reason), std::string::npos) << stream.LastError();
  }
  ::alarm(0);
  ::close(server);
}

TEST(ListingKindTest, LinkToARegularFileIsAListing) {
  TempDir dir;
  WriteBytes(dir.File("real-bbs"), "A.ZIP one\nB.ZIP two\n");
  ASSERT_EQ(::symlink(dir.File("real-bbs").c_str(), dir.File("linked-bbs").c_str()), 0);
  ListingStream stream(dir.File("linked-bbs"));
  ASSERT_TRUE(stream.is_open()) << stream.LastError();
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  BuildToEnd(index, kLargeSlices);
  EXPECT_EQ(Elements(index), (Offsets{0, 10}));
}

// ---------------------------------------------------------------------------------------------------
// A listing that changes under the open stream.

// 300 entries of two lines each; entry n holds "modem" in its first line when n is even.
struct ChangingListing {
  ChangingListing() {
    for (int n = 0; n < 300; ++n) {
      offsets.push_back(static_cast<std::int32_t>(bytes.size()));
      const std::string number = std::to_string(1000 + n);
      bytes += "F" + number + ".ZIP  " + (n % 2 == 0 ? "modem program" : "other program") + "\r\n";
      bytes += "           more about it\r\n";
    }
  }
  // Where the first line of entry n says "modem".
  std::int32_t MatchIn(std::size_t n) const { return offsets[n] + 11; }
  std::int32_t Length() const { return static_cast<std::int32_t>(bytes.size()); }

  std::string bytes;
  Offsets offsets;
};

class ChangedListingTest : public testing::TestWithParam<SliceSchedule> {
 protected:
  void SetUp() override {
    path = dir.File("files-bbs");
    WriteBytes(path, listing.bytes);
    stream.open(path);
    ASSERT_TRUE(stream.is_open());
    (void)index.Open(UnwritableIndexPath(), &stream);
    BuildToEnd(index, GetParam());
    ASSERT_EQ(Elements(index), listing.offsets);
  }

  void CutTo(std::int32_t length) { std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length)); }

  // The hits of the even entries whose match lies wholly within the first `readable` bytes, their
  // ends as the index and `searchLength` (the length the search measured) give them.
  std::vector<SearchHit> HitsWithin(std::int32_t readable, std::int32_t searchLength) const {
    std::vector<SearchHit> hits;
    for (std::size_t n = 0; n < listing.offsets.size(); n += 2) {
      if (listing.MatchIn(n) + 5 > readable) break;
      const bool last = n + 1 == listing.offsets.size();
      hits.push_back(Hit(static_cast<std::int32_t>(n), listing.offsets[n], last ? searchLength : listing.offsets[n + 1] - 1,
                         listing.MatchIn(n), 5));
    }
    return hits;
  }

  TempDir dir;
  ChangingListing listing;
  std::string path;
  ListingStream stream;
  ListingIndex index;
};

INSTANTIATE_TEST_SUITE_P(BothSliceSizes, ChangedListingTest, testing::Values(kSmallSlices, kLargeSlices), SliceName);

TEST_P(ChangedListingTest, SearchOfATruncatedListingFinishesWithWhatItCanRead) {
  for (const std::int32_t cut : {listing.Length() / 2, listing.offsets[7] + 13, 1, 0}) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    WriteBytes(path, listing.bytes);
    ListingStream fresh(path);
    ListingSearch search(&fresh);  // measured before the cut: the index and the length promise more
    CutTo(cut);
    SearchToEnd(search, index, "modem", GetParam());
    EXPECT_EQ(Hits(search), HitsWithin(cut, listing.Length()));
  }
}

TEST_P(ChangedListingTest, ListingCutBetweenTwoSlicesOfASearchEndsItWithTheHitsFoundSoFar) {
  ListingSearch search(&stream);
  search.SearchSlice(index, "modem", GetParam());
  const std::int32_t searched = search.GetNextEntry();
  ASSERT_LT(searched, index.GetCount());
  const std::vector<SearchHit> firstSlice = Hits(search);
  ASSERT_EQ(firstSlice, HitsWithin(index[searched] - 1, listing.Length()));
  CutTo(0);
  SearchToEnd(search, index, "modem", GetParam());
  EXPECT_EQ(Hits(search), firstSlice) << "every later slice reads the file as it is now: nothing";
}

TEST_P(ChangedListingTest, TextAppendedAfterTheIndexBelongsToTheLastEntry) {
  {
    std::ofstream append(path, std::ios::binary | std::ios::app);
    append << "G2000.ZIP  a modem appended\r\n";
  }
  const auto grown = static_cast<std::int32_t>(std::filesystem::file_size(path));
  ListingSearch search(&stream);
  EXPECT_EQ(search.GetListingLength(), grown);
  SearchToEnd(search, index, "appended", GetParam());
  EXPECT_EQ(Hits(search), (std::vector<SearchHit>{Hit(299, listing.offsets[299], grown, listing.Length() + 19, 8)}));
  ListingSearch modem(&stream);
  SearchToEnd(modem, index, "modem", GetParam());
  ASSERT_EQ(modem.GetCount(), 151) << "the 150 even entries and the last one, which the appended line joined";
  EXPECT_EQ(std::int32_t{modem[150].matchOffset}, listing.Length() + 13);
}

TEST_P(ChangedListingTest, SearchOfADeletedListingReadsTheFileStillOpen) {
  ListingSearch before(&stream);
  SearchToEnd(before, index, "modem", GetParam());
  ASSERT_EQ(Hits(before), HitsWithin(listing.Length(), listing.Length()));
  ASSERT_TRUE(std::filesystem::remove(path));
  WriteBytes(path, "another file now has the name\n");
  ListingSearch after(&stream);
  EXPECT_EQ(after.GetListingLength(), listing.Length());
  SearchToEnd(after, index, "modem", GetParam());
  EXPECT_EQ(Hits(after), Hits(before));
}

// Runs BuildSlice until the build is finished, whichever way it ends.
void BuildUntilFinished(ListingIndex& index, SliceSchedule largeSlices) {
  for (int calls = 0; !IsFinished(index.GetState()) && calls < 10'000'000; ++calls) index.BuildSlice(largeSlices);
  EXPECT_TRUE(IsFinished(index.GetState())) << "the build did not finish";
}

// Regression: a listing cut while it was indexed and written back before the build ended got the
// short index saved as complete, as Save wrote the length measured at the start. A build is saved
// only when it read exactly the length it measured and the listing still has it; otherwise it ends
// Changed, nothing is written, and the index path keeps what it held.
TEST_P(ChangedListingTest, ListingChangedDuringTheBuildEndsChangedAndNothingIsSaved) {
  // Ten times the listing, so that a build of large slices takes several.
  std::string bytes;
  for (int copy = 0; copy < 10; ++copy) bytes += listing.bytes;
  const auto length = static_cast<std::int32_t>(bytes.size());
  const std::string indexPath = ListingIndex::IndexPathFor(path);
  const std::string previous = "a previous index file, stale";
  std::streamoff secondSlice = 0;  // where the second slice begins
  const auto cut = [&] { CutTo(length / 3); };
  const auto restore = [&] { WriteBytes(path, bytes); };
  const auto grow = [&] {
    std::ofstream append(path, std::ios::binary | std::ios::app);
    append << "G2000.ZIP  appended\r\n";
  };
  const auto nothing = [] {};
  // Cut just past where the next read of the file begins (the second slice's for large slices, which
  // are read straight from the file; the stream's second buffer for small ones), and written back
  // once the build has read up to there: the read that met the cut came back short, and the build
  // would go on over the whole file again.
  std::int32_t cutAt = 0;
  bool writtenBack = false;
  const auto cutAtTheNextRead = [&] {
    cutAt = std::max(static_cast<std::int32_t>(secondSlice), static_cast<std::int32_t>(ListingFileBuffer::kBufferBytes)) + 10;
    CutTo(cutAt);
  };
  const auto writeBackOnceReadThere = [&](std::streamoff at) {
    if (writtenBack || at < cutAt) return;
    restore();
    writtenBack = true;
  };
  const auto noSlice = [](std::streamoff) {};
  struct Case {
    const char* name;
    std::function<void()> afterFirstSlice;             // between the first slice and the next
    std::function<void(std::streamoff)> afterASlice;   // after each later one, told where the next begins
    std::function<void()> beforeSave;                  // once the build has ended
    ListingState ended;                                // the state the build ends in
    bool saved;
  };
  const Case cases[] = {
      {"unchanged", nothing, noSlice, nothing, Done, true},
      {"cut, and left so", cut, noSlice, nothing, Changed, false},
      {"cut, and written back before the save", cut, noSlice, restore, Changed, false},
      {"cut at the next read, and written back right after it", cutAtTheNextRead, writeBackOnceReadThere, nothing,
       Changed, false},
      {"grown", grow, noSlice, nothing, Changed, false},
      {"emptied", [&] { CutTo(0); }, noSlice, restore, Changed, false},
      {"cut after the build ended", nothing, noSlice, cut, Done, false},
      {"grown after the build ended", nothing, noSlice, grow, Done, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, bytes);
    WriteBytes(indexPath, previous);
    ListingStream changing(path);
    ListingIndex building;
    ASSERT_EQ(building.Open(indexPath, &changing, path), Stale);
    changing.seekg(0);
    building.BuildSlice(GetParam());
    ASSERT_EQ(building.GetState(), Stale) << "the first slice does not reach the end";
    secondSlice = changing.tellg();
    writtenBack = false;
    c.afterFirstSlice();
    while (!IsFinished(building.GetState())) {
      building.BuildSlice(GetParam());
      changing.clear();
      c.afterASlice(IsFinished(building.GetState()) ? length : std::streamoff{changing.tellg()});
    }
    EXPECT_EQ(building.GetState(), c.ended);
    c.beforeSave();
    EXPECT_EQ(building.Save(), c.saved);
    EXPECT_EQ(building.GetState(), c.saved ? Done : Changed);
    building.Close();
    const std::string held = ReadBytes(indexPath);
    if (c.saved) {
      EXPECT_TRUE(held == fylex_test::LittleEndianWords({length, building.GetCount()}) +
                              fylex_test::LittleEndianWords(Elements(building)))
          << "the index path holds " << held.size() << " bytes";
    } else {
      EXPECT_TRUE(held == previous) << "the index path keeps what it held, not " << held.size() << " bytes";
    }
  }
  // Without an index file before, none is left behind.
  WriteBytes(path, bytes);
  std::filesystem::remove(indexPath);
  ListingStream changing(path);
  ListingIndex building;
  ASSERT_EQ(building.Open(indexPath, &changing, path), Pending);
  changing.seekg(0);
  building.BuildSlice(GetParam());
  cut();
  restore();
  CutTo(length / 2);
  BuildUntilFinished(building, GetParam());
  restore();
  EXPECT_EQ(building.GetState(), Changed);
  EXPECT_FALSE(building.Save());
  building.Close();
  EXPECT_FALSE(std::filesystem::exists(indexPath));
}

// The same through the threaded build, the listing cut while the helper threads read it (at the
// first batch handed over): whenever the threads met the cut, the build ends Changed; written back
// at the second batch, it ends Changed or, had no read reached the cut, Done with the whole index.
TEST(ChangedListingThreadsTest, ListingCutDuringTheThreadedBuildIsNeverSavedShort) {
  TempDir dir;
  const std::string path = dir.File("threads-bbs");
  std::string bytes;
  for (int n = 0; n < 60000; ++n) bytes += "F" + std::to_string(100000 + n) + ".ZIP  program " + std::to_string(n) + "\r\n";
  const auto length = static_cast<std::int32_t>(bytes.size());
  WriteBytes(path, bytes);
  const std::vector<std::int32_t> whole = fylex_test::BuildOffsets(bytes, kLargeSlices);
  for (const bool writtenBack : {false, true}) {
    SCOPED_TRACE(writtenBack ? "cut and written back" : "cut");
    WriteBytes(path, bytes);
    const std::string indexPath = ListingIndex::IndexPathFor(path);
    std::filesystem::remove(indexPath);
    ListingStream stream(path);
    ListingIndex building;
    ASSERT_EQ(building.Open(indexPath, &stream, path), Pending);
    stream.seekg(0);
    int batches = 0;
    building.BuildSlices(kLargeSlices, 4, std::int64_t{1} << 40, 0, [&] {
      ++batches;
      if (batches == 1) std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length / 4));
      if (batches == 2 && writtenBack) WriteBytes(path, bytes);
    });
    BuildUntilFinished(building, kLargeSlices);
    ASSERT_GE(batches, 2);
    if (!writtenBack) {
      EXPECT_EQ(building.GetState(), Changed);
    } else if (building.GetState() == Done) {
      EXPECT_EQ(Elements(building), whole) << "a build that ends Done read the whole listing";
    } else {
      EXPECT_EQ(building.GetState(), Changed);
    }
    const bool saved = building.Save();
    EXPECT_EQ(saved, building.GetState() == Done);
    building.Close();
    EXPECT_EQ(std::filesystem::exists(indexPath), saved);
  }
}

// ---------------------------------------------------------------------------------------------------
// Listings nobody would write, and listings far larger than usual.

// The engine's offsets and hits against the reference model's, over the file at `path`.
void ExpectTheModelsResults(const std::string& path, const std::string& text, SliceSchedule largeSlices) {
  ListingStream stream(path);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  stream.seekg(0);
  BuildToEnd(index, largeSlices);
  std::ifstream modelStream(path, std::ios::in | std::ios::binary);
  reference_model::ReferenceIndex model;
  while (model.state != reference_model::kDone) model.BuildSlice(modelStream, largeSlices == kLargeSlices);
  ASSERT_EQ(Elements(index), model.offsets);

  ListingSearch search(&stream);
  SearchToEnd(search, index, text.c_str(), largeSlices);
  modelStream.clear();
  reference_model::ReferenceSearch modelSearch(modelStream);
  while (modelSearch.state != reference_model::kDone) modelSearch.SearchSlice(model.offsets, text, largeSlices == kLargeSlices);
  ASSERT_EQ(search.GetCount(), static_cast<std::int32_t>(modelSearch.hits.size()));
  for (std::int32_t i = 0; i < search.GetCount(); ++i) {
    const reference_model::Hit& expected = modelSearch.hits[static_cast<std::size_t>(i)];
    ASSERT_EQ(search[i], Hit(expected.entry, expected.entryStart, expected.entryEnd, expected.matchOffset,
                             expected.matchLength))
        << "hit " << i;
  }
}

class OddListingTest : public testing::TestWithParam<SliceSchedule> {};
INSTANTIATE_TEST_SUITE_P(BothSliceSizes, OddListingTest, testing::Values(kSmallSlices, kLargeSlices), SliceName);

TEST_P(OddListingTest, BinaryGarbageIsIndexedAndSearchedAsTheModelDoes) {
  TempDir dir;
  const std::string path = dir.File("garbage-bin");
  std::mt19937 random(6);
  std::string bytes(1 << 20, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  // Dots and line feeds more often than chance gives them, so that entries begin here and there.
  for (std::size_t i = 0; i < bytes.size(); i += 1 + random() % 40) bytes[i] = random() % 3 ? '.' : '\n';
  WriteBytes(path, bytes);
  ExpectTheModelsResults(path, "\xC4.", GetParam());
  ExpectTheModelsResults(path, ".\n", GetParam());
}

// A file of `bytes` bytes written in pieces that `piece` gives, from a scratch buffer.
template <typename Piece>
void WriteLargeFile(const std::string& path, std::size_t bytes, Piece piece) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  for (std::size_t at = 0; at < bytes;) {
    block = piece(at);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    at += block.size();
  }
  ASSERT_TRUE(out.good());
}

TEST_P(OddListingTest, OneLineOf50MegabytesIsOneEntrySearchedToItsEnd) {
  TempDir dir;
  const std::string path = dir.File("oneline-txt");
  constexpr std::size_t kLength = 50u << 20;
  constexpr std::size_t kBlock = 1u << 20;
  WriteLargeFile(path, kLength, [&](std::size_t at) {
    std::string block(kBlock, 'a');
    if (at == 0) block.replace(0, 11, "README.TXT ");
    if (at + kBlock == kLength) block.replace(kBlock - 100, 6, "NEEDLE");
    return block;
  });
  ListingStream stream(path);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  BuildToEnd(index, GetParam());
  EXPECT_EQ(Elements(index), (Offsets{0})) << "no later piece of the line holds a dot";
  for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
    SCOPED_TRACE(largeSlices ? "large search slices" : "small search slices");
    ListingSearch search(&stream);
    SearchToEnd(search, index, "needle", largeSlices);
    EXPECT_EQ(Hits(search), (std::vector<SearchHit>{Hit(0, 0, static_cast<std::int32_t>(kLength),
                                                        static_cast<std::int32_t>(kLength - 100), 6)}));
    ListingSearch absent(&stream);
    SearchToEnd(absent, index, "aab", largeSlices);
    EXPECT_EQ(absent.GetCount(), 0);
  }
}

TEST(LargeListingTest, TenMillionOneLineEntriesAreIndexedSavedLoadedAndSearched) {
  TempDir dir;
  const std::string path = dir.File("many-txt");
  constexpr std::int32_t kEntries = 10'000'000;
  constexpr std::size_t kBlockEntries = 1 << 18;
  // Every entry "A.B", but the last one "Q.Z".
  WriteLargeFile(path, 4 * static_cast<std::size_t>(kEntries), [&](std::size_t at) {
    const std::size_t entries = std::min<std::size_t>(kBlockEntries, kEntries - at / 4);
    std::string block;
    block.reserve(4 * entries);
    for (std::size_t i = 0; i < entries; ++i) block += "A.B\n";
    if (at / 4 + entries == static_cast<std::size_t>(kEntries)) block.replace(block.size() - 4, 3, "Q.Z");
    return block;
  });
  const std::string indexPath = ListingIndex::IndexPathFor(path);
  {
    ListingStream stream(path);
    ListingIndex index;
    ASSERT_EQ(index.Open(indexPath, &stream), Pending);
    BuildToEnd(index, kLargeSlices);
    ASSERT_EQ(index.GetCount(), kEntries);
    for (const std::int32_t n : {0, 1, 4096, 8191, 8192, kEntries / 2, kEntries - 1}) ASSERT_EQ(index[n], 4 * n);
    EXPECT_TRUE(index.Save());
    index.Close();
  }
  EXPECT_EQ(std::filesystem::file_size(indexPath), 8u + 4u * static_cast<std::uintmax_t>(kEntries));
  ListingStream stream(path);
  ListingIndex loaded;
  ASSERT_EQ(loaded.Open(indexPath, &stream), Done);
  EXPECT_TRUE(loaded.Load());
  loaded.Close();
  ASSERT_EQ(loaded.GetCount(), kEntries);
  EXPECT_EQ(loaded[kEntries - 1], 4 * (kEntries - 1));
  ListingSearch search(&stream);
  SearchToEnd(search, loaded, "q.z", kLargeSlices);
  EXPECT_EQ(Hits(search), (std::vector<SearchHit>{Hit(kEntries - 1, 4 * (kEntries - 1), 4 * kEntries,
                                                      4 * (kEntries - 1), 3)}));
}

}  // namespace
