// The index file beside a listing: its path, validation by Open, Load, Save, and the build's
// handling of files it cannot or must not write.
#include "engine/listing_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <limits>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "engine/index_file.h"
#include "engine/listing_stream.h"

namespace {

using fylex_test::BuildToEnd;
using fylex_test::Elements;
using fylex_test::HeapLimit;
using fylex_test::LittleEndianWords;
using fylex_test::ReadBytes;
using fylex_test::SliceName;
using fylex_test::TempDir;
using fylex_test::WriteBytes;

using Offsets = std::vector<std::int32_t>;

// Looks with lstat, so a link at the path is judged as a link and not by what it leads to; a path
// where nothing stands answers false, like a path of another kind.
bool IsFifo(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// The cut falls at the first dot after the last separator, so files.tar.gz loses both extensions
// and dots in folder names stay. A dot that begins the name is passed over: ".files" gains ".zvx"
// whole, while ".files.txt" is cut at its second dot.
TEST(IndexPathForTest, CutsAtTheFirstDotOfTheFileName) {
  struct Case {
    const char* why;
    std::string listing;
    std::string expected;
  };
  // A backslash separates folders just as a slash does, which "C:\\BBS.DIR\\FILELIST.TXT" shows: a
  // cut at the dot of BBS.DIR would put the index outside the folder. In "..txt" the leading dot
  // is kept and the second one cut, which leaves "." and gives "..zvx". An empty path has nothing
  // to cut and yields the bare extension.
  const Case cases[] = {
      {"an extension", "/home/sysop/lists/files.bbs", "/home/sysop/lists/files.zvx"},
      {"no extension", "/home/sysop/lists/ALLFILES", "/home/sysop/lists/ALLFILES.zvx"},
      {"two extensions", "/home/sysop/files.tar.gz", "/home/sysop/files.zvx"},
      {"a name ending in a dot", "FILES.", "FILES.zvx"},
      {"a name alone", "FILES.TXT", "FILES.zvx"},
      {"a name alone without a dot", "ALLFILES", "ALLFILES.zvx"},
      {"a dotted user folder", "/home/j.doe/bbs/FILES.TXT", "/home/j.doe/bbs/FILES.zvx"},
      {"a hidden folder", "/home/sysop/.local/share/fylex/FILES.TXT",
       "/home/sysop/.local/share/fylex/FILES.zvx"},
      {"a versioned folder", "/src/fylex-0.1/samples/SAMPLE.TXT", "/src/fylex-0.1/samples/SAMPLE.zvx"},
      {"a folder with an extension", "/srv/bbs.d/lists/FILES.BBS", "/srv/bbs.d/lists/FILES.zvx"},
      {"a dotted folder and a name without a dot", "/srv/bbs.d/ALLFILES", "/srv/bbs.d/ALLFILES.zvx"},
      {"a relative dotted folder", "../lists/FILES.TXT", "../lists/FILES.zvx"},
      {"a hidden name", "/home/sysop/.files", "/home/sysop/.files.zvx"},
      {"a hidden name with an extension", "/home/sysop/.files.txt", "/home/sysop/.files.zvx"},
      {"a hidden name in a dotted folder", "/srv/bbs.d/.allfiles", "/srv/bbs.d/.allfiles.zvx"},
      {"a hidden name alone", ".files.txt", ".files.zvx"},
      {"a name of two dots", "/srv/lists/..txt", "/srv/lists/..zvx"},
      {"a DOS path", "C:\\LISTS\\FILELIST.TXT", "C:\\LISTS\\FILELIST.zvx"},
      {"a DOS path without an extension", "C:\\LISTS\\FILELIST", "C:\\LISTS\\FILELIST.zvx"},
      {"a DOS path with a dotted folder", "C:\\BBS.DIR\\FILELIST.TXT", "C:\\BBS.DIR\\FILELIST.zvx"},
      {"an empty path", "", ".zvx"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the one expectation below.
    SCOPED_TRACE(std::string(c.why) + ": " + c.listing);
    EXPECT_EQ(ListingIndex::IndexPathFor(c.listing), c.expected);
  }
}

// Listings in one dotted folder used to share one index outside it, and two of equal length loaded
// each other's offsets; each now has its own index beside it.
TEST(IndexPathForTest, ListingsInADottedFolderKeepTheirOwnIndexes) {
  TempDir dir;
  const std::string folder = dir.Path() + "/bbs.d";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string first = folder + "/FIRST.TXT";
  const std::string second = folder + "/SECOND.TXT";
  // Both listings are 22 bytes long, so the recorded length alone could not tell their indexes
  // apart. Their entries do differ: the first has them at 0 and 11, the second at 4 and 14, behind
  // a line "  x" that is no entry.
  WriteBytes(first, "A.ZIP  one\nB.ZIP  two\n");
  WriteBytes(second, "  x\nA.ZIP one\nB.ZIP t\n");
  ASSERT_NE(ListingIndex::IndexPathFor(first), ListingIndex::IndexPathFor(second));
  for (const std::string& path : {first, second}) {
    SCOPED_TRACE(path);
    const std::string indexPath = ListingIndex::IndexPathFor(path);
    // The substring is one longer than the folder's path so as to take in the slash; without it a
    // sibling such as "bbs.dzvx" would pass for a file in the folder.
    EXPECT_EQ(indexPath.substr(0, folder.size() + 1), folder + "/");
    std::ifstream listing(path, std::ios::binary);
    ListingIndex index;
    // Pending on the second pass as well shows that the index just saved for the first listing is
    // not found under the second one's path.
    ASSERT_EQ(index.Open(indexPath, &listing), Pending);
    BuildToEnd(index, kLargeSlices);
    ASSERT_TRUE(index.Save());
  }
  // The second listing is opened again only after both indexes were saved. Had they shared one
  // file, the last one written would have won for both; the offsets 4 and 14 can only come from
  // the second listing.
  std::ifstream listing(second, std::ios::binary);
  ListingIndex index;
  ASSERT_EQ(index.Open(ListingIndex::IndexPathFor(second), &listing), Done);
  EXPECT_TRUE(index.Load());
  EXPECT_EQ(Elements(index), (Offsets{4, 14}));
}

TEST(IndexPathForTest, LongPathsAreKeptWhole) {
  // The directory alone is 5 + 150 + 1 + 100 = 256 characters long, so a path buffer of that size
  // would cut the result.
  const std::string directory = "/srv/" + std::string(150, 'd') + "/" + std::string(100, 'e');
  EXPECT_EQ(ListingIndex::IndexPathFor(directory + "/FILES.BBS"), directory + "/FILES.zvx");
}

// A listing file and its index path in a fresh directory.
class IndexFileTest : public testing::Test {
 protected:
  // Two entries, at 0 and 13; 26 bytes.
  static constexpr char kListing[] = "README.TXT a\nFILE.ZIP bcd\n";
  // Two lines of 13 bytes each, line feeds included. The array kListing is one longer because of
  // its closing zero, so sizeof must not stand in for this number.
  static constexpr std::int32_t kLength = 26;

  // The listing's name has no dot, so its index path is the whole path with the extension added.
  // The check stops a test early if that no longer holds, since tests place files, links and
  // directories at indexPath by hand.
  void SetUp() override {
    listingPath = dir.File("files-txt");
    indexPath = ListingIndex::IndexPathFor(listingPath);
    ASSERT_EQ(indexPath, listingPath + ".zvx");
    WriteBytes(listingPath, kListing);
  }

  // Opens the listing afresh (as the frame does for every listing it opens) and the index on it.
  std::int16_t OpenIndex(ListingIndex& index) {
    // The stream is a member because the index is handed its address and reads from it in later
    // slices, after this method has returned. The assignment closes the listing opened before and
    // starts at byte 0 with clean state flags, so no test needs to rewind after calling this.
    listing = std::ifstream(listingPath, std::ios::in | std::ios::binary);
    EXPECT_TRUE(listing.is_open());
    return index.Open(indexPath, &listing, listingPath);
  }

  // Writes a listing of `entries` one-line entries and its valid index file; answers the file's
  // words: listing length, count, offsets.
  std::vector<std::int32_t> WriteListingAndIndexOf(int entries) {
    // The length is not known until the text is put together, so its word holds 0 until the loop
    // is done. From here on offset n of the listing stands at word n + 2, a shift that the tests
    // apply wherever they alter or compare words.
    std::vector<std::int32_t> words = {0, entries};
    std::string big;
    for (int n = 0; n < entries; ++n) {
      // The offset is taken before the line is added, so it names the line's first byte. Lines
      // grow with the digits of n: entries 0 to 9 take 7 bytes each, so entry 10 starts at 70 and
      // entry 11, after an 8-byte line, at 78.
      words.push_back(static_cast<std::int32_t>(big.size()));
      big += "E" + std::to_string(n) + ".ZIP\n";
    }
    words[0] = static_cast<std::int32_t>(big.size());
    WriteBytes(listingPath, big);
    WriteBytes(indexPath, LittleEndianWords(words));
    return words;
  }

  // Puts the bytes at the index path, opens the listing against them and answers the state that
  // Open reports. Each call uses a new index object, so no state is carried from one case to the
  // next.
  std::int16_t OpenWithIndexBytes(const std::string& bytes) {
    WriteBytes(indexPath, bytes);
    ListingIndex index;
    const std::int16_t state = OpenIndex(index);
    // Open reports the state twice, as its result and through GetState; a caller may use either,
    // so they must agree.
    EXPECT_EQ(state, index.GetState());
    index.Close();
    return state;
  }

  // Declared before the stream and therefore destroyed after it: the listing is closed before its
  // directory goes.
  TempDir dir;
  std::string listingPath;
  std::string indexPath;
  std::ifstream listing;
};

// The expected bytes are spelled out by hand, so this test does not lean on the LittleEndianWords
// helper that the others compare with.
TEST_F(IndexFileTest, SaveWritesLengthCountAndOffsetsLittleEndian) {
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Pending);
  BuildToEnd(index, kLargeSlices);
  ASSERT_EQ(Elements(index), (Offsets{0, 13}));
  EXPECT_EQ(index.GetListingLength(), kLength);
  EXPECT_TRUE(index.Save());
  index.Close();
  // The words are 26 (0x1A), 2, 0 and 13 (0x0D), four bytes each with the lowest first. The length
  // 16 has to be given, because a string made from the literal alone would end at its first zero
  // byte, after one character.
  const std::string expected("\x1A\0\0\0\x02\0\0\0\0\0\0\0\x0D\0\0\0", 16);
  EXPECT_EQ(ReadBytes(indexPath), expected);
}

TEST_F(IndexFileTest, FileHoldsContentsOnlyForExactlyTheBytesSaveWrites) {
  const std::vector<std::int32_t> offsets = {0, 13};
  const std::string exact = LittleEndianWords({kLength, 2, 0, 13});
  // Each false row differs from the sound 16 bytes in one respect. The longer and shorter rows
  // matter as much as the changed ones: a comparison that stops after the bytes it expects would
  // accept the 17-byte file, and one that stops at the file's end would accept the 8-byte one.
  const struct {
    const char* name;
    std::string bytes;
    bool holds;
  } cases[] = {
      {"the same bytes", exact, true},
      {"another listing length", LittleEndianWords({kLength + 1, 2, 0, 13}), false},
      {"another count", LittleEndianWords({kLength, 1, 0}), false},
      {"another offset", LittleEndianWords({kLength, 2, 0, 14}), false},
      {"a byte more", exact + '\0', false},
      {"the header alone", exact.substr(0, 8), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(indexPath, c.bytes);
    EXPECT_EQ(FileHoldsContents(indexPath, kLength, offsets.data(), 2), c.holds);
  }
  // A file that is not there must answer false like one with other contents, not count as a match
  // of nothing.
  std::filesystem::remove(indexPath);
  EXPECT_FALSE(FileHoldsContents(indexPath, kLength, offsets.data(), 2)) << "no file";
}

TEST_F(IndexFileTest, SaveEncodesEveryByteOfLargeNumbers) {
  // 70,000 entries push the count and the offsets past 16 bits: each byte of each number counts.
  std::string big;
  // Each line is 4 bytes long, so entry n begins at 4n and the listing ends at 280,000.
  for (int n = 0; n < 70000; ++n) big += "A.B\n";
  WriteBytes(listingPath, big);
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Pending);
  BuildToEnd(index, kLargeSlices);
  ASSERT_EQ(index.GetCount(), 70000);
  EXPECT_TRUE(index.Save());
  index.Close();
  const std::string bytes = ReadBytes(indexPath);
  ASSERT_EQ(bytes.size(), 8u + 4u * 70000u);
  // 280,000 = 0x000445C0 and 70,000 = 0x00011170.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\xC0\x45\x04\x00\x70\x11\x01\x00", 8));
  // The last offset, 279,996 = 0x000445BC.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\xBC\x45\x04\x00", 4));
  std::vector<std::int32_t> words = {280000, 70000};
  for (int n = 0; n < 70000; ++n) words.push_back(4 * n);
  // The whole file is compared too, since the checks above look at its first 8 and last 4 bytes
  // and would miss a fault in the offsets between.
  EXPECT_EQ(bytes, LittleEndianWords(words));

  ListingIndex loaded;
  ASSERT_EQ(OpenIndex(loaded), Done);
  EXPECT_TRUE(loaded.Load());
  EXPECT_EQ(Elements(loaded), Offsets(words.begin() + 2, words.end()));
  // The loaded array has room for the 70,000 offsets and no more.
  EXPECT_EQ(loaded.GetCapacity(), 70000);
}

// Open accepts a file when its size is 8 + 4N bytes, its recorded length equals the listing's, its
// offsets ascend strictly within the listing, and the offsets it looks at begin entries: a dot
// within the first nine characters and before the line feed. Each stale row breaks at least one of
// these rules.
TEST_F(IndexFileTest, OpenValidatesTheIndexFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int16_t expected;
  };
  // One recorded offset out of two is valid, so Open does not notice an entry that is left out.
  // Offset 15 passes because the text from there, "LE.ZIP bcd", has its dot as the third
  // character. Offset 9 fails because "T a" has no dot before its line feed, and 25 because
  // nothing but the line feed is there.
  const Case cases[] = {
      {"valid", LittleEndianWords({kLength, 2, 0, 13}), Done},
      {"valid, one entry", LittleEndianWords({kLength, 1, 0}), Done},
      {"valid, last offset within an entry start's name", LittleEndianWords({kLength, 2, 0, 15}), Done},
      {"last offset at the listing's last byte, a line feed", LittleEndianWords({kLength, 2, 0, kLength - 1}), Stale},
      {"an offset whose line has no \".\" before its line feed", LittleEndianWords({kLength, 2, 0, 9}), Stale},
      {"an offset whose first \".\" is its tenth character", LittleEndianWords({kLength, 1, 7}), Stale},
      {"one byte more", LittleEndianWords({kLength, 2, 0, 13}) + std::string(1, '\0'), Stale},
      {"one byte less", LittleEndianWords({kLength, 2, 0, 13}).substr(0, 15), Stale},
      {"recorded length one more than the listing", LittleEndianWords({kLength + 1, 2, 0, 13}), Stale},
      {"recorded length one less than the listing", LittleEndianWords({kLength - 1, 2, 0, 13}), Stale},
      {"N zero", LittleEndianWords({kLength, 0}), Stale},
      {"N negative", LittleEndianWords({kLength, -1}), Stale},
      {"N negative with room for it", LittleEndianWords({kLength, -2, 0, 13}), Stale},
      {"N larger than the offsets held", LittleEndianWords({kLength, 3, 0, 13}), Stale},
      {"N smaller than the offsets held", LittleEndianWords({kLength, 1, 0, 13}), Stale},
      {"empty file", "", Stale},
      {"three bytes", LittleEndianWords({kLength}).substr(0, 3), Stale},
      {"length only", LittleEndianWords({kLength}), Stale},
      {"seven bytes", LittleEndianWords({kLength, 2}).substr(0, 7), Stale},
      {"header only", LittleEndianWords({kLength, 2}), Stale},
      {"offsets descending", LittleEndianWords({kLength, 2, 13, 0}), Stale},
      {"offsets repeated", LittleEndianWords({kLength, 2, 13, 13}), Stale},
      {"offset negative", LittleEndianWords({kLength, 2, -5, 13}), Stale},
      {"offset at the listing length", LittleEndianWords({kLength, 2, 0, kLength}), Stale},
      {"offset far beyond the listing", LittleEndianWords({kLength, 2, 0, 0x7FFFFFFF}), Stale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row with N = 3 and two offsets is 16 bytes long where 8 + 4 * 3 = 20 are needed, and the
    // one with N = 1 has 16 where 12 are needed. Either would be read wrongly if N or the file's
    // size were believed alone.
    EXPECT_EQ(OpenWithIndexBytes(c.bytes), c.expected);
  }
}

// Pending stands for no index at all and Stale for one that does not fit the listing. The file
// name is known from Open to Close and null afterwards, so a caller must ask for it before
// closing.
TEST_F(IndexFileTest, MissingIndexFileIsPending) {
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Pending);
  EXPECT_EQ(index.GetState(), Pending);
  EXPECT_STREQ(index.GetFileName(), indexPath.c_str());
  EXPECT_FALSE(std::filesystem::exists(indexPath)) << "Open creates nothing";
  index.Close();
  EXPECT_EQ(index.GetFileName(), nullptr);
}

// Only the listing changes here; the index saved in the first block stays in place and records 26
// bytes throughout. Each opening has its own block, so its index object is gone before the listing
// is rewritten.
TEST_F(IndexFileTest, ListingGrownOrShrunkByOneByteMakesTheFileStale) {
  {
    ListingIndex index;
    EXPECT_EQ(OpenIndex(index), Pending);
    BuildToEnd(index, kLargeSlices);
    EXPECT_TRUE(index.Save());
  }
  {
    ListingIndex index;
    EXPECT_EQ(OpenIndex(index), Done);
  }
  // 27 bytes against the 26 recorded. Both recorded offsets still begin entries, so the length is
  // the only thing that gives the change away.
  WriteBytes(listingPath, std::string(kListing) + "x");
  {
    ListingIndex index;
    EXPECT_EQ(OpenIndex(index), Stale) << "grown by one byte";
  }
  // 25 bytes: just the last line feed is gone, and again both offsets still begin entries.
  WriteBytes(listingPath, std::string(kListing).substr(0, kLength - 1));
  {
    ListingIndex index;
    EXPECT_EQ(OpenIndex(index), Stale) << "shrunk by one byte";
  }
  // The listing is written anew and so is younger than its index, yet the index is valid again:
  // length and offsets decide, not the time of the last change.
  WriteBytes(listingPath, kListing);
  {
    ListingIndex index;
    EXPECT_EQ(OpenIndex(index), Done) << "the same length again";
  }
}

TEST_F(IndexFileTest, UnreadableIndexFileIsStale) {
  // A directory at the index path exists but cannot be read as a file.
  std::filesystem::create_directory(indexPath);
  // Stale and not Pending, because something does exist at the path even though no index can be
  // read from it.
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Stale);
}

