// End-to-end tests of zvx over several listings in one call, of its JSON Lines and CSV, and of how it
// ends when memory runs out or its output cannot be written.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/zvx_test_support.h"

namespace {

using zvx_test::Contains;
using zvx_test::Describe;
using zvx_test::Exited;
using zvx_test::RunOptions;
using zvx_test::RunResult;
using zvx_test::RunZvx;
using zvx_test::ScratchDir;
using zvx_test::WriteBytes;
namespace fs = std::filesystem;

// Three entries; "disk" is in the first (twice) and the third, and in the preamble, which is no entry.
const std::string kFirstListing =
    "Disk area\r\n"
    "DISK1.ZIP  Disk utilities\r\n"
    "  more about disk copy\r\n"
    "EDIT.TXT  editor\r\n"
    "ZAP.COM   disk zapper\n";
// Two entries, "disk" in the second.
const std::string kSecondListing =
    "MODEM.ZIP  modem tester\n"
    "DISKS.ARJ  floppy disk images\n";
// One entry without "disk".
const std::string kThirdListing = "NOTHING.TXT  no match here\n";

std::string Spaced(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += word + " ";
  return line;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A folder with the three listings, indexed.
class ZvxCollection : public testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir / "one.txt", kFirstListing);
    WriteBytes(dir / "two.txt", kSecondListing);
    WriteBytes(dir / "three.txt", kThirdListing);
    fs::create_directory(dir / "folder");
    const RunResult run = RunZvx({"index", "one.txt", "two.txt", "three.txt"}, {dir.Path()});
    ASSERT_TRUE(Exited(run, 0)) << Describe(run);
  }

  RunResult Zvx(const std::vector<std::string>& words) { return RunZvx(words, {dir.Path()}); }

  ScratchDir dir;
};

// ---------------------------------------------------------------------------------------------
// Several listings in one search

// With several listings, each listing's output is what a call for it alone prints, each line with
// the listing's path before it: "path:" before a first line or a count, "path<tab>" before offsets.
// JSON lines name their listing themselves and stay as they are.
TEST_F(ZvxCollection, SeveralListingsPrintWhatOneCallEachPrintsWithThePathBefore) {
  struct Form {
    std::vector<std::string> options;
    std::string separator;  // after the path; empty: no path
  };
  const std::vector<Form> forms = {
      {{}, ":"},
      {{"--small-slices"}, ":"},
      {{"--offsets"}, "\t"},
      {{"--count"}, ":"},
      {{"--json"}, ""},
      {{"--json", "--count"}, ""},
  };
  const std::vector<std::string> listings = {"one.txt", "two.txt", "three.txt"};
  for (const Form& form : forms) {
    SCOPED_TRACE(Spaced(form.options));
    std::string expected;
    for (const std::string& listing : listings) {
      std::vector<std::string> words = {"search"};
      words.insert(words.end(), form.options.begin(), form.options.end());
      words.push_back(listing);
      words.push_back("disk");
      const RunResult alone = Zvx(words);
      ASSERT_TRUE(alone.exited && alone.exitStatus <= 1) << Describe(alone);
      for (const std::string& line : Lines(alone.out)) {
        expected += (form.separator.empty() ? "" : listing + form.separator) + line + "\n";
      }
    }
    std::vector<std::string> words = {"search"};
    words.insert(words.end(), form.options.begin(), form.options.end());
    words.insert(words.end(), listings.begin(), listings.end());
    words.push_back("disk");
    const RunResult together = Zvx(words);
    EXPECT_TRUE(Exited(together, 0)) << Describe(together);
    EXPECT_EQ(together.out, expected);
    EXPECT_EQ(together.err, "");
  }
  // The first lines themselves, as a person reads them.
  EXPECT_EQ(Zvx({"search", "one.txt", "two.txt", "three.txt", "disk"}).out,
            "one.txt:DISK1.ZIP  Disk utilities\n"
            "one.txt:ZAP.COM   disk zapper\n"
            "two.txt:DISKS.ARJ  floppy disk images\n");
  EXPECT_EQ(Zvx({"search", "--count", "one.txt", "two.txt", "three.txt", "disk"}).out,
            "one.txt:2\ntwo.txt:1\nthree.txt:0\n");
}

