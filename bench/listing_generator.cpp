/*
 * Builds synthetic listing text from one seeded random engine, block by block, and cuts it to an
 * exact byte count. MakeListing and WriteListing both call AppendBlock until the next block no
 * longer fits, then fill the rest with blank lines. AppendBlock first composes the lines of an
 * entry in memory and only then works the benchmark words into them, so their shares do not depend
 * on the general vocabulary. The draws share the engine's state, so adding, dropping or reordering
 * one changes the text that follows it. The word tables are checked when the first generator is
 * constructed.
 */
#include "bench/listing_generator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Fraction of entries that hold a form of kCommonWord, and of entries that hold kRareWord.
constexpr double kCommonEntryShare = 0.30;
constexpr double kRareEntryShare = 0.0001;
// Fraction of description lines made longer than 79 characters.
constexpr double kLongLineShare = 0.03;
// Fraction of entries with a CP437 accented word or symbol, and chance of a banner before an entry.
constexpr double kHighByteEntryShare = 0.04;
// On average one banner in 180 entries, besides the one that always opens a listing.
constexpr double kBannerChance = 1.0 / 180;
constexpr double kBlankLineChance = 0.02;

// Columns of the head line: name and extension, size, date; continuation lines are indented to the
// description column.
constexpr std::size_t kNameColumns = 12;
constexpr std::size_t kSizeColumns = 9;
// 12 + 9 + 2 + 8 + 2 = 33: name, size, two blanks, a date such as 01-02-93, two blanks.
// AppendHeadFields must fill exactly this width, because InsertWord takes it as the start of the
// description on head and continuation lines alike.
constexpr std::size_t kDescriptionColumn = kNameColumns + kSizeColumns + 2 + 8 + 2;
// Longest ordinary line, without its CR LF.
constexpr std::size_t kOrdinaryLineMax = 78;

// A stem may have at most 8 characters, as AppendHeadFields subtracts its length from 8 without a
// sign. If the list shrinks, the 96 must shrink too, or the array ends in empty stems.
constexpr std::array<std::string_view, 96> kNameStems = {
    "PKZ",   "ARJ",   "LHA",    "QMODEM", "TELIX", "GIF",    "VGA",   "DOOM",   "WOLF",   "TETRIS", "CHESS", "BBS",
    "RA",    "MAX",   "OPUS",   "BINK",   "FD",    "SQUISH", "TOSS",  "NODE",   "DOOR",   "LORD",   "TW",    "ANSI",
    "FONT",  "MOD",   "SCR",    "EGA",    "SB",    "MIDI",   "WAV",   "HEX",    "EDIT",   "QEDIT",  "TSE",   "VDE",
    "DBASE", "CLIP",  "TP",     "TC",     "ASM",   "NASM",   "QB",    "PAS",    "LIB",    "UTIL",   "DSK",   "FMT",
    "COPY",  "BACK",  "VIR",    "SCAN",   "CLEAN", "TBAV",   "FPROT", "NORT",   "PCT",    "DISK",   "DIR",   "LIST",
    "VIEW",  "SHEZ",  "ZIP",    "UNZ",    "ARC",   "ZOO",    "HAM",   "RADIO",  "MORSE",  "ASTRO",  "STAR",  "BIBLE",
    "RECIP", "TAX",   "CALC",   "LOAN",   "MENU",  "PRN",    "LASER", "EPSON",  "FAX",    "MODEM",  "COMM",  "TERM",
    "CRT",   "MOUSE", "JOY",    "GAME",   "CARD",  "POKER",  "GOLF",  "SIM",    "FLIGHT", "TREK",   "SPACE", "4DOS",
};

// Repeats act as weights: ZIP fills 4 of the 12 places, so a third of the names get it. Three
// characters is the most that fits the name column: 8 + 1 + 3 = 12.
constexpr std::array<std::string_view, 12> kExtensions = {"ZIP", "ZIP", "ZIP", "ZIP", "ARJ", "LZH",
                                                          "EXE", "COM", "TXT", "ARC", "ZOO", "GIF"};

