// Recognising entry-start lines and building the index slice by slice from a listing stream.
#include "engine/listing_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "engine/slice_buffer.h"

namespace {

using fylex_test::BuildOffsets;
using fylex_test::BuildToEnd;
using fylex_test::Elements;
using fylex_test::SliceName;
using fylex_test::UnwritableIndexPath;

using Offsets = std::vector<std::int32_t>;


TEST(IsEntryStartTest, FirstDotWithinTheFirstNineCharacters) {
  struct Case {
    std::string line;
    bool expected;
  };
  const Case cases[] = {
      {"README.TXT", true},            // dot at 6
      {"FILENAME.ZIP", true},          // dot at 8
      {".PROFILE", true},              // dot at 0
      {"FILENAMEX.ZIP", false},        // dot at 9
      {"", false},                     // empty line
      {"NO DOT ON THIS LINE", false},  // no dot at all
      {"    Version 2.0", false},      // dot at 13
      {"  V1.0", true},                // dot at 4
      {"12345678.", true},             // dot at 8 as the last character
      {"123456789.", false},           // dot at 9 as the last character
      {"ABCDEFGHIJ.K.L", false},       // the first dot decides, later ones do not count
      {"A..B", true},                  // dot at 1, another right after
      {"\t.TXT", true},                // a tab is an ordinary character
      {"\r", false},                   // a line holding only a carriage return
      {"  Desc. more", true},          // a description line with an early dot counts too
      {std::string("AB\0C.TXT", 8), false},  // a zero byte before the dot hides it
      {std::string("\0.TXT", 5), false},
      {std::string("ABC.\0", 5), true},      // a zero byte after the dot changes nothing
      {std::string("ABC\0\0\0\0\0\0", 9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line \"" << c.line << "\" (" << c.line.size() << " bytes)");
    EXPECT_EQ(IsEntryStart(c.line.data(), static_cast<std::int32_t>(c.line.size())), c.expected);
  }
}

TEST(IsEntryStartTest, OnlyTheLineLengthIsExamined) {
  const std::string text = "README.TXT";
  EXPECT_FALSE(IsEntryStart(text.data(), 6)) << "the dot at 6 lies beyond a 6-byte line";
  EXPECT_TRUE(IsEntryStart(text.data(), 7));
  EXPECT_FALSE(IsEntryStart(text.data(), 0));
  EXPECT_TRUE(IsEntryStart(".", 1));
}

TEST(IsEntryStartTest, ColourCodesAtTheStartDoNotCount) {
  struct Case {
    std::string line;
    bool expected;
  };
  const Case cases[] = {
      {"\x1b[1;33mFILENAME.ZIP", true},              // dot at 8 after the code
      {"\x1b[1;33mFILENAMEX.ZIP", false},            // at 9 after it
      {"\x1b[0;1;33;44m\x1b[KREADME.TXT", true},      // a run of codes, one of them no colour
      {"@X0EFILENAME.ZIP", true},
      {"@X0E@X07\x1b[1mFILENAME.ZIP", true},          // both kinds in one run
      {"@X0EFILENAMEX.ZIP", false},
      {"\x1b[2JREADME.TXT", true},                   // clear screen
      {"\x1b[?7hREADME.TXT", true},                  // a private form
      {"\x1bREADME.TXT", true},                      // a lone ESC is a character: dot at 7
      {"\x1b" "FILENAME.ZIP", false},                 // dot at 9 counting the ESC
      {"@XFILENAME.ZIP", false},                     // "@X" without hex digits is two characters
      {"@XAB.ZIP", true},                            // "@XAB" is a code: dot at 0 after it
      {"@XGFILE.ZIP", true},                         // not a code: dot at 7
      {"@X0GFILES.ZIP", false},                      // not a code: dot at 9
      {"\x1b[1;33\x7f" "ABC.D", false},              // DEL ends it without a final byte: dot at 10
      {"  \x1b[1;33mA.B", false},                    // codes after blanks count: dot at 10
      {"\x1b[1;33m  A.B", true},                     // blanks after the codes count: dot at 3
      {"READ\x1b[1mME.TXT", false},                  // a code inside the name counts: dot at 10
      {"RE\x1b[1mAD.TXT", true},                     // dot at 8 counting the code's 4 bytes
      {"\x1b[1;33m", false},                         // codes only
      {std::string("\x1b[1m\0.TXT", 9), false},      // a zero byte after the codes hides the dot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line \"" << c.line << "\" (" << c.line.size() << " bytes)");
    EXPECT_EQ(IsEntryStart(c.line.data(), static_cast<std::int32_t>(c.line.size())), c.expected);
  }
}

TEST(IsEntryStartTest, CodesAndNameWindowEndWithThePiece) {
  // Codes fill 76 of the piece's 79 bytes: the nine characters after them are cut at 79.
  std::string codes;
  while (codes.size() < 76) codes += "@X1E";
  ASSERT_EQ(codes.size(), 76u);
  const std::string dotAt2 = codes + "AB.ZIP";   // the dot at 78, the piece's last byte
  const std::string dotAt3 = codes + "ABC.ZIP";  // the dot at 79, past the piece
  EXPECT_TRUE(IsEntryStart(dotAt2.data(), static_cast<std::int32_t>(dotAt2.size())));
  EXPECT_FALSE(IsEntryStart(dotAt3.data(), static_cast<std::int32_t>(dotAt3.size())));
  EXPECT_FALSE(IsEntryStart(dotAt2.data(), 78)) << "the piece ends before the dot";
  // A sequence whose final byte lies past the piece is no code: its bytes are characters.
  const std::string cut = "\x1b[" + std::string(77, '1') + "m.ZIP";
  EXPECT_FALSE(IsEntryStart(cut.data(), static_cast<std::int32_t>(cut.size())));
  const std::string whole = "\x1b[" + std::string(75, '1') + "m";
  ASSERT_EQ(whole.size(), 78u);
  const std::string wholeThenDot = whole + ".";
  EXPECT_TRUE(IsEntryStart(wholeThenDot.data(), static_cast<std::int32_t>(wholeThenDot.size())));
}

// A listing made of lines (without their line feeds) with, for each, whether it starts an entry.
struct Line {
  std::string text;
  bool entry;
};

std::string Join(const std::vector<Line>& lines, bool finalLineFeed = true) {
  std::string listing;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    listing += lines[i].text;
    if (finalLineFeed || i + 1 < lines.size()) listing += '\n';
  }
  return listing;
}

Offsets EntryOffsetsOf(const std::vector<Line>& lines) {
  Offsets offsets;
  std::int32_t at = 0;
  for (const Line& line : lines) {
    if (line.entry) offsets.push_back(at);
    at += static_cast<std::int32_t>(line.text.size()) + 1;
  }
  return offsets;
}

// Behaviour that must be the same with either slice size: listings whose lines are at most 79
// characters long, carriage return included.
class BuildSliceTest : public testing::TestWithParam<SliceSchedule> {};

INSTANTIATE_TEST_SUITE_P(BothSliceSizes, BuildSliceTest, testing::Values(kSmallSlices, kLargeSlices), SliceName);

TEST_P(BuildSliceTest, ShortLineListingsGiveTheEntryStartsOfTheirLines) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
  };
  const std::string name79 = "FILENAME.ZIP" + std::string(66, ' ') + "\r";  // 79 characters with the CR
  const Case cases[] = {
      {"first line is an entry", {{"README.TXT  The read-me file\r", true}, {"FILENAME.ZIP  An archive\r", true}}},
      {"text before the first entry",
       {{"Files on this board, as of today\r", false}, {"\r", false}, {"", false}, {"README.TXT  notes\r", true}}},
      {"description lines",
       {{"README.TXT  The read-me file\r", true},
        {"    Version 2.0 of the notes\r", false},
        {"  V1.0 was the first\r", true},
        {"FILENAMEX.ZIP  nine-letter name\r", false},
        {".PROFILE  start-up file\r", true},
        {"           continued. here\r", false},
        {"no dot on this line\r", false}}},
      {"line feeds without carriage returns", {{"A.B", true}, {"C", false}, {"DDDDDDDD.E", true}, {"", false}}},
      {"lines of exactly 79 characters", {{name79, true}, {std::string(78, '-') + "\r", false}, {name79, true}}},
      {"zero bytes", {{std::string("AB\0C.TXT", 8), false}, {std::string("AB.\0CD", 6), true}, {"D.TXT", true}}},
      {"no entry at all", {{"just some text\r", false}, {"and more\r", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildOffsets(Join(c.lines), GetParam()), EntryOffsetsOf(c.lines));
  }
}

TEST_P(BuildSliceTest, ColouredNamesStartEntries) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"names coloured with ANSI",
       {{"\x1b[2J\x1b[1;36mFiles for downloading\x1b[0m\r", false},
        {"\x1b[1;33mFILENAME.ZIP\x1b[0m  \x1b[32m12345\x1b[0m  An archive\r", true},
        {"\x1b[0;37m              A description. line\r", false},
        {"\x1b[1;33mREADME.TXT\x1b[0m    The read-me\r", true},
        {"\x1b[1;33mFILENAMEX.ZIP\x1b[0m nine letters\r", false}}},
      {"names coloured with @X codes",
       {{"@X0FFiles for downloading\r", false},
        {"@X0EFILENAME.ZIP@X07  12345  An archive\r", true},
        {"@X07@X0BREADME.TXT@X07    The read-me\r", true},
        {"@X03              A description. line\r", false}}},
      {"codes in descriptions only",
       {{"PLAIN.ZIP  \x1b[31mred\x1b[0m and @X0Eyellow@X07 words\r", true},
        {"    \x1b[1mVersion 2.0\x1b[0m\r", false}}},
      {"things that only look like codes",
       {{"\x1bREADME.TXT  a lone ESC is one character\r", true},
        {"\x1b" "FILENAME.ZIP  and pushes this dot to 9\r", false},
        {"@XFILENAME.ZIP  @X without hex digits\r", false},
        {"@XREADME.TXT  @X and a name: dot at 8\r", true},
        {"@XBEFILENA.ZIP  @X and a name that begins with two hex digits is a code\r", true},
        {"\x1b(BREADME.TXT  ESC without [\r", false}}},
      {"a code that is not a colour",
       {{"\x1b[10C\x1b[KFILENAME.ZIP  moved right\r", true}, {"\x1b[sA.B\x1b[u\r", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildOffsets(Join(c.lines), GetParam()), EntryOffsetsOf(c.lines));
  }
}