// As grep: 0 when any listing has a hit, 1 when none has, 2 when any could not be searched; a
// listing that cannot be read is reported and the others are searched all the same.
TEST_F(ZvxCollection, ExitStatusIsZeroOnAnyHitOneOnNoneTwoOnAnyFailure) {
  struct Case {
    std::vector<std::string> listings;
    int status;
    std::vector<std::string> readable;  // the listings whose hits are printed
    std::string reported;               // named on stderr
  };
  const std::vector<Case> cases = {
      {{"one.txt", "three.txt"}, 0, {"one.txt", "three.txt"}, ""},
      {{"three.txt", "one.txt"}, 0, {"three.txt", "one.txt"}, ""},
      {{"three.txt", "three.txt"}, 1, {"three.txt", "three.txt"}, ""},
      {{"one.txt", "missing.txt", "two.txt"}, 2, {"one.txt", "two.txt"}, "missing.txt"},
      {{"missing.txt", "three.txt"}, 2, {"three.txt"}, "missing.txt"},
      {{"folder", "two.txt"}, 2, {"two.txt"}, "folder"},
      {{"missing.txt"}, 2, {}, "missing.txt"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Spaced(test.listings));
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"--count"}}) {
      std::vector<std::string> words = {"search"};
      words.insert(words.end(), options.begin(), options.end());
      words.insert(words.end(), test.listings.begin(), test.listings.end());
      words.push_back("disk");
      const RunResult run = Zvx(words);
      EXPECT_TRUE(Exited(run, test.status)) << Describe(run);
      std::string expected;
      for (const std::string& listing : test.readable) {
        std::vector<std::string> alone = {"search"};
        alone.insert(alone.end(), options.begin(), options.end());
        alone.push_back(listing);
        alone.push_back("disk");
        for (const std::string& line : Lines(Zvx(alone).out)) expected += listing + ":" + line + "\n";
      }
      EXPECT_EQ(run.out, expected);
      if (test.reported.empty()) {
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_TRUE(Contains(run.err, "zvx: cannot open " + test.reported)) << run.err;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Options

TEST_F(ZvxCollection, OptionsAreTakenByTheCommandsTheyBelongTo) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out;  // the whole standard output, or its first line when `firstLineOnly`
    bool firstLineOnly = false;
  };
  const std::vector<Case> cases = {
      // Accepted.
      {{"search", "--json", "--count", "one.txt", "disk"}, 0, "{\"listing\":\"one.txt\",\"count\":2}\n"},
      {{"search", "--count", "--json", "one.txt", "two.txt", "disk"}, 0,
       "{\"listing\":\"one.txt\",\"count\":2}\n{\"listing\":\"two.txt\",\"count\":1}\n"},
      {{"search", "--count", "--", "one.txt", "-x"}, 1, "0\n"},
      {{"search", "--count", "one.txt", "--", "--json"}, 1, "0\n"},
      {{"index", "--json", "one.txt"}, 0, "{\"listing\":\"one.txt\",\"entries\":3,\"upToDate\":true}\n"},
      {{"index", "--json", "--force", "two.txt"}, 0, "{\"listing\":\"two.txt\",\"entries\":2,\"upToDate\":false}\n"},
      {{"check", "--json", "one.txt", "two.txt"}, 0,
       "{\"listing\":\"one.txt\",\"state\":\"Done\"}\n{\"listing\":\"two.txt\",\"state\":\"Done\"}\n"},
      {{"show", "--json", "three.txt", "0"}, 0,
       "{\"listing\":\"three.txt\",\"entry\":0,\"entryStart\":0,\"entryEnd\":27,\"name\":\"NOTHING.TXT\","
       "\"line\":\"NOTHING.TXT  no match here\",\"text\":\"NOTHING.TXT  no match here\\n\"}\n"},
      {{"export", "three.txt"}, 0,
       "{\"listing\":\"three.txt\",\"entry\":0,\"entryStart\":0,\"entryEnd\":27,\"name\":\"NOTHING.TXT\","
       "\"line\":\"NOTHING.TXT  no match here\",\"text\":\"NOTHING.TXT  no match here\\n\"}\n"},
      {{"export", "--format", "jsonl", "--small-slices", "three.txt"}, 0,
       "{\"listing\":\"three.txt\",\"entry\":0,\"entryStart\":0,\"entryEnd\":27,\"name\":\"NOTHING.TXT\","
       "\"line\":\"NOTHING.TXT  no match here\",\"text\":\"NOTHING.TXT  no match here\\n\"}\n"},
      {{"export", "--format", "csv", "three.txt"}, 0,
       "listing,entry,entryStart,entryEnd,name,line,text\r\n"
       "\"three.txt\",0,0,27,\"NOTHING.TXT\",\"NOTHING.TXT  no match here\",\"NOTHING.TXT  no match here\n\"\r\n"},
      {{"export", "--format=csv", "one.txt", "two.txt"}, 0, "listing,entry,entryStart,entryEnd,name,line,text\r", true},
      {{"export", "--spreadsheet-safe", "--format", "csv", "three.txt"}, 0,
       "listing,entry,entryStart,entryEnd,name,line,text\r\n"
       "\"three.txt\",0,0,27,\"NOTHING.TXT\",\"NOTHING.TXT  no match here\",\"NOTHING.TXT  no match here\n\"\r\n"},
      {{"export", "--format=jsonl", "--format=csv", "three.txt"}, 0, "listing,entry,entryStart,entryEnd,name,line,text\r",
       true},
      {{"search", "--help"}, 0, "Usage:", true},
      {{"export", "--help"}, 0, "Usage:", true},
      // Refused before anything is read, with a message.
      {{"export"}, 2, ""},
      {{"export", "--format"}, 2, ""},
      {{"export", "--format", "xml", "one.txt"}, 2, ""},
      {{"export", "--format=", "one.txt"}, 2, ""},
      {{"export", "--format", "JSONL", "one.txt"}, 2, ""},
      {{"export", "--json", "one.txt"}, 2, ""},
      {{"export", "--offsets", "one.txt"}, 2, ""},
      {{"export", "--force", "one.txt"}, 2, ""},
      {{"Export", "one.txt"}, 2, ""},
      {{"search", "--format", "csv", "one.txt", "disk"}, 2, ""},
      {{"search", "--spreadsheet-safe", "one.txt", "disk"}, 2, ""},
      {{"export", "--spreadsheet-safe", "one.txt"}, 2, ""},
      {{"export", "--format=jsonl", "--spreadsheet-safe", "one.txt"}, 2, ""},
      {{"search", "--json"}, 2, ""},
      {{"search", "one.txt"}, 2, ""},
      {{"search", "--jsonl", "one.txt", "disk"}, 2, ""},
      {{"show", "--small-slices", "one.txt", "0"}, 2, ""},
      {{"show", "--count", "one.txt", "0"}, 2, ""},
      {{"check", "--count", "one.txt"}, 2, ""},
      {{"check", "--format", "csv", "one.txt"}, 2, ""},
      {{"index", "--offsets", "one.txt"}, 2, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Spaced(test.words));
    const RunResult run = Zvx(test.words);
    EXPECT_TRUE(Exited(run, test.status)) << Describe(run);
    if (test.firstLineOnly) {
      EXPECT_EQ(run.out.substr(0, run.out.find('\n')), test.out);
    } else {
      EXPECT_EQ(run.out, test.out);
    }
    if (test.status == 2) {
      EXPECT_TRUE(Contains(run.err, "Try 'zvx --help'")) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// JSON lines of hits agree with --offsets and show

TEST_F(ZvxCollection, JsonHitsCarryTheOffsetsAndTheEntrysNameAndFirstLine) {
  const RunResult json = Zvx({"search", "--json", "one.txt", "disk"});
  EXPECT_TRUE(Exited(json, 0)) << Describe(json);
  EXPECT_EQ(json.out,
            "{\"listing\":\"one.txt\",\"entry\":0,\"entryStart\":11,\"entryEnd\":61,\"matchOffset\":11,"
            "\"matchLength\":4,\"name\":\"DISK1.ZIP\",\"line\":\"DISK1.ZIP  Disk utilities\"}\n"
            "{\"listing\":\"one.txt\",\"entry\":2,\"entryStart\":80,\"entryEnd\":102,\"matchOffset\":90,"
            "\"matchLength\":4,\"name\":\"ZAP.COM\",\"line\":\"ZAP.COM   disk zapper\"}\n");
  EXPECT_EQ(Zvx({"search", "--offsets", "one.txt", "disk"}).out, "0\t11\t61\t11\t4\n2\t80\t102\t90\t4\n");
}

// ---------------------------------------------------------------------------------------------
// Memory

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
// Four million one-line entries: 16 MB of offsets in memory, and 72 MB if every hit were kept.
constexpr std::int32_t kManyEntries = 4'000'000;

class ZvxMemoryLimit : public testing::Test {
 protected:
  void SetUp() override {
    // The sanitizers map terabytes of shadow memory: no address-space limit leaves them room.
    if (kSanitized) GTEST_SKIP() << "an address-space limit cannot be set under the address sanitizer";
    std::string listing;
    listing.reserve(3 * static_cast<std::size_t>(kManyEntries));
    for (std::int32_t i = 0; i < kManyEntries; ++i) listing += "a.\n";
    WriteBytes(dir / "many.txt", listing);
  }

  RunResult ZvxWithin(std::uint64_t bytes, const std::vector<std::string>& words) {
    RunOptions options(dir.Path());
    options.addressSpaceBytes = bytes;
    return RunZvx(words, options);
  }

  ScratchDir dir;
};

// Room for the offsets but not for every hit: the hits are printed as they are found and dropped.
TEST_F(ZvxMemoryLimit, SearchKeepsNoMoreThanOneSlicesHits) {
  ASSERT_TRUE(Exited(RunZvx({"index", "many.txt"}, {dir.Path()}), 0));
  RunResult run = ZvxWithin(40 * kMegabyte, {"search", "--count", "many.txt", "a"});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(run.out, std::to_string(kManyEntries) + "\n");
  run = ZvxWithin(40 * kMegabyte, {"search", "--offsets", "many.txt", "a"});
  EXPECT_TRUE(Exited(run, 0)) << Describe(run);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kManyEntries);
  const std::string last = std::to_string(kManyEntries - 1) + "\t" + std::to_string(3 * (kManyEntries - 1)) + "\t" +
                           std::to_string(3 * kManyEntries) + "\t" + std::to_string(3 * (kManyEntries - 1)) + "\t1\n";
  EXPECT_TRUE(run.out.ends_with(last)) << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 200));
}