// No word here may be empty, as AppendWords changes its first character, or hold a ".", as lines
// written with Periods::None must stay free of it.
constexpr std::string_view kWords[] = {
    "the", "and", "for", "with", "of", "a", "to", "in", "your", "all", "new", "version", "utility", "shareware",
    "freeware", "registered", "files", "file", "disk", "directory", "menu", "system", "support", "requires", "VGA",
    "EGA", "CGA", "Hercules", "mouse", "modem", "terminal", "BBS", "sysop", "door", "game", "games", "adventure",
    "arcade", "graphics", "sound", "Blaster", "music", "editor", "text", "viewer", "archive", "archiver",
    "compression", "ZMODEM", "YMODEM", "XMODEM", "protocol", "transfer", "FidoNet", "mailer", "echomail", "netmail",
    "nodelist", "tosser", "offline", "reader", "QWK", "packets", "database", "spreadsheet", "word", "processor",
    "printer", "fonts", "laser", "dot", "matrix", "labels", "calendar", "scheduler", "checkbook", "finance", "tax",
    "loan", "calculator", "scientific", "math", "statistics", "chemistry", "astronomy", "ham", "radio", "weather",
    "maps", "virus", "scanner", "detects", "removes", "strains", "antivirus", "backup", "restore", "hard", "floppy",
    "format", "copy", "tree", "manager", "shell", "DOS", "Windows", "OS/2", "Unix", "Amiga", "Atari", "Macintosh",
    "C64", "source", "code", "included", "Pascal", "Turbo", "assembler", "library", "routines", "compiler",
    "debugger", "tutorial", "documentation", "manual", "guide", "help", "hypertext", "batch", "utilities", "memory",
    "EMS", "XMS", "TSR", "resident", "screen", "saver", "ANSI", "ASCII", "art", "pictures", "GIF", "images",
    "slideshow", "animation", "fractal", "generator", "simulation", "flight", "strategy", "chess", "cards",
    "solitaire", "puzzle", "trivia", "quiz", "educational", "children", "kids", "learn", "typing", "spelling",
    "bible", "recipes", "cooking", "genealogy", "family", "history", "inventory", "invoices", "billing", "mailing",
    "list", "address", "book", "phone", "dialer", "fax", "serial", "port", "FOSSIL", "driver", "drivers", "network",
    "LAN", "Novell", "multitasking", "DESQview", "patch", "update", "fixes", "bugs", "upgrade", "release", "beta",
    "demo", "crippled", "full", "working", "fast", "small", "powerful", "easy", "use", "complete", "popular", "best",
    "latest", "improved", "enhanced", "configurable", "colour", "color", "monochrome", "display", "keyboard",
    "macros", "hotkeys", "pop-up", "windows", "pull-down", "menus", "options", "setup", "install", "configuration",
    "author", "registration", "$15", "$25", "from", "by", "on", "or", "is", "it", "can", "this", "that", "many",
    "more", "than", "over", "up", "out", "into", "any", "each", "every", "one", "two", "three", "very", "also", "now",
    "only", "like", "just", "lets", "you", "see", "make", "makes", "run", "runs", "under", "works", "supports",
    "includes", "allows", "shows", "displays", "converts", "compresses", "prints", "sorts", "finds", "searches",
    "edits", "creates", "reads", "writes", "plays", "keeps", "tracks", "(c)", "1992", "1993", "1994", "-", "&",
};

// Each form must hold kCommonWord once case is ignored, or fewer entries than kCommonEntryShare
// would match. The plain "program" is drawn three times in eight.
constexpr std::string_view kCommonForms[] = {"program",  "program",     "program",      "programs",
                                             "Program",  "PROGRAM",     "programming",  "programmer's"};
constexpr std::string_view kRareForms[] = {"Kermit", "Kermit", "KERMIT", "C-Kermit", "kermit"};

