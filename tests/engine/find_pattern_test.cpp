// The search's text matching: case-insensitive for a-z only, leftmost match, length-based or over
// zero-terminated text.
#include "engine/find_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/match_reference.h"

namespace {

using fylex_test::Repeat;
using fylex_test::ReferenceMatches;
using fylex_test::Upper;

// The plain definition: the leftmost i where every pattern byte equals the text byte after upper-casing
// a-z, with the match wholly inside the text.
std::ptrdiff_t ReferenceFind(const std::string& text, const std::string& pattern) {
  if (pattern.empty() || pattern.size() > text.size()) return -1;
  for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    bool matches = true;
    for (std::size_t j = 0; j < pattern.size() && matches; ++j) {
      matches = Upper(static_cast<unsigned char>(text[i + j])) == Upper(static_cast<unsigned char>(pattern[j]));
    }
    if (matches) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Calls the length-based form on an exactly sized copy, so that nothing past the text is available.
std::ptrdiff_t Find(const std::string& text, const std::string& pattern) {
  const std::vector<char> exact(text.begin(), text.end());
  const std::vector<char> wanted(pattern.begin(), pattern.end());
  return FindPattern(exact.data(), exact.size(), wanted.data(), wanted.size());
}

std::ptrdiff_t FindTerminated(const std::string& text, const std::string& pattern) {
  const char* at = FindPattern(text.c_str(), pattern.c_str());
  return at == nullptr ? -1 : at - text.c_str();
}

TEST(FindPatternTest, Cases) {
  struct Case {
    std::string text;
    std::string pattern;
    std::ptrdiff_t expected;
  };
  const Case cases[] = {
      {"DISK", "disk", 0},
      {"Disk", "disk", 0},
      {"disk", "disk", 0},
      {"dIsK", "DiSk", 0},
      {"a floppy DISK drive", "disk", 9},
      {"aaab", "aab", 1},
      {"abababc", "ababc", 2},
      {"disk disk disk", "disk", 0},
      {"dusk", "disk", -1},
      {"dis", "disk", -1},  // the pattern is longer than the text
      {"", "a", -1},
      {"abc", "", -1},  // an empty pattern matches nowhere
      {"\xC4", "\xE4", -1},  // 0xC4 and 0xE4 differ by 0x20 as a letter's cases do
      {"\xE4", "\xC4", -1},
      {"\xC4", "\xC4", 0},
      {"x\x84y", "\x84", 1},
      {"\x81\xA1", "\xA1", 1},
      {"@", "`", -1},
      {"`", "@", -1},
      {"[", "{", -1},
      {"{", "[", -1},
      {"]", "}", -1},
      {"\\", "|", -1},
      {"^", "~", -1},
      {"_", "\x7F", -1},
      {"CP/M", "cp/m", 0},
      {"1.44MB", "1.44mb", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.pattern << "\" in \"" << c.text << "\"");
    EXPECT_EQ(Find(c.text, c.pattern), c.expected);
    if (!c.pattern.empty()) {
      EXPECT_EQ(FindTerminated(c.text, c.pattern), c.expected);
    }
  }
}

TEST(FindPatternTest, ZeroTerminatedTextAnswersThePositionOfTheMatch) {
  const char* text = "aaab";
  EXPECT_EQ(FindPattern(text, "aab"), text + 1);
  EXPECT_EQ(FindPattern(text, "aac"), nullptr);
}

TEST(FindPatternTest, EveryPairOfByteValues) {
  // Bytes match when equal, or when both are letters of the same name in either case.
  const auto letter = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (int t = 1; t < 256; ++t) {
    for (int p = 1; p < 256; ++p) {
      const bool expected = t == p || (letter(t) && letter(p) && (t | 0x20) == (p | 0x20));
      // One byte alone, and runs long enough for the vector comparisons.
      const std::string shortText(1, static_cast<char>(t));
      const std::string longText(40, static_cast<char>(t));
      const std::string pattern(3, static_cast<char>(p));
      ASSERT_EQ(Find(shortText, std::string(1, static_cast<char>(p))), expected ? 0 : -1) << t << " " << p;
      ASSERT_EQ(Find(longText, pattern), expected ? 0 : -1) << t << " " << p;
    }
  }
}

TEST(FindPatternTest, ZeroBytesAreOrdinaryInTheLengthBasedForm) {
  const std::string text("ab\0cd\0disk", 10);
  EXPECT_EQ(Find(text, "disk"), 6);
  EXPECT_EQ(Find(text, std::string("\0cd", 3)), 2);
  EXPECT_EQ(FindTerminated(text, "disk"), -1) << "the zero-terminated form stops at the first zero";
  EXPECT_EQ(FindTerminated(text, "AB"), 0);
}

TEST(FindPatternTest, AgreesWithThePlainDefinitionAcrossVectorWidths) {
  std::mt19937 random(8080);
  const std::string alphabet = std::string("aAbBzZ@`[{ .\r\n\xC4\xE4\x80\xFF", 18) + std::string(1, '\0');
  const auto randomText = [&](std::size_t length, std::size_t symbols) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % symbols];
    return text;
  };
  const auto flipCase = [&](std::string text) {
    for (char& c : text) {
      if (std::isalpha(static_cast<unsigned char>(c)) && random() % 2) c = static_cast<char>(c ^ 0x20);
    }
    return text;
  };
  long checked = 0;
  for (std::size_t length = 0; length <= 100; ++length) {
    for (int round = 0; round < 30; ++round) {
      // Few symbols give many near misses; all of them give rare matches.
      const std::size_t symbols = round % 3 == 0 ? 3 : (round % 3 == 1 ? 6 : alphabet.size());
      const std::string text = randomText(length, symbols);
      std::vector<std::string> patterns;
      for (std::size_t patternLength = 1; patternLength <= length + 2 && patternLength <= 40; ++patternLength) {
        patterns.push_back(randomText(patternLength, symbols));
        if (patternLength <= length) {
          // At the very last possible position, and at a random one, in another case.
          patterns.push_back(flipCase(text.substr(length - patternLength)));
          patterns.push_back(flipCase(text.substr(random() % (length - patternLength + 1), patternLength)));
        }
      }
      for (const std::size_t patternLength : {std::size_t{16}, std::size_t{17}, std::size_t{31}, std::size_t{32},
                                              std::size_t{33}, std::size_t{64}, length, length + 1}) {
        if (patternLength == 0) continue;
        patterns.push_back(randomText(patternLength, 2));
      }
      for (const std::string& pattern : patterns) {
        const std::ptrdiff_t expected = ReferenceFind(text, pattern);
        ASSERT_EQ(Find(text, pattern), expected) << "text length " << length << ", pattern length " << pattern.size();
        ++checked;
        if (text.find('\0') == std::string::npos && pattern.find('\0') == std::string::npos) {
          ASSERT_EQ(FindTerminated(text, pattern), expected);
        }
      }
    }
  }
  EXPECT_GT(checked, 100000);
}