// Under a limit that leaves no room for a thread's stack, every command answers what it answers
// without one: a thread that cannot be started means fewer threads. (The export used to abort.)
TEST_F(ZvxMemoryLimit, EveryCommandAnswersWhereNoThreadCanBeStarted) {
  std::string sample;
  for (int n = 0; n < 40; ++n) sample += "F" + std::to_string(n) + ".ZIP  entry " + std::to_string(n) + " zip\n  more\n";
  WriteBytes(dir / "sample.txt", sample);
  const std::vector<std::vector<std::string>> commands = {
      {"index", "--force", "sample.txt"},  {"check", "sample.txt"},          {"search", "--count", "sample.txt", "zip"},
      {"search", "sample.txt", "entry 3"}, {"show", "sample.txt", "3"},       {"export", "sample.txt"},
      {"export", "--format", "csv", "sample.txt"},
  };
  for (const std::vector<std::string>& words : commands) {
    SCOPED_TRACE(Spaced(words));
    const RunResult unlimited = RunZvx(words, {dir.Path()});
    ASSERT_TRUE(Exited(unlimited, 0)) << Describe(unlimited);
    const RunResult limited = ZvxWithin(8 * kMegabyte, words);
    EXPECT_TRUE(Exited(limited, 0)) << Describe(limited);
    EXPECT_EQ(limited.out, unlimited.out);
  }
}