// Code page 437: accented words, a bullet and shading as sysops used them in descriptions.
constexpr std::string_view kHighByteWords[] = {
    "Fran\x87" "ais", "M\x81nchen", "K\x94ln", "na\x8bve", "caf\x82", "Espa\xa4ol", "\x90" "cole", "se\xa4or",
    "\xfe", "\xfe\xfe", "\xb0\xb1\xb2", "\xaf\xaf", "\x9c" "5", "\xf8" "F",
};

constexpr std::string_view kAreaTitles[] = {
    "Communications",  "Archivers and utilities", "Games",           "Graphics and GIF", "Programming tools",
    "BBS software",    "Door games",             "Virus scanners", "Windows 3",        "OS/2",
    "Ham radio",       "Music and sound",        "Education",      "Business",         "Text files",
    "FidoNet nodelists", "Hard disk utilities",  "Printer utilities", "Fonts",         "Miscellaneous",
};

// Tries the word at each position of the text, ignoring case. An empty word counts as held.
bool HoldsFolded(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < word.size() && same; ++j) {
      // The casts matter for the high-byte words: where char is signed, a byte such as \x87 is
      // negative, and toupper is undefined for negative values other than EOF.
      same = std::toupper(static_cast<unsigned char>(text[i + j])) == std::toupper(static_cast<unsigned char>(word[j]));
    }
    if (same) return true;
  }
  return false;
}

// The vocabulary must not produce the benchmark words by accident, or their frequencies would drift.
void CheckVocabulary() {
  // The one benchmark word, if any, an entry may hold.
  enum class MayHold { Neither, CommonWord, RareWord };
  // Passes a text that holds none of the three benchmark words, or only the one its table is
  // allowed. "Programming tools" passes as an area title but would end the run as a member of
  // kWords. kAbsentWord is refused in each table.
  auto check = [](std::string_view text, MayHold mayHold) {
    if ((mayHold != MayHold::CommonWord && HoldsFolded(text, kCommonWord)) ||
        (mayHold != MayHold::RareWord && HoldsFolded(text, kRareWord)) ||
        HoldsFolded(text, kAbsentWord)) {
      std::fprintf(stderr, "listing generator: vocabulary entry \"%.*s\" holds a benchmark word\n",
                   static_cast<int>(text.size()), text.data());
      std::abort();
    }
  };
  for (std::string_view word : kWords) check(word, MayHold::Neither);
  for (std::string_view word : kNameStems) check(word, MayHold::Neither);
  for (std::string_view word : kHighByteWords) check(word, MayHold::Neither);
  // Titles may hold the common word, so a banner can add a match of its own outside the share set
  // for entries.
  for (std::string_view word : kAreaTitles) check(word, MayHold::CommonWord);
  for (std::string_view word : kCommonForms) check(word, MayHold::CommonWord);
  for (std::string_view word : kRareForms) check(word, MayHold::RareWord);
}

void AppendPadding(std::string& out, std::uint64_t bytes) {
  // Lines of blanks, each ending in CR LF, that fill `bytes` exactly.
  constexpr std::uint64_t kPadLine = 60;
  // Stopping at 61 rather than 60 keeps a single byte from being left over, which has no room for
  // CR LF. With 121 bytes, one line of 60 leaves 61, and the last line takes these as 59 blanks
  // and CR LF.
  while (bytes > kPadLine + 1) {
    out.append(kPadLine - 2, ' ');
    out += "\r\n";
    bytes -= kPadLine;
  }
  if (bytes >= 2) {
    out.append(bytes - 2, ' ');
    out += "\r\n";
  } else if (bytes == 1) {
    // Reached only when the caller asked for exactly one byte; the loop itself leaves at least
    // two.
    out += '\n';
  }
}

}  // namespace

