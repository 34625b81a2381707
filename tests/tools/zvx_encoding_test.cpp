// zvx --encoding: the search text taken as UTF-8 and encoded in the listing's character set (or
// refused), and the lines, records and entries it prints decoded to UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/zvx_test_support.h"

namespace {

using zvx_test::Contains;
using zvx_test::Describe;
using zvx_test::Exited;
using zvx_test::ReadBytes;
using zvx_test::RunResult;
using zvx_test::RunZvx;
using zvx_test::ScratchDir;
using zvx_test::WriteBytes;

// The macro must expand to a string at compile time. Only the test on the real cp866 listing reads
// this folder, and it has no skip for when the folder is absent.
const std::string kListingsDir = FYLEX_LISTINGS_DIR;

// Listings are written as raw bytes while texts and expected lines are UTF-8, so a hit needs the
// text encoded on the way in and the line decoded on the way out.
TEST(ZvxEncoding, TextIsEncodedAndLinesDecodedInEachSet) {
  struct Case {
    std::string set;
    std::string listing;  // one entry, preceded by an entry without the text
    std::string text;
    // Empty when the text must not be found; the expected exit status (1 or 0) and output both
    // follow from it.
    std::string line;     // the hit's first line, as printed
  };
  // In the first case "Café" becomes the bytes C a f 0x82. It matches "caf\x82" in the description
  // because a-z fold, but not "CAFE" in the name, since "E" is not 0x82.
  const std::vector<Case> cases = {
      {"cp437", "CAFE.TXT  caf\x82 \xC9\xCD\xBB\r\n", "Café", "CAFE.TXT  café ╔═╗"},
      {"cp850", "NORD.TXT  \x9D" "sterbro\r\n", "Østerbro", "NORD.TXT  Østerbro"},
      {"cp866", "RUS.TXT   \x8F\xE0\xA8\xA2\xA5\xE2\r\n", "Привет", "RUS.TXT   Привет"},
      {"cp866", "RUS.TXT   \x8F\xE0\xA8\xA2\xA5\xE2\r\n", "ПРИВЕТ", ""},
      {"cp1252", "EURO.TXT  5 \x80 \x93quoted\x94\r\n", "€", "EURO.TXT  5 € “quoted”"},
      {"latin1", "NAIVE.TXT na\xEFve\n", "NAÏVE", ""},
      {"latin1", "NAIVE.TXT na\xEFve\n", "naïve", "NAIVE.TXT naïve"},
      {"utf-8", "ROCKET.TXT \xF0\x9F\x9A\x80 launch, caf\xC3\xA9\n", "🚀", "ROCKET.TXT 🚀 launch, café"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set + ": " + c.text);
    ScratchDir dir;
    WriteBytes(dir / "list.txt", "OTHER.TXT  nothing here\r\n" + c.listing);
    const RunResult run = RunZvx({"search", "--encoding", c.set, "list.txt", c.text}, {dir.Path()});
    // Letters beyond a-z match only themselves: "Ï" is not "ï", "ПРИВЕТ" not "Привет".
    EXPECT_TRUE(Exited(run, c.line.empty() ? 1 : 0)) << Describe(run);
    // One line feed is expected whether the listing's line ended in CR LF or in a line feed alone.
    EXPECT_EQ(run.out, c.line.empty() ? "" : c.line + "\n");
  }
}

TEST(ZvxEncoding, TextTheSetCannotHoldIsRefused) {
  struct Case {
    std::string set, text, message;
  };
  const std::vector<Case> cases = {
      {"cp437", "🚀", "The text holds characters that cannot appear in a listing in code page 437."},
      {"cp437", "5 €", "The text holds characters that cannot appear in a listing in code page 437."},
      {"cp866", "café", "The text holds characters that cannot appear in a listing in code page 866."},
      {"latin1", "€", "The text holds characters that cannot appear in a listing in ISO 8859-1."},
      {"cp1252", "Привет", "The text holds characters that cannot appear in a listing in Windows-1252."},
  };
  ScratchDir dir;
  // The "?" is bait: if characters the set lacks were replaced by "?", searching for "🚀" would
  // find this entry instead of being refused.
  WriteBytes(dir / "list.txt", "README.TXT  ? marks the spot\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set + ": " + c.text);
    // Joins the set to the option with "=", where the other tests pass it as a word of its own.
    const RunResult run = RunZvx({"search", "--encoding=" + c.set, "list.txt", c.text}, {dir.Path()});
    EXPECT_TRUE(Exited(run, 2)) << Describe(run);
    // The message must be all of standard error, so a note about building the missing index would
    // fail here too.
    EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  // A text that is not UTF-8 at all is an error of its own.
  const RunResult run = RunZvx({"search", "--encoding", "utf-8", "list.txt", "caf\xE9"}, {dir.Path()});
  // 0xE9 opens a three-byte UTF-8 sequence, and the text ends right after it.
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "not UTF-8")) << run.err;
}