TEST_P(BuildSliceTest, LastLineWithoutLineFeedIsExamined) {
  EXPECT_EQ(BuildOffsets("README.TXT\nA.B", GetParam()), (Offsets{0, 11}));
  EXPECT_EQ(BuildOffsets("X.Y", GetParam()), (Offsets{0}));
}

TEST_P(BuildSliceTest, EmptyListingIsDoneAtTheFirstSliceWithNoEntries) {
  std::istringstream stream(std::string(), std::ios::in | std::ios::binary);
  ListingIndex index;
  EXPECT_EQ(index.Open(UnwritableIndexPath(), &stream), Pending);
  index.BuildSlice(GetParam());
  EXPECT_EQ(index.GetState(), Done);
  EXPECT_EQ(index.GetCount(), 0);
  EXPECT_EQ(index.GetListingLength(), 0);
  index.BuildSlice(GetParam());
  EXPECT_EQ(index.GetState(), Done) << "further slices do nothing";
  EXPECT_EQ(index.GetCount(), 0);
}

TEST(ListingStateTest, OnlyDoneAndTooLargeAreFinished) {
  const struct {
    ListingState state;
    bool finished;
  } cases[] = {{Done, true}, {TooLarge, true}, {Pending, false}, {Stale, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state);
    EXPECT_EQ(IsFinished(c.state), c.finished);
  }
}