ListingGenerator::ListingGenerator(std::uint64_t seed) : random(seed) {
  // The static initializer runs the check once per process, however many generators are made.
  static const bool checked = (CheckVocabulary(), true);
  (void)checked;
}

// A number from 0 to bound - 1. The bound must not be 0. The engine gives 64 bits, so the
// remainder's bias is negligible for the small bounds used here.
std::size_t ListingGenerator::Below(std::size_t bound) {
  return static_cast<std::size_t>(random() % bound);
}

// Uses up random state whatever the answer, so a yes and a no leave the engine at the same point.
bool ListingGenerator::Chance(double probability) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(random) < probability;
}

// Areas are numbered from 1 through the whole listing, while titles are drawn afresh and can
// repeat. The heading must stay within 62 characters (kWidth - 10), or the unsigned fill lengths
// below would wrap; the longest title has 23.
void ListingGenerator::AppendBanner(std::string& out) {
  ++area;
  const std::string_view title = kAreaTitles[Below(std::size(kAreaTitles))];
  char heading[96];
  std::snprintf(heading, sizeof heading, "Area %d: %.*s", area, static_cast<int>(title.size()), title.data());
  const std::string_view text = heading;
  constexpr std::size_t kWidth = 72;
  out += "\r\n";
  switch (Below(3)) {
    case 0: {  // a double-lined box
      out += ' ';
      out += '\xc9';
      out.append(kWidth - 2, '\xcd');
      out += "\xbb\r\n \xba  ";
      out += text;
      // The row between the side bars must match the 70 characters of the rule above it. "Area 1:
      // Games" has 13, so 2 blanks, 13 and 55 blanks make 70.
      out.append(kWidth - 4 - text.size(), ' ');
      out += "\xba\r\n \xc8";
      out.append(kWidth - 2, '\xcd');
      out += "\xbc\r\n";
      break;
    }
    case 1: {  // rules of dashes
      out += ' ';
      out.append(kWidth, '-');
      out += "\r\n ";
      out += text;
      out += "\r\n ";
      out.append(kWidth, '-');
      out += "\r\n";
      break;
    }
    default: {  // one single-lined rule with the title in it
      out.append(6, '\xc4');
      out += "[ ";
      out += text;
      out += " ]";
      // 6 + 2 + heading + 2 + the rest comes to 72, the same width as the other two styles.
      out.append(kWidth - 10 - text.size(), '\xc4');
      out += "\r\n";
      break;
    }
  }
  out += "\r\n";
}

void ListingGenerator::AppendHeadFields(std::string& out) {
  const std::size_t start = out.size();
  const std::string_view stem = kNameStems[Below(kNameStems.size())];
  out += stem;
  // Between the stem's own length and 8: for "TETRIS", 6 + (0 to 2). The loop below fills the
  // difference, mostly with digits.
  const std::size_t nameLength = stem.size() + Below(8 - stem.size() + 1);
  while (out.size() - start < nameLength) {
    out += Chance(0.8) ? static_cast<char>('0' + Below(10)) : static_cast<char>('A' + Below(26));
  }
  out += '.';
  out += kExtensions[Below(kExtensions.size())];
  // A full name of 12 characters gets no blank here. The size still stands apart from it, because
  // it has at most 7 digits, right-aligned in 9 columns.
  out.append(kNameColumns - (out.size() - start), ' ');

  // Sizes from about 1 KB to 3 MB, spread evenly over their logarithm.
  const double logSize = std::uniform_real_distribution<double>(7.0, 15.0)(random);
  const auto size = static_cast<long>(std::exp(logSize));
  char fields[48];
  // Days stop at 28 so that the date exists in any month; years run from 85 to 99.
  std::snprintf(fields, sizeof fields, "%*ld  %02d-%02d-%02d  ", static_cast<int>(kSizeColumns), size,
                static_cast<int>(1 + Below(12)), static_cast<int>(1 + Below(28)), static_cast<int>(85 + Below(15)));
  out += fields;
}

