// The character sets a listing can be read in: decoding its bytes for display and copies, encoding
// a typed text into the listing's bytes for the search, and the first-opening guess.
//
// Every set shows one character per cell: a single-byte set one per byte, UTF-8 one per valid
// sequence and one U+FFFD per byte of an invalid one. In every set a zero byte shows as a blank and
// the control bytes 0x01-0x1F and 0x7F keep the glyphs of the DOS screen (code page 437).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class CharacterSet { kCp437, kCp850, kCp866, kWindows1252, kLatin1, kUtf8 };

// Every set, in the order the View menu lists them.
inline constexpr std::array<CharacterSet, 6> kCharacterSets = {
    CharacterSet::kCp437,       CharacterSet::kCp850,  CharacterSet::kCp866,
    CharacterSet::kWindows1252, CharacterSet::kLatin1, CharacterSet::kUtf8};

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One shown character: its code point and the number of listing bytes it took (at least 1).
struct DecodedCharacter {
  char32_t codePoint;
  int length;
};

// The character at the start of `bytes` in `set`, as one cell shows it (a tab as its glyph "○":
// laying out tabs and line ends is the caller's).
// REQUIRES: `bytes` is not empty. An invalid or cut UTF-8 sequence answers U+FFFD of length 1.
DecodedCharacter DecodeCharacter(CharacterSet set, std::string_view bytes);

// `bytes` decoded character by character, as UTF-8, for text handed to the desktop (titles, copies):
// tabs, carriage returns and line feeds stay themselves, every other byte as DecodeCharacter shows it.
std::string DecodeToUtf8(CharacterSet set, std::string_view bytes);

// The bytes that `utf8` stands for in `set`, or nothing when `utf8` is not valid UTF-8 or holds a
// character the set cannot hold (U+0000 included; never a "?" in its place). A glyph a single-byte
// set shows for a control byte encodes to that byte ("☺" is 0x01 in code page 437, its own
// sequence in UTF-8); the control characters themselves (a tab) and a blank are their own byte.
std::optional<std::string> EncodeFromUtf8(CharacterSet set, std::string_view utf8);

// How many bytes at the end of `bytes` begin a UTF-8 sequence that they cut short (0 to 3): bytes that
// the next part of a text may complete.
std::size_t CutUtf8Tail(std::string_view bytes);

// Appends `codePoint` to `text` in UTF-8. REQUIRES: a Unicode scalar value.
void AppendUtf8(std::string& text, char32_t codePoint);

// The name in the View menu's "Character Set" popup: "Code page 437 (DOS)".
std::string_view MenuName(CharacterSet set);
// The name within a sentence: "code page 437", "Windows-1252".
std::string_view PlainName(CharacterSet set);
// The name `zvx --encoding` takes and the settings file keeps: "cp437", "utf-8".
std::string_view ZvxName(CharacterSet set);
std::optional<CharacterSet> CharacterSetNamed(std::string_view zvxName);

// The refusal of a search text that `set` cannot hold: "The text holds characters that cannot
// appear in a listing in code page 437."
std::string UnencodableTextMessage(CharacterSet set);

// The set a listing opened for the first time is read in: UTF-8 when its bytes are valid UTF-8 and
// hold at least one multi-byte character, code page 437 otherwise. The listing may be fed in parts
// of any size (a sequence may be cut between two parts).
class CharacterSetGuess {
 public:
  void Feed(std::string_view bytes);
  // True once the answer can no longer change (an invalid sequence was seen).
  bool Decided() const { return invalid_; }
  // The answer for everything fed so far, taken as the whole listing.
  CharacterSet Result() const;

 private:
  bool invalid_ = false;
  bool multiByte_ = false;
  // The bytes of a sequence begun at the end of the last part.
  std::array<char, 4> pending_{};
  std::size_t pendingLength_ = 0;
};

CharacterSet GuessCharacterSet(std::string_view listing);