TEST(PercentOfListingTest, PercentBeforeTheOffsetInSixtyFourBits) {
  const struct {
    std::int32_t offset;
    std::int32_t length;
    std::int32_t percent;
  } cases[] = {
      {0, 0, 0}, {5, 0, 0}, {0, 100, 0}, {50, 200, 25}, {199, 200, 99}, {200, 200, 100},
      {kLargestListing - 1, kLargestListing, 99}, {kLargestListing / 2, kLargestListing, 49},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " of " << c.length);
    EXPECT_EQ(PercentOfListing(c.offset, c.length), c.percent);
  }
}

TEST(BuildSliceSmallTest, PercentDoneFollowsTheLastEntryFound) {
  // Ten entries of 40 bytes: each small slice reads 80 bytes and on to the end of the line it cut,
  // three entries, until the last slice finds the tenth and a further one the end.
  std::string listing;
  for (int n = 0; n < 10; ++n) listing += "F" + std::to_string(n) + ".ZIP" + std::string(33, ' ') + "\n";
  ASSERT_EQ(listing.size(), 400u);
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  EXPECT_EQ(index.PercentDone(), 0) << "nothing found yet";
  std::vector<std::int32_t> percents;
  while (!IsFinished(index.GetState())) {
    index.BuildSlice(kSmallSlices);
    percents.push_back(index.PercentDone());
  }
  // The last entry found after each slice begins at 80, 200, 320 and 360 of 400 bytes.
  EXPECT_EQ(percents, (std::vector<std::int32_t>{20, 50, 80, 90, 90}));
}