TEST(ZvxEncoding, WithoutItTheTextAndLinesAreTheListingsBytes) {
  ScratchDir dir;
  WriteBytes(dir / "list.txt", "CAFE.TXT  caf\x82\r\n");
  RunResult run = RunZvx({"search", "list.txt", "caf\x82"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, "CAFE.TXT  caf\x82\n");
  run = RunZvx({"show", "list.txt", "0"}, {dir.Path()});
  // Unlike search, show keeps the entry's own CR LF.
  EXPECT_EQ(run.out, "CAFE.TXT  caf\x82\r\n");
  run = RunZvx({"search", "--json", "list.txt", "CAF"}, {dir.Path()});
  // JSON is decoded even without the option: byte 0x82 comes out as "é", its letter in code page
  // 437.
  EXPECT_TRUE(Contains(run.out, "\"line\":\"CAFE.TXT  café\"")) << run.out;
}

// 78 times "ж" is 156 bytes in UTF-8 but 78 in cp866, so a limit counted on the bytes of the
// argument would refuse a text that is allowed.
TEST(ZvxEncoding, SearchTextLimitCountsCharacters) {
  std::string cyrillic78;
  for (int i = 0; i < 78; ++i) cyrillic78 += "ж";
  ScratchDir dir;
  WriteBytes(dir / "list.txt", "RUS.TXT " + std::string(78, '\xA6') + "\r\n");
  RunResult run = RunZvx({"search", "--encoding", "cp866", "list.txt", cyrillic78}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  run = RunZvx({"search", "--encoding", "cp866", "list.txt", cyrillic78 + "ж"}, {dir.Path()});
  // The listing holds only 78 of these letters, so a search that was run would end with 1; status
  // 2 shows the 79th was refused.
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "longer than 78 characters")) << run.err;
}

TEST(ZvxEncoding, RealCp866ListingShowsAndExportsCyrillic) {
  ScratchDir dir;
  // Works on a copy, because the index is written beside the listing that is searched.
  WriteBytes(dir / "files.bbs", ReadBytes(kListingsDir + "/superhackerdocs-files.bbs"));
  const std::string described = "TCPBOOK      Семейство протоколов TCP/IP";
  RunResult run = RunZvx({"search", "--encoding", "cp866", "--offsets", "files.bbs", "протоколов"}, {dir.Path()});
  ASSERT_TRUE(Exited(run, 0)) << Describe(run);
  // The first field of an --offsets line is the entry number, which the show calls below take. The
  // first hit therefore has to be the TCPBOOK entry.
  const std::string entry = run.out.substr(0, run.out.find('\t'));
  run = RunZvx({"show", "--encoding", "cp866", "files.bbs", entry}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_TRUE(Contains(run.out, described + "\n")) << run.out;
  run = RunZvx({"show", "--json", "--encoding", "cp866", "files.bbs", entry}, {dir.Path()});
  // JSON escapes the line break as a backslash and "n", whereas plain show and the quoted CSV
  // field hold the line feed itself.
  EXPECT_TRUE(Contains(run.out, described + "\\n")) << run.out;
  run = RunZvx({"export", "--format", "csv", "--encoding", "cp866", "files.bbs"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_TRUE(Contains(run.out, described + "\n")) << run.out.substr(0, 2000);
  // Under code page 437 the same bytes are other letters, and the Cyrillic text is refused.
  run = RunZvx({"search", "--encoding", "cp437", "files.bbs", "протоколов"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 2)) << Describe(run);
}

TEST(ZvxEncoding, InvalidUtf8InTheListingShowsAsReplacementCharacters) {
  ScratchDir dir;
  WriteBytes(dir / "list.txt", "MIXED.TXT caf\xC3\xA9 and caf\xE9 and \xE2\x82\n");
  RunResult run = RunZvx({"search", "--encoding", "utf-8", "list.txt", "café"}, {dir.Path()});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  // Each stray byte gives one replacement character: 0xE9 before a space gives one, and the cut
  // sequence 0xE2 0x82 gives two.
  EXPECT_EQ(run.out, "MIXED.TXT café and caf\uFFFD and \uFFFD\uFFFD\n");
  run = RunZvx({"export", "--encoding", "utf-8", "list.txt"}, {dir.Path()});
  EXPECT_TRUE(Contains(run.out, "\"line\":\"MIXED.TXT café and caf\uFFFD and \uFFFD\uFFFD\"")) << run.out;
}

TEST(ZvxEncoding, UnknownSetOrCommandWithoutTextIsAUsageError) {
  ScratchDir dir;
  WriteBytes(dir / "list.txt", "README.TXT  read me\n");
  // Covers a misspelt set, the option with no value after it, and two commands that do not take
  // it. Each case needs at least three words, as the trace below reads the first three.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"search", "--encoding", "utf8", "list.txt", "read"},
                                             {"search", "list.txt", "read", "--encoding"},
                                             {"index", "--encoding", "cp437", "list.txt"},
                                             {"check", "--encoding", "cp437", "list.txt"}}) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1] + " " + arguments[2]);
    const RunResult run = RunZvx(arguments, {dir.Path()});
    EXPECT_TRUE(Exited(run, 2)) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "zvx --help")) << run.err;
  }
}

}  // namespace