// `length` counts the whole line, including the head fields or indent already in it, and `line`
// must not be empty. Words that would pass the limit are skipped and another is drawn; the 64
// tries end the loop when hardly any word fits any more.
void ListingGenerator::AppendWords(std::string& line, std::size_t length, Periods periods) {
  const bool sentences = periods == Periods::InSentences;
  const std::size_t limit = sentences ? kOrdinaryLineMax : length + 12;
  bool sentenceStart = true;
  for (int tries = 0; line.size() < length && tries < 64; ++tries) {
    std::string word(kWords[Below(std::size(kWords))]);
    // A version number such as v2.5 holds a ".", so it may replace the drawn word only in sentence
    // mode.
    if (sentences && Chance(0.03)) {
      char version[16];
      std::snprintf(version, sizeof version, "v%d.%d%s", static_cast<int>(1 + Below(5)), static_cast<int>(Below(10)),
                    Chance(0.3) ? "a" : "");
      word = version;
    }
    if (sentenceStart) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    const bool separate = !line.empty() && line.back() != ' ';
    // The extra 1 keeps room for a punctuation mark: a word may end at column 77 at most, and the
    // mark then fills the 78th. A skipped word leaves sentenceStart set, so the next one gets the
    // capital.
    if (line.size() + (separate ? 1 : 0) + word.size() + 1 > limit) continue;
    if (separate) line += ' ';
    line += word;
    sentenceStart = false;
    if (sentences && Chance(0.07)) {
      line += Chance(0.85) ? '.' : (Chance(0.5) ? ',' : ';');
      sentenceStart = line.back() == '.';
    }
  }
  if (sentences && line.back() != '.' && Chance(0.6) && line.size() < limit) line += '.';
}

void ListingGenerator::InsertWord(std::string& line, std::size_t from, const char* word) {
  // An ordinary line stays within the screen: words are dropped from its end to make room, so that
  // no "." can come to stand at the start of a second 79-character piece.
  const std::size_t wordLength = std::strlen(word);
  // Lines already past the limit are long on purpose and simply grow.
  if (line.size() <= kOrdinaryLineMax) {
    // For a line of 76 and "programmer's" (12), words go from the end until at most 65 characters
    // remain, as 65 + 1 + 12 = 78. The search stops at a blank before `from`, which protects the
    // head fields and the first description word.
    while (line.size() + 1 + wordLength > kOrdinaryLineMax) {
      const std::size_t blank = line.rfind(' ');
      if (blank == std::string::npos || blank < from) break;
      line.erase(blank);
    }
  }
  // At a blank after `from`, or at the end of the line.
  std::size_t at = line.size();
  if (line.size() > from + 1) {
    // The bound is positive thanks to the test above. The probe usually lands inside a word, and
    // the search moves on to the blank behind it, so no word is split.
    const std::size_t probe = from + Below(line.size() - from);
    const std::size_t blank = line.find(' ', probe);
    if (blank != std::string::npos) at = blank;
  }
  // Only a leading blank is added, since the blank found already parts the new word from the next:
  // "a utility for" becomes "a utility program for".
  std::string inserted = " ";
  inserted += word;
  line.insert(at, inserted);
}