TEST_P(BuildSliceTest, ShortReadSetsDoneOnlyAtTheNextCall) {
  const std::string listing = "README.TXT  a short listing\r\nB.ZIP\r\n";  // 36 bytes, less than either slice
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  index.BuildSlice(GetParam());
  EXPECT_NE(index.GetState(), Done);
  EXPECT_EQ(Elements(index), (Offsets{0, 29}));
  EXPECT_EQ(index.GetListingLength(), 36);
  index.BuildSlice(GetParam());
  EXPECT_EQ(index.GetState(), Done);
  EXPECT_EQ(Elements(index), (Offsets{0, 29}));
}

TEST_P(BuildSliceTest, ManyShortLinesAcrossManySlices) {
  // About 150 KB of entry lines, description lines, blank lines and 79-character lines, so that
  // large slices end in mid-listing too.
  std::mt19937 random(1234);
  std::vector<Line> lines;
  for (int n = 0; n < 4000; ++n) {
    const int kind = static_cast<int>(random() % 6);
    std::string number = std::to_string(n);
    switch (kind) {
      case 0:
        lines.push_back({"F" + number + ".ZIP     " + std::string(random() % 50, 'd') + "\r", true});
        break;
      case 1:  // dot at 8
        lines.push_back({"FILE" + std::string(4 - std::min<std::size_t>(4, number.size()), '0') +
                             number.substr(0, 4) + ".TXT" + std::string(66, '=') + "\r",
                         true});
        break;
      case 2:  // indented description: its first dot is far right
        lines.push_back({std::string(9 + random() % 20, ' ') + "desc " + number + ". more\r", false});
        break;
      case 3:
        lines.push_back({"\r", false});
        break;
      case 4:  // exactly 79 characters with the CR, dot at 9
        lines.push_back({"FILENAMEX.ZIP" + std::string(65, '#') + "\r", false});
        break;
      default:  // no dot
        lines.push_back({std::string(random() % 79, 'w'), false});
        break;
    }
  }
  for (const Line& line : lines) ASSERT_LE(line.text.size(), 79u);
  const std::string listing = Join(lines);
  ASSERT_GT(listing.size(), 3u * kLargeSliceBytes);
  EXPECT_EQ(BuildOffsets(listing, GetParam()), EntryOffsetsOf(lines));
}

