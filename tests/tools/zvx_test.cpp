// End-to-end tests of zvx: the real binary run on listings written here and on the real listings,
// checking its output, exit status and the index files it leaves behind.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_support/read_only_view.h"
#include "tests/tools/zvx_test_support.h"

namespace {

using namespace std::string_literals;
using zvx_test::Contains;
using zvx_test::DecodeIndexFile;
using zvx_test::Describe;
using zvx_test::Exited;
using zvx_test::IndexContent;
using zvx_test::IndexFileBytes;
using zvx_test::ModelEntryStarts;
using zvx_test::ReadBytes;
using zvx_test::RunOptions;
using zvx_test::RunResult;
using zvx_test::RunZvx;
using zvx_test::ScratchDir;
using zvx_test::WriteBytes;
namespace fs = std::filesystem;

// The two slice sizes the scan model is run with: the first stands for zvx's default build, the
// second for --small-slices. They have to match the sizes zvx itself reads with, because in lines
// longer than 79 characters the size decides where the examined pieces begin. The first long-line
// case below gives offsets 0, 201 with one and 0, 159, 201 with the other.
constexpr std::size_t kLargeSlice = 32687;
constexpr std::size_t kSmallSlice = 80;

// ---------------------------------------------------------------------------------------------
// Listings designed by the tests: each line with its own ending, and whether it starts an entry
// (judged by hand: its first "." within the first nine characters, before any zero byte).

struct ListingLine {
  // Holds the line's own ending and any zero byte inside it, because the offsets of all later
  // lines are summed from this size.
  std::string text;
  // Set by hand in the tables and not worked out from `text`, so the expected offsets do not rest
  // on any scanning code that could share a mistake with zvx.
  bool entryStart;
};

// A listing together with the answers expected for it. `lines` and `lineOffsets` share one index,
// the listing line; `entryOffsets` and `entryLines` share another, the entry number. Design fills
// all of them in one pass, so both offset lists ascend. Changing `bytes` or `lines` afterwards
// would leave the offsets behind.
struct DesignedListing {
  std::vector<ListingLine> lines;
  std::string bytes;
  std::vector<std::int32_t> lineOffsets;
  std::vector<std::int32_t> entryOffsets;
  std::vector<std::size_t> entryLines;  // line number of each entry's first line

