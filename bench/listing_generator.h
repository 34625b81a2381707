// A generator of realistic synthetic listings for the benchmarks: file areas of 8.3 entries with
// CRLF line ends, descriptions of one to four lines, CP437 bytes and section banners, and three
// words whose frequencies are fixed so that searches for them are comparable from run to run.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

// A word held by roughly 30% of the entries (in several forms: "program", "Programs", ...).
inline constexpr char kCommonWord[] = "program";
// A word held by about one entry in 10,000.
inline constexpr char kRareWord[] = "Kermit";
// A word no generated listing contains, in any case.
inline constexpr char kAbsentWord[] = "zeppelin";

inline constexpr std::uint64_t kDefaultListingSeed = 19930201;

// Makes the same listing text for the same seed. Holds only its random state; cheap to copy.
class ListingGenerator {
 public:
  explicit ListingGenerator(std::uint64_t seed = kDefaultListingSeed);

  // Appends the next block to `out`: one entry (its head line and 0 to 3 continuation lines),
  // now and then preceded by a section banner. Every line ends in CR LF.
  void AppendBlock(std::string& out);

  // Entries (head lines) appended so far.
  std::int64_t GetEntries() const { return entries; }

 private:
  std::size_t Below(std::size_t bound);
  bool Chance(double probability);

  void AppendBanner(std::string& out);
  void AppendHeadFields(std::string& out);
  // Whether AppendWords writes sentences (with their ends and version numbers) or never a ".".
  enum class Periods { None, InSentences };
  // Appends words (and, with Periods::InSentences, sentence ends and version numbers) until `line`
  // holds about `length` characters.
  void AppendWords(std::string& line, std::size_t length, Periods periods);
  void InsertWord(std::string& line, std::size_t from, const char* word);

  std::mt19937_64 random;
  std::int64_t entries = 0;
  std::int32_t area = 0;
};

// A listing of exactly `bytes` bytes: whole blocks, then lines of blanks up to the size.
// `entries`, when given, receives the number of entries written.
std::string MakeListing(std::uint64_t bytes, std::uint64_t seed = kDefaultListingSeed,
                        std::int64_t* entries = nullptr);

// Writes the listing MakeListing makes, without holding it all in memory; false when a write failed.
bool WriteListing(std::ostream& out, std::uint64_t bytes, std::uint64_t seed = kDefaultListingSeed,
                  std::int64_t* entries = nullptr);