// Where one thread answers, the default threads answer the same: their buffers are the calling
// thread's, and a build short of room for its offsets goes on alone.
TEST_F(ZvxMemoryLimit, TheDefaultThreadsAnswerWhereOneThreadDoes) {
  int compared = 0;
  for (const std::uint64_t megabytes : {80, 96, 128}) {
    SCOPED_TRACE(testing::Message() << megabytes << " MB");
    fs::remove(dir / "many.zvx");
    const RunResult alone = ZvxWithin(megabytes * kMegabyte, {"search", "--count", "-j", "1", "many.txt", "a"});
    if (!Exited(alone, 0)) continue;
    ++compared;
    fs::remove(dir / "many.zvx");
    const RunResult threaded = ZvxWithin(megabytes * kMegabyte, {"search", "--count", "many.txt", "a"});
    EXPECT_TRUE(Exited(threaded, 0)) << Describe(threaded);
    EXPECT_EQ(threaded.out, alone.out);
    const RunResult exported = ZvxWithin(megabytes * kMegabyte, {"export", "many.txt"});
    EXPECT_TRUE(Exited(exported, 0)) << Describe(exported);
    EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), kManyEntries);
  }
  EXPECT_GT(compared, 0) << "one thread answers under one of the limits at least";
}

// Without room for the offsets, building or loading the index ends with a message and exit status
// 2, never with an abort or a count that is silently short.
TEST_F(ZvxMemoryLimit, NoRoomForTheOffsetsIsAnErrorNeverAShortAnswer) {
  const std::vector<std::vector<std::string>> commands = {
      {"index", "many.txt"},
      {"search", "--count", "many.txt", "a"},
      {"export", "many.txt"},
      {"show", "many.txt", "0"},
  };
  for (const bool indexed : {false, true}) {
    if (indexed) {
      ASSERT_TRUE(Exited(RunZvx({"index", "many.txt"}, {dir.Path()}), 0));
    }
    for (const std::vector<std::string>& words : commands) {
      SCOPED_TRACE(Spaced(words) + (indexed ? "(index loaded)" : "(index built)"));
      if (!indexed) fs::remove(dir / "many.zvx");
      const RunResult run = ZvxWithin(16 * kMegabyte, words);
      EXPECT_TRUE(Exited(run, 2)) << Describe(run);
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(Contains(run.err, "zvx: out of memory for the index of many.txt")) << run.err;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Write errors

// Output that cannot be written is a write error with exit status 2, as grep reports it; nothing
// else is blamed for it.
TEST_F(ZvxCollection, FailedWriteOfTheOutputIsAWriteError) {
  std::string big = "BIG.TXT  one entry of a megabyte\n";
  while (big.size() < (std::size_t{1} << 20)) big += "  a description line of the one big entry\n";
  WriteBytes(dir / "big.txt", big);
  ASSERT_TRUE(Exited(Zvx({"index", "big.txt"}), 0));
  struct Case {
    std::vector<std::string> words;
    int status;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 2},
      {{"search", "--help"}, 2},
      {{"show", "big.txt", "0"}, 2},
      {{"show", "--json", "big.txt", "0"}, 2},
      {{"export", "big.txt", "one.txt"}, 2},
      {{"export", "--format", "csv", "three.txt"}, 2},
      {{"search", "one.txt", "two.txt", "disk"}, 2},
      {{"search", "--count", "one.txt", "disk"}, 2},
      {{"search", "--json", "one.txt", "disk"}, 2},
      {{"index", "one.txt"}, 2},
      {{"check", "one.txt"}, 2},
      // Nothing to write, so nothing fails.
      {{"search", "three.txt", "disk"}, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Spaced(test.words));
    RunOptions options(dir.Path());
    options.standardOutput = "/dev/full";
    const RunResult run = RunZvx(test.words, options);
    EXPECT_TRUE(Exited(run, test.status)) << Describe(run);
    if (test.status == 2) {
      EXPECT_EQ(run.err, "zvx: write error: No space left on device\n");
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

}  // namespace