void ListingGenerator::AppendBlock(std::string& out) {
  // The first block takes its banner without a draw from Chance.
  if (entries == 0 || Chance(kBannerChance)) AppendBanner(out);
  ++entries;

  // Percentages for 0 to 3 continuation lines. They must add up to 100, or the loop below could
  // run past the array. A pick of 70 becomes 40, then 10, which is under 25, so the entry gets 2
  // continuation lines.
  static constexpr std::size_t kContinuationWeights[] = {30, 30, 25, 15};
  std::size_t pick = Below(100);
  std::size_t continuations = 0;
  while (pick >= kContinuationWeights[continuations]) pick -= kContinuationWeights[continuations++];

  // Room for the head line and the 3 continuations the weights allow; a fifth weight would need a
  // fifth string.
  std::array<std::string, 4> lines;
  const std::size_t lineCount = continuations + 1;
  for (std::size_t i = 0; i < lineCount; ++i) {
    std::string& line = lines[i];
    if (i == 0) {
      AppendHeadFields(line);
    } else {
      line.append(kDescriptionColumn, ' ');
    }
    if (Chance(kLongLineShare)) {
      // A line that runs past the screen's width; no "." in it, so that none of its 79-character
      // pieces reads as the start of an entry.
      AppendWords(line, 80 + Below(100), Periods::None);
    } else {
      // Aims at 45 to 72 characters: 33 + 12 + (0 to 27).
      AppendWords(line, kDescriptionColumn + 12 + Below(28), Periods::InSentences);
    }
  }

  // The special words go in once the lines are complete, each into one random line and behind its
  // first description word, so they leave the file name alone. A later insertion into the same
  // line may trim words from its end, an earlier special word among them.
  if (Chance(kCommonEntryShare)) {
    const std::string form(kCommonForms[Below(std::size(kCommonForms))]);
    InsertWord(lines[Below(lineCount)], kDescriptionColumn, form.c_str());
  }
  if (Chance(kRareEntryShare)) {
    const std::string form(kRareForms[Below(std::size(kRareForms))]);
    InsertWord(lines[Below(lineCount)], kDescriptionColumn, form.c_str());
  }
  if (Chance(kHighByteEntryShare)) {
    const std::string form(kHighByteWords[Below(std::size(kHighByteWords))]);
    InsertWord(lines[Below(lineCount)], kDescriptionColumn, form.c_str());
  }

  for (std::size_t i = 0; i < lineCount; ++i) {
    out += lines[i];
    out += "\r\n";
  }
  if (Chance(kBlankLineChance)) out += "\r\n";
}

std::string MakeListing(std::uint64_t bytes, std::uint64_t seed, std::int64_t* entries) {
  ListingGenerator generator(seed);
  std::string listing;
  listing.reserve(bytes);
  std::string block;
  for (;;) {
    block.clear();
    generator.AppendBlock(block);
    // A block that fits exactly is still taken. The one that does not is dropped whole, so no
    // entry is cut in the middle; if even the first is too large, the listing is padding only.
    if (listing.size() + block.size() > bytes) break;
    listing += block;
  }
  AppendPadding(listing, bytes - listing.size());
  // The generator also counted the dropped block, hence the 1 less.
  if (entries != nullptr) *entries = generator.GetEntries() - 1;
  return listing;
}

// Gives the same text as MakeListing because it makes the same generator calls and stops on the
// same total, here split into bytes written and bytes still in the chunk.
bool WriteListing(std::ostream& out, std::uint64_t bytes, std::uint64_t seed, std::int64_t* entries) {
  constexpr std::size_t kChunkBytes = 1 << 20;
  ListingGenerator generator(seed);
  std::string chunk;
  // The chunk passes 1 MB by at most one block before it is written, and a block is well under
  // 4096 bytes, so the loop does not reallocate it.
  chunk.reserve(kChunkBytes + 4096);
  std::string block;
  std::uint64_t written = 0;
  for (;;) {
    block.clear();
    generator.AppendBlock(block);
    if (written + chunk.size() + block.size() > bytes) break;
    chunk += block;
    if (chunk.size() >= kChunkBytes) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      written += chunk.size();
      chunk.clear();
    }
  }
  // The gap is smaller than the block that did not fit, so the padding adds little to the last
  // chunk.
  AppendPadding(chunk, bytes - written - chunk.size());
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  out.flush();
  // The last block made did not fit and was left out.
  if (entries != nullptr) *entries = generator.GetEntries() - 1;
  // One test at the end is enough: a failed write leaves the stream in a failed state, and the
  // flush brings out errors of data still buffered. After a failure the loop goes on generating to
  // the end, and `entries` is set all the same.
  return static_cast<bool>(out);
}