TEST_F(IndexFileTest, IndexFileWithoutReadPermissionIsStale) {
  // The bytes are those of a valid index, so a result of Stale can only come from the missing
  // permission.
  WriteBytes(indexPath, LittleEndianWords({kLength, 2, 0, 13}));
  ASSERT_EQ(::chmod(indexPath.c_str(), 0), 0);
  // A privileged user such as root reads the file whatever its mode, and Open would rightly answer
  // Done, so the test has nothing to show there.
  if (::access(indexPath.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads files without read permission";
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Stale);
}

TEST_F(IndexFileTest, LoadAppendsEveryOffset) {
  WriteBytes(indexPath, LittleEndianWords({kLength, 2, 0, 13}));
  ListingIndex index;
  ASSERT_EQ(OpenIndex(index), Done);
  EXPECT_TRUE(index.Load());
  EXPECT_EQ(Elements(index), (Offsets{0, 13}));
  // Loading appends at the end without moving the cursor, which stays on the first element.
  EXPECT_EQ(index.GetCursor(), 0);
  EXPECT_EQ(index.GetListingLength(), kLength);
  index.Close();

  // Load does not empty the array: the frame does that when it closes the previous listing.
  ListingIndex holding;
  ASSERT_EQ(holding.Add(99), 1);
  ASSERT_EQ(OpenIndex(holding), Done);
  EXPECT_TRUE(holding.Load());
  // The 99 stays in front and the loaded offsets follow it, so a caller that forgets to empty the
  // array gets the entries of two listings in one index.
  EXPECT_EQ(Elements(holding), (Offsets{99, 0, 13}));
}

// Open may keep the offsets it validated in the array's own block, beyond the elements. Whatever
// touches the array before Load can spoil them, so Load must notice that and read the file again.
TEST_F(IndexFileTest, ElementsChangedBetweenOpenAndLoadDoNotSpoilTheOffsetsLoaded) {
  // Regression: an Add and a Remove between Open and Load left the count as Open saw it, and Load
  // took over the offsets read ahead although the Add had overwritten the first.
  WriteBytes(indexPath, LittleEndianWords({kLength, 2, 0, 13}));
  // After the add and the remove the count is 0 as before, so the count cannot show that anything
  // happened; trusting it would load 99 and 13 instead of 0 and 13. The last row gives up the
  // whole block, and with it any offsets kept there.
  const struct {
    const char* name;
    void (*change)(ListingIndex&);
    Offsets loaded;
  } cases[] = {
      {"add and remove", [](ListingIndex& index) { (void)index.Add(99), (void)index.Remove(0); }, {0, 13}},
      {"add", [](ListingIndex& index) { (void)index.Add(99); }, {99, 0, 13}},
      {"flush with release", [](ListingIndex& index) { index.Flush(kReleaseBlock); }, {0, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListingIndex index;
    ASSERT_EQ(OpenIndex(index), Done);
    c.change(index);
    EXPECT_TRUE(index.Load());
    EXPECT_EQ(Elements(index), c.loaded);
  }
}

TEST_F(IndexFileTest, LoadOfAFileChangedSinceOpenAnswersThatItTookNotEveryOffset) {
  // An Add between Open and Load makes Load read the file again, which a writer has changed since.
  const struct {
    const char* name;
    std::vector<std::int32_t> rewritten;
    Offsets loaded;
  } cases[] = {
      {"cut after the first offset", {kLength, 2, 0}, {99, 0}},
      {"offsets no longer ascending", {kLength, 2, 13, 0}, {99, 13}},
      {"offset beyond the listing", {kLength, 2, 0, kLength}, {99, 0}},
      {"unchanged", {kLength, 2, 0, 13}, {99, 0, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(indexPath, LittleEndianWords({kLength, 2, 0, 13}));
    ListingIndex index;
    ASSERT_EQ(OpenIndex(index), Done);
    // This element is what forces Load back to the file. Without it the offsets read ahead could
    // be used, and the rewritten file would not be looked at.
    ASSERT_EQ(index.Add(99), 1);
    WriteBytes(indexPath, LittleEndianWords(c.rewritten));
    // Three elements mean the 99 and both offsets, so only the unchanged row expects Load to
    // answer true.
    EXPECT_EQ(index.Load(), c.loaded.size() == 3);
    EXPECT_EQ(Elements(index), c.loaded);
    // Two reports are kept apart: Load's answer says whether all offsets came from the file, while
    // IsIncomplete tells of entries for which the array had no room.
    EXPECT_FALSE(index.IsIncomplete()) << "every offset read was kept";
  }
}

// Regression: Load read on to the end of the file, so offsets a writer appended after Open were
// loaded unchecked.
TEST_F(IndexFileTest, LoadTakesExactlyTheOffsetsOpenValidated) {
  struct Case {
    const char* name;
    bool addBetween;  // an element added between Open and Load, so that Load reads the file again
  };
  const Case cases[] = {{"the offsets Open read ahead", false}, {"the offsets read again", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(indexPath, LittleEndianWords({kLength, 2, 0, 13}));
    ListingIndex index;
    ASSERT_EQ(OpenIndex(index), Done);
    {
      // Appending brings the file to 28 bytes while its header still says 2. The new offsets 20,
      // 21 and 22 ascend and lie below 26, so checks of order and range would let them through;
      // only the count taken at Open keeps them out.
      std::ofstream grow(indexPath, std::ios::binary | std::ios::app);
      const std::string more = LittleEndianWords({20, 21, 22});
      grow.write(more.data(), static_cast<std::streamsize>(more.size()));
    }
    if (c.addBetween) {
      ASSERT_EQ(index.Add(99), 1);
    }
    EXPECT_TRUE(index.Load());
    EXPECT_EQ(Elements(index), c.addBetween ? (Offsets{99, 0, 13}) : (Offsets{0, 13}));
    // The second call still answers true, since nothing was left to take and so nothing was
    // missed. Were the offsets taken twice, the count would come to 4 or 5.
    EXPECT_TRUE(index.Load());
    EXPECT_EQ(index.GetCount(), c.addBetween ? 3 : 2) << "a second Load takes nothing";
  }
}

TEST_F(IndexFileTest, LoadOfManyOffsetsGrowsAsAddWould) {
  const std::vector<std::int32_t> words = WriteListingAndIndexOf(4500);
  ListingIndex index;
  ASSERT_EQ(OpenIndex(index), Done);
  EXPECT_TRUE(index.Load());
  EXPECT_EQ(Elements(index), Offsets(words.begin() + 2, words.end()));
  // Room for 5000 and not for exactly 4500: Load leaves the capacity that adding the offsets one
  // by one would have reached.
  EXPECT_EQ(index.GetCapacity(), 5000);
  EXPECT_EQ(index.GetCursor(), 0);
}

// An index of more offsets than an opening reads at a time (65,536) is checked in every part: an
// offset out of order or beyond the listing in the first, at either side of a border between two
// reads, or last makes it stale; whole, it loads every offset.
TEST_F(IndexFileTest, LargeIndexIsCheckedInEveryPartItIsReadIn) {
  // Reads of 65,536 offsets put borders at 65,536, 131,072 and 196,608, so 200,000 entries take
  // three full reads and a shorter fourth.
  constexpr int kEntries = 200000;
  const std::vector<std::int32_t> words = WriteListingAndIndexOf(kEntries);
  {
    ListingIndex index;
    ASSERT_EQ(OpenIndex(index), Done);
    EXPECT_TRUE(index.Load());
    EXPECT_EQ(Elements(index), Offsets(words.begin() + 2, words.end()));
  }
  struct Fault {
    const char* name;
    std::size_t offset;  // of the entries
    std::int32_t value;  // -1 for the offset before it, -2 for the listing length
  };
  // Entry 65,535 is the last of the first read and is compared within it. Entry 65,536 opens the
  // second read, and its repeat is found only if the last offset of the read before is carried
  // over. Entry 150,000 lies in the third read and the last entry in the fourth.
  const Fault faults[] = {
      {"the first offset repeated by the second", 1, -1},
      {"out of order just before the first border", 65535, -1},
      {"out of order just after the first border", 65536, -1},
      {"out of order in the third part", 150000, -1},
      {"the last at the listing length", kEntries - 1, -2},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    std::vector<std::int32_t> broken = words;
    // The added 2 skips the header's length and count. A repeated offset still begins an entry, so
    // the look at the listing's text cannot reject it; the order must.
    broken[2 + fault.offset] = fault.value == -1 ? broken[2 + fault.offset - 1] : words[0];
    EXPECT_EQ(OpenWithIndexBytes(LittleEndianWords(broken)), Stale);
  }
}

// The offsets are compared several at a time: one that repeats the offset before it, or is below
// it, makes the index stale wherever it stands, in any lane of a step or among the last few after
// the steps.
TEST_F(IndexFileTest, AnOffsetOutOfOrderIsFoundWhereverItStands) {
  // 43 is odd, so steps of 2, 4, 8 or 16 offsets each leave a remainder that has to be compared on
  // its own.
  constexpr int kEntries = 43;
  const std::vector<std::int32_t> words = WriteListingAndIndexOf(kEntries);
  // The unaltered index must pass first; otherwise the loop's stale results would prove nothing
  // about the entry it alters.
  ASSERT_EQ(OpenWithIndexBytes(LittleEndianWords(words)), Done);
  for (int entry = 1; entry < kEntries; ++entry) {
    SCOPED_TRACE(testing::Message() << "entry " << entry);
    std::vector<std::int32_t> repeated = words;
    repeated[2 + entry] = words[2 + entry - 1];
    EXPECT_EQ(OpenWithIndexBytes(LittleEndianWords(repeated)), Stale) << "repeats the offset before it";
    std::vector<std::int32_t> swapped = words;
    // After the exchange the same offsets are all present and each begins an entry. Only their
    // order is wrong, at this one place, so a comparison that skips a single pair would let the
    // index through.
    std::swap(swapped[2 + entry - 1], swapped[2 + entry]);
    EXPECT_EQ(OpenWithIndexBytes(LittleEndianWords(swapped)), Stale) << "changed places with the offset before it";
  }
}

TEST_F(IndexFileTest, LoadWithTheHeapRefusingGrowthKeepsTheFirst2000) {
  const std::vector<std::int32_t> words = WriteListingAndIndexOf(2500);
  ListingIndex index;
  {
    // From Open on: the offsets may be taken into the array's block as early as validation.
    const HeapLimit limit(index.GetBlockBytes());
    ASSERT_EQ(OpenIndex(index), Done);
    EXPECT_FALSE(index.Load()) << "not every offset could be kept";
  }
  // The comparison waits until the limit's block has ended, because the vectors it builds need
  // heap of their own. The two bounds skip the header's 2 words and span 2000 offsets, the first
  // ones in the file.
  EXPECT_EQ(Elements(index), Offsets(words.begin() + 2, words.begin() + 2002));
  EXPECT_EQ(index.GetCapacity(), 2000);
  EXPECT_TRUE(index.IsIncomplete()) << "the caller is told the index is short";
}

TEST_F(IndexFileTest, BuildWithTheHeapRefusingGrowthSaysSoAndSavesNothing) {
  // The entries beyond the array's 2000 are not recorded; the build still runs to its end, says
  // that it is incomplete, and writes no index that would load as a whole one next time.
  std::string big;
  for (int n = 0; n < 2500; ++n) big += "A.B\n";
  WriteBytes(listingPath, big);
  // Records a listing of 1 byte where the real one has 2500 * 4 = 10,000, so Open finds it stale.
  // Its 12 bytes also serve to show that the path was left alone.
  const std::string stale = LittleEndianWords({1, 1, 0});
  for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
    SCOPED_TRACE(largeSlices ? "large slices" : "small slices");
    WriteBytes(indexPath, stale);
    ListingIndex index;
    ASSERT_EQ(OpenIndex(index), Stale);
    {
      const HeapLimit limit(index.GetBlockBytes());
      BuildToEnd(index, largeSlices);
    }
    // The entries kept are the first 2000, at 0 to 7996, without gaps; those after them are
    // dropped and do not push out earlier ones.
    ASSERT_EQ(index.GetCount(), 2000);
    for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(index[n], 4 * n);
    EXPECT_TRUE(index.IsIncomplete());
    EXPECT_FALSE(index.Save());
    // The message has to name the cause, because a caller otherwise sees the same failed Save as
    // with a disk that refuses the file.
    EXPECT_NE(index.GetFileError().find("kept in memory"), std::string::npos) << index.GetFileError();
    index.Close();
    EXPECT_EQ(ReadBytes(indexPath), stale) << "the index path keeps what it held";

    // With room, the same object builds the whole index again.
    ASSERT_EQ(OpenIndex(index), Stale);
    // Opening clears the mark left by the short build; if it stayed set, Save would go on refusing
    // a build that is whole.
    EXPECT_FALSE(index.IsIncomplete());
    // Neither Close nor Open empties the array, so the 2000 elements of the short build are still
    // there. Without this call the new build would add its 2500 behind them.
    index.Flush(kKeepBlock);
    BuildToEnd(index, largeSlices);
    EXPECT_EQ(index.GetCount(), 2500);
    EXPECT_TRUE(index.Save());
    index.Close();
    std::filesystem::remove(indexPath);
  }
}

TEST_F(IndexFileTest, StartOverRebuildsTheFileAtTheSamePath) {
  WriteBytes(indexPath, LittleEndianWords({kLength, 1, 0}));  // valid, but misses an entry
  ListingIndex index;
  ASSERT_EQ(OpenIndex(index), Done);
  EXPECT_TRUE(index.Load());
  // Sets the state back to Pending and empties the array, but the index stays open on the same
  // path, so no second Open is needed before the build.
  index.StartOver();
  EXPECT_EQ(index.GetState(), Pending);
  EXPECT_EQ(index.GetCount(), 0);
  // StartOver does not promise the stream's position, and the build reads on from wherever that
  // is. The flags are cleared before the seek, because a stream whose fail flag is set does not
  // move.
  listing.clear();
  listing.seekg(0);
  BuildToEnd(index, kLargeSlices);
  EXPECT_EQ(Elements(index), (Offsets{0, 13}));
  EXPECT_TRUE(index.Save());
  index.Close();
  EXPECT_EQ(ReadBytes(indexPath), LittleEndianWords({kLength, 2, 0, 13}));
}

TEST_F(IndexFileTest, PlantedFifoDoesNotHangOpenOrTheBuild) {
  // Nobody ever writes into this pipe: opening it to read it as an index file would wait forever.
  // The check runs in a child process that an alarm ends should it hang.
  ASSERT_EQ(::mkfifo(indexPath.c_str(), 0600), 0);
  // A forked child shares this test's directory, which this process then removes.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The fast style forks the running test, while the thread-safe one starts the program afresh and
  // would go through SetUp with another directory. The flag is global to the process, so its old
  // value is put back after the check.
  GTEST_FLAG_SET(death_test_style, "fast");
  // If the child hangs, the alarm's signal ends it after 5 seconds. That is not an exit with code
  // 0, so the test fails instead of standing still. The code is 0 only when Open said Stale, both
  // entries were built, Save succeeded and the pipe is gone from the path.
  EXPECT_EXIT(
      {
        ::alarm(5);
        ListingIndex index;
        std::ifstream stream(listingPath, std::ios::in | std::ios::binary);
        const std::int16_t state = index.Open(indexPath, &stream);
        BuildToEnd(index, kLargeSlices);
        const bool saved = index.Save();
        // The pipe is replaced by the index, never opened to be written.
        std::exit(state == Stale && index.GetCount() == 2 && saved && !IsFifo(indexPath) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

class IndexRoundTripTest : public testing::TestWithParam<SliceSchedule> {};
// Runs each test of this suite once per slice size, since where a slice ends must not change which
// entries are found.
INSTANTIATE_TEST_SUITE_P(BothSliceSizes, IndexRoundTripTest, testing::Values(kSmallSlices, kLargeSlices), SliceName);

TEST_P(IndexRoundTripTest, SavedIndexLoadsAsBuilt) {
  TempDir dir;
  const std::string listingPath = dir.File("allfiles-lst");
  // Neither of these two lines holds a dot, so the first entry does not stand at offset 0.
  std::string text = "Header of the listing\r\n\r\n";
  for (int n = 0; n < 3000; ++n) {
    text += "FILE" + std::to_string(n) + ".ZIP  " + std::to_string(n * 37 % 9999) + "  Some program\r\n";
    // The 12 blanks use up the nine characters in which an entry's dot must stand, so the dot
    // after "description" makes no entry. These 1000 lines leave the expected count at 3000.
    if (n % 3 == 0) text += "            continued description. line\r\n";
  }
  WriteBytes(listingPath, text);
  const std::string indexPath = ListingIndex::IndexPathFor(listingPath);

  std::ifstream listing(listingPath, std::ios::in | std::ios::binary);
  ListingIndex built;
  EXPECT_EQ(built.Open(indexPath, &listing), Pending);
  // The build reads on from the stream's position, which Open may have moved while it looked at
  // the listing.
  listing.seekg(0);
  BuildToEnd(built, GetParam());
  EXPECT_EQ(built.GetCount(), 3000);
  // A file is being written from the build until Close, after which the same question answers
  // false.
  EXPECT_TRUE(built.IsWritingFile());
  EXPECT_TRUE(built.Save());
  built.Close();
  EXPECT_FALSE(built.IsWritingFile());
  EXPECT_EQ(std::filesystem::file_size(indexPath), 8u + 4u * 3000u);

  ListingIndex loaded;
  listing.clear();
  listing.seekg(0);
  ASSERT_EQ(loaded.Open(indexPath, &listing), Done);
  EXPECT_TRUE(loaded.Load());
  loaded.Close();
  // Both indexes are closed by now: Close ends the work on the file but leaves the elements in
  // memory.
  EXPECT_EQ(Elements(loaded), Elements(built));
  EXPECT_EQ(loaded.IsEqual(built), 1);
  EXPECT_EQ(loaded.GetListingLength(), static_cast<std::int32_t>(text.size()));
}

// After a sound Save the damaged bytes are gone completely, the part beyond the new index's 16
// bytes included, since any bytes left over would make the next Open find it stale again.
TEST_F(IndexFileTest, StaleFileIsReplacedByTheBuild) {
  WriteBytes(indexPath, "garbage that is no index");
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Stale);
  BuildToEnd(index, kSmallSlices);
  EXPECT_TRUE(index.Save());
  index.Close();
  EXPECT_EQ(ReadBytes(indexPath), LittleEndianWords({kLength, 2, 0, 13}));
  ListingIndex again;
  EXPECT_EQ(OpenIndex(again), Done);
}

TEST_F(IndexFileTest, ReopeningTheSameIndexObjectForAnotherListing) {
  // The frame keeps one index for the whole run: Flush(0) between listings, then Open again.
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Pending);
  BuildToEnd(index, kLargeSlices);
  EXPECT_TRUE(index.Save());
  index.Close();
  index.Flush(kKeepBlock);
  EXPECT_EQ(index.GetState(), Done) << "Flush leaves the state for the next Open to set";

  const std::string otherListing = dir.File("other-txt");
  // Three lines of 4 bytes give the offsets 0, 4 and 8 and the length 12. Offsets or a length left
  // over from the first listing would show up in these numbers.
  WriteBytes(otherListing, "X.Y\nZ.W\nQ.R\n");
  std::ifstream other(otherListing, std::ios::in | std::ios::binary);
  EXPECT_EQ(index.Open(ListingIndex::IndexPathFor(otherListing), &other), Pending);
  BuildToEnd(index, kSmallSlices);
  EXPECT_EQ(Elements(index), (Offsets{0, 4, 8}));
  EXPECT_EQ(index.GetListingLength(), 12);
  EXPECT_TRUE(index.Save());
  index.Close();
  EXPECT_EQ(ReadBytes(ListingIndex::IndexPathFor(otherListing)), LittleEndianWords({12, 3, 0, 4, 8}));
  // Guards against the object holding on to the first path and saving the second listing's offsets
  // there.
  EXPECT_EQ(ReadBytes(indexPath), LittleEndianWords({kLength, 2, 0, 13})) << "the first index file stays";
}

TEST_F(IndexFileTest, EmptyListingSavesAnEightByteFileThatIsDoneNextTime) {
  WriteBytes(listingPath, "");
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Pending);
  // One slice is enough: with no bytes to read, the build reaches its end at once.
  index.BuildSlice(kLargeSlices);
  EXPECT_EQ(index.GetState(), Done);
  EXPECT_EQ(index.GetCount(), 0);
  EXPECT_TRUE(index.Save());
  index.Close();
  // The eight zero bytes are the length 0 and the count 0. The same count in the index of a
  // listing that has entries is stale.
  EXPECT_EQ(ReadBytes(indexPath), std::string(8, '\0'));
  ListingIndex again;
  EXPECT_EQ(OpenIndex(again), Done);
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(again.GetCount(), 0);
}

// Regression: an index of no entries was taken for a damaged one, so a listing without entries was
// offered for indexing at every opening.
TEST_F(IndexFileTest, ListingWithoutEntriesHasAValidIndexOfNoEntries) {
  WriteBytes(listingPath, "no entries here\r\njust text\r\n");
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Pending);
  BuildToEnd(index, kSmallSlices);
  EXPECT_TRUE(index.Save());
  index.Close();
  // 17 + 11 = 28 bytes with the carriage returns and line feeds counted, and a count of 0 with no
  // offsets behind it.
  EXPECT_EQ(ReadBytes(indexPath), LittleEndianWords({28, 0}));
  ListingIndex again;
  EXPECT_EQ(OpenIndex(again), Done);
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(again.GetCount(), 0);
  EXPECT_EQ(again.GetListingLength(), 28);
}

TEST_F(IndexFileTest, IndexOfNoEntriesIsStaleOnceTheListingHoldsOne) {
  WriteBytes(listingPath, "no entries here\r\njust text\r\n");
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Pending);
  BuildToEnd(index, kSmallSlices);
  EXPECT_TRUE(index.Save());
  index.Close();
  // As long as before, and now an entry begins on its second line.
  WriteBytes(listingPath, "no entries here\r\nJUST.TXT \r\n");
  ListingIndex again;
  EXPECT_EQ(OpenIndex(again), Stale);
}

TEST_F(IndexFileTest, CancelledBuildLeavesTheFileTruncatedAndStale) {
  // Records 31 bytes, which fits neither the fixture's listing nor the one of 2400 bytes written
  // below.
  WriteBytes(indexPath, LittleEndianWords({kLength + 5, 2, 0, 13}));  // an old, stale index
  std::string text;
  for (int n = 0; n < 100; ++n) text += "ENTRY" + std::to_string(n % 10) + ".TXT description\r\n";
  WriteBytes(listingPath, text);
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Stale);
  // Two small slices stop short of the end of these 2400 bytes, as the next checks confirm: some
  // entries are found, but the state is not Done.
  index.BuildSlice(kSmallSlices);
  index.BuildSlice(kSmallSlices);
  EXPECT_NE(index.GetState(), Done);
  EXPECT_GT(index.GetCount(), 0);
  index.Flush(kKeepBlock);  // the user cancelled
  index.Close();
  EXPECT_EQ(index.GetCount(), 0);
  ASSERT_TRUE(std::filesystem::exists(indexPath));
  // The old index is gone although no new one was saved. A file of no bytes lacks even a header,
  // so the next opening reports it stale and the listing is offered for indexing again.
  EXPECT_EQ(std::filesystem::file_size(indexPath), 0u);
  ListingIndex again;
  EXPECT_EQ(OpenIndex(again), Stale);
}

// A listing of one-line entries whose offsets outnumber what the build gathers before it writes
// them to the new index file (a megabyte of them); answers the offsets.
Offsets WriteListingOfManyEntries(const std::string& path, int entries) {
  Offsets offsets;
  std::string text;
  for (int n = 0; n < entries; ++n) {
    // Each line is 5 bytes long, the digit being n % 10, so entry n begins at 5n.
    offsets.push_back(static_cast<std::int32_t>(text.size()));
    text += "F" + std::to_string(n % 10) + ".Z\n";
  }
  WriteBytes(path, text);
  return offsets;
}

// The offsets come to 600,000 * 4 = 2,400,000 bytes, over two megabytes, so the build has to write
// some of them before it is done, and more than once.
constexpr int kManyEntries = 600000;

TEST_F(IndexFileTest, CancelledBuildLeavesAnEmptyFileAfterOffsetsWereWrittenAhead) {
  WriteListingOfManyEntries(listingPath, kManyEntries);
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Pending);
  while (index.GetCount() < 400000) index.BuildSlice(kLargeSlices);
  // 400,000 offsets are 1,600,000 bytes, more than the megabyte gathered before writing, so some
  // are on disk by now while the build still has entries to find.
  EXPECT_NE(index.GetState(), Done);
  index.Flush(kKeepBlock);  // the user cancelled
  index.Close();
  ASSERT_TRUE(std::filesystem::exists(indexPath));
  // The offsets written ahead must not be left behind: the path ends up with a file of no bytes,
  // just as after a cancel early in the build.
  EXPECT_EQ(std::filesystem::file_size(indexPath), 0u);
  ListingIndex again;
  EXPECT_EQ(OpenIndex(again), Stale);
}

// Offsets that already went to the new file can be out of date by the time of Save. These cases
// change the elements in between and check that the file follows the elements and not what was
// written earlier.
TEST_F(IndexFileTest, SaveWritesTheElementsAsTheyAreAfterSomeWereWrittenAhead) {
  const Offsets offsets = WriteListingOfManyEntries(listingPath, kManyEntries);
  const auto length = static_cast<std::int32_t>(std::filesystem::file_size(listingPath));
  struct Case {
    const char* name;
    std::int32_t removed;  // element removed after the build, or -1
    bool startOver;        // the build set aside and run again first
  };
  // Removing element 5 moves each later offset forward by one word, so most of what was written
  // ahead is wrong. Removing the last one leaves the other offsets in place, but the file must end
  // 4 bytes sooner and its count be one lower. StartOver brings the same offsets again, built in
  // other slice sizes.
  const Case cases[] = {
      {"as built", -1, false},
      {"an early element removed", 5, false},
      {"the last element removed", kManyEntries - 1, false},
      {"built again after StartOver", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the index saved by the case before, without which Open would answer Done and
    // there would be nothing to build.
    std::filesystem::remove(indexPath);
    ListingIndex index;
    ASSERT_EQ(OpenIndex(index), Pending);
    BuildToEnd(index, kLargeSlices);
    ASSERT_EQ(Elements(index), offsets);
    if (c.startOver) {
      index.StartOver();
      listing.clear();
      listing.seekg(0);
      BuildToEnd(index, kSmallSlices);
    }
    Offsets expected = offsets;
    if (c.removed >= 0) {
      ASSERT_EQ(index.Remove(c.removed), 1);
      expected.erase(expected.begin() + c.removed);
    }
    ASSERT_TRUE(index.Save()) << index.GetFileError();
    index.Close();
    std::vector<std::int32_t> words = {length, static_cast<std::int32_t>(expected.size())};
    words.insert(words.end(), expected.begin(), expected.end());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents, about 2.4 million
    // bytes each, on a failure.
    EXPECT_TRUE(ReadBytes(indexPath) == LittleEndianWords(words)) << "the file differs from the elements";
  }
}

// A sync in the background never outlives the file: closed while it may still run, the new file
// leaves nothing behind; put in place after syncs asked for along the way (one while another may
// still run), it holds every byte written, those written after the syncs too.
TEST_F(IndexFileTest, FileSyncedInBackgroundIsGoneWhenClosedAndWholeWhenPutInPlace) {
  const std::string block(std::size_t{1} << 20, 'x');
  {
    IndexFile file;
    ASSERT_TRUE(file.CreateBeside(indexPath));
    ASSERT_TRUE(file.WriteAt(block.data(), block.size(), 0));
    file.SyncInBackground();
    // Closing without PutInPlace throws the new file away: it appears neither at the index path
    // nor under another name beside it.
    file.Close();
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_FALSE(std::filesystem::exists(indexPath));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1)
      << "only the listing is left";

  IndexFile file;
  ASSERT_TRUE(file.CreateBeside(indexPath));
  std::string expected;
  for (int part = 0; part < 4; ++part) {
    const std::string bytes(block.size(), static_cast<char>('a' + part));
    ASSERT_TRUE(file.WriteAt(bytes.data(), bytes.size(), static_cast<std::int64_t>(expected.size())));
    expected += bytes;
    file.SyncInBackground();
    // Asks again straight away, while the sync just asked for may still be running; the second
    // request must neither fail nor disturb the writes that follow.
    if (part == 1) file.SyncInBackground();
  }
  // These 4 bytes go in at 4,194,304, after the last sync was asked for, so PutInPlace cannot rely
  // on the earlier syncs to have covered the whole file.
  ASSERT_TRUE(file.WriteAt("tail", 4, static_cast<std::int64_t>(expected.size())));
  expected += "tail";
  ASSERT_TRUE(file.PutInPlace(indexPath)) << file.LastError();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(ReadBytes(indexPath) == expected) << "the file put in place differs from what was written";
  file.SyncInBackground();  // closed: nothing to sync
}

TEST_F(IndexFileTest, OpenToRebuildNeverReadsTheFileAndKeepsItWhenTheBuildIsGivenUp) {
  const std::string sound = LittleEndianWords({kLength, 2, 0, 13});
  const std::string garbage = "not an index";
  struct Case {
    const char* name;
    // Null is used only together with `saved`, because the branch for a build given up reads
    // through this pointer to compare.
    const std::string* before;  // what the index path holds first, or null for nothing
    bool saved;                 // the build is saved, or given up after one slice
  };
  const Case cases[] = {
      {"sound index, saved", &sound, true},
      {"sound index, given up", &sound, false},
      {"damaged file, saved", &garbage, true},
      {"damaged file, given up", &garbage, false},
      {"no file, saved", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(indexPath);
    if (c.before != nullptr) WriteBytes(indexPath, *c.before);
    // Opened by hand because OpenIndex would call Open, which reads the index file and would
    // answer Done for the sound one.
    listing = std::ifstream(listingPath, std::ios::in | std::ios::binary);
    ListingIndex index;
    ASSERT_EQ(index.OpenToRebuild(indexPath, &listing, listingPath), Pending);
    // Even a sound index gives Pending and no elements here, so the caller goes straight to the
    // build without calling StartOver.
    EXPECT_EQ(index.GetCount(), 0) << "nothing is loaded";
    if (c.saved) {
      BuildToEnd(index, kLargeSlices);
      EXPECT_TRUE(index.Save()) << index.GetFileError();
      index.Close();
      EXPECT_TRUE(ReadBytes(indexPath) == sound) << "the new index replaces whatever was there";
    } else {
      // One slice and then Close, with no Flush and no Save between them: what stood at the index
      // path stays byte for byte.
      index.BuildSlice(kSmallSlices);
      index.Close();
      EXPECT_TRUE(ReadBytes(indexPath) == *c.before) << "left as it was";
    }
  }
}

TEST_F(IndexFileTest, OpenToRebuildOfAListingThatIsItsOwnIndexWritesNothing) {
  listing = std::ifstream(listingPath, std::ios::in | std::ios::binary);
  ListingIndex index;
  // The listing's own path is given as the index path, so a Save that went through would put 16
  // bytes of index in place of the text.
  ASSERT_EQ(index.OpenToRebuild(listingPath, &listing, listingPath), Pending);
  EXPECT_TRUE(index.NamesListing());
  BuildToEnd(index, kLargeSlices);
  EXPECT_FALSE(index.Save());
  index.Close();
  EXPECT_EQ(ReadBytes(listingPath), kListing);
}

TEST_F(IndexFileTest, LinkAtTheIndexPathIsReplacedAndWhatItLedToIsKept) {
  const std::string target = dir.File("precious");
  const std::string content = "another user's file, not an index";
  struct Case {
    const char* name;
    // symlink and link take the same two arguments in the same order, so either fits here and each
    // row can plant its own kind of link.
    int (*plant)(const char* target, const char* link);
    bool targetExists;
  };
  const Case cases[] = {
      {"symbolic link to a file", ::symlink, true},
      {"dangling symbolic link", ::symlink, false},
      {"hard link", ::link, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(indexPath);
    std::filesystem::remove(target);
    if (c.targetExists) WriteBytes(target, content);
    ASSERT_EQ(c.plant(target.c_str(), indexPath.c_str()), 0);

    ListingIndex index;
    // Following the dangling link finds no file, so it counts as no index; the other two lead to
    // bytes that are not an index.
    EXPECT_EQ(OpenIndex(index), c.targetExists ? Stale : Pending);
    BuildToEnd(index, kLargeSlices);
    EXPECT_TRUE(index.IsWritingFile());
    EXPECT_TRUE(index.Save()) << index.GetFileError();
    index.Close();

    EXPECT_FALSE(std::filesystem::is_symlink(indexPath));
    EXPECT_EQ(ReadBytes(indexPath), LittleEndianWords({kLength, 2, 0, 13}));
    if (c.targetExists) {
      EXPECT_EQ(ReadBytes(target), content);
      // A count of 1 shows that the hard link at the index path now belongs to a new file. Had the
      // index been written through the link, the target would have lost its contents and the count
      // would still be 2.
      EXPECT_EQ(std::filesystem::hard_link_count(target), 1u);
    } else {
      EXPECT_FALSE(std::filesystem::exists(target)) << "the link is not followed to create its target";
    }
    // Three names are the listing, the index and the target, two when the target does not exist. A
    // temporary file left by the build would raise the number.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), c.targetExists ? 3u : 2u) << "nothing but the index is left beside the listing";
  }
}

TEST_F(IndexFileTest, CancelledBuildReplacesALinkWithTheEmptyFile) {
  // What the user sees after a cancel stays (the next opening finds the index damaged), but the
  // file a link at the index path led to keeps its bytes.
  const std::string target = dir.File("precious");
  WriteBytes(target, "another user's file");
  // A hard link shares the target's bytes, so emptying the file at the index path in place would
  // empty the target as well. The cancel has to put a new, empty file there instead.
  ASSERT_EQ(::link(target.c_str(), indexPath.c_str()), 0);
  std::string text;
  for (int n = 0; n < 100; ++n) text += "ENTRY" + std::to_string(n % 10) + ".TXT description\r\n";
  WriteBytes(listingPath, text);
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Stale);
  index.BuildSlice(kSmallSlices);
  index.Flush(kKeepBlock);
  index.Close();
  EXPECT_EQ(ReadBytes(target), "another user's file");
  EXPECT_EQ(std::filesystem::file_size(indexPath), 0u);
  ListingIndex again;
  EXPECT_EQ(OpenIndex(again), Stale);
}

// When the index path leads to the listing, by name or by link, saving would destroy the user's
// text. Open detects this with the listing's path, its third argument; the build still runs, but
// Save refuses.
TEST_F(IndexFileTest, ListingThatIsItsOwnIndexFileIsNeverWritten) {
  struct Case {
    const char* name;
    // Makes the listing; answers its path, whose index path names the listing itself.
    std::function<std::string()> make;
  };
  // The first listing is its own index by name, as cutting "own.zvx" at its dot and adding the
  // extension gives the same path. The others reach the listing through a second name at the index
  // path.
  const Case cases[] = {
      {"a listing named *.zvx",
       [&] {
         const std::string path = dir.File("own.zvx");
         WriteBytes(path, kListing);
         return path;
       }},
      {"a hard link of the listing at its index path",
       [&] {
         EXPECT_EQ(::link(listingPath.c_str(), indexPath.c_str()), 0);
         return listingPath;
       }},
      {"a symbolic link to the listing at its index path",
       [&] {
         EXPECT_EQ(::symlink(listingPath.c_str(), indexPath.c_str()), 0);
         return listingPath;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes just the name at the index path: a symbolic link is not followed, and the listing
    // keeps its own name when a hard link to it goes.
    std::filesystem::remove(indexPath);
    const std::string listingFile = c.make();
    const std::string ownIndex = ListingIndex::IndexPathFor(listingFile);
    std::ifstream stream(listingFile, std::ios::in | std::ios::binary);
    ListingIndex index;
    // Read as an index, the listing's text would fail validation and be called Stale; Pending
    // shows that it was recognised before that.
    EXPECT_EQ(index.Open(ownIndex, &stream, listingFile), Pending) << "the listing is not read as its index";
    EXPECT_TRUE(index.NamesListing());
    BuildToEnd(index, kLargeSlices);
    EXPECT_EQ(Elements(index), (Offsets{0, 13})) << "the build runs in memory";
    EXPECT_FALSE(index.IsWritingFile());
    EXPECT_FALSE(index.Save());
    EXPECT_NE(index.GetFileError().find("listing itself"), std::string::npos) << index.GetFileError();
    index.Flush(kKeepBlock);
    index.Close();
    EXPECT_EQ(ReadBytes(listingFile), kListing);
    std::ifstream again(listingFile, std::ios::in | std::ios::binary);
    EXPECT_EQ(index.Open(ownIndex, &again, listingFile), Pending) << "and the next opening asks again";
    index.Close();
  }
}

TEST_F(IndexFileTest, ListingPutAtTheIndexPathDuringTheBuildIsNotReplaced) {
  ListingIndex index;
  ASSERT_EQ(OpenIndex(index), Pending);
  EXPECT_FALSE(index.NamesListing());
  BuildToEnd(index, kSmallSlices);
  // The link appears after Open found the path free and after the build has ended. The answer from
  // Open is out of date by now, so Save has to look at the path once more before it replaces
  // anything.
  ASSERT_EQ(::link(listingPath.c_str(), indexPath.c_str()), 0);
  EXPECT_FALSE(index.Save());
  EXPECT_NE(index.GetFileError().find("listing itself"), std::string::npos) << index.GetFileError();
  index.Close();
  EXPECT_EQ(ReadBytes(listingPath), kListing);
  EXPECT_EQ(ReadBytes(indexPath), kListing);
}

TEST_F(IndexFileTest, ListingEditedToTheSameLengthIsStale) {
  struct Case {
    const char* name;
    std::string edited;  // as long as kListing
    std::int16_t expected;
  };
  // In the second row the first line is 14 bytes long, so the recorded 13 now points at its line
  // feed while the entry begins at 14. In the third, nine blanks and the R push the dot to the
  // eleventh character. In the fifth, both lines are 13 bytes long, so 0 and 13 still begin
  // entries.
  const Case cases[] = {
      {"the first name loses its dot", "README_TXT a\nFILE.ZIP bcd\n", Stale},
      {"a character moved from the second line to the first, which ends one later", "README.TXT ab\nFILE.ZIP bc\n",
       Stale},
      {"the first line indented, its dot now past the ninth character", "         R.T\nFILE.ZIP bcd\n", Stale},
      {"the text rewritten without entries", "no entries here\nany more.\n", Stale},
      // The recorded offsets still begin entries: the index holds for the edited listing too.
      {"two lines of one length swapped", "FILE.ZIP bcd\nREADME.TXT a\n", Done},
      {"a description changed", "README.TXT z\nFILE.ZIP xyz\n", Done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An edit of another length would be stale by the recorded length alone and prove nothing
    // about the check of the text.
    ASSERT_EQ(c.edited.size(), static_cast<std::size_t>(kLength));
    WriteBytes(listingPath, kListing);
    WriteBytes(indexPath, LittleEndianWords({kLength, 2, 0, 13}));
    WriteBytes(listingPath, c.edited);
    ListingIndex index;
    EXPECT_EQ(OpenIndex(index), c.expected);
  }
}

TEST_F(IndexFileTest, ColouredListingIsCheckedByTheSameRuleAtOpening) {
  // Entries at 0 and 25, their names behind colour codes longer than the nine characters.
  const std::string coloured = "\x1b[0;1;33;44mFILENAME.ZIP\n@X0E@X1FREADME.TXT b\n";
  // The first line is a 12-byte code, a 12-byte name and a line feed, so the second entry begins
  // at 25; its codes take 8 bytes, the text 12 and the line feed 1.
  ASSERT_EQ(coloured.size(), 46u);
  struct Case {
    const char* name;
    std::string edited;  // as long as `coloured`
    std::int16_t expected;
  };
  // Colour codes do not count towards the nine characters: the dot of FILENAME.ZIP stands at 20 in
  // the line but is the ninth character of the text, just inside the limit. Blanks do count, so
  // the last row fails. The literal after \x7f is split because the F that follows would be read
  // as another hex digit.
  const Case cases[] = {
      {"as built", coloured, Done},
      {"other colours", "\x1b[0;1;32;41mFILENAME.ZIP\n@X07@X0BREADME.TXT b\n", Done},
      {"a code's final byte gone: the first name's dot is now at 20",
       "\x1b[0;1;33;44\x7f" "FILENAME.ZIP\n@X0E@X1FREADME.TXT b\n", Stale},
      {"a hex digit gone: the second name's dot is now at 10",
       "\x1b[0;1;33;44mFILENAME.ZIP\n@X0E@X1GREADME.TXT b\n", Stale},
      {"the codes turned into blanks", std::string(12, ' ') + "FILENAME.ZIP\n@X0E@X1FREADME.TXT b\n", Stale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.edited.size(), coloured.size());
    WriteBytes(listingPath, coloured);
    // Each case builds its own index from the untouched listing, so the one saved by the case
    // before has to go first.
    std::filesystem::remove(indexPath);
    {
      ListingIndex built;
      ASSERT_EQ(OpenIndex(built), Pending);
      BuildToEnd(built, kLargeSlices);
      ASSERT_EQ(Elements(built), (std::vector<std::int32_t>{0, 25}));
      ASSERT_TRUE(built.Save()) << built.GetFileError();
    }
    WriteBytes(listingPath, c.edited);
    ListingIndex index;
    EXPECT_EQ(OpenIndex(index), c.expected);
  }
}

TEST_F(IndexFileTest, LargeListingEditedToTheSameLengthIsStale) {
  // 3000 entries: Open looks at 258 of them, spread over the whole listing.
  const std::vector<std::int32_t> words = WriteListingAndIndexOf(3000);
  const std::string original = ReadBytes(listingPath);
  // Entry 1500 begins at 70 + 720 + 8100 + 5000 = 13,890, the sum of the lines of entries with
  // one, two, three and four digits before it.
  const std::size_t middle = static_cast<std::size_t>(words[2 + 1500]);
  struct Case {
    const char* name;
    std::string edited;
  };
  // The first edit puts in one byte and drops the P before the last line feed, so the length stays
  // the same. The offsets up to entry 1500 still begin entries and those after it are off by one,
  // so a check of the first offsets alone would pass it.
  const Case cases[] = {
      // Every later line starts a byte further on: its recorded offset is now the line feed before it.
      {"a character added in the middle, one taken off the end",
       original.substr(0, middle) + "X" + original.substr(middle, original.size() - middle - 2) + "\n"},
      {"every name's dot turned into a blank",
       [&] {
         std::string edited = original;
         std::replace(edited.begin(), edited.end(), '.', ' ');
         return edited;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.edited.size(), original.size());
    WriteBytes(listingPath, c.edited);
    ListingIndex index;
    EXPECT_EQ(OpenIndex(index), Stale);
    // The same with the heap refusing growth, when the offsets are checked a chunk at a time.
    ListingIndex limited;
    // The limit lasts to the end of the loop's body and so covers the whole opening. The array has
    // no room for 3000 offsets then, but the answer must be the same as with room.
    const HeapLimit limit(limited.GetBlockBytes());
    EXPECT_EQ(OpenIndex(limited), Stale);
  }
  WriteBytes(listingPath, original);
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Done) << "the listing as it was";
}

TEST_F(IndexFileTest, IndexFileThatCannotBeCreatedLeavesTheIndexInMemory) {
  // A directory in the way: the file cannot be created whoever runs the test.
  std::filesystem::create_directory(indexPath);
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Stale);
  BuildToEnd(index, kLargeSlices);
  EXPECT_EQ(Elements(index), (Offsets{0, 13}));
  // The build itself succeeds and the offsets can be used for as long as the index object lives;
  // only the file is missing, so each opening has to build them again.
  EXPECT_FALSE(index.IsWritingFile());
  EXPECT_FALSE(index.Save());
  index.Close();
  EXPECT_TRUE(std::filesystem::is_directory(indexPath));
  ListingIndex again;
  EXPECT_EQ(OpenIndex(again), Stale) << "the next Open reports the same state again";
}

TEST_F(IndexFileTest, ReadOnlyDirectoryLeavesTheIndexInMemory) {
  // Without write permission on the directory no file can be created in it, although the listing
  // inside can still be read.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  // Permission bits do not hold back a privileged user such as root, for whom Save would succeed.
  if (::access(dir.Path().c_str(), W_OK) == 0) GTEST_SKIP() << "this user writes into read-only directories";
  ListingIndex index;
  EXPECT_EQ(OpenIndex(index), Pending);
  BuildToEnd(index, kLargeSlices);
  EXPECT_EQ(Elements(index), (Offsets{0, 13}));
  EXPECT_FALSE(index.Save());
  index.Close();
  EXPECT_FALSE(std::filesystem::exists(indexPath));
  ListingIndex again;
  EXPECT_EQ(OpenIndex(again), Pending);
}

TEST_F(IndexFileTest, SaveWithoutABuildWritesNothing) {
  WriteBytes(indexPath, LittleEndianWords({kLength, 2, 0, 13}));
  ListingIndex index;
  ASSERT_EQ(OpenIndex(index), Done);
  EXPECT_TRUE(index.Load());
  // Save belongs to a build. After a mere Load it answers false, so a caller must not take that as
  // a sign that the index on disk is damaged.
  EXPECT_FALSE(index.Save()) << "the file is open for reading only";
  index.Close();
  EXPECT_EQ(ReadBytes(indexPath), LittleEndianWords({kLength, 2, 0, 13}));
}

TEST(ListingTooLargeTest, ListingOf2GiBIsNotIndexed) {
  TempDir dir;
  const std::string listingPath = dir.File("huge-txt");
  {
    std::ofstream create(listingPath, std::ios::binary);
    create << "README.TXT\n";
  }
  std::error_code error;
  // 2,147,483,648 bytes is one more than the largest number the signed 32-bit offsets and length
  // can hold. The grown part is a hole that takes up no room on file systems that support it;
  // where the size is refused, the test is skipped.
  std::filesystem::resize_file(listingPath, std::uintmax_t{1} << 31, error);  // sparse
  if (error) GTEST_SKIP() << "cannot make a 2 GiB sparse file here: " << error.message();
  const std::string indexPath = ListingIndex::IndexPathFor(listingPath);
  std::ifstream listing(listingPath, std::ios::in | std::ios::binary);
  ListingIndex index;
  EXPECT_EQ(index.Open(indexPath, &listing), TooLarge);
  // A slice on a listing that is too large does nothing: the state stays, and the entry README.TXT
  // at the start is not recorded.
  index.BuildSlice(kLargeSlices);
  EXPECT_EQ(index.GetState(), TooLarge);
  EXPECT_EQ(index.GetCount(), 0);
  index.Close();
  EXPECT_FALSE(std::filesystem::exists(indexPath)) << "no index is written";
}

// A listing that reaches 2 GiB while it is being indexed ends the build as TooLarge, as one that long
// from the start does; one that grows to exactly the largest length is indexed to its end. The build
// reads on from the stream's position, so it is started near the end of the sparse file.
TEST(ListingTooLargeTest, ListingGrownTo2GiBDuringTheBuildEndsTooLarge) {
  struct Case {
    const char* why;
    std::int64_t grownLength;
    ListingState end;
  };
  const Case cases[] = {
      {"grown past the largest listing", std::int64_t{1} << 31, TooLarge},
      {"grown by far", (std::int64_t{1} << 31) + 100000, TooLarge},
      // Not too large, but read past the length measured: changed, and not to be saved.
      {"grown to exactly the largest listing", kLargestListing, Changed},
  };
  // The build starts 50,000 bytes before the listing's first end, which leaves a single slice
  // something to read and more to come. Growing to the largest length adds another 60,000 bytes,
  // so the build has to cross the length measured at Open in each case.
  constexpr std::int64_t kStartLength = kLargestListing - 60000;
  constexpr std::int64_t kBuildFrom = kStartLength - 50000;
  for (const SliceSchedule largeSlices : {kLargeSlices, kSmallSlices}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.why) + (largeSlices ? ", large slices" : ", small slices"));
      TempDir dir;
      const std::string listingPath = dir.File("growing-txt");
      WriteBytes(listingPath, "");
      std::error_code error;
      std::filesystem::resize_file(listingPath, static_cast<std::uintmax_t>(kStartLength), error);
      if (error) GTEST_SKIP() << "cannot make a 2 GiB sparse file here: " << error.message();
      {
        // Opened for reading as well as writing, because a stream opened for writing alone would
        // cut the file to nothing and lose the length just set.
        std::fstream text(listingPath, std::ios::in | std::ios::out | std::ios::binary);
        text.seekp(kBuildFrom);
        text << "README.TXT  first\nNEXT.ZIP  second\n";
      }
      std::ifstream listing(listingPath, std::ios::in | std::ios::binary);
      ListingIndex index;
      ASSERT_EQ(index.Open(ListingIndex::IndexPathFor(listingPath), &listing), Pending);
      listing.seekg(kBuildFrom);
      index.BuildSlice(largeSlices);
      // The growth must come while the build is under way: after a first slice that recorded the
      // old length, and before the end was reached.
      ASSERT_EQ(index.GetState(), Pending);
      ASSERT_EQ(index.GetListingLength(), kStartLength);
      std::filesystem::resize_file(listingPath, static_cast<std::uintmax_t>(c.grownLength), error);
      ASSERT_FALSE(error) << error.message();

      int slices = 0;
      // The bound turns a build that never finishes into a failed comparison of the state instead
      // of a test that hangs.
      while (!IsFinished(index.GetState()) && slices < 10'000'000) {
        index.BuildSlice(largeSlices);
        ++slices;
      }
      EXPECT_EQ(index.GetState(), c.end);
      ASSERT_GE(index.GetCount(), 2);
      EXPECT_EQ(index[0], kBuildFrom);
      // Widened to 64 bits for the comparison. An offset that had overflowed would be negative and
      // pass this upper bound, so the check of the first offset above and the end state matter
      // too.
      for (std::int32_t i = 0; i < index.GetCount(); ++i) ASSERT_LE(std::int64_t{index[i]}, kLargestListing);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Index files on a medium that cannot take them: a full disk and a read-only one, each a small tmpfs
// mounted for the test (skipped where this process may not mount).

class SmallDisk {
 public:
  // Mounts over the directory that TempDir made, so the rest of a test uses it like any other.
  // errno is kept at once, before another call can change it, for the message of the skipped test.
  SmallDisk() {
    if (::mount("fylex-test", dir.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k") == 0) {
      mounted = true;
    } else {
      reason = std::strerror(errno);
    }
  }
  // A copy would unmount the same directory a second time.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    // Runs before the member `dir` is destroyed, so the mount is gone when the directory itself is
    // removed. Detaching also works while a file on the disk is still open.
    if (mounted) ::umount2(dir.Path().c_str(), MNT_DETACH);
  }

  // Takes every free byte with a file of its own.
  void Fill() {
    const int fd = ::open(dir.File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    static const std::string block(65536, 'f');
    int lastError = 0;
    // Halves the block down to a single byte, so that no space remains that a smaller write could
    // still use. A write cut short ends the inner loop too but sets no errno; the last round, with
    // 1 byte, can only end in a real error, and that is the one checked.
    for (std::size_t size = block.size(); size > 0; size /= 2) {
      while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
      }
      lastError = errno;
    }
    ::close(fd);
    ASSERT_EQ(lastError, ENOSPC) << "the disk is full";
  }

  bool RemountReadOnly() {
    // The kernel refuses this while a file on the disk is open for writing, so writers have to be
    // closed before the call.
    return ::mount(nullptr, dir.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

  TempDir dir;
  bool mounted = false;
  std::string reason;
};

class IndexMediumTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so the tests below can rely on the disk
    // being there.
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.reason;
    listingPath = disk.dir.File("files-bbs");
    indexPath = ListingIndex::IndexPathFor(listingPath);
    std::string text;
    for (int n = 0; n < kEntries; ++n) {
      offsets.push_back(static_cast<std::int32_t>(text.size()));
      // Numbers from 10,000 keep five digits throughout, so each line is 23 bytes long and the
      // listing 69,000.
      text += "F" + std::to_string(10000 + n) + ".ZIP  a program\r\n";
    }
    length = static_cast<std::int32_t>(text.size());
    WriteBytes(listingPath, text);
  }

  std::int16_t OpenIndex(ListingIndex& index) {
    // Replacing the pointer destroys the stream opened before, so an index still open on that one
    // must not be used after this call.
    listing = std::make_unique<ListingStream>(listingPath);
    EXPECT_TRUE(listing->is_open());
    return index.Open(indexPath, listing.get());
  }

  // Runs the whole build from the listing's start and answers whether Save succeeded.
  bool BuildAndSave(ListingIndex& index) {
    // Rewinds for either caller: after Open, which may have read in the listing, and after
    // StartOver, which leaves the stream to its caller.
    listing->clear();
    listing->seekg(0);
    BuildToEnd(index, kLargeSlices);
    // Checked before Save, so a disk that refuses the file is seen to cost only the file and not
    // the offsets in memory.
    EXPECT_EQ(Elements(index), offsets) << "the index in memory is complete";
    return index.Save();
  }

  static constexpr int kEntries = 3000;  // an index file of 12,008 bytes: more than a few pages
  // Declared before the stream, so it is destroyed later and the listing is closed before the disk
  // is unmounted.
  SmallDisk disk;
  std::string listingPath;
  std::string indexPath;
  Offsets offsets;
  std::int32_t length = 0;
  std::unique_ptr<ListingStream> listing;
};

// Regression: the first slice of a rebuild emptied a sound index file, which the full disk then
// kept empty.
TEST_F(IndexMediumTest, SoundIndexOutlivesARebuildThatTheFullDiskCannotTake) {
  // Sound, but holding only the first entry (as a build whose array could not grow leaves it).
  const std::string sound = LittleEndianWords({length, 1, 0});
  WriteBytes(indexPath, sound);
  // Comes after the listing and the old index were written, as nothing can be added afterwards.
  // The old index of 20 bytes would not make room for the 12,008 that the new one needs.
  disk.Fill();
  ListingIndex index;
  ASSERT_EQ(OpenIndex(index), Done);
  index.StartOver();
  EXPECT_FALSE(BuildAndSave(index));
  EXPECT_NE(index.GetFileError().find("No space"), std::string::npos) << index.GetFileError();
  index.Close();
  EXPECT_EQ(ReadBytes(indexPath), sound) << "neither truncated nor partly overwritten";
  ListingIndex again;
  // The kept index is still valid for the listing, so the failed rebuild costs the user nothing
  // that was there before.
  EXPECT_EQ(OpenIndex(again), Done);
}

TEST_F(IndexMediumTest, RebuildThatFitsWhereTheOldIndexWasIsSavedOnAFullDisk) {
  {
    ListingIndex index;
    ASSERT_EQ(OpenIndex(index), Pending);
    ASSERT_TRUE(BuildAndSave(index));
  }
  const std::string saved = ReadBytes(indexPath);
  // The listing has not changed, so the rebuild yields the same 12,008 bytes that are already in
  // place. The case differs from the one above in that the old index is as large as the new one.
  disk.Fill();
  ListingIndex index;
  ASSERT_EQ(OpenIndex(index), Done);
  index.StartOver();
  EXPECT_TRUE(BuildAndSave(index)) << index.GetFileError();
  index.Close();
  EXPECT_EQ(ReadBytes(indexPath), saved);
}

TEST_F(IndexMediumTest, NewIndexThatTheFullDiskCannotTakeIsAskedForAgain) {
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "stale index file" : "no index file");
    // The filler has to go before the stale index is written; on the second pass the disk is still
    // full from the first.
    std::filesystem::remove(disk.dir.File("filler"));
    std::filesystem::remove(indexPath);
    if (stale) WriteBytes(indexPath, LittleEndianWords({length + 1, 1, 0}));
    disk.Fill();
    ListingIndex index;
    ASSERT_EQ(OpenIndex(index), stale ? Stale : Pending);
    EXPECT_FALSE(BuildAndSave(index));
    EXPECT_NE(index.GetFileError().find("No space"), std::string::npos) << index.GetFileError();
    index.Close();
    ListingIndex again;
    // Whatever the failed Save left behind must not pass as an index: a half-written file taken
    // for a whole one would hide entries at the next opening.
    EXPECT_NE(OpenIndex(again), Done) << "the next open asks again";
  }
}

TEST_F(IndexMediumTest, ReadOnlyMediumLeavesEveryIndexFileAsItIs) {
  const std::string otherListing = disk.dir.File("other-bbs");
  WriteBytes(otherListing, "A.ZIP\nB.ZIP\n");
  // One byte more than the listing has, so the file is stale; its 12 bytes are what must still be
  // there at the end.
  const std::string stale = LittleEndianWords({length + 1, 1, 0});
  WriteBytes(indexPath, stale);
  const std::string good = LittleEndianWords({12, 2, 0, 6});
  WriteBytes(ListingIndex::IndexPathFor(otherListing), good);
  // The listings and both index files have to be in place before this, since nothing can be
  // written to the disk afterwards.
  ASSERT_TRUE(disk.RemountReadOnly()) << std::strerror(errno);

  ListingIndex index;
  ASSERT_EQ(OpenIndex(index), Stale);
  EXPECT_FALSE(BuildAndSave(index));
  EXPECT_FALSE(index.IsWritingFile());
  EXPECT_NE(index.GetFileError().find("Read-only"), std::string::npos) << index.GetFileError();
  index.Close();
  EXPECT_EQ(ReadBytes(indexPath), stale) << "a file that cannot be replaced is not emptied either";

  ListingStream other(otherListing);
  ListingIndex sound;
  ASSERT_EQ(sound.Open(ListingIndex::IndexPathFor(otherListing), &other), Done);
  EXPECT_TRUE(sound.Load());
  EXPECT_EQ(Elements(sound), (Offsets{0, 6}));
  // Turns a sound, loaded index into one to be rebuilt. The rebuild finds the same two entries,
  // but Save cannot write on this disk and must leave the old file whole.
  sound.StartOver();
  other.seekg(0);
  BuildToEnd(sound, kSmallSlices);
  EXPECT_FALSE(sound.Save());
  sound.Close();
  EXPECT_EQ(ReadBytes(ListingIndex::IndexPathFor(otherListing)), good);
}

}  // namespace