TEST(BuildSliceSmallTest, EachSmallSliceEndsAfterTheLineItCut) {
  // Ten-byte lines: the first slice reads 80 bytes (eight lines), then reads on through the ninth.
  std::string listing;
  for (int n = 0; n < 10; ++n) listing += "A.TXT" + std::to_string(1000 + n) + "\n";
  ASSERT_EQ(listing.size(), 100u);
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  index.BuildSlice(kSmallSlices);
  EXPECT_EQ(index.GetCount(), 9);
  EXPECT_EQ(index.GetState(), Pending);
  index.BuildSlice(kSmallSlices);  // the tenth line: 10 bytes, a short read
  EXPECT_EQ(index.GetCount(), 10);
  EXPECT_EQ(index.GetState(), Pending);
  index.BuildSlice(kSmallSlices);
  EXPECT_EQ(index.GetState(), Done);
  EXPECT_EQ(Elements(index), (Offsets{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST(BuildSliceSmallTest, SliceOfExactlyEightyBytesAtTheEnd) {
  const std::string listing = "README.TXT" + std::string(69, ' ') + "\n";  // 80 bytes
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  index.BuildSlice(kSmallSlices);
  EXPECT_EQ(index.GetState(), Pending) << "a full slice does not know it reached the end";
  EXPECT_EQ(Elements(index), (Offsets{0}));
  index.BuildSlice(kSmallSlices);
  EXPECT_EQ(index.GetState(), Done);
  EXPECT_EQ(Elements(index), (Offsets{0}));
}

TEST(BuildSliceLargeTest, LongLineInsideOneSliceIsExaminedInPiecesOf79) {
  // A 200-character line lies at 0..199 and is read as pieces at 0 (79), 79 (79) and 158 (42);
  // the line after it begins at 201.
  struct Case {
    const char* name;
    std::vector<int> dots;  // positions of dots in the long line
    Offsets expected;
  };
  const Case cases[] = {
      {"no dot", {}, {201}},
      {"dot at 3 of the first piece", {3}, {0, 201}},
      {"dot at 9 of the first piece", {9}, {201}},
      {"dot at 5 of the second piece", {79 + 5}, {79, 201}},
      {"dot at 8 of the second piece", {79 + 8}, {79, 201}},
      {"dot at 9 of the second piece", {79 + 9}, {201}},
      {"dot at 0 of the third piece", {158}, {158, 201}},
      {"dot at 8 of the third piece", {158 + 8}, {158, 201}},
      {"dot at 9 of the third piece", {158 + 9}, {201}},
      {"dot as the last character", {199}, {201}},
      {"each piece judged by its own first dot", {3, 79 + 2, 79 + 20, 158 + 30}, {0, 79, 201}},
      {"a late dot in one piece does not hide the next", {60, 79 + 1}, {79, 201}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line(200, 'x');
    for (const int dot : c.dots) line[static_cast<std::size_t>(dot)] = '.';
    EXPECT_EQ(BuildOffsets(line + "\nEND.TXT\n", kLargeSlices), c.expected);
  }
}

TEST(BuildSliceLargeTest, ColourCodesAcrossA79CharacterPiece) {
  // A long line is still cut every 79 bytes, codes included; the codes that begin a piece are
  // passed over within that piece only, and a code cut by the piece's end is characters in both.
  struct Case {
    const char* name;
    std::string line;
    Offsets expected;  // the next line, END.TXT, begins right after the line's line feed
  };
  std::string codes76;
  while (codes76.size() < 76) codes76 += "\x1b[1m";
  const std::string x75(75, 'x');
  const Case cases[] = {
      {"codes fill the first piece up to a name that fits", codes76 + "A.B" + std::string(100, ' '), {0}},
      {"the name's dot falls into the next piece, which begins an entry of its own",
       codes76 + "ABC.D" + std::string(100, ' '), {79}},
      {"a code cut by the border: its tail begins the next piece as characters",
       x75 + "\x1b[1;33mAB.C" + std::string(100, ' '), {79}},
      {"the same, its dot at 9 of the next piece", x75 + "\x1b[1;33mABCDEF.G" + std::string(100, ' '), {}},
      {"codes that begin the next piece are passed over there",
       std::string(79, 'x') + "@X0E\x1b[1mFILENAME.ZIP" + std::string(100, ' '), {79}},
      {"a sequence that runs past the next piece is characters, and so is its tail",
       std::string(79, 'x') + "\x1b[" + std::string(79, '1') + "mA.B" + std::string(60, ' '), {158}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Offsets expected = c.expected;
    expected.push_back(static_cast<std::int32_t>(c.line.size()) + 1);
    EXPECT_EQ(BuildOffsets(c.line + "\nEND.TXT\n", kLargeSlices), expected);
  }
}

TEST(BuildSliceSmallTest, ColourCodesRightAtASliceBorder) {
  // Small slices of 80 bytes read on to the end of the line they cut, so short coloured lines are
  // examined whole wherever the borders fall.
  std::string listing;
  Offsets expected;
  for (int n = 0; n < 40; ++n) {
    expected.push_back(static_cast<std::int32_t>(listing.size()));
    listing += "\x1b[1;3" + std::to_string(n % 8) + "mF" + std::to_string(n) + ".ZIP\x1b[0m" +
               std::string(static_cast<std::size_t>(n % 13), ' ') + "\r\n";
    listing += "@X07  no entry\r\n";
  }
  EXPECT_EQ(BuildOffsets(listing, kSmallSlices), expected);
  EXPECT_EQ(BuildOffsets(listing, kLargeSlices), expected);
}

TEST(BuildSliceLargeTest, ZeroByteHidesTheRestOfItsPieceOnly) {
  // Pieces at 0 and 79 of a 120-character line; a zero byte in the first piece does not reach the second.
  std::string line(120, 'x');
  line[2] = '\0';
  line[5] = '.';
  line[79 + 4] = '.';
  EXPECT_EQ(BuildOffsets(line + "\n", kLargeSlices), (Offsets{79}));
}

TEST_P(BuildSliceTest, SeventyNineCharactersAndACarriageReturnAreTwoPieces) {
  const std::string visible(79, 'x');
  struct Case {
    const char* name;
    std::string listing;
    Offsets expected;
  };
  const Case cases[] = {
      // The piece at 79 holds only the CR; the next line begins after the line feed at 80.
      {"CR piece then an entry", visible + "\r\nREADME.TXT\r\n", {81}},
      {"a dot right after 79 characters is a piece of its own", visible + ".\r\n", {79}},
      {"a piece after 79 characters with its dot at 1", visible + "\r.TXT\r\n", {79}},
      {"a line feed right after 79 characters", visible + "\nA.TXT\n", {80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildOffsets(c.listing, GetParam()), c.expected);
  }
}

TEST(BuildSliceTest, WherePiecesOfALongLineBeginDependsOnTheSliceSize) {
  // One 169-character line, its first dot at 165.
  // Large: pieces at 0, 79 and 158; the dot is at 7 of the third piece: entry 158.
  // Small: the first slice reads 0..79 and reads on 79 characters (80..158); its pieces are at 0, 79
  // and 158 (one character). The second slice begins at 159, where the dot is at 6: entry 159.
  const std::string listing = std::string(165, 'a') + ".TXT\n";
  EXPECT_EQ(BuildOffsets(listing, kLargeSlices), (Offsets{158}));
  EXPECT_EQ(BuildOffsets(listing, kSmallSlices), (Offsets{159}));
}

TEST(BuildSliceTest, ReadOnConsumesALineFeedRightAfter79Characters) {
  // 0..79: 79 X and a line feed; 80..159: 79 Y and a line feed; 160..330: 166 z, ".ZIP", a line feed.
  // Small slices: the first reads 0..79, then reads on the 79 Y and consumes the line feed at 159 too,
  // so the second slice begins at 160: it reads 160..239 and reads on 240..318 (79 characters of the
  // long line). The third begins at 319, seven characters before the dot: entry 319. (Had the line
  // feed been left, the slices would have begun at 159 and 318, and the entry would be 318.)
  // Large slices: one slice; the long line's pieces are at 160, 239 and 318: entry 318.
  const std::string listing = std::string(79, 'X') + "\n" + std::string(79, 'Y') + "\n" + std::string(166, 'z') + ".ZIP\n";
  ASSERT_EQ(listing.size(), 331u);
  EXPECT_EQ(BuildOffsets(listing, kLargeSlices), (Offsets{318}));

  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  EXPECT_EQ(BuildToEnd(index, kSmallSlices), 4) << "three slices with text and one that reads nothing";
  EXPECT_EQ(Elements(index), (Offsets{319}));
}

TEST(BuildSliceTest, FullLargeSliceReadsOnToTheEndOfTheLine) {
  // The first large slice reads 32,687 bytes, which end inside the line that begins at 32,680; it
  // reads on through that line's line feed, so the line after it begins the second slice.
  std::string listing(32680, '\n');
  listing += "AB.C" + std::string(20, ' ') + "\n";  // 32680..32704, line feed at 32704
  listing += "DE.F\n";                              // 32705
  EXPECT_EQ(BuildOffsets(listing, kLargeSlices), (Offsets{32680, 32705}));

  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  index.BuildSlice(kLargeSlices);
  EXPECT_EQ(Elements(index), (Offsets{32680})) << "the first slice ends after the line it cut";
  index.BuildSlice(kLargeSlices);
  EXPECT_EQ(Elements(index), (Offsets{32680, 32705}));
}

TEST(BuildSliceTest, LongLineAtTheEndOfAFullLargeSlice) {
  // The first slice reads 0..32686 and then 79 more characters (32687..32765) of a line without a
  // line feed that begins at 32600. Its pieces: 32600, 32679, 32758 (8 characters, ending the slice).
  // The second slice begins at 32766, where a dot stands at 2: entry 32766. The 8-character piece at
  // 32758 holds no dot although the dot lies within nine characters of it.
  std::string listing(32600, '\n');
  std::string line(300, 'q');
  line[32768 - 32600] = '.';
  listing += line + "\n";
  EXPECT_EQ(BuildOffsets(listing, kLargeSlices), (Offsets{32766}));
}

TEST(BuildSliceSmallTest, BytesLeftInTheBufferByAnEarlierSliceAreNotExamined) {
  // The first slice (0..79 and the line "yyyy" read on) leaves ".GHI" at buffer positions 5..8; the
  // second slice holds only "AB", the listing's last two bytes, and is no entry start.
  const std::string listing = std::string("A\0CDE.GHI", 9) + std::string(70, 'x') + "\nyyyy\nAB";
  ASSERT_EQ(listing.size(), 87u);
  EXPECT_EQ(BuildOffsets(listing, kSmallSlices), Offsets{});
  EXPECT_EQ(BuildOffsets(listing, kLargeSlices), Offsets{});
}

TEST(BuildSliceTest, BuildReadsOnFromWhereThePreviousSliceStopped) {
  // Something else reading the stream between slices would break the build; the build itself keeps
  // its place even though a cut line leaves the stream failed.
  const std::string listing = std::string(200, 'a') + "\nB.TXT\n";
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  index.BuildSlice(kSmallSlices);  // 0..79 and 79 more: the line is cut, the stream's failbit is set
  index.BuildSlice(kSmallSlices);
  BuildToEnd(index, kSmallSlices);
  EXPECT_EQ(Elements(index), (Offsets{201}));
}

}  // namespace