  // Index files hold 32-bit numbers, so the length is narrowed here once; the designed listings
  // are far below that limit.
  std::int32_t Length() const { return static_cast<std::int32_t>(bytes.size()); }
  // The complete index file that zvx should write for this listing. With no entries it is still a
  // header, holding the length and a count of zero.
  std::string IndexBytes() const { return IndexFileBytes(Length(), entryOffsets); }
  // An entry's last byte: one before the next entry, or the listing length for the last entry.
  std::int32_t EntryEnd(std::size_t entry) const {
    // The two cases differ by one on purpose, as in zvx's output: an inner entry's end is its last
    // byte, the last entry's end is one past its last byte. In ShortLineListing entry 0 starts at
    // 20 and entry 1 at 70, so EntryEnd(0) is 69, while the last entry gives Length().
    return entry + 1 < entryOffsets.size() ? entryOffsets[entry + 1] - 1 : Length();
  }
  // Works with a half-open range and so takes the next entry's offset itself, not EntryEnd, which
  // would drop the final byte of every entry but the last. Entry 0 of ShortLineListing is bytes 20
  // up to but not including 70: 50 bytes, with its description line and both line endings.
  std::string EntryBytes(std::size_t entry) const {
    const std::int32_t from = entryOffsets[entry];
    const std::int32_t to = entry + 1 < entryOffsets.size() ? entryOffsets[entry + 1] : Length();
    return bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  }
  // The entry's first line as zvx prints it: without line feed and carriage return.
  std::string FirstLine(std::size_t entry) const {
    // `entry` counts entries, so it has to go through entryLines to reach a listing line; preamble
    // and description lines make the two numbers differ.
    std::string line = lines[entryLines[entry]].text;
    // The line feed has to go first, since only then is a carriage return the last character. The
    // empty checks are needed because back() on an empty string is undefined.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
};

// Turns a table of lines into a listing by joining the texts and noting where each line and each
// marked entry begins. An empty table is allowed and gives an empty listing without entries.
DesignedListing Design(std::vector<ListingLine> lines) {
  DesignedListing listing;
  listing.lines = std::move(lines);
  for (std::size_t i = 0; i < listing.lines.size(); ++i) {
    // Taken before the line's text is appended, so it is the position of the line's first byte: 0
    // for the first line, then 20 for the line after a first one of 18 characters, carriage return
    // and line feed.
    const auto offset = static_cast<std::int32_t>(listing.bytes.size());
    listing.lineOffsets.push_back(offset);
    if (listing.lines[i].entryStart) {
      listing.entryOffsets.push_back(offset);
      listing.entryLines.push_back(i);
    }
    listing.bytes += listing.lines[i].text;
  }
  return listing;
}

// Every line at most 79 characters, carriage return included, and longer than one small slice, so
// that the small-slice build crosses many slice borders.
DesignedListing ShortLineListing() {
  // The zero-byte line carries the `s` suffix because a plain literal would end at its first zero
  // byte when turned into a string. The last line has no line feed, so the final entry ends with
  // the listing. Entries 0, 1 and 2 begin at 20, 70 and 90; several tests below build altered
  // indexes from these first offsets.
  return Design({
      {"Files of the month\r\n", false},
      {"README.TXT  Read me first\r\n", true},             // "." at 6
      {"    Version 2.0 notes\r\n", false},                // "." at 13
      {"  V1.0 patch level\r\n", true},                    // "." at 4
      {"FILENAME.ZIP  archive of the month\n", true},      // "." at 8
      {"FILENAMEX.ZIP is not an entry\n", false},          // "." at 9
      {".PROFILE  shell start-up file\n", true},           // "." at 0
      {"\n", false},
      {"\r\n", false},
      {"X\0.ZIP  zero byte before the dot\n"s, false},    // the "." lies after a zero byte
      {"last.c\n", true},
      {std::string(78, '-') + "\r\n", false},              // 78 characters and a carriage return
      {std::string(79, '=') + "\n", false},                // exactly 79 characters
      {"TAB.TXT\tdescription after a tab\n", true},
      {"        .x  dot at position eight\n", true},
      {"final.doc  no line feed at the end", true},
  });
}

// Four entries behind a preamble, with upper- and lower-case text, bytes of 128 and above, and
// punctuation that differs from a letter-like byte by 32.
// A description line of 78 characters (the longest search text) without a ".".
const std::string kLongDescription = [] {
  // 25 characters to begin with, so the loop adds 53 letters: the alphabet twice and one more "a",
  // which makes 78.
  std::string line = "  Long description line: ";
  // Wraps from "z" back to "a", so that only letters are added. A "." here could matter to zvx's
  // scan, and the line has to stay a description of the entry before it.
  for (char c = 'a'; line.size() < 78; c = c == 'z' ? 'a' : static_cast<char>(c + 1)) line += c;
  return line;
}();

DesignedListing SearchListing() {
  return Design({
      {"Disk magazine archive\r\n", false},
      {"DISK1.ZIP  Disk utilities, disk copy\r\n", true},
      {"  more about DISK here\r\n", false},
      {"EDIT.TXT  editor for aaab files [beta]\r\n", true},
      {kLongDescription + "\r\n", false},
      {"CAF\x90.ARC  caf\x90 menus @home\r\n", true},
      {"ZAP.COM   diSk zapper\n", true},
      {"trailing notes\n", false},
  });
}

// Ends every line with a line feed, the last one too, as zvx prints its results. No lines give an
// empty string, which is the expected output of a search without hits.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Every path under `root`, with the target of each symbolic link, the bytes of each regular file and
// its modification time: two equal snapshots mean nothing was created, removed or written.
std::set<std::string> Snapshot(const fs::path& root) {
  std::set<std::string> entries;
  // The iterator does not descend into symbolic links to directories, so a link is recorded as a
  // link and what it leads to is not listed a second time.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    std::string entry = path.string();
    // Asked before is_regular_file, which follows links: the other way round, a link to a file
    // would be recorded as if it were that file, and replacing the link by a copy could go
    // unnoticed.
    if (it->is_symlink()) {
      entry += " -> " + fs::read_symlink(path).string();
    } else if (it->is_regular_file()) {
      // Bytes and time are both needed: a file rewritten with the same bytes shows only in its
      // time. Directories, pipes and sockets match neither branch and are recorded by path alone,
      // so pipes are not opened here.
      entry += " = " + ReadBytes(path) + " @" + std::to_string(zvx_test::ModificationTime(path));
    }
    entries.insert(entry);
  }
  return entries;
}

enum class Slices { kLarge, kSmall };

// Supplies the last part of the test names, so each value needs a name of its own made of letters
// and digits.
std::string SlicesName(const testing::TestParamInfo<Slices>& info) {
  return info.param == Slices::kLarge ? "LargeSlices" : "SmallSlices";
}

std::vector<std::string> WithSlices(Slices slices, std::vector<std::string> words) {
  // Index 1 puts the option after the command word and before everything else: {"search",
  // "--offsets", "list.txt", "disk"} becomes search --small-slices --offsets list.txt disk.
  // `words` must therefore hold at least the command. It is a copy, so the caller's list stays as
  // it was.
  if (slices == Slices::kSmall) words.insert(words.begin() + 1, "--small-slices");
  return words;
}

// ---------------------------------------------------------------------------------------------
// zvx index

class ZvxIndexTest : public testing::TestWithParam<Slices> {};

TEST_P(ZvxIndexTest, WritesLengthCountAndEntryOffsets) {
  struct Case {
    const char* name;
    DesignedListing listing;
  };
  const std::vector<Case> cases = {
      {"lines of every kind", ShortLineListing()},
      {"empty listing", Design({})},
      {"no entry starts", Design({{"just a title\n", false}, {"and no dots at all\n", false}})},
      {"one entry, no line feed", Design({{"A.B", true}})},
      {"entry after a preamble", Design({{"Area 1 Games\r\n", false}, {"PACMAN.ZIP 12k\r\n", true}})},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir dir;
    WriteBytes(dir / "list.txt", test.listing.bytes);
    const RunResult run = RunZvx(WithSlices(GetParam(), {"index", "list.txt"}), {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_TRUE(Contains(run.out, std::to_string(test.listing.entryOffsets.size()) + " entries")) << run.out;
    ASSERT_TRUE(fs::exists(dir / "list.zvx"));
    EXPECT_EQ(ReadBytes(dir / "list.zvx"), test.listing.IndexBytes());
    EXPECT_EQ(ReadBytes(dir / "list.txt"), test.listing.bytes) << "the listing is never written";

    // The index just written is valid, a listing without entries included.
    const RunResult check = RunZvx({"check", "list.txt"}, {dir.Path()});
    EXPECT_EQ(check.out, "Done\n") << Describe(check);
    EXPECT_TRUE(Exited(check, 0)) << Describe(check);
  }
}

TEST_P(ZvxIndexTest, ValidIndexIsLeftAloneUnlessForced) {
  const DesignedListing listing = ShortLineListing();
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  const fs::path index = dir / "list.zvx";

  // The true index, dated in the past: neither its bytes nor its date may change.
  WriteBytes(index, listing.IndexBytes());
  // The date is pushed back because a rewrite moments after WriteBytes could otherwise leave a
  // time too close to tell apart. Bytes alone would not show a rewrite, as a correct build gives
  // the same ones.
  zvx_test::SetOldModificationTime(index);
  // Read back once and compared again after later calls of SetOldModificationTime, so the test
  // relies on that helper setting the same time on every call.
  const std::int64_t oldTime = zvx_test::ModificationTime(index);
  RunResult run = RunZvx(WithSlices(GetParam(), {"index", "list.txt"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(ReadBytes(index), listing.IndexBytes());
  EXPECT_EQ(zvx_test::ModificationTime(index), oldTime);

  // A sound index with other offsets, each beginning an entry start, is valid too, so it stays as
  // it is...
  const std::string soundButWrong =
      IndexFileBytes(listing.Length(), {listing.entryOffsets[0] + 1, listing.entryOffsets[2]});
  // The offsets stored here are 21 and 90. Offset 21 is the second letter of README.TXT, where the
  // "." is still within nine characters (at 5 instead of 6), and 90 is the true start of
  // FILENAME.ZIP. An index is thus accepted although it skips entries and points inside a line:
  // its validity does not prove it complete.
  WriteBytes(index, soundButWrong);
  zvx_test::SetOldModificationTime(index);
  run = RunZvx(WithSlices(GetParam(), {"index", "list.txt"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(ReadBytes(index), soundButWrong);
  EXPECT_EQ(zvx_test::ModificationTime(index), oldTime);

  // ...until --force rebuilds it from the listing.
  run = RunZvx(WithSlices(GetParam(), {"index", "--force", "list.txt"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(ReadBytes(index), listing.IndexBytes());
  // A later date shows that the file was really written by the forced run.
  EXPECT_GT(zvx_test::ModificationTime(index), oldTime);

  // --force on the true index writes it again: same bytes, new date.
  zvx_test::SetOldModificationTime(index);
  // The index was aged again just before this, so only a write by this very run can bring its date
  // past oldTime.
  run = RunZvx(WithSlices(GetParam(), {"index", "--force", "list.txt"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(ReadBytes(index), listing.IndexBytes());
  EXPECT_GT(zvx_test::ModificationTime(index), oldTime);
}

TEST_P(ZvxIndexTest, RebuildsStaleIndex) {
  const DesignedListing listing = ShortLineListing();
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  // The offsets are the right ones and only the stored length is one too high, so the length alone
  // has to make the index stale. No --force is given: a stale index is rebuilt without it.
  WriteBytes(dir / "list.zvx", IndexFileBytes(listing.Length() + 1, listing.entryOffsets));
  const RunResult run = RunZvx(WithSlices(GetParam(), {"index", "list.txt"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(ReadBytes(dir / "list.zvx"), listing.IndexBytes());
}

TEST_P(ZvxIndexTest, SeveralListingsInOneCallAndAMissingOne) {
  const DesignedListing first = ShortLineListing();
  const DesignedListing second = SearchListing();
  ScratchDir dir;
  WriteBytes(dir / "first.txt", first.bytes);
  WriteBytes(dir / "second.txt", second.bytes);
  // The missing listing stands between two good ones to show that zvx goes on after a failure:
  // second.txt still gets its index, and the failure is remembered in the exit status, 2.
  const RunResult run = RunZvx(WithSlices(GetParam(), {"index", "first.txt", "missing.txt", "second.txt"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "missing.txt")) << run.err;
  EXPECT_EQ(ReadBytes(dir / "first.zvx"), first.IndexBytes());
  EXPECT_EQ(ReadBytes(dir / "second.zvx"), second.IndexBytes());
  EXPECT_FALSE(fs::exists(dir / "missing.zvx"));

  // The same two listings without the missing one end with 0, so the 2 above came from missing.txt
  // alone. --force makes zvx build both again instead of finding them up to date.
  const RunResult both = RunZvx(WithSlices(GetParam(), {"index", "--force", "first.txt", "second.txt"}), {dir.Path()});
  EXPECT_TRUE(Exited(both, 0)) << Describe(both);
}

TEST_P(ZvxIndexTest, DirectoryAsListingIsAnError) {
  ScratchDir dir;
  fs::create_directory(dir / "lists");
  WriteBytes(dir / "lists" / "inside.txt", "A.B\n");
  // The file inside the directory is part of the snapshot too, so an index made for inside.txt
  // would be noticed as well as one beside the directory.
  const auto before = Snapshot(dir.Path());
  const RunResult run = RunZvx(WithSlices(GetParam(), {"index", "lists"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "lists")) << run.err;
  EXPECT_EQ(Snapshot(dir.Path()), before) << "no index file for a directory";
}

// Where every line is at most 79 characters, the slice size cannot change where a line begins.
TEST_P(ZvxIndexTest, ShortLinesGiveTheSameIndexAtBothSliceSizes) {
  const DesignedListing listing = ShortLineListing();
  // More than 240 bytes, so the small-slice build has to cross at least three borders. With a
  // shorter listing the test would pass without having tried what it is about.
  ASSERT_GT(listing.bytes.size(), 3 * kSmallSlice);
  for (const ListingLine& line : listing.lines) {
    // Takes off the line feed but leaves a carriage return in the count, because zvx's pieces of
    // 79 characters count it too: 78 dashes and a carriage return make exactly 79.
    const std::size_t characters = line.text.size() - (line.text.ends_with('\n') ? 1 : 0);
    ASSERT_LE(characters, 79u) << line.text;
  }
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  const RunResult run = RunZvx(WithSlices(GetParam(), {"index", "list.txt"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(ReadBytes(dir / "list.zvx"), listing.IndexBytes());
}

// Runs every ZvxIndexTest once per slice size. Without this line the tests declared with TEST_P
// would have no parameter to run with.
INSTANTIATE_TEST_SUITE_P(BothSliceSizes, ZvxIndexTest, testing::Values(Slices::kLarge, Slices::kSmall), SlicesName);

// A long physical line is examined in pieces of 79 characters counted from where its reading began,
// and a small-slice build begins reading in the middle of such a line. The expected offsets are
// worked out by hand below; the scan model of the support file must agree with them too.
TEST(ZvxIndexLongLines, SmallSlicesCutLongLinesElsewhere) {
  struct Case {
    const char* name;
    std::string listing;
    // Expected offsets for each slice size, written out as numbers so that neither zvx nor the
    // model has a part in them.
    std::vector<std::int32_t> large;
    std::vector<std::int32_t> small;
  };
  std::vector<Case> cases;
  {
    // Line 0: 200 characters, "." at 1 and at 167, line feed at 200; line 1 "B.TXT short" at 201.
    // Large (one slice): pieces of line 0 at 0, 79, 158 (up to the line feed); in the piece at 158
    // the "." stands at 9: no entry. Offsets 0, 201.
    // Small: slice 0..79 and read-on of 79 characters, 80..158, stopped before byte 159 (no line
    // feed there); pieces at 0, 79, 158 (one character). The next slice starts at 159: its piece has
    // the "." at 8, an entry. Offsets 0, 159, 201.
    std::string line0 = "A.TXT" + std::string(195, 'x');
    line0[167] = '.';
    cases.push_back({"200-character line", line0 + "\nB.TXT short\n", {0, 201}, {0, 159, 201}});
  }
  {
    // Line 0: 159 characters ("." at 1), line feed at 159. Line 1 at 160: 300 characters, "." at 161
    // and at 326, line feed at 460. Line 2 "C.TXT end" at 461.
    // Large: pieces of line 1 at 160, 239, 318, 397; the "." at 326 is at 8 of the piece at 318.
    // Offsets 0, 160, 318, 461.
    // Small: slice 0..79, read-on 80..158 (79 characters) and the line feed right after them, which
    // is consumed, so the next slice starts at 160 (not at the line feed). Slice 160..239, read-on
    // 240..318, stopped before 319; pieces at 160, 239, 318. The next slice starts at 319, whose piece
    // has the "." at 7. Offsets 0, 160, 319, 461. (Had the line feed at 159 been left for the next
    // slice, every later slice would start one byte earlier and give 318.)
    const std::string line0 = "A.TXT" + std::string(154, 'x');
    std::string line1 = "B.TXT" + std::string(295, 'x');
    // The comment above counts from the start of the listing and line1 from its own start at 160,
    // hence the subtraction: listing offset 326 is character 166 of the line.
    line1[326 - 160] = '.';
    cases.push_back({"line feed right after a 79-character read-on", line0 + "\n" + line1 + "\nC.TXT end\n",
                     {0, 160, 318, 461}, {0, 160, 319, 461}});
  }
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto length = static_cast<std::int32_t>(test.listing.size());
    // The model is held against the hand-worked numbers before zvx is. The tests on random bytes
    // and on the real listings have only the model to compare with, so their worth rests on these
    // two checks.
    EXPECT_EQ(ModelEntryStarts(test.listing, kLargeSlice), test.large) << "model, large slices";
    EXPECT_EQ(ModelEntryStarts(test.listing, kSmallSlice), test.small) << "model, small slices";

    ScratchDir dir;
    WriteBytes(dir / "list.txt", test.listing);
    RunResult run = RunZvx({"index", "list.txt"}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_EQ(ReadBytes(dir / "list.zvx"), IndexFileBytes(length, test.large)) << "large slices";
    // Needs --force, since the large-slice index just written matches the listing and would be
    // left in place. In the first case that would keep 0, 201 where 0, 159, 201 is expected.
    run = RunZvx({"index", "--small-slices", "--force", "list.txt"}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_EQ(ReadBytes(dir / "list.zvx"), IndexFileBytes(length, test.small)) << "small slices";
  }
}

// The index is named from the listing's absolute path with "." and ".." resolved, cut at the first
// "." of the file name: a dotted folder keeps the index beside the listing.
TEST(ZvxIndexPath, NamedFromTheNormalisedAbsolutePath) {
  struct Case {
    const char* listing;            // where the listing lies, under the scratch directory
    const char* workingDirectory;   // under the scratch directory
    std::string argument;           // as given to zvx ("@" stands for the scratch directory)
    const char* index;              // where the index must appear
  };
  const std::vector<Case> cases = {
      {"list.txt", "", "list.txt", "list.zvx"},
      {"list.txt", "", "./list.txt", "list.zvx"},
      {"list.txt", "", "./sub/../list.txt", "list.zvx"},
      {"list.txt", "", "sub/../list.txt", "list.zvx"},
      {"list.txt", "", "sub/./../list.txt", "list.zvx"},
      {"list.txt", "", ".//sub//..//list.txt", "list.zvx"},
      {"list.txt", "sub", "../list.txt", "list.zvx"},
      {"list.txt", "sub", "./../sub/../list.txt", "list.zvx"},
      {"list.txt", "", "@/./list.txt", "list.zvx"},
      {"list.txt", "", "@/sub/../list.txt", "list.zvx"},
      {"LISTING", "", "./LISTING", "LISTING.zvx"},
      {"LISTING", "sub", "../LISTING", "LISTING.zvx"},
      {"sub/files.bbs", "sub", "./files.bbs", "sub/files.zvx"},
      {"bbs.dir/files.txt", "", "bbs.dir/files.txt", "bbs.dir/files.zvx"},
      {"bbs.dir/files.txt", "bbs.dir", "./files.txt", "bbs.dir/files.zvx"},
      {"bbs.dir/files.txt", "sub", "../bbs.dir/./files.txt", "bbs.dir/files.zvx"},
      {"fylex-0.1/lists/FILES.TXT", "fylex-0.1", "lists/FILES.TXT", "fylex-0.1/lists/FILES.zvx"},
      {".local/ALLFILES", "", ".local/ALLFILES", ".local/ALLFILES.zvx"},
      {".local/.allfiles.txt", ".local", ".allfiles.txt", ".local/.allfiles.zvx"},
      {".local/.allfiles", "sub", "../.local/.allfiles", ".local/.allfiles.zvx"},
  };
  const DesignedListing listing = ShortLineListing();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.argument + " from " + test.workingDirectory);
    ScratchDir dir;
    // Made for every case, because arguments such as sub/../list.txt pass through it and the
    // system resolves each part of a path on the way.
    fs::create_directories(dir / "sub");
    fs::create_directories((dir / test.listing).parent_path());
    WriteBytes(dir / test.listing, listing.bytes);
    std::string argument = test.argument;
    // Puts the scratch directory's path in place of the "@", which gives absolute arguments that
    // still hold "." and ".." parts, such as <scratch>/sub/../list.txt.
    if (argument.starts_with("@")) argument = dir.Path() + argument.substr(1);
    const auto before = Snapshot(dir.Path());

    const RunResult run = RunZvx({"index", argument}, {dir / test.workingDirectory});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    const fs::path index = dir / test.index;
    ASSERT_TRUE(fs::is_regular_file(index)) << index;
    EXPECT_EQ(ReadBytes(index), listing.IndexBytes());
    std::set<std::string> added;
    const auto after = Snapshot(dir.Path());
    // Both snapshots are sorted sets, as set_difference requires. A changed file counts as added
    // too, because its new bytes or date give a different entry. A single addition therefore also
    // means that the listing was not rewritten.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
    ASSERT_EQ(added.size(), 1u) << "exactly one new file, the index";
    // The " = " appears only for regular files, so an index made as a link or a directory would
    // fail here even with the right path.
    EXPECT_TRUE(added.begin()->starts_with(index.string() + " = ")) << *added.begin();

    // The other commands find the same index.
    const RunResult check = RunZvx({"check", argument}, {dir / test.workingDirectory});
    EXPECT_EQ(check.out, "Done\n") << Describe(check);
  }
}

// Names with spaces, quotes, shell characters and a leading dash reach zvx as they are; "--" ends
// the options.
TEST(ZvxIndexPath, OddCharactersInTheListingName) {
  // The arguments are meant to reach zvx as they stand, so "$HOME" and "$x" have to stay
  // unexpanded in both the folder and the file name.
  const DesignedListing listing = SearchListing();
  ScratchDir dir;
  fs::create_directory(dir / "odd dir $HOME");
  const std::string name = "-list name's \"$x\" *;|&.txt";
  const fs::path here = dir / "odd dir $HOME";
  WriteBytes(here / name, listing.bytes);

  RunResult run = RunZvx({"index", "--", name}, {here});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(ReadBytes(here / "-list name's \"$x\" *;|&.zvx"), listing.IndexBytes());
  run = RunZvx({"check", "--", name}, {here});
  EXPECT_EQ(run.out, "Done\n") << Describe(run);
  // The "--" also covers the search text: "-disk" is looked for as text and not found, which gives
  // 1. Read as an option it would give 2.
  run = RunZvx({"search", "--offsets", "--", name, "-disk"}, {here});
  EXPECT_TRUE(Exited(run, 1)) << Describe(run);
  run = RunZvx({"search", "--", name, "zapper"}, {here});
  EXPECT_EQ(run.out, listing.FirstLine(3) + "\n") << Describe(run);
  run = RunZvx({"show", "--", name, "3"}, {here});
  EXPECT_EQ(run.out, listing.EntryBytes(3)) << Describe(run);
  // Run last, when a valid index exists already, so the 2 cannot come from trouble with the index
  // or the file.
  run = RunZvx({"index", name}, {here});
  EXPECT_TRUE(Exited(run, 2)) << "without --, the name reads as an option";
}

// ".." after a symbolic link to a directory leads out of the link's target, not back to where the
// link lies; the index belongs beside the listing actually read, not beside a namesake.
TEST(ZvxIndexPath, DotDotAfterALinkedDirectoryNamesTheListingRead) {
  ScratchDir dir;
  fs::create_directories(dir / "here");
  fs::create_directories(dir / "there" / "deep");
  // `here/linked` leads to there/deep, so linked/../list.txt is there/list.txt to the system.
  // Dropping "linked/.." as plain text would give here/list.txt, another file that also exists.
  fs::create_directory_symlink(dir / "there" / "deep", dir / "here" / "linked");
  // Two listings of the same length with different entries.
  const std::string hereBytes = "A.TXT one\nB.TXT two\n";
  // 6 bytes, then 9, then 5: entries at 0 and 15 in a listing of 20. The other listing has the
  // same length but entries at 0 and 10.
  const std::string thereBytes = "A.TXT\nno entry\nB.XY\n";
  // With equal lengths, the length stored in an index cannot tell which of the two listings it was
  // made for, so it is no help against an index put beside the wrong one.
  ASSERT_EQ(hereBytes.size(), thereBytes.size());
  WriteBytes(dir / "here" / "list.txt", hereBytes);
  WriteBytes(dir / "there" / "list.txt", thereBytes);
  const auto length = static_cast<std::int32_t>(thereBytes.size());

  const RunResult run = RunZvx({"index", "linked/../list.txt"}, {dir / "here"});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_FALSE(fs::exists(dir / "here" / "list.zvx")) << "the index of there/list.txt was put beside here/list.txt";
  // The listing that was not indexed still shows its own entries.
  const RunResult show = RunZvx({"show", "list.txt", "1"}, {dir / "here"});
  // Entry 1 begins at 10 here. With the other listing's offsets the output would begin at 15, in
  // the middle of this line.
  EXPECT_EQ(show.out, "B.TXT two\n") << Describe(show);
  ASSERT_TRUE(fs::exists(dir / "there" / "list.zvx"));
  EXPECT_EQ(ReadBytes(dir / "there" / "list.zvx"), IndexFileBytes(length, {0, 15}));
}

// A listing of 2 GiB or more cannot be indexed with 32-bit offsets: an error, and no index file.
TEST(ZvxIndexLimits, ListingOfTwoGibibytesIsRefused) {
  ScratchDir dir;
  const fs::path big = dir / "big.txt";
  WriteBytes(big, "A.TXT first entry\n");
  std::error_code error;
  fs::resize_file(big, std::uintmax_t{1} << 31, error);  // sparse: takes no space
  // Not every file system allows files of this size, so the test is skipped there and does not
  // fail.
  if (error) GTEST_SKIP() << "cannot make a sparse 2 GiB file here: " << error.message();
  // 2 to the power 31 is 2,147,483,648, one more than the largest signed 32-bit number. Each
  // command has to refuse such a length before using it, with an empty standard output and without
  // leaving an index file, not even when --force asks for one.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"index", "big.txt"}, {"index", "--small-slices", "--force", "big.txt"}, {"check", "big.txt"},
           {"search", "big.txt", "first"}, {"show", "big.txt", "0"}}) {
    SCOPED_TRACE(words.front());
    const RunResult run = RunZvx(words, {dir.Path()});
    EXPECT_TRUE(Exited(run, 2)) << Describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, "big.txt")) << run.err;
    EXPECT_FALSE(fs::exists(dir / "big.zvx"));
  }
}

// ---------------------------------------------------------------------------------------------
// zvx check

TEST(ZvxCheck, ReportsTheStateOfTheIndexFileAndChangesNothing) {
  const DesignedListing listing = ShortLineListing();
  const std::int32_t length = listing.Length();
  const std::vector<std::int32_t>& offsets = listing.entryOffsets;
  // The altered lists below use offsets 1 and 2, so three entries are the least that will do.
  ASSERT_GE(offsets.size(), 3u);
  struct Case {
    const char* name;
    std::function<void(const fs::path& list, const fs::path& index)> prepare;
    const char* state;
  };
  // Makes a step that writes the given bytes to the index path. `bytes` is captured by value
  // because the step is stored in the table and runs long after indexOf has returned.
  const auto indexOf = [](std::string bytes) { return [bytes](const fs::path&, const fs::path& at) { WriteBytes(at, bytes); }; };
  const std::string good = listing.IndexBytes();
  // Each of the following lists breaks a single rule: offsets must ascend, must not repeat, must
  // lie below the listing length and must not be negative. All else stays right, so a "Stale" can
  // be traced to that one rule.
  std::vector<std::int32_t> swapped = offsets;
  std::swap(swapped[1], swapped[2]);
  std::vector<std::int32_t> repeated = offsets;
  repeated[2] = repeated[1];
  std::vector<std::int32_t> atEnd = offsets;
  // The listing length is one past the last byte, the smallest offset that is too large.
  atEnd.back() = length;
  std::vector<std::int32_t> negative = offsets;
  negative[0] = -1;
  // The file sizes matter in several cases: one offset short means four bytes fewer than the count
  // promises. The negative count keeps the first four bytes, the length, and stores four FF bytes
  // after them, -1 as a signed number. Offsets 0, 5 and 6 are in order and in range, and are
  // refused only because no "." follows soon enough.
  const std::vector<Case> cases = {
      {"no index file", [](const fs::path&, const fs::path&) {}, "Pending"},
      {"valid index", indexOf(good), "Done"},
      {"sound index with other offsets, each an entry start",
       indexOf(IndexFileBytes(length, {offsets[0] + 1, offsets[2]})), "Done"},
      {"sound index with offsets that begin no entry", indexOf(IndexFileBytes(length, {0, 5, 6})), "Stale"},
      {"listing grown by a byte", [&](const fs::path& list, const fs::path& at) {
         WriteBytes(at, good);
         WriteBytes(list, listing.bytes + "\n");
       }, "Stale"},
      {"listing shrunk by a byte", [&](const fs::path& list, const fs::path& at) {
         WriteBytes(at, good);
         WriteBytes(list, listing.bytes.substr(0, listing.bytes.size() - 1));
       }, "Stale"},
      {"index truncated by a byte", indexOf(good.substr(0, good.size() - 1)), "Stale"},
      {"index one byte longer", indexOf(good + "\0"s), "Stale"},
      {"index one offset short", indexOf(good.substr(0, good.size() - 4)), "Stale"},
      {"count of zero", indexOf(IndexFileBytes(length, {})), "Stale"},
      {"negative count", indexOf(IndexFileBytes(length, {}).substr(0, 4) + "\xFF\xFF\xFF\xFF"), "Stale"},
      {"offsets out of order", indexOf(IndexFileBytes(length, swapped)), "Stale"},
      {"offset repeated", indexOf(IndexFileBytes(length, repeated)), "Stale"},
      {"offset at the listing length", indexOf(IndexFileBytes(length, atEnd)), "Stale"},
      {"negative offset", indexOf(IndexFileBytes(length, negative)), "Stale"},
      {"header cut short", indexOf(good.substr(0, 6)), "Stale"},
      {"empty index file", indexOf(""), "Stale"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir dir;
    WriteBytes(dir / "list.txt", listing.bytes);
    test.prepare(dir / "list.txt", dir / "list.zvx");
    // Both files are aged before the snapshot, so that a write by zvx changes a recorded date even
    // if the bytes come out the same.
    if (fs::exists(dir / "list.zvx")) zvx_test::SetOldModificationTime(dir / "list.zvx");
    zvx_test::SetOldModificationTime(dir / "list.txt");
    const auto before = Snapshot(dir.Path());

    const RunResult run = RunZvx({"check", "list.txt"}, {dir.Path()});
    EXPECT_EQ(run.out, std::string(test.state) + "\n") << Describe(run);
    // "Pending" and "Stale" both give 1, an answer and not a failure. 2 is kept for listings that
    // cannot be read.
    EXPECT_TRUE(Exited(run, std::string(test.state) == "Done" ? 0 : 1)) << Describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Snapshot(dir.Path()), before) << "check creates and writes nothing";
  }
}

TEST(ZvxCheck, SeveralListingsEachWithItsName) {
  const DesignedListing listing = ShortLineListing();
  ScratchDir dir;
  fs::create_directory(dir / "sub");
  WriteBytes(dir / "done.txt", listing.bytes);
  WriteBytes(dir / "done.zvx", listing.IndexBytes());
  WriteBytes(dir / "sub" / "pending.txt", listing.bytes);
  WriteBytes(dir / "stale.txt", listing.bytes);
  // Too short by one in the stored length, where the rebuild test above has it too long by one:
  // any difference makes the index stale.
  WriteBytes(dir / "stale.zvx", IndexFileBytes(listing.Length() - 1, listing.entryOffsets));
  WriteBytes(dir / "also-done.txt", listing.bytes);
  WriteBytes(dir / "also-done.zvx", listing.IndexBytes());
  const auto before = Snapshot(dir.Path());

  // With several listings each line has the state, a tab and the name as it was given:
  // "./stale.txt" keeps its "./". One listing that is not Done is enough for exit status 1.
  RunResult run = RunZvx({"check", "done.txt", "sub/pending.txt", "./stale.txt"}, {dir.Path()});
  EXPECT_EQ(run.out, "Done\tdone.txt\nPending\tsub/pending.txt\nStale\t./stale.txt\n") << Describe(run);
  EXPECT_TRUE(Exited(run, 1)) << Describe(run);

  run = RunZvx({"check", "done.txt", "also-done.txt"}, {dir.Path()});
  EXPECT_EQ(run.out, "Done\tdone.txt\nDone\talso-done.txt\n") << Describe(run);
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);

  // With a single listing the state stands alone on its line, without tab and name. Scripts that
  // read this output have to expect both forms.
  run = RunZvx({"check", "also-done.txt"}, {dir.Path()});
  EXPECT_EQ(run.out, "Done\n") << Describe(run);
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);

  EXPECT_EQ(Snapshot(dir.Path()), before) << "check creates and writes nothing";
}

TEST(ZvxCheck, MissingListingIsAnError) {
  ScratchDir dir;
  const RunResult run = RunZvx({"check", "missing.txt"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "missing.txt")) << run.err;
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// ---------------------------------------------------------------------------------------------
// zvx search

struct ExpectedHit {
  // Number of the entry that should be reported, counted from 0 and without the preamble.
  std::size_t entry;
  std::size_t line;      // the listing line where the first match begins
  std::string spelling;  // the match as the listing spells it there
};

// The --offsets lines for `hits`: entry, entryStart, entryEnd, matchOffset, matchLength.
std::string OffsetsOutput(const DesignedListing& listing, const std::vector<ExpectedHit>& hits, std::size_t textLength) {
  std::vector<std::string> lines;
  for (const ExpectedHit& hit : hits) {
    // string::find does not fold case and zvx does, which is why a hit carries the spelling in the
    // listing and not the searched text. For "disk" in entry 0 the first match is spelled "DISK",
    // in column 0.
    const std::size_t column = listing.lines[hit.line].text.find(hit.spelling);
    // Catches a slip in the table of hits, such as a wrong line or spelling, and names it before
    // the offsets are compared.
    EXPECT_NE(column, std::string::npos) << hit.spelling;
    const auto matchOffset = listing.lineOffsets[hit.line] + static_cast<std::int32_t>(column);
    // For the search "disk" the first line of output is 0, 23, 84, 23, 4 with tabs between: entry
    // 0 runs from 23 to 84, because entry 1 begins at 85. The length is that of the searched text,
    // since folding case does not change the number of bytes.
    lines.push_back(std::to_string(hit.entry) + "\t" + std::to_string(listing.entryOffsets[hit.entry]) + "\t" +
                    std::to_string(listing.EntryEnd(hit.entry)) + "\t" + std::to_string(matchOffset) + "\t" +
                    std::to_string(textLength));
  }
  return Joined(lines);
}

// Gives the first line of the entry, not the line of the match: "about" is found in a description
// line, yet "DISK1.ZIP  Disk utilities, disk copy" is what gets printed.
std::string FirstLinesOutput(const DesignedListing& listing, const std::vector<ExpectedHit>& hits) {
  std::vector<std::string> lines;
  for (const ExpectedHit& hit : hits) lines.push_back(listing.FirstLine(hit.entry));
  return Joined(lines);
}

class ZvxSearchTest : public testing::TestWithParam<Slices> {};

TEST_P(ZvxSearchTest, OneHitPerEntryAtTheFirstOccurrence) {
  const DesignedListing listing = SearchListing();
  // Guards the numbers in the table below, which hold only for a listing of four entries.
  ASSERT_EQ(listing.entryOffsets.size(), 4u);
  struct Case {
    std::string text;
    std::vector<ExpectedHit> hits;
  };
  const std::vector<Case> cases = {
      // The preamble says "Disk" too, but it belongs to no entry.
      {"disk", {{0, 1, "DISK"}, {3, 6, "diSk"}}},
      {"DISK", {{0, 1, "DISK"}, {3, 6, "diSk"}}},
      {"dIsK copy", {{0, 1, "disk copy"}}},
      {"aab", {{1, 3, "aab"}}},
      {"[BETA]", {{1, 3, "[beta]"}}},
      {"{beta}", {}},                            // "{" is "[" + 32 but no letter
      {"caf\x90", {{2, 5, "CAF\x90"}}},
      {"caf\x82", {}},                           // bytes of 128 and above match only themselves
      {"@HOME", {{2, 5, "@home"}}},
      {"`home", {}},                             // "`" is "@" + 32
      {"about", {{0, 2, "about"}}},              // a description line belongs to its entry
      {"trailing", {{3, 7, "trailing"}}},        // after the last entry's first line, up to the end
      {"magazine", {}},
      {".", {{0, 1, "."}, {1, 3, "."}, {2, 5, "."}, {3, 6, "."}}},
      {kLongDescription, {{1, 4, kLongDescription}}},
      {"NOTES", {{3, 7, "notes"}}},              // the last bytes of the listing
  };
  // One folder for all cases, so the very first search finds no index and builds it, and every
  // later one reads the file. Both ways must give the same hits.
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    const int status = test.hits.empty() ? 1 : 0;
    // Standard error is not checked here, as in the first case this run also reports that it
    // builds the index.
    RunResult run = RunZvx(WithSlices(GetParam(), {"search", "--offsets", "list.txt", test.text}), {dir.Path()});
    EXPECT_TRUE(Exited(run, status)) << Describe(run);
    EXPECT_EQ(run.out, OffsetsOutput(listing, test.hits, test.text.size()));

    run = RunZvx(WithSlices(GetParam(), {"search", "list.txt", test.text}), {dir.Path()});
    EXPECT_TRUE(Exited(run, status)) << Describe(run);
    EXPECT_EQ(run.out, FirstLinesOutput(listing, test.hits));
    EXPECT_EQ(run.err, "") << "the index was built by the first search";

    // The count is the number of entries with a match, not of matches: "disk" gives 2 although
    // entry 0 holds it three times. Without hits a 0 is still printed, together with exit status
    // 1.
    run = RunZvx(WithSlices(GetParam(), {"search", "--count", "list.txt", test.text}), {dir.Path()});
    EXPECT_TRUE(Exited(run, status)) << Describe(run);
    EXPECT_EQ(run.out, std::to_string(test.hits.size()) + "\n");
  }
}

TEST_P(ZvxSearchTest, TextMustHoldOneTo78Characters) {
  const DesignedListing listing = SearchListing();
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  // The cases at the limit are built from this line, so its length has to be exactly the longest
  // that is allowed.
  ASSERT_EQ(kLongDescription.size(), 78u);
  struct Case {
    std::string text;
    int status;
  };
  // 78 characters are accepted and 79 are not. The 79 are in the listing with their carriage
  // return, so a 2 can only be due to the length. Status 0 and 1 both mean that the text was
  // accepted: one was found, the other was not.
  const std::vector<Case> cases = {
      {"", 2},
      {kLongDescription + "\r", 2},          // 79 characters, present in the listing
      {std::string(200, 'x'), 2},
      {kLongDescription, 0},
      {"x", 0},
      {std::string(78, 'q'), 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text.size());
    const RunResult run = RunZvx(WithSlices(GetParam(), {"search", "list.txt", test.text}), {dir.Path()});
    EXPECT_TRUE(Exited(run, test.status)) << Describe(run);
    if (test.status == 2) {
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(Contains(run.err, "search text")) << run.err;
    }
  }
}

TEST_P(ZvxSearchTest, BuildsAMissingOrStaleIndexFirst) {
  DesignedListing listing = SearchListing();
  ScratchDir dir;
  const fs::path list = dir / "list.txt";
  const fs::path index = dir / "list.zvx";
  WriteBytes(list, listing.bytes);

  // There is no index yet, so this search has to build and save it, and says so on standard error.
  // Standard output holds nothing but the hit, so output read by another program stays the same.
  RunResult run = RunZvx(WithSlices(GetParam(), {"search", "list.txt", "zapper"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, listing.FirstLine(3) + "\n");
  EXPECT_TRUE(Contains(run.err, "list.txt") && Contains(run.err, "index")) << run.err;
  ASSERT_TRUE(fs::exists(index));
  EXPECT_EQ(ReadBytes(index), listing.IndexBytes());
  EXPECT_EQ(RunZvx({"check", "list.txt"}, {dir.Path()}).out, "Done\n");

  // A valid index is used as it is, silently.
  run = RunZvx(WithSlices(GetParam(), {"search", "list.txt", "zapper"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.err, "");

  // The listing grows by a new entry: the old index is stale and is rebuilt before the search.
  listing = Design([&] {
    // The lambda copies the old lines and adds one. Design has finished its new listing before the
    // assignment replaces the old one that was read from.
    std::vector<ListingLine> lines = listing.lines;
    lines.push_back({"NEW.ZIP  another zapper\n", true});
    return lines;
  }());
  WriteBytes(list, listing.bytes);
  run = RunZvx(WithSlices(GetParam(), {"search", "--offsets", "list.txt", "zapper"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, OffsetsOutput(listing, {{3, 6, "zapper"}, {4, 8, "zapper"}}, 6));
  EXPECT_TRUE(Contains(run.err, "list.txt") && Contains(run.err, "index")) << run.err;
  EXPECT_EQ(ReadBytes(index), listing.IndexBytes());
  EXPECT_EQ(RunZvx({"check", "list.txt"}, {dir.Path()}).out, "Done\n");
}

// A listing changed to the same length, its pages dropped from memory where the system lets them go:
// the count reads the index's sampled offsets as it searches rather than before, finds the index out
// of date all the same, builds it again and counts the hits of the listing as it is now.
TEST(ZvxSearchCold, AnIndexFoundOutOfDateWhileCountingIsBuiltAgainAndCountedAgain) {
  ScratchDir dir;
  const fs::path list = dir / "list.txt";
  std::string original;
  for (int n = 0; n < 3000; ++n) original += "E" + std::to_string(n) + ".ZIP\n";
  // From the middle on no line begins an entry any more: they all belong to entry 1499.
  std::string changed = original;
  std::replace(changed.begin() + static_cast<std::ptrdiff_t>(changed.find("E1500.ZIP")), changed.end(), '.', '_');
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string(jobs) + " threads");
    WriteBytes(list, original);
    ASSERT_TRUE(Exited(RunZvx({"index", "--force", "list.txt"}, {dir.Path()}), 0));
    WriteBytes(list, changed);
    const int descriptor = ::open(list.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    (void)::fdatasync(descriptor);
    (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
    const RunResult run = RunZvx({"search", "-j", jobs, "--count", "list.txt", "zip"}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_EQ(run.out, "1500\n");
    EXPECT_TRUE(Contains(run.err, "out of date")) << run.err;
    EXPECT_EQ(RunZvx({"check", "list.txt"}, {dir.Path()}).out, "Done\n");
  }
}

TEST_P(ZvxSearchTest, ListingWithoutEntriesHasNoHits) {
  ScratchDir dir;
  WriteBytes(dir / "list.txt", "nothing here but words\nand more words\n");
  // Every search of such a listing builds again, as an index without entries is not accepted. The
  // result is still an ordinary "not found", 1, even though the word does occur in the text.
  const RunResult run = RunZvx(WithSlices(GetParam(), {"search", "list.txt", "words"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 1)) << Describe(run);
  EXPECT_EQ(run.out, "");
}

TEST_P(ZvxSearchTest, MissingListingIsAnError) {
  ScratchDir dir;
  const RunResult run = RunZvx(WithSlices(GetParam(), {"search", "missing.txt", "disk"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "missing.txt")) << run.err;
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// Entries longer than one search buffer are searched in full, a match across any inner read border
// included, and the last entry up to the end of the listing.
TEST_P(ZvxSearchTest, EntriesLongerThanTheSearchBuffer) {
  // Has no ".", so however often it is repeated it starts no entry and only makes the current one
  // longer.
  const std::string filler = "  filler line without any dots in it, for bulk\n";
  // Returns whole filler lines and so rounds up: the result has at least `bytes` bytes and ends
  // with a line feed.
  const auto bulk = [&](std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += filler;
    return text;
  };
  // Entry 0 holds "Needle" across byte 32,766 of the entry; entry 2 ends with "needle" and no line feed.
  std::string entry0 = "BIG.TXT  first big entry\n" + bulk(40000);
  // Overwrites six bytes, 32,763 to 32,768 of the entry, with six others. The entry keeps its
  // length, and the bytes replaced lie inside a filler line, so no line feed is lost.
  entry0.replace(32763, 6, "Needle");
  const std::string entry1 = "NEXT.ZIP  a needle in a small entry\n";
  // Its only match is in the last eleven bytes, without a line feed after it. A search that
  // stopped at the last full buffer or the last full line would miss it.
  const std::string entry2 = "LAST.ARC  big last entry\n" + bulk(70000) + "tail needle";
  const std::string preamble = "Preamble needle\n";
  const std::string bytes = preamble + entry0 + entry1 + entry2;
  const auto start0 = static_cast<std::int32_t>(preamble.size());
  const auto start1 = start0 + static_cast<std::int32_t>(entry0.size());
  const auto start2 = start1 + static_cast<std::int32_t>(entry1.size());
  const auto length = static_cast<std::int32_t>(bytes.size());
  // Position of `text` within one entry, to be added to the entry's start. It finds the first
  // occurrence with exactly this spelling, so it is used with "needle" and not with the "NEEDLE"
  // given to zvx.
  const auto at = [](const std::string& entry, const std::string& text) {
    return static_cast<std::int32_t>(entry.find(text));
  };

  ScratchDir dir;
  WriteBytes(dir / "list.txt", bytes);
  RunResult run = RunZvx(WithSlices(GetParam(), {"index", "list.txt"}), {dir.Path()});
  // Stops here if the index is wrong, since each number expected below is built on these three
  // starts.
  ASSERT_EQ(ReadBytes(dir / "list.zvx"), IndexFileBytes(length, {start0, start1, start2}));

  run = RunZvx(WithSlices(GetParam(), {"search", "--offsets", "list.txt", "NEEDLE"}), {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  // The preamble is 16 bytes, so entry 0 starts at 16 and its match is expected at 32,779. The
  // "needle" in the preamble itself must not be reported.
  EXPECT_EQ(run.out, Joined({"0\t" + std::to_string(start0) + "\t" + std::to_string(start1 - 1) + "\t" +
                                 std::to_string(start0 + 32763) + "\t6",
                             "1\t" + std::to_string(start1) + "\t" + std::to_string(start2 - 1) + "\t" +
                                 std::to_string(start1 + at(entry1, "needle")) + "\t6",
                             "2\t" + std::to_string(start2) + "\t" + std::to_string(length) + "\t" +
                                 std::to_string(start2 + at(entry2, "needle")) + "\t6"}));

  run = RunZvx(WithSlices(GetParam(), {"search", "--offsets", "list.txt", "tail needle"}), {dir.Path()});
  // The text is eleven bytes long and ends the listing, so it begins at the length less 11. The
  // last entry's end is the full length.
  EXPECT_EQ(run.out, "2\t" + std::to_string(start2) + "\t" + std::to_string(length) + "\t" +
                         std::to_string(length - 11) + "\t11\n") << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(BothSliceSizes, ZvxSearchTest, testing::Values(Slices::kLarge, Slices::kSmall), SlicesName);

// ---------------------------------------------------------------------------------------------
// zvx show

TEST(ZvxShow, PrintsEachEntryInFull) {
  const DesignedListing listing = ShortLineListing();
  const std::size_t entries = listing.entryOffsets.size();
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  // The index is written by the test, so `show` can be checked without a build by zvx.
  WriteBytes(dir / "list.zvx", listing.IndexBytes());
  for (std::size_t entry = 0; entry < entries; ++entry) {
    SCOPED_TRACE(entry);
    const RunResult run = RunZvx({"show", "list.txt", std::to_string(entry)}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_EQ(run.out, listing.EntryBytes(entry));
  }
  // The first entry starts after the preamble, and the last runs to the end of the listing.
  EXPECT_EQ(listing.EntryBytes(0), "README.TXT  Read me first\r\n    Version 2.0 notes\r\n");
  EXPECT_EQ(listing.EntryBytes(entries - 1), "final.doc  no line feed at the end");

  const std::string last = std::to_string(entries - 1);
  // Numbers are taken in the order given and may repeat: last, 0, 4 and last again. The entries
  // follow each other with nothing between them, so the last one, which has no line feed, runs
  // straight into README.TXT.
  const RunResult run = RunZvx({"show", "list.txt", last, "0", "4", last}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, listing.EntryBytes(entries - 1) + listing.EntryBytes(0) + listing.EntryBytes(4) +
                         listing.EntryBytes(entries - 1));
}

TEST(ZvxShow, BuildsAMissingIndexFirst) {
  const DesignedListing listing = SearchListing();
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  const RunResult run = RunZvx({"show", "list.txt", "2"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, listing.EntryBytes(2));
  EXPECT_TRUE(Contains(run.err, "index")) << run.err;
  EXPECT_EQ(ReadBytes(dir / "list.zvx"), listing.IndexBytes());
}

TEST(ZvxShow, RejectsEntryNumbersOutOfRangeOrNotNumbers) {
  const DesignedListing listing = SearchListing();  // entries 0 to 3
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  WriteBytes(dir / "list.zvx", listing.IndexBytes());
  // Valid numbers are 0 to 3. 4 is the first one too large, 2147483648 is one more than a signed
  // 32-bit number holds, and "1x", " 1", "0x1" and "1.0" begin with or contain a valid number but
  // are not one as a whole. Taking just the leading digits would let some of them through.
  for (const std::string number : {"4", "-1", "x", "1x", " 1", "", "2147483648", "99999999999", "0x1", "1.0"}) {
    SCOPED_TRACE("N = '" + number + "'");
    const RunResult run = RunZvx({"show", "list.txt", number}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 2)) << Describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, number)) << run.err;
  }
  // In a listing without entries even 0 is out of range, and has to be refused before any offset
  // is looked up.
  ScratchDir empty;
  WriteBytes(empty / "list.txt", "no entries in here\n");
  const RunResult run = RunZvx({"show", "list.txt", "0"}, {empty.Path()});
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(run.err.empty());
}

// ---------------------------------------------------------------------------------------------
// A link at the index path is replaced by the index, never written through.

TEST(ZvxIndexPathLink, LinkIsReplacedAndWhatItLedToIsKept) {
  const DesignedListing listing = SearchListing();
  const std::string precious = "precious content, not an index\n";
  struct Case {
    const char* name;
    std::function<void(const ScratchDir& dir)> plant;
  };
  const Case cases[] = {
      {"symbolic link to a file",
       [&](const ScratchDir& dir) {
         WriteBytes(dir / "victim", precious);
         fs::create_symlink(dir / "victim", dir / "list.zvx");
       }},
      {"dangling symbolic link", [](const ScratchDir& dir) { fs::create_symlink(dir / "never-made", dir / "list.zvx"); }},
      {"hard link to a file",
       [&](const ScratchDir& dir) {
         WriteBytes(dir / "victim", precious);
         fs::create_hard_link(dir / "victim", dir / "list.zvx");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir / "list.txt", listing.bytes);
    c.plant(dir);
    // Noted before zvx runs, because the checks below need to know what was planted; the dangling
    // link has no file behind it.
    const bool hadVictim = fs::exists(dir / "victim");

    RunResult run = RunZvx({"index", "list.txt"}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    // Asked without following links. Reading list.zvx alone would not show the difference, as an
    // index written through the link would read back just as well.
    EXPECT_FALSE(fs::is_symlink(dir / "list.zvx"));
    EXPECT_EQ(ReadBytes(dir / "list.zvx"), listing.IndexBytes());
    if (hadVictim) {
      EXPECT_EQ(ReadBytes(dir / "victim"), precious);
      // In the hard-link case this falls from 2 to 1, which shows that the name list.zvx now
      // belongs to a new file. For the symbolic link it was 1 from the start.
      EXPECT_EQ(fs::hard_link_count(dir / "victim"), 1u);
    }
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(dir / "never-made"));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
    const std::set<std::string> expected = hadVictim ? std::set<std::string>{"list.txt", "list.zvx", "victim"}
                                                     : std::set<std::string>{"list.txt", "list.zvx"};
    // The names are compared as a whole set, so a temporary file left over from saving would show
    // up here.
    EXPECT_EQ(names, expected) << "no file but the index is left beside the listing";

    run = RunZvx({"check", "list.txt"}, {dir.Path()});
    EXPECT_EQ(run.out, "Done\n") << Describe(run);
  }
}

// ---------------------------------------------------------------------------------------------
constexpr char kStrace[] = "/usr/bin/strace";

// Why strace cannot run zvx here, or nothing when it can.
std::string WhyStraceCannotTrace() {
  if (::access(kStrace, X_OK) != 0) return "no strace (scripts/install-deps.sh installs it)";
  ScratchDir probeDir;
  RunOptions probe{probeDir.Path()};
  probe.wrapper = {kStrace, "-f", "-qq", "-o", "/dev/null"};
  const RunResult run = RunZvx({"--help"}, probe);
  if (!Exited(run, 0)) return "strace cannot trace here: " + run.err;
  return "";
}

// zvx killed at each system call that could make, fill, flush, name or place the new index file:
// the index path holds the file it held before or the complete new one, never an index that says
// Done and differs from a fresh build, and no link there is written through.

TEST(ZvxKilledWhileSaving, IndexPathHoldsThePreviousFileOrTheCompleteNewOne) {
  if (const std::string why = WhyStraceCannotTrace(); !why.empty()) GTEST_SKIP() << why;
  const DesignedListing listing = SearchListing();
  const std::string fresh = listing.IndexBytes();
  const std::string precious = "precious content, not an index\n";
  struct Case {
    const char* name;
    std::function<void(const ScratchDir& dir)> prepare;
    std::vector<std::string> arguments;
    bool previousIsSound;  // the file there before is a valid index too (of other offsets)
  };
  const Case cases[] = {
      {"no index file", [](const ScratchDir&) {}, {"index", "list.txt"}, false},
      {"a stale index file",
       [&](const ScratchDir& dir) { WriteBytes(dir / "list.zvx", IndexFileBytes(listing.Length() + 1, {0})); },
       {"index", "list.txt"}, false},
      {"a sound index of fewer entries, rebuilt by force",
       [&](const ScratchDir& dir) {
         WriteBytes(dir / "list.zvx", IndexFileBytes(listing.Length(), {listing.entryOffsets[0]}));
       },
       {"index", "--force", "list.txt"}, true},
      {"a hard link to another file",
       [&](const ScratchDir& dir) {
         WriteBytes(dir / "victim", precious);
         fs::create_hard_link(dir / "victim", dir / "list.zvx");
       },
       {"index", "list.txt"}, false},
  };
  const char* const calls[] = {"openat", "fallocate", "write", "fdatasync", "linkat", "rename", "renameat2"};
  for (const Case& c : cases) {
    for (const char* call : calls) {
      int kills = 0;
      for (int when = 1; when < 100; ++when) {
        SCOPED_TRACE(std::string(c.name) + ", killed at " + call + " number " + std::to_string(when));
        ScratchDir dir;
        WriteBytes(dir / "list.txt", listing.bytes);
        c.prepare(dir);
        const bool hadPrevious = fs::exists(dir / "list.zvx");
        const std::string previous = hadPrevious ? ReadBytes(dir / "list.zvx") : "";
        RunOptions options{dir.Path()};
        options.wrapper = {kStrace, "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
                           std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(when)};
        const RunResult run = RunZvx(c.arguments, options);
        if (run.exited) {
          // No such call left to kill at: the run went through.
          EXPECT_EQ(run.exitStatus, 0) << Describe(run);
          EXPECT_EQ(ReadBytes(dir / "list.zvx"), fresh);
          break;
        }
        ++kills;
        const bool present = fs::exists(dir / "list.zvx");
        const std::string now = present ? ReadBytes(dir / "list.zvx") : "";
        EXPECT_TRUE((present && now == fresh) || (hadPrevious ? present && now == previous : !present))
            << "the index path holds " << now.size() << " bytes";
        if (fs::exists(dir / "victim")) {
          EXPECT_EQ(ReadBytes(dir / "victim"), precious);
        }
        const RunResult check = RunZvx({"check", "list.txt"}, {dir.Path()});
        if (check.out == "Done\n" && !c.previousIsSound) {
          EXPECT_EQ(now, fresh) << "a Done index is the fresh build's";
        }
      }
      if (std::string(call) == "write" || std::string(call) == "openat") {
        EXPECT_GT(kills, 0) << c.name << ": zvx was never killed at " << call;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A listing that seems to end early while it is indexed (strace makes reads of it answer nothing, as
// reads of a listing cut meanwhile do): the build starts over once, and when the listing changes
// again zvx says so, with nothing saved and nothing answered.

TEST(ZvxListingChangedWhileIndexed, BuildStartsOverOnceAndThenSaysTheListingChanged) {
  if (const std::string why = WhyStraceCannotTrace(); !why.empty()) GTEST_SKIP() << why;
  const auto makeListing = [](int entries) {
    std::string bytes;
    for (int n = 0; n < entries; ++n) bytes += "F" + std::to_string(100000 + n) + ".ZIP  program number " + std::to_string(n) + "\r\n";
    return bytes;
  };
  // Read by the calling thread alone, and by the build's threads as well (4 MB and more).
  const std::string small = makeListing(3000);
  const std::string large = makeListing(160000);
  ASSERT_GT(large.size(), std::size_t{4} << 20);
  const std::string previous = "a previous index file, stale";
  struct Case {
    const char* name;
    const std::string& listing;
    std::vector<std::string> arguments;
    const char* when;  // which reads of the listing answer nothing, counted on each thread
    bool changedTwice;
  };
  const Case cases[] = {
      {"index, one read", small, {"index", "list.txt"}, "2", false},
      {"index, every read from the second", small, {"index", "list.txt"}, "2+", true},
      {"search, every read from the third", small, {"search", "list.txt", "program"}, "3+", true},
      {"export, one read", small, {"export", "list.txt"}, "3", false},
      {"threaded index, one read on each thread", large, {"index", "list.txt"}, "2", false},
      {"threaded index, every read from the second", large, {"index", "list.txt"}, "2+", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir fresh;
    WriteBytes(fresh / "list.txt", c.listing);
    const RunResult plain = RunZvx(c.arguments, {fresh.Path()});
    ASSERT_TRUE(Exited(plain, 0)) << Describe(plain);
    const std::string freshIndex = ReadBytes(fresh / "list.zvx");

    ScratchDir dir;
    WriteBytes(dir / "list.txt", c.listing);
    WriteBytes(dir / "list.zvx", previous);
    RunOptions options{dir.Path()};
    const std::string log = (dir / "strace.log").string();
    options.wrapper = {kStrace, "-f", "-qq", "-o", log, "-P", (dir / "list.txt").string(), "-e", "trace=pread64",
                       "-e", std::string("inject=pread64:retval=0:when=") + c.when};
    const RunResult run = RunZvx(c.arguments, options);
    EXPECT_TRUE(Contains(ReadBytes(log), "INJECTED")) << "no read was made to answer nothing";
    if (c.changedTwice) {
      EXPECT_TRUE(Exited(run, 2)) << Describe(run);
      EXPECT_TRUE(Contains(run.err, "zvx: list.txt changed while it was indexed\n")) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(ReadBytes(dir / "list.zvx"), previous) << "nothing is saved";
    } else {
      EXPECT_TRUE(Exited(run, 0)) << Describe(run);
      EXPECT_FALSE(Contains(run.err, "changed")) << run.err;
      EXPECT_EQ(run.out, plain.out);
      EXPECT_EQ(ReadBytes(dir / "list.zvx"), freshIndex) << "the build started over gives the fresh index";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A listing whose index path names the listing itself is read, never written: the work runs in
// memory, `index` says so and fails, `search` and `show` answer with a note.

TEST(ZvxOwnIndex, ListingThatIsItsOwnIndexFileIsNeverWritten) {
  const DesignedListing listing = SearchListing();
  struct Case {
    const char* name;
    // What is passed to zvx. In each case the index path worked out from it, list.zvx, leads to
    // the very file that holds the listing: by the same name, by a hard link, or through the
    // symbolic link.
    const char* argument;
    std::function<void(const ScratchDir& dir)> make;
  };
  const Case cases[] = {
      {"a listing named *.zvx", "list.zvx", [&](const ScratchDir& dir) { WriteBytes(dir / "list.zvx", listing.bytes); }},
      {"a hard link of the listing at its index path", "list.txt",
       [&](const ScratchDir& dir) {
         WriteBytes(dir / "list.txt", listing.bytes);
         fs::create_hard_link(dir / "list.txt", dir / "list.zvx");
       }},
      {"a listing reached through a link named by its own index path", "list.txt",
       [&](const ScratchDir& dir) {
         WriteBytes(dir / "list.zvx", listing.bytes);
         // The target is relative and so counts from the folder of the link itself.
         fs::create_symlink("list.zvx", dir / "list.txt");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.make(dir);
    const auto before = Snapshot(dir.Path());

    RunResult run = RunZvx({"index", c.argument}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 2)) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "would be its own index file")) << run.err;
    EXPECT_EQ(Snapshot(dir.Path()), before) << "the listing is neither truncated nor written";

    // The listing can be read and only the index cannot be saved, so a search still succeeds. The
    // same message that makes `index` fail is here just a note beside the hits.
    run = RunZvx({"search", c.argument, "disk"}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_EQ(run.out, listing.FirstLine(0) + "\n" + listing.FirstLine(3) + "\n");
    EXPECT_TRUE(Contains(run.err, "would be its own index file")) << run.err;

    run = RunZvx({"show", c.argument, "1"}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_EQ(run.out, listing.EntryBytes(1));

    // There is a file at the index path, but it is the listing, so the state is "Pending" as if
    // there were none, and not "Stale".
    run = RunZvx({"check", c.argument}, {dir.Path()});
    EXPECT_EQ(run.out, "Pending\n") << Describe(run);
    EXPECT_EQ(Snapshot(dir.Path()), before) << "nothing was written";
  }
}

// Regression: `zvx index *` in a folder of listings emptied every index it met as a listing.
TEST(ZvxOwnIndex, IndexingEveryFileOfAFolderKeepsTheIndexFiles) {
  const DesignedListing listing = SearchListing();
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  RunResult run = RunZvx({"index", "list.txt"}, {dir.Path()});
  ASSERT_TRUE(Exited(run, 0)) << Describe(run);
  const auto before = Snapshot(dir.Path());

  // The first name has a valid index and is left alone; the second is that index, given as a
  // listing. It would be its own index file and is refused, which gives the 2. Equal snapshots
  // show that its date did not change either.
  run = RunZvx({"index", "list.txt", "list.zvx"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_EQ(Snapshot(dir.Path()), before);
  run = RunZvx({"check", "list.txt"}, {dir.Path()});
  EXPECT_EQ(run.out, "Done\n") << Describe(run);
}

// ---------------------------------------------------------------------------------------------
// An index path that cannot be written: the build runs in memory, nothing at that path is touched.

enum class Obstacle { kDirectory, kReadOnlyDirectory };

struct ObstacleSetup {
  fs::path listingDir;
  RunOptions options;
  // Set when the obstacle could not be arranged on this machine. The reason is handed back because
  // the skip itself has to happen in the test.
  bool skip = false;
  std::string skipReason;
};

// Places the obstacle at the index path of `listingDir`/list.txt.
ObstacleSetup PlaceObstacle(const ScratchDir& dir, Obstacle obstacle, const std::string& listingBytes) {
  ObstacleSetup setup;
  setup.listingDir = dir.Path();
  setup.options.workingDirectory = dir.Path();
  const fs::path index = dir / "list.zvx";
  switch (obstacle) {
    case Obstacle::kDirectory:
      fs::create_directory(index);
      // A file inside makes the directory non-empty and puts its contents into the snapshot, so an
      // attempt to clear the way would be seen.
      WriteBytes(index / "kept", "kept\n");
      break;
    case Obstacle::kReadOnlyDirectory: {
      setup.listingDir = dir / "ro";
      setup.options.workingDirectory = setup.listingDir;
      fs::create_directory(setup.listingDir);
      // Written before the permissions are taken away, since afterwards an ordinary user could
      // create nothing in this folder.
      WriteBytes(setup.listingDir / "list.txt", listingBytes);
      if (::geteuid() == 0) {
        // Root writes regardless of permission bits; run zvx as an ordinary user instead.
        setup.options.user = 65534;
        setup.options.group = 65534;
        // zvx now runs as another user, who needs to pass through the scratch directory to reach
        // the listing. Reading and entering are allowed for everyone, writing only for the owner.
        fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
      }
      // Nobody keeps the right to write, the owner included, so creating an index here is refused
      // to an ordinary user whoever owns the folder.
      fs::permissions(setup.listingDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
      // Changing the user can fail, and the other user may not be able to start the binary. Trying
      // it first keeps such a machine from being reported as a failure of zvx.
      const RunResult probe = RunZvx({"--help"}, setup.options);
      if (!Exited(probe, 0)) {
        setup.skip = true;
        setup.skipReason = "cannot run zvx as an unprivileged user: " + probe.err;
      }
      // Returns early because the listing is in place already; a write into the folder below would
      // be refused.
      return setup;
    }
  }
  WriteBytes(setup.listingDir / "list.txt", listingBytes);
  return setup;
}

std::string ObstacleName(const testing::TestParamInfo<Obstacle>& info) {
  switch (info.param) {
    case Obstacle::kDirectory:
      return "Directory";
    case Obstacle::kReadOnlyDirectory:
      return "ReadOnlyDirectory";
  }
  // Reached only for a value outside the enumeration; the function has to return something on that
  // path too.
  return "Unknown";
}

class ZvxUnwritableIndexTest : public testing::TestWithParam<Obstacle> {};

// The same lack of an index file means different things: `index` was asked to make one and ends
// with 2, while `search` and `show` build it in memory and answer with 0. The snapshot is compared
// before the searches and again at the end.
TEST_P(ZvxUnwritableIndexTest, IndexFailsSearchAndShowStillAnswer) {
  const DesignedListing listing = SearchListing();
  ScratchDir dir;
  const ObstacleSetup setup = PlaceObstacle(dir, GetParam(), listing.bytes);
  if (setup.skip) GTEST_SKIP() << setup.skipReason;
  const auto before = Snapshot(dir.Path());

  RunResult run = RunZvx({"index", "list.txt"}, setup.options);
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "could not create index file")) << run.err;
  EXPECT_EQ(Snapshot(dir.Path()), before) << "nothing at the index path is followed, written or made";

  run = RunZvx({"search", "--offsets", "list.txt", "disk"}, setup.options);
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  // The offsets are the same as with a saved index, so the answer does not tell where the index
  // was kept.
  EXPECT_EQ(run.out, OffsetsOutput(listing, {{0, 1, "DISK"}, {3, 6, "diSk"}}, 4));

  run = RunZvx({"search", "--small-slices", "list.txt", "disk"}, setup.options);
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, listing.FirstLine(0) + "\n" + listing.FirstLine(3) + "\n");

  run = RunZvx({"show", "list.txt", "1"}, setup.options);
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, listing.EntryBytes(1));

  EXPECT_EQ(Snapshot(dir.Path()), before) << "nothing at the index path is followed, written or made";
}

INSTANTIATE_TEST_SUITE_P(Obstacles, ZvxUnwritableIndexTest,
                         testing::Values(Obstacle::kDirectory, Obstacle::kReadOnlyDirectory),
                         ObstacleName);

// A named pipe planted at the index path has no writer: reading it must not wait for ever. The
// process is killed after a generous guard time; reaching it means zvx hung.
TEST(ZvxUnwritableIndex, NamedPipeAtIndexPathDoesNotHang) {
  const DesignedListing listing = SearchListing();
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  ASSERT_EQ(::mkfifo((dir / "list.zvx").c_str(), 0644), 0);
  RunOptions options{dir.Path()};
  // Opening a named pipe for reading waits until someone opens it for writing, which nobody does
  // here. Without a limit, a zvx that did so would hang the whole test run.
  options.hangGuardSeconds = 10;

  RunResult run = RunZvx({"check", "list.txt"}, options);
  EXPECT_FALSE(run.killedAsHung) << "zvx check hung on a named pipe at the index path";
  // Something is there but it is no index, so the state is "Stale" and not "Pending".
  EXPECT_EQ(run.out, "Stale\n") << Describe(run);
  EXPECT_TRUE(Exited(run, 1)) << Describe(run);

  run = RunZvx({"search", "list.txt", "zapper"}, options);
  EXPECT_FALSE(run.killedAsHung) << "zvx search hung on a named pipe at the index path";
  EXPECT_EQ(run.out, listing.FirstLine(3) + "\n") << Describe(run);
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  // As with the links above, the new index takes the place of what was at the path. The last check
  // then finds an ordinary valid index.
  EXPECT_TRUE(fs::is_regular_file(dir / "list.zvx")) << "the pipe is replaced by the index, never opened to write";
  run = RunZvx({"check", "list.txt"}, options);
  EXPECT_EQ(run.out, "Done\n") << Describe(run);
}

// ---------------------------------------------------------------------------------------------
// Listings that are no regular files: refused at once with the reason, and no index file made.

TEST(ZvxListingKind, NamedPipeDeviceOrSocketIsRefusedWithoutWaiting) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "socket.txt").string();
  // A socket address has little room for a path. The size must be smaller than the array, not
  // equal, to leave space for the closing zero byte.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  // copy() adds no zero byte itself; it is there because `address` was cleared when it was
  // declared.
  socketPath.copy(address.sun_path, socketPath.size());
  // Binding is what creates the socket's file. Nothing listens on it, and the descriptor stays
  // open until the end of the test.
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string listing;
    std::string reason;
  };
  const Case cases[] = {
      {"pipe.txt", "named pipe, not a regular file"},
      {"/dev/zero", "device, not a regular file"},
      {"/dev/null", "device, not a regular file"},
      {"socket.txt", "socket, not a regular file"},
  };
  // The guard is for all kinds at once: a pipe could keep zvx waiting on open, and /dev/zero could
  // be read without ever reaching an end.
  RunOptions options{dir.Path()};
  options.hangGuardSeconds = 10;
  const auto before = Snapshot(dir.Path());
  for (const Case& c : cases) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"index", c.listing}, {"check", c.listing}, {"search", c.listing, "zip"}, {"show", c.listing, "0"}}) {
      SCOPED_TRACE(words.front() + " " + c.listing);
      const RunResult run = RunZvx(words, options);
      EXPECT_FALSE(run.killedAsHung) << "zvx waited on " << c.listing;
      EXPECT_TRUE(Exited(run, 2)) << Describe(run);
      EXPECT_EQ(run.out, "");
      // The name is repeated as it was given and the kind is named, so the message has to come
      // from looking at the file type and not from a failed read.
      EXPECT_TRUE(Contains(run.err, "cannot open " + c.listing + ": it is a " + c.reason)) << run.err;
    }
  }
  EXPECT_EQ(Snapshot(dir.Path()), before) << "no index file for what is no listing";
  ::close(server);
}

// ---------------------------------------------------------------------------------------------
// Out of file descriptors: whichever opening is refused, the message gives the system's reason.

TEST(ZvxOpenFiles, EveryFailureForWantOfDescriptorsNamesTheSystemsReason) {
  // The sanitizers' own reports need descriptors too, and fail in their own words without them.
  if (zvx_test::kSanitizedBuild) GTEST_SKIP() << "the sanitizers cannot run with so few descriptors";
  ScratchDir dir;
  std::string listing;
  for (int n = 0; n < 400; ++n) listing += "F" + std::to_string(10000 + n) + ".ZIP  program " + std::to_string(n) + "\r\n";
  WriteBytes(dir / "list.txt", listing);
  struct Case {
    std::vector<std::string> words;
    bool indexedFirst;  // the index is built by a run without a limit first
  };
  const Case cases[] = {
      {{"index", "list.txt"}, false},         {{"search", "list.txt", "program"}, false},
      {{"search", "list.txt", "program"}, true}, {{"show", "list.txt", "3"}, true},
      {{"export", "list.txt"}, true},          {{"export", "--format", "csv", "list.txt"}, false},
      {{"check", "list.txt"}, true},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& word : c.words) words += word + " ";
    SCOPED_TRACE(words + (c.indexedFirst ? "(indexed first)" : "(no index)"));
    int reported = 0;
    bool clean = false;
    // From too few descriptors to start at all up to enough for the whole command to run without
    // a word on what it could not do.
    for (std::uint64_t limit = 4; limit <= 16 && !clean; ++limit) {
      SCOPED_TRACE("at most " + std::to_string(limit) + " open files");
      std::filesystem::remove(dir / "list.zvx");
      if (c.indexedFirst) {
        ASSERT_TRUE(Exited(RunZvx({"index", "list.txt"}, {dir.Path()}), 0));
      }
      RunOptions options{dir.Path()};
      options.openFiles = limit;
      const RunResult run = RunZvx(c.words, options);
      // Too few for the program to be loaded at all: the system's loader says so, not zvx.
      if (Exited(run, zvx_test::kCannotExec) && Contains(run.err, "shared libraries")) continue;
      // Done (an index that could not be written is still whole in memory), or an error.
      ASSERT_TRUE(Exited(run, 0) || Exited(run, 2)) << Describe(run);
      // Every line that says something could not be done says why, in the system's words.
      std::istringstream lines(run.err);
      int told = 0;
      for (std::string line; std::getline(lines, line);) {
        if (!Contains(line, "cannot") && !Contains(line, "could not")) continue;
        ++told;
        EXPECT_TRUE(Contains(line, ": Too many open files")) << line;
      }
      if (Exited(run, 2)) {
        EXPECT_GT(told, 0) << Describe(run);
      }
      reported += told;
      clean = Exited(run, 0) && told == 0;
    }
    EXPECT_GT(reported, 0) << "no limit left zvx short of a descriptor";
    EXPECT_TRUE(clean) << "no limit was enough";
  }
}

// ---------------------------------------------------------------------------------------------
// Index files on a medium that cannot take them: a small tmpfs, full or read-only (the tests skip
// where this process may not mount one).

class ZvxSmallDisk : public testing::Test {
 protected:
  void SetUp() override {
    // The small disk is mounted over the scratch directory, so all paths made from `dir` lie on
    // it. Mounting needs rights that an ordinary user does not have.
    if (::mount("fylex-zvx-test", dir.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    // Set only after the mount has succeeded. TearDown also runs after a skipped SetUp, and must
    // not unmount what was never mounted.
    mounted = true;
    // Starting at 10000 keeps all names at five digits, F10000 to F12999, and the "." at 6. The
    // listing comes to 76,890 bytes and its index to 12,008, so both fit on the disk as long as it
    // has not been filled.
    for (int n = 0; n < 3000; ++n) listing += "F" + std::to_string(10000 + n) + ".ZIP  program " + std::to_string(n) + "\r\n";
    WriteBytes(dir / "list.txt", listing);
  }
  void TearDown() override {
    // Detached at once even if something still holds the disk open. This has to come before `dir`
    // is destroyed, and it does, as TearDown runs before the members are.
    if (mounted) ::umount2(dir.Path().c_str(), MNT_DETACH);
  }

  // Takes every free byte of the disk with a file of its own.
  void Fill() {
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(65536, 'f');
    int lastError = 0;
    // Halving the size down to one byte uses up what larger blocks leave free: when 65,536 bytes
    // no longer fit, 32,768 are tried, and so on.
    for (std::size_t size = block.size(); size > 0; size /= 2) {
      // A short write ends this loop as well as a failed one. In the last round, with a size of
      // one byte, there is no such thing as a part, so the error kept there comes from a write
      // that failed.
      while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
      }
      lastError = errno;
    }
    ::close(fd);
    // Any other error would mean that the disk may still have room, and the tests that follow
    // would not be testing a full one.
    ASSERT_EQ(lastError, ENOSPC);
  }

  std::int32_t Length() const { return static_cast<std::int32_t>(listing.size()); }

  ScratchDir dir;
  bool mounted = false;
  std::string listing;
};

TEST_F(ZvxSmallDisk, ForcedIndexOnAFullDiskKeepsTheSoundIndexFile) {
  // Written before Fill, while there is still room. It differs from the full index, so the check
  // at the end can tell whether the old file was kept.
  const std::string sound = IndexFileBytes(Length(), {0});  // sound, holding only the first entry
  WriteBytes(dir / "list.zvx", sound);
  Fill();
  RunResult run = RunZvx({"index", "--force", "list.txt"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  // The entries were found and are reported before saving fails; only the exit status and the
  // message say that no file came of it.
  EXPECT_EQ(run.out, "list.txt: 3000 entries\n");
  EXPECT_TRUE(Contains(run.err, "could not write index file " + (dir / "list.zvx").string() +
                                    ": No space left on device"))
      << run.err;
  EXPECT_EQ(ReadBytes(dir / "list.zvx"), sound);
  run = RunZvx({"check", "list.txt"}, {dir.Path()});
  EXPECT_EQ(run.out, "Done\n") << Describe(run);
}

TEST_F(ZvxSmallDisk, SearchOnAFullDiskAnswersFromTheIndexInMemoryAndAsksAgainNextTime) {
  Fill();
  // Just one entry matches, as no number in the listing goes beyond 2999. "program 299" would also
  // have matched 2990 to 2999.
  RunResult run = RunZvx({"search", "--count", "list.txt", "program 2999"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, "1\n");
  EXPECT_TRUE(Contains(run.err, "has no index yet")) << run.err;
  EXPECT_TRUE(Contains(run.err, "No space left on device")) << run.err;
  run = RunZvx({"check", "list.txt"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 1)) << Describe(run);
  // Either other state will do, but an unfinished file must not pass for an index, so that the
  // next call builds again.
  EXPECT_NE(run.out, "Done\n");
}

TEST_F(ZvxSmallDisk, ReadOnlyMediumLeavesTheStaleIndexFileAsItIs) {
  const std::string stale = IndexFileBytes(Length() + 1, {0});
  WriteBytes(dir / "list.zvx", stale);
  // Made read-only only now, after the listing and the stale index have been written. It needs the
  // same rights as the first mount.
  ASSERT_EQ(::mount(nullptr, dir.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  RunResult run = RunZvx({"index", "list.txt"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "could not create index file " + (dir / "list.zvx").string() +
                                    ": Read-only file system"))
      << run.err;
  // The stale file holds only entry 0, so finding entry 2999 shows that the offsets came from a
  // new build in memory.
  run = RunZvx({"show", "list.txt", "2999"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, "F12999.ZIP  program 2999\r\n");
  EXPECT_EQ(ReadBytes(dir / "list.zvx"), stale);
}

// ---------------------------------------------------------------------------------------------
// A listing on a read-only medium: its index is kept in the cache folder and found there again, by
// zvx as by the viewer.

TEST(ZvxReadOnlyMedium, TheIndexIsKeptInTheCacheFolderAndFoundThereNextTime) {
  const DesignedListing listing = SearchListing();
  ScratchDir disc;
  ScratchDir cache;
  fs::create_directory(disc / "files");
  WriteBytes(disc / "files" / "list.txt", listing.bytes);
  const fylex_test::ReadOnlyView medium((disc / "files").string(), (disc / "medium").string());
  if (!medium.IsMounted()) GTEST_SKIP() << medium.Reason();
  RunOptions options(disc / "medium");
  options.cacheHome = cache.Path();
  const fs::path cached = cache / "fylex" / fs::path(medium.Path()).relative_path() / "list.zvx";

  RunResult run = RunZvx({"index", "list.txt"}, options);
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(fs::exists(cached)) << cached;
  EXPECT_EQ(ReadBytes(cached), listing.IndexBytes()) << "the bytes zvx writes beside a listing";
  EXPECT_FALSE(fs::exists(disc / "files" / "list.zvx"));

  run = RunZvx({"check", "list.txt"}, options);
  EXPECT_EQ(run.out, "Done\n") << Describe(run);
  run = RunZvx({"search", "list.txt", "disk"}, options);
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.err, "") << "nothing is indexed again";
  EXPECT_EQ(run.out, listing.FirstLine(0) + "\n" + listing.FirstLine(3) + "\n");

  // Without the cache folder the listing has no index again: it was never written beside it.
  run = RunZvx({"check", "list.txt"}, {disc / "medium"});
  EXPECT_TRUE(Exited(run, 1)) << Describe(run);
}

// ---------------------------------------------------------------------------------------------
// Listings far larger or stranger than usual.

TEST(ZvxLargeListings, OneLineOf50Megabytes) {
  ScratchDir dir;
  constexpr std::size_t kLength = 50u << 20;
  std::string line(kLength, 'a');
  // Eleven characters over eleven, so the length stays. The "." at 6 makes offset 0 an entry, and
  // it is the only one in the whole line, so no later piece can start another.
  line.replace(0, 11, "README.TXT ");
  line.replace(kLength - 100, 6, "NEEDLE");
  WriteBytes(dir / "line.txt", line);
  RunResult run = RunZvx({"index", "line.txt"}, {dir.Path()});
  EXPECT_EQ(run.out, "line.txt: 1 entries\n") << Describe(run);
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small ? "small slices" : "large slices");
    std::vector<std::string> words = {"search", "--offsets", "line.txt", "needle"};
    if (small) words.insert(words.begin() + 1, "--small-slices");
    run = RunZvx(words, {dir.Path()});
    // The line has no line feed and is the last entry, so its end is the full length, 52,428,800,
    // and the match lies 100 bytes before it, far from the first buffer.
    EXPECT_EQ(run.out, "0\t0\t" + std::to_string(kLength) + "\t" + std::to_string(kLength - 100) + "\t6\n")
        << Describe(run);
  }
  run = RunZvx({"show", "line.txt", "0"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  // Compared inside EXPECT_TRUE so that a failure reports the size and does not print 50 MB of
  // text twice.
  EXPECT_TRUE(run.out == line) << "the entry is printed whole, " << run.out.size() << " bytes";
}

TEST(ZvxLargeListings, SearchOnSeveralThreadsPrintsWhatOneThreadPrints) {
  // A listing long enough to be searched on several threads: every form, every thread count and
  // both slice sizes give the same bytes as one thread.
  ScratchDir dir;
  std::string listing;
  for (int entry = 0; listing.size() < (std::size_t{9} << 20); ++entry) {
    // At most four digits after FILE keep the "." at 8, the last position that still starts an
    // entry. With five digits the line would be no entry.
    listing += "FILE" + std::to_string(entry % 10000) + ".ZIP  " + std::to_string(entry * 7 % 100000) + " Disk tools";
    // Every third entry names Kermit and has a second line without a ".". So "kermit" hits one
    // entry in three, "zip" hits all of them by their names, and "absent" hits none.
    listing += entry % 3 == 0 ? " and a ZIP of Kermit\r\n     continued\r\n" : "\r\n";
  }
  WriteBytes(dir / "big.txt", listing);
  const std::vector<std::vector<std::string>> forms = {{}, {"--offsets"}, {"--count"}, {"--json"}};
  for (const bool small : {false, true}) {
    for (const std::vector<std::string>& form : forms) {
      for (const char* word : {"kermit", "zip", "absent"}) {
        std::vector<std::string> words = {"search"};
        if (small) words.push_back("--small-slices");
        words.insert(words.end(), form.begin(), form.end());
        words.insert(words.end(), {"big.txt", word});
        std::vector<std::string> oneThread = words;
        // Options go right after the command. This run on a single thread is the yardstick for
        // both the output and the exit status, so "absent" is compared as well, with its 1.
        oneThread.insert(oneThread.begin() + 1, {"-j", "1"});
        const RunResult expected = RunZvx(oneThread, {dir.Path()});
        ASSERT_TRUE(expected.exited) << Describe(expected);
        // Covers the ways to write the number, with and without a space or an equals sign, and
        // finally no option at all, where zvx chooses for itself.
        for (const std::vector<std::string>& jobs :
             std::vector<std::vector<std::string>>{{"-j", "2"}, {"--jobs", "3"}, {"--jobs=8"}, {"-j5"}, {}}) {
          SCOPED_TRACE(testing::Message() << (small ? "small" : "large") << " slices, " << word << ", "
                                          << (form.empty() ? "first lines" : form[0]) << ", "
                                          << (jobs.empty() ? "default" : jobs[0]));
          std::vector<std::string> threaded = words;
          threaded.insert(threaded.begin() + 1, jobs.begin(), jobs.end());
          const RunResult run = RunZvx(threaded, {dir.Path()});
          EXPECT_TRUE(Exited(run, expected.exitStatus)) << Describe(run);
          // Entries found by different threads must come out in listing order, or the bytes would
          // differ even with the same hits.
          EXPECT_TRUE(run.out == expected.out) << "threaded output differs, " << run.out.size() << " bytes";
        }
      }
    }
  }
}

TEST(ZvxLargeListings, TenMillionOneLineEntries) {
  ScratchDir dir;
  constexpr int kEntries = 10'000'000;
  std::string listing;
  listing.reserve(4 * static_cast<std::size_t>(kEntries));
  for (int n = 0; n < kEntries; ++n) listing += "A.B\n";
  // Each entry is four bytes, so entry 5,000,000 begins at 20,000,000. Three bytes are replaced
  // and the line feed is kept, so no other offset moves.
  listing.replace(4 * static_cast<std::size_t>(kEntries / 2), 3, "Q.Z");
  WriteBytes(dir / "many.txt", listing);
  listing.clear();
  RunResult run = RunZvx({"index", "many.txt"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, "many.txt: 10000000 entries\n");
  // Eight bytes of header, the length and the count, and four for each offset: 40,000,008 in all.
  EXPECT_EQ(fs::file_size(dir / "many.zvx"), 8u + 4u * kEntries);
  run = RunZvx({"search", "--offsets", "many.txt", "q.z"}, {dir.Path()});
  // The entry's end, 20,000,003, is its line feed, one byte before the next entry.
  EXPECT_EQ(run.out, "5000000\t20000000\t20000003\t20000000\t3\n") << Describe(run);
  run = RunZvx({"show", "many.txt", "9999999"}, {dir.Path()});
  EXPECT_EQ(run.out, "A.B\n") << Describe(run);
}

TEST(ZvxLargeListings, BinaryGarbage) {
  ScratchDir dir;
  std::string garbage(1 << 20, '\0');
  std::uint32_t state = 2463534242u;
  for (char& byte : garbage) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state % 7 == 0 ? '.' : state % 11 == 0 ? '\n' : state >> 24);
  }
  WriteBytes(dir / "garbage.bin", garbage);
  RunResult run = RunZvx({"index", "garbage.bin"}, {dir.Path()});
  ASSERT_TRUE(Exited(run, 0)) << Describe(run);
  IndexContent content;
  ASSERT_TRUE(DecodeIndexFile(ReadBytes(dir / "garbage.zvx"), content));
  EXPECT_EQ(content.offsets, ModelEntryStarts(garbage, kLargeSlice));
  run = RunZvx({"search", "--offsets", "garbage.bin", ".\n"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  // Every hit is a match; the entry numbers ascend.
  std::istringstream lines(run.out);
  std::int64_t entry = 0, start = 0, end = 0, match = 0, length = 0, previous = -1;
  while (lines >> entry >> start >> end >> match >> length) {
    ASSERT_GT(entry, previous);
    previous = entry;
    ASSERT_EQ(garbage.substr(static_cast<std::size_t>(match), 2), ".\n");
    ASSERT_EQ(start, content.offsets[static_cast<std::size_t>(entry)]);
  }
  EXPECT_GT(previous, 0);
  run = RunZvx({"show", "--raw", "garbage.bin", std::to_string(content.offsets.size() - 1)}, {dir.Path()});
  EXPECT_EQ(run.out, garbage.substr(static_cast<std::size_t>(content.offsets.back()))) << "the last entry, raw";
}

// ---------------------------------------------------------------------------------------------
// Usage

TEST(ZvxUsage, HelpDescribesEveryCommandAndOption) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{"--help"}, {"search", "--help"}}) {
    const RunResult run = RunZvx(words);
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    for (const char* word : {"zvx index", "zvx check", "zvx search", "zvx show", "zvx export", "LISTING... TEXT",
                             "--small-slices", "--force", "--offsets", "--count", "--json", "--format jsonl|csv",
                             "--spreadsheet-safe", "-j N", "--jobs N", "--encoding SET", "cp866", "latin1", "utf-8",
                             "--raw", "Colour codes", "@X",
                             "Done", "Pending", "Stale", "listing", "entry", "entryStart", "entryEnd", "matchOffset",
                             "matchLength", "name", "line", "text", "count", "state", "entries", "upToDate",
                             "code page 437", "RFC 4180", "write",
                             "/bbs/area.1/FILES.BBS gets /bbs/area.1/FILES.zvx"}) {
      EXPECT_TRUE(Contains(run.out, word)) << word;
    }
  }
}

TEST(ZvxUsage, UnknownCommandOrOptionIsAnError) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "list.txt"},
      {"Index", "list.txt"},
      {"index", "--bogus", "list.txt"},
      {"index", "-f", "list.txt"},
      {"check", "--force", "list.txt"},
      {"check", "--small-slices", "list.txt"},
      {"show", "--offsets", "list.txt", "0"},
      {"index", "--count", "list.txt"},
      {"search", "--force", "list.txt", "disk"},
      {"search", "-j", "0", "list.txt", "disk"},
      {"search", "--jobs=many", "list.txt", "disk"},
      {"search", "-j2x", "list.txt", "disk"},
      {"search", "list.txt", "disk", "-j"},
      {"index", "-j", "2", "list.txt"},
      {"index", "--raw", "list.txt"},
      {"check", "--raw", "list.txt"},
      {"index"},
      {"check"},
      {"search", "list.txt"},
      {"search"},
      {"show", "list.txt"},
  };
  const DesignedListing listing = SearchListing();
  ScratchDir dir;
  WriteBytes(dir / "list.txt", listing.bytes);
  const auto before = Snapshot(dir.Path());
  for (const std::vector<std::string>& words : cases) {
    std::string line;
    for (const std::string& word : words) line += word + " ";
    SCOPED_TRACE(line);
    const RunResult run = RunZvx(words, {dir.Path()});
    EXPECT_TRUE(Exited(run, 2)) << Describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_EQ(Snapshot(dir.Path()), before) << "a usage error does nothing";
}

// ---------------------------------------------------------------------------------------------
// The real listings, copied into the scratch directory (their own folder is not ours to write).

struct RealListing {
  std::string name;
  std::string bytes;
};

std::vector<RealListing> RealListings() {
  std::vector<RealListing> listings;
  for (const auto& item : fs::directory_iterator(FYLEX_LISTINGS_DIR)) {
    // Subfolders and notes in Markdown are not listings and are passed over.
    if (!item.is_regular_file() || item.path().extension() == ".md") continue;
    listings.push_back({item.path().filename().string(), ReadBytes(item.path())});
  }
  // A folder is read in no particular order; sorting by name makes runs and their messages
  // comparable.
  std::sort(listings.begin(), listings.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return listings;
}

// Follows the naming rule for the index: the name is cut at its first ".", so FILES.OLD.TXT gives
// FILES.zvx, and a name without one is kept whole. It holds for names that do not begin with a
// ".".
fs::path IndexPathIn(const fs::path& dir, const std::string& name) { return dir / (name.substr(0, name.find('.')) + ".zvx"); }

TEST(ZvxRealListings, IndexAgreesWithTheScanModelAtBothSliceSizes) {
  if (!fs::is_directory(FYLEX_LISTINGS_DIR)) GTEST_SKIP() << "no real listings at " << FYLEX_LISTINGS_DIR;
  const std::vector<RealListing> listings = RealListings();
  ASSERT_FALSE(listings.empty());
  ScratchDir dir;
  for (const RealListing& listing : listings) {
    SCOPED_TRACE(listing.name);
    WriteBytes(dir / listing.name, listing.bytes);
    const fs::path index = IndexPathIn(dir.Path(), listing.name);
    const auto length = static_cast<std::int32_t>(listing.bytes.size());

    RunResult run = RunZvx({"index", listing.name}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    // Kept as bytes because the next build overwrites the file at the same path.
    const std::string large = ReadBytes(index);
    EXPECT_EQ(large, IndexFileBytes(length, ModelEntryStarts(listing.bytes, kLargeSlice)));

    // --force is needed to get a second build, as the first index would otherwise be found valid
    // and stay.
    run = RunZvx({"index", "--small-slices", "--force", listing.name}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    const std::string small = ReadBytes(index);
    EXPECT_EQ(small, IndexFileBytes(length, ModelEntryStarts(listing.bytes, kSmallSlice)));

    std::size_t longest = 0;
    std::istringstream lines(listing.bytes);
    // getline takes off the line feed but not the carriage return, which zvx counts too. A line of
    // 79 characters and a carriage return is therefore 80 and leaves the comparison out.
    for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
    if (longest <= 79) {
      EXPECT_EQ(small, large) << "lines of at most 79 characters give one index";
    }
  }
}

TEST(ZvxColouredListings, IndexAgreesWithTheScanModelAndNamesComeWithoutCodes) {
  struct Case {
    const char* fixture;
    std::vector<std::string> names;  // each entry's first word, worked out by hand
  };
  const Case cases[] = {
      {"coloured-ansi.txt",
       {"README.TXT", "FILENAME.ZIP", "COLOURS.ARC", "MOVED.ZIP", "LONG.TXT", "\\u001bNOTES.TXT", "SEARCH.DOC"}},
      {"coloured-pcboard.txt", {"README.TXT", "FILENAME.ZIP", "DATA.DAT", "@XFILE.ZIP", "ALERT.TXT", "LOWER.HEX"}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string bytes = ReadBytes(fs::path(FYLEX_TEST_DATA_DIR) / c.fixture);
    ASSERT_FALSE(bytes.empty());
    WriteBytes(dir / c.fixture, bytes);
    const fs::path index = IndexPathIn(dir.Path(), c.fixture);
    const auto length = static_cast<std::int32_t>(bytes.size());
    RunResult run = RunZvx({"index", c.fixture}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_EQ(ReadBytes(index), IndexFileBytes(length, ModelEntryStarts(bytes, kLargeSlice)));
    run = RunZvx({"index", "--small-slices", "--force", c.fixture}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_EQ(ReadBytes(index), IndexFileBytes(length, ModelEntryStarts(bytes, kSmallSlice)));

    run = RunZvx({"export", c.fixture}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    std::vector<std::string> names;
    for (std::size_t at = 0; (at = run.out.find("\"name\":\"", at)) != std::string::npos;) {
      at += 8;
      names.push_back(run.out.substr(at, run.out.find('"', at) - at));
    }
    EXPECT_EQ(names, c.names);
    EXPECT_FALSE(Contains(run.out, "\\u001b[")) << "no ANSI code is left in the records";
    EXPECT_FALSE(Contains(run.out, "@X0")) << "no @X code is left in the records";
    run = RunZvx({"export", "--raw", c.fixture}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 0)) << Describe(run);
    EXPECT_TRUE(Contains(run.out, "\\u001b[") || Contains(run.out, "@X0")) << "--raw keeps the codes";
  }
}

// The hits of --small-slices and large slices agree where every entry begins right after a line
// feed; both agree with a plain search of each entry for its first match.
TEST(ZvxRealListings, SearchHitsAgreeAtBothSliceSizes) {
  if (!fs::is_directory(FYLEX_LISTINGS_DIR)) GTEST_SKIP() << "no real listings at " << FYLEX_LISTINGS_DIR;
  const std::vector<std::string> texts = {"disk", "CP/M", "zip", "the", "a", "1.0", "\x1a", "qqqzzz"};
  ScratchDir dir;
  // Counts the listings that were really compared, as the condition below can pass over any of
  // them.
  int searched = 0;
  for (const RealListing& listing : RealListings()) {
    SCOPED_TRACE(listing.name);
    WriteBytes(dir / listing.name, listing.bytes);
    RunResult run = RunZvx({"index", listing.name}, {dir.Path()});
    ASSERT_TRUE(Exited(run, 0)) << Describe(run);
    IndexContent index;
    ASSERT_TRUE(DecodeIndexFile(ReadBytes(IndexPathIn(dir.Path(), listing.name)), index));
    const std::vector<std::int32_t>& offsets = index.offsets;
    // An offset elsewhere comes from a long line that was examined in pieces, and may depend on
    // the slice size. A listing without any entries fulfils the condition as well, and is then
    // expected to give no hits.
    const bool afterLineFeeds = std::all_of(offsets.begin(), offsets.end(), [&](std::int32_t offset) {
      return offset == 0 || listing.bytes[static_cast<std::size_t>(offset) - 1] == '\n';
    });
    if (!afterLineFeeds) continue;
    ++searched;
    const auto length = static_cast<std::int32_t>(listing.bytes.size());

    for (const std::string& text : texts) {
      SCOPED_TRACE("text '" + text + "'");
      std::vector<std::string> expected;
      std::vector<std::string> firstLines;
      for (std::size_t entry = 0; entry < offsets.size(); ++entry) {
        const auto start = static_cast<std::size_t>(offsets[entry]);
        const bool last = entry + 1 == offsets.size();
        // One past the entry's last byte, as the plain search below needs it. The number printed
        // for an inner entry is one less; see entryEnd.
        const std::size_t end = last ? listing.bytes.size() : static_cast<std::size_t>(offsets[entry + 1]);
        // Keeps the search inside this one entry, so a match that runs over into the next entry
        // does not count for either.
        const std::size_t match = zvx_test::FoldedFind(listing.bytes, text, start, end);
        if (match == std::string::npos) continue;
        const std::int32_t entryEnd = last ? length : offsets[entry + 1] - 1;
        expected.push_back(std::to_string(entry) + "\t" + std::to_string(start) + "\t" + std::to_string(entryEnd) +
                           "\t" + std::to_string(match) + "\t" + std::to_string(text.size()));
        // If there is no further line feed, the difference is a huge number and substr stops at
        // the end of the listing, which is the right end for a last line.
        std::string line = listing.bytes.substr(start, listing.bytes.find('\n', start) - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        firstLines.push_back(line);
      }
      const int status = expected.empty() ? 1 : 0;
      const RunResult large = RunZvx({"search", "--offsets", listing.name, text}, {dir.Path()});
      const RunResult small = RunZvx({"search", "--offsets", "--small-slices", listing.name, text}, {dir.Path()});
      EXPECT_TRUE(Exited(large, status)) << Describe(large);
      EXPECT_TRUE(Exited(small, status)) << Describe(small);
      EXPECT_EQ(large.out, small.out) << "large and small slices";
      EXPECT_EQ(large.out, Joined(expected)) << "large slices and the plain search";
      if (text == "disk") {
        const RunResult lines = RunZvx({"search", listing.name, text}, {dir.Path()});
        EXPECT_EQ(lines.out, Joined(firstLines));
      }
    }
  }
  // Without this the test would pass even if every listing had been passed over and nothing
  // compared.
  EXPECT_GT(searched, 0) << "no real listing has all its entries right after line feeds";
}

}  // namespace