TEST(FindPatternTest, SingleMatchAtEveryPositionOfLongTexts) {
  // A lone match placed at each position of a text of 0..100 filler bytes, found exactly there.
  for (const std::string pattern : {"q", "qz", "disk", "0123456789abcdefQ", "CP/M-80 and CP/M-86 programs!"}) {
    for (std::size_t length = pattern.size(); length <= 100; ++length) {
      for (std::size_t at = 0; at + pattern.size() <= length; ++at) {
        std::string text(length, '-');
        text.replace(at, pattern.size(), pattern);
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
        ASSERT_EQ(Find(text, pattern), static_cast<std::ptrdiff_t>(at)) << pattern << " at " << at << " of " << length;
        ASSERT_EQ(Find(upper, pattern), static_cast<std::ptrdiff_t>(at)) << pattern << " at " << at << " of " << length;
        // One byte less of text cuts off a match at the end.
        if (at + pattern.size() == length) {
          ASSERT_EQ(Find(text.substr(0, length - 1), pattern), -1);
        }
      }
    }
  }
}

// Every match the finder reports, asking again from one byte after each, as the search does after
// a hit.
std::vector<std::ptrdiff_t> AllMatches(const std::string& text, const std::string& pattern) {
  const std::vector<char> exact(text.begin(), text.end());
  const PatternFinder finder(pattern.data(), pattern.size());
  return fylex_test::EveryFind(finder, exact.data(), exact.size());
}

// Lines of "e." and 77 "e": a search for 78 "e" passes every probe nearly everywhere and then fails
// late, so the scan hands over to the linear-time finder and back, stretch after stretch.
const std::string kAdversarialLine = "e." + std::string(77, 'e') + "\n";

struct PatternCase {
  std::string pattern;
  std::string text;
};

// Periodic patterns over texts that make the scan hand over to the linear-time finder and back.
std::vector<PatternCase> AdversarialCases() {
  const std::size_t lines = 2 * PatternFinder::kLinearStretch / kAdversarialLine.size() + 50;
  std::string planted = Repeat(kAdversarialLine, lines);
  // Lines with a 78th "e" (in either case), one early, some at stretch borders, one at the end.
  for (const std::size_t line : {std::size_t{3}, lines / 2 - 1, lines / 2, lines / 2 + 1, lines - 1}) {
    planted.replace(line * kAdversarialLine.size() + 1, 1, line % 2 ? "E" : "e");
  }
  std::string abab = Repeat(Repeat("ab", 38) + "a\n", 3000);
  abab.replace(1500 * 78 + 5, 2, "Ab");
  abab.replace(2999 * 78 + 76, 2, "b\n");
  std::string fibonacci;
  std::mt19937 random(2405);
  const std::string fibonacciPattern = "abaababaabaababaababaabaababaabab";
  while (fibonacci.size() < 3 * PatternFinder::kLinearStretch) {
    fibonacci += fibonacciPattern.substr(0, fibonacciPattern.size() - 1 - random() % 3);
    if (random() % 5000 == 0) fibonacci += fibonacciPattern;
  }
  return {
      {std::string(78, 'e'), Repeat(kAdversarialLine, lines)},
      {std::string(78, 'e'), planted},
      {std::string(78, 'E'), planted},
      {std::string(77, 'e') + "\n", planted},
      {Repeat("ab", 39), abab},
      {Repeat("Ab", 38) + "a", abab},
      {fibonacciPattern, fibonacci},
  };
}

