// The linear-time matcher: the leftmost case-folded match, on periodic and near-periodic patterns
// and texts where a critical factorization and the period's memory decide the shifts.
#include "engine/two_way_finder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/match_reference.h"

namespace {

using fylex_test::ReferenceMatches;
using fylex_test::Repeat;

// Every match the finder reports, asking again from one byte after each, on an exactly sized copy.
std::vector<std::ptrdiff_t> TwoWayMatches(const std::string& text, const std::string& pattern) {
  const std::vector<unsigned char> exact(text.begin(), text.end());
  const std::vector<unsigned char> wanted(pattern.begin(), pattern.end());
  const TwoWayFinder finder(wanted.data(), wanted.size());
  return fylex_test::EveryFind(finder, exact.data(), exact.size());
}

// Fibonacci words: the classic worst cases for factorizations (abaababaabaab...).
std::string Fibonacci(std::size_t length) {
  std::string a = "a";
  std::string b = "ab";
  while (b.size() < length) {
    const std::string next = b + a;
    a = b;
    b = next;
  }
  return b.substr(0, length);
}

TEST(TwoWayFinderTest, PeriodicPatternsInPeriodicTexts) {
  struct Case {
    std::string pattern;
    std::string text;
  };
  const std::string lines = Repeat("e." + std::string(77, 'e') + "\n", 20);
  const Case cases[] = {
      {std::string(78, 'e'), lines},
      {std::string(77, 'e'), lines},
      {std::string(78, 'E'), lines + std::string(78, 'e')},
      {std::string(76, 'e') + "\n", lines},
      {"." + std::string(77, 'e'), lines},
      {Repeat("ab", 39), Repeat(Repeat("ab", 38) + "a\n", 10) + Repeat("AB", 39)},
      {Repeat("ab", 20) + "a", Repeat("ab", 100)},
      {Repeat("aab", 20), Repeat("aab", 19) + "aaab" + Repeat("aAb", 40)},
      {Repeat("abc", 10) + "ab", Repeat("abcab", 30) + Repeat("abc", 30)},
      {"aaaab", Repeat("a", 50) + "b" + Repeat("a", 5) + "AAAAB"},
      {"baaaa", Repeat("ba", 20) + "baaa" + "BAAAA" + "baaaaa"},
      {"abaabaa", Repeat("abaab", 30) + "aa"},
      {Fibonacci(55), Fibonacci(600)},
      {Fibonacci(34) + "b", Fibonacci(600)},
      {"aabaa", Repeat("aabaab", 20) + "aa"},
      {"zzzzzzzzzz", std::string(1000, 'z')},
      {"a", "bbbbbbbbbA"},
      {std::string("\0\0a", 3), std::string("\0\0\0\0A\0", 6)},
      {"\xC4\xC4", "\xE4\xC4\xE4\xC4\xC4"},  // bytes of 128 and above match only themselves
      {"[[{", "{{[[[{[{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern of " << c.pattern.size() << " bytes \"" << c.pattern.substr(0, 20)
                                    << "\", text of " << c.text.size());
    EXPECT_EQ(TwoWayMatches(c.text, c.pattern), ReferenceMatches(c.text, c.pattern));
  }
}

TEST(TwoWayFinderTest, EveryShortPatternOverEveryShortText) {
  // Patterns over {a, b} in lower case, texts over {a, A, b}: every factorization and every
  // mismatch position of small cases.
  const std::string textSymbols = "aAb";
  std::vector<std::string> texts = {""};
  for (std::size_t length = 1, first = 0; length <= 8; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = first; i < end; ++i) {
      for (const char c : textSymbols) texts.push_back(texts[i] + c);
    }
    first = end;
  }
  std::vector<std::string> patterns = {"a", "b"};
  for (std::size_t i = 0; patterns.back().size() < 6; ++i) {
    patterns.push_back(patterns[i] + "a");
    patterns.push_back(patterns[i] + "b");
  }
  for (const std::string& pattern : patterns) {
    for (const std::string& text : texts) {
      ASSERT_EQ(TwoWayMatches(text, pattern), ReferenceMatches(text, pattern)) << pattern << " in " << text;
    }
  }
}

TEST(TwoWayFinderTest, RandomTextsOverSmallAlphabets) {
  std::mt19937 random(1978);
  for (int round = 0; round < 400; ++round) {
    const std::string symbols = round % 2 ? "aAb" : "abcB.";
    const std::size_t alphabet = 2 + static_cast<std::size_t>(round) % (symbols.size() - 1);
    std::string pattern;
    const std::size_t patternLength = 1 + random() % 78;
    for (std::size_t i = 0; i < patternLength; ++i) pattern += symbols[random() % alphabet];
    // A text made mostly of copies of the pattern's prefixes, so that long partial matches abound.
    std::string text;
    while (text.size() < 3000) {
      text += pattern.substr(0, random() % (pattern.size() + 1));
      text += symbols[random() % alphabet];
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", pattern " << pattern);
    ASSERT_EQ(TwoWayMatches(text, pattern), ReferenceMatches(text, pattern));
  }
}

TEST(TwoWayFinderTest, EmptyPatternAndShortTextMatchNowhere) {
  const unsigned char text[] = {'a', 'b'};
  EXPECT_EQ(TwoWayFinder(text, 0).FindIn(text, 2), -1);
  EXPECT_EQ(TwoWayFinder(text, 2).FindIn(text, 1), -1);
  EXPECT_EQ(TwoWayFinder(text, 2).FindIn(text, 2), 0);
}

}  // namespace