TEST(FindPatternTest, PeriodicPatternsOverAdversarialTextsFindEveryMatchInOrder) {
  for (const PatternCase& c : AdversarialCases()) {
    SCOPED_TRACE(testing::Message() << "pattern \"" << c.pattern.substr(0, 12) << "...\" of " << c.pattern.size()
                                    << " bytes in " << c.text.size() << " bytes of text");
    EXPECT_EQ(AllMatches(c.text, c.pattern), ReferenceMatches(c.text, c.pattern));
  }
}

TEST(FindPatternTest, LoneMatchAroundTheLinearStretchBordersOfAnAdversarialText) {
  // One run of 78 "E" after a "x", put into adversarial lines at each position around where the
  // scan changes hands (early on, and one stretch later), is found exactly there.
  const std::string pattern(78, 'e');
  const std::string run = "x" + std::string(pattern.size(), 'E');
  const std::string base = Repeat(kAdversarialLine, PatternFinder::kLinearStretch / kAdversarialLine.size() + 8);
  std::vector<std::size_t> positions;
  for (std::size_t at = 1; at < 400; ++at) positions.push_back(at);
  for (std::size_t at = PatternFinder::kLinearStretch - 200; at < PatternFinder::kLinearStretch + 600; ++at) {
    positions.push_back(at);
  }
  for (const std::size_t at : positions) {
    std::string text = base;
    text.replace(at - 1, run.size(), run);
    ASSERT_EQ(Find(text, pattern), static_cast<std::ptrdiff_t>(at)) << "run put at " << at;
  }
  ASSERT_EQ(Find(base, pattern), -1);
}

// FindEach going on from where each answer says gives what FindIn gives asked again from there:
// one match per line as the search takes them, every match, skips of any length, answers short of
// the match (taken as one past it) and beyond the text (the end), over common and adversarial texts.
TEST(FindPatternTest, FindEachGoesOnFromEachAnswerAsFindInAskedAgainWould) {
  std::vector<PatternCase> cases = AdversarialCases();
  std::string listing;
  std::mt19937 lines(77);
  while (listing.size() < 200000) {
    listing += (lines() % 3 == 0 ? "PROG.ZIP  A program for " : "DATA.ARC  Some data of ");
    listing += std::string(lines() % 120, 'x') + (lines() % 2 ? " Programs\r\n" : "\n");
  }
  cases.push_back({"program", listing});
  cases.push_back({"x", listing});
  cases.push_back({"zzz", listing});

  using Rule = std::size_t (*)(const std::string& text, std::size_t at, std::mt19937& random);
  const std::pair<const char*, Rule> rules[] = {
      {"next line", [](const std::string& text, std::size_t at, std::mt19937&) {
         const std::size_t end = text.find('\n', at);
         return end == std::string::npos ? text.size() : end + 1;
       }},
      {"one past", [](const std::string&, std::size_t at, std::mt19937&) { return at + 1; }},
      {"random skip", [](const std::string&, std::size_t at, std::mt19937& random) {
         return at + 1 + random() % 300;
       }},
      {"short answers", [](const std::string&, std::size_t at, std::mt19937& random) {
         return random() % 2 ? std::size_t{0} : at;
       }},
      {"beyond the end", [](const std::string& text, std::size_t at, std::mt19937& random) {
         return random() % 50 == 0 ? text.size() + 1 + random() % 1000 : at + 2;
       }},
  };
  for (const PatternCase& c : cases) {
    const PatternFinder finder(c.pattern.data(), c.pattern.size());
    const bool anywhere = !ReferenceMatches(c.text, c.pattern).empty();
    for (const auto& [name, rule] : rules) {
      SCOPED_TRACE(testing::Message() << "pattern \"" << c.pattern.substr(0, 12) << "\" in " << c.text.size()
                                      << " bytes, answers " << name);
      std::mt19937 eachRandom(5);
      std::vector<std::size_t> each;
      finder.FindEach(c.text.data(), c.text.size(), [&](std::size_t at) {
        each.push_back(at);
        return rule(c.text, at, eachRandom);
      });
      std::mt19937 againRandom(5);
      std::vector<std::size_t> again;
      for (std::size_t from = 0; from <= c.text.size();) {
        const std::ptrdiff_t found = finder.FindIn(c.text.data() + from, c.text.size() - from);
        if (found < 0) break;
        const std::size_t at = from + static_cast<std::size_t>(found);
        again.push_back(at);
        from = std::clamp(rule(c.text, at, againRandom), at + 1, c.text.size());
      }
      EXPECT_EQ(each, again);
      EXPECT_EQ(each.empty(), !anywhere);
    }
  }
}

}  // namespace
