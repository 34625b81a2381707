// The character sets: decoding, encoding with refusal, names and the first-opening guess, on small
// texts and on the real listings.
#include "engine/character_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/engine/engine_test_support.h"

namespace {

using fylex_test::ReadBytes;

// The tests put "/" between this and a file name, so it needs no closing slash.
const std::string kListingsDir = FYLEX_LISTINGS_DIR;

// Decoding to text gives control bytes the glyphs of the PC's screen, so 0x01 becomes "☺" and a
// zero byte a space; tab, carriage return and line feed are the exceptions. A byte the set leaves
// undefined, such as 0x81 in Windows-1252, becomes U+FFFD.
TEST(CharacterSetTest, BytesDecodeToTheSetsCharacters) {
  struct Case {
    CharacterSet set;
    std::string bytes, utf8;
  };
  // The case with a zero byte passes its length, 5, because a std::string made from the bare
  // literal would end before that byte.
  const Case cases[] = {
      {CharacterSet::kCp437, "\xC9\xCD\xBB\xBA", "╔═╗║"},
      {CharacterSet::kCp437, std::string("\x01\x0F\x1A\x7F\x00", 5), "☺☼→⌂ "},
      {CharacterSet::kCp437, "\x80\x9B\xE1\xFF", "Ç¢ß\u00A0"},
      {CharacterSet::kCp850, "\x9B\x9D\xD5\xEE", "øØı¯"},
      {CharacterSet::kCp866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1", "Привет Ёё"},
      {CharacterSet::kCp866, "\xC9\xCD\xBB", "╔═╗"},
      {CharacterSet::kWindows1252, "\x80\x93\x94\xE9\x81", "€“”é\uFFFD"},
      {CharacterSet::kLatin1, "\xE9\xFF\x80\x9F\x01", "éÿ\uFFFD\uFFFD☺"},
      {CharacterSet::kUtf8, "caf\xC3\xA9 \xF0\x9F\x9A\x80 \xE2\x82\xAC", "café 🚀 €"},
      {CharacterSet::kUtf8, "\x01\x7F", "☺⌂"},
      // Tabs and line ends stay themselves for the desktop.
      {CharacterSet::kCp437, "a\tb\r\n", "a\tb\r\n"},
      // Invalid sequences show one U+FFFD per byte: a lone lead, a stray continuation, an
      // overlong form, a surrogate, beyond U+10FFFF, a sequence cut by the end.
      {CharacterSet::kUtf8, "\xC3x", "\uFFFDx"},
      {CharacterSet::kUtf8, "\x80", "\uFFFD"},
      {CharacterSet::kUtf8, "\xC0\xAF", "\uFFFD\uFFFD"},
      {CharacterSet::kUtf8, "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {CharacterSet::kUtf8, "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {CharacterSet::kUtf8, "a\xE2\x82", "a\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ZvxName(c.set)) + ": " + c.utf8);
    EXPECT_EQ(DecodeToUtf8(c.set, c.bytes), c.utf8);
  }
}

// The length is how far a reader moves on to the next character. The bytes C3 A9 are one character
// of length 2 in UTF-8, but in code page 437 C3 alone is "├". An invalid or cut sequence has
// length 1, so decoding resumes at the very next byte, which is why a cut sequence shows one
// U+FFFD per byte. A tab is a glyph here, unlike in DecodeToUtf8.
TEST(CharacterSetTest, EachCharacterTakesItsOwnBytes) {
  struct Case {
    CharacterSet set;
    std::string bytes;
    char32_t codePoint;
    int length;
  };
  const Case cases[] = {
      {CharacterSet::kCp437, "\xC3\xA9", U'├', 1},
      {CharacterSet::kCp437, "\t", U'○', 1},
      {CharacterSet::kUtf8, "\xC3\xA9", U'é', 2},
      {CharacterSet::kUtf8, "\xE2\x82\xAC!", U'€', 3},
      {CharacterSet::kUtf8, "\xF0\x9F\x9A\x80", U'🚀', 4},
      {CharacterSet::kUtf8, "\xF0\x9F\x9A", kReplacementCharacter, 1},
      {CharacterSet::kUtf8, "\xE2(", kReplacementCharacter, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ZvxName(c.set)) + " " + c.bytes);
    const DecodedCharacter decoded = DecodeCharacter(c.set, c.bytes);
    EXPECT_EQ(decoded.codePoint, c.codePoint);
    EXPECT_EQ(decoded.length, c.length);
  }
}

// The cut is the number of bytes at the end that begin a valid sequence still lacking bytes: 1
// after "caf\xC3", 3 after F0 9F 9A. E0 80 counts 0, since the byte after E0 must be at least A0
// and no later byte can mend it.
TEST(CharacterSetTest, CutSequencesAtTheEndAreFound) {
  struct Case {
    std::string bytes;
    std::size_t cut;
  };
  const Case cases[] = {
      {"", 0},         {"abc", 0},          {"caf\xC3\xA9", 0}, {"caf\xC3", 1},
      {"\xE2\x82", 2}, {"x\xF0\x9F\x9A", 3}, {"\xF0\x9F\x9A\x80", 0},
      // Not the start of a valid sequence: nothing to wait for.
      {"\xC0", 0},     {"\xE0\x80", 0},     {"\x82\x82\x82", 0}, {"\xFF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(CutUtf8Tail(c.bytes), c.cut);
  }
}

TEST(CharacterSetTest, EveryShownByteEncodesBackToItself) {
  for (CharacterSet set : kCharacterSets) {
    // In UTF-8 a lone byte from 0x80 up is no character, so the single-byte loop cannot cover that
    // set; the mixed text at the end does.
    if (set == CharacterSet::kUtf8) continue;
    SCOPED_TRACE(ZvxName(set));
    // Byte 0 is left out because it shows as a space, as code page 437 does above, and a space
    // must encode to 0x20.
    for (int byte = 1; byte < 256; ++byte) {
      const std::string bytes(1, static_cast<char>(byte));
      std::string shown;
      // The single-character decoder is used because it turns tab and the line ends into glyphs
      // too, so those bytes are tested like the other control bytes.
      AppendUtf8(shown, DecodeCharacter(set, bytes).codePoint);
      // An undefined byte has no character to encode, and U+FFFD itself is refused by the encoder.
      if (shown == "\uFFFD") continue;
      SCOPED_TRACE(byte);
      const std::optional<std::string> encoded = EncodeFromUtf8(set, shown);
      // A fatal check, since the lines below dereference the result.
      ASSERT_TRUE(encoded.has_value());
      // A control byte's glyph that is also a character of the set's upper half ("§" in code
      // page 850) encodes to that character's byte.
      const bool glyphTakenByUpperHalf =
          (byte < 0x20 || byte == 0x7F) && static_cast<unsigned char>((*encoded)[0]) >= 0x80;
      if (!glyphTakenByUpperHalf) {
        EXPECT_EQ(*encoded, bytes);
      }
      // This holds for the exceptions too: in code page 850 byte 0x15 shows "§", which encodes to
      // 0xF5, another byte with the same character on screen.
      EXPECT_EQ(DecodeCharacter(set, *encoded).codePoint, DecodeCharacter(set, bytes).codePoint);
    }
  }
  const std::string mixed = "caf\xC3\xA9 \xF0\x9F\x9A\x80 \xD0\x9F\xD1\x80\xD0\xB8";
  EXPECT_EQ(EncodeFromUtf8(CharacterSet::kUtf8, DecodeToUtf8(CharacterSet::kUtf8, mixed)), mixed);
}

// A text is refused whole when any one character has no byte in the set: "Ø€" fails in code page
// 850 although "Ø" alone would encode. U+0085 is refused in ISO 8859-1 just as bytes 0x80 to 0x9F
// decode to U+FFFD there, and a zero byte is refused even in UTF-8.
TEST(CharacterSetTest, TextsEncodeIntoTheListingsBytesOrAreRefused) {
  struct Case {
    CharacterSet set;
    std::string utf8;
    std::optional<std::string> bytes;
  };
  // The literal "\x80" "5" is split because a hex escape takes in every hex digit that follows,
  // and "\x805" would be read as one escape.
  const Case cases[] = {
      {CharacterSet::kCp437, "README.TXT", "README.TXT"},
      {CharacterSet::kCp437, "╔═╗ café", "\xC9\xCD\xBB caf\x82"},
      {CharacterSet::kCp437, "a\tb", "a\tb"},
      {CharacterSet::kCp437, "🚀", std::nullopt},
      {CharacterSet::kCp437, "€", std::nullopt},
      {CharacterSet::kCp437, "Привет", std::nullopt},
      {CharacterSet::kCp866, "Семейство", "\x91\xA5\xAC\xA5\xA9\xE1\xE2\xA2\xAE"},
      {CharacterSet::kCp866, "é", std::nullopt},
      {CharacterSet::kCp850, "Ø€", std::nullopt},
      {CharacterSet::kCp850, "Øÿ", "\x9D\x98"},
      {CharacterSet::kWindows1252, "€5", "\x80" "5"},
      {CharacterSet::kLatin1, "€", std::nullopt},
      {CharacterSet::kLatin1, "\u0085", std::nullopt},
      {CharacterSet::kLatin1, "né", "n\xE9"},
      {CharacterSet::kUtf8, "🚀 €", "\xF0\x9F\x9A\x80 \xE2\x82\xAC"},
      {CharacterSet::kUtf8, std::string("a\0b", 3), std::nullopt},
      // Input that is not UTF-8 at all is refused in every set.
      {CharacterSet::kUtf8, "\xE9t\xE9", std::nullopt},
      {CharacterSet::kCp437, "\xE9t\xE9", std::nullopt},
      {CharacterSet::kCp437, "\uFFFD", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ZvxName(c.set)) + ": " + c.utf8);
    EXPECT_EQ(EncodeFromUtf8(c.set, c.utf8), c.bytes);
  }
}

TEST(CharacterSetTest, NamesOfEverySet) {
  const char* const menuNames[] = {"Code page 437 (DOS)", "Code page 850 (DOS Western)",
                                   "Code page 866 (DOS Cyrillic)", "Windows-1252", "ISO 8859-1",
                                   "UTF-8"};
  const char* const zvxNames[] = {"cp437", "cp850", "cp866", "cp1252", "latin1", "utf-8"};
  // Both name arrays are indexed by position in kCharacterSets, so a set added or moved there
  // needs the same change in both, or the loop compares the wrong names or reads past their ends.
  for (std::size_t i = 0; i < kCharacterSets.size(); ++i) {
    SCOPED_TRACE(zvxNames[i]);
    EXPECT_EQ(MenuName(kCharacterSets[i]), menuNames[i]);
    EXPECT_EQ(ZvxName(kCharacterSets[i]), zvxNames[i]);
    EXPECT_EQ(CharacterSetNamed(zvxNames[i]), kCharacterSets[i]);
  }
  // The lookup is exact: neither another letter case nor a missing hyphen is accepted.
  EXPECT_EQ(CharacterSetNamed("CP437"), std::nullopt);
  EXPECT_EQ(CharacterSetNamed("utf8"), std::nullopt);
  // The message says "code page 437" where the menu says "Code page 437 (DOS)", so the menu name
  // cannot simply be pasted in.
  EXPECT_EQ(UnencodableTextMessage(CharacterSet::kCp437),
            "The text holds characters that cannot appear in a listing in code page 437.");
  EXPECT_EQ(UnencodableTextMessage(CharacterSet::kWindows1252),
            "The text holds characters that cannot appear in a listing in Windows-1252.");
}

// UTF-8 needs both a multi-byte character and no invalid byte anywhere. Plain ASCII, one stray
// byte after a good "é", or a sequence cut by the end of the text all give code page 437.
TEST(CharacterSetTest, FirstOpeningGuessesUtf8OnlyForValidMultiByteText) {
  struct Case {
    std::string bytes;
    CharacterSet guess;
  };
  const Case cases[] = {
      {"", CharacterSet::kCp437},
      {"README.TXT  The read-me\r\n", CharacterSet::kCp437},
      {"CAFE.TXT  caf\xC3\xA9\r\n", CharacterSet::kUtf8},
      {"CAFE.TXT  caf\x82\r\n", CharacterSet::kCp437},
      {"\xC9\xCD\xCD\xBB\r\n", CharacterSet::kCp437},
      {"CAFE.TXT  caf\xC3\xA9 then \x82\r\n", CharacterSet::kCp437},
      {"ROCKET.TXT \xF0\x9F\x9A\x80", CharacterSet::kUtf8},
      {"CUT.TXT \xF0\x9F\x9A", CharacterSet::kCp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(GuessCharacterSet(c.bytes), c.guess);
    // Fed in parts of every size, sequences cut between parts, the guess is the same.
    for (std::size_t part = 1; part <= 9 && part <= c.bytes.size(); ++part) {
      SCOPED_TRACE(part);
      // A guess gathers state from one Feed to the next, so each part size starts with a new one.
      CharacterSetGuess guess;
      // In "CAFE.TXT  caf\xC3\xA9" the bytes C3 and A9 stand at offsets 13 and 14, so parts of 1,
      // 2 and 7 bytes separate them. The last part may be shorter, as substr stops at the end.
      for (std::size_t at = 0; at < c.bytes.size(); at += part) guess.Feed(c.bytes.substr(at, part));
      // A sequence left open between parts is still undecided; only asking for the result makes it
      // count as cut.
      EXPECT_EQ(guess.Result(), c.guess);
    }
  }
}

// Plain ASCII is passed over many bytes at a time: a multi-byte character or a byte that begins no
// sequence decides the guess wherever it stands in a long run of ASCII, fed whole or in parts.
TEST(CharacterSetTest, TheGuessSeesAByteAboveAsciiAtEveryPlaceOfALongRun) {
  // Longer than the largest part below, so each part size splits the run: parts of 65 start at 0,
  // 65, 130 and 195, moving one byte further against a 64-byte step each time.
  constexpr std::size_t kRun = 200;
  // The guess of `bytes` fed whole and in parts of 7, 64 and 65 bytes.
  const auto expectGuess = [](const std::string& bytes, CharacterSet expected) {
    EXPECT_EQ(GuessCharacterSet(bytes), expected);
    for (const std::size_t part : {std::size_t{7}, std::size_t{64}, std::size_t{65}}) {
      CharacterSetGuess guess;
      for (std::size_t from = 0; from < bytes.size(); from += part) guess.Feed(std::string_view(bytes).substr(from, part));
      EXPECT_EQ(guess.Result(), expected) << "in parts of " << part;
    }
  };
  struct Case {
    const char* why;
    std::string bytes;
    CharacterSet guess;
  };
  const Case cases[] = {
      {"a two-byte character", "\xC3\xA9", CharacterSet::kUtf8},
      {"a four-byte character", "\xF0\x9F\x9A\x80", CharacterSet::kUtf8},
      {"a byte that begins no sequence", "\x82", CharacterSet::kCp437},
  };
  for (const Case& c : cases) {
    for (std::size_t at = 0; at + c.bytes.size() <= kRun; ++at) {
      SCOPED_TRACE(testing::Message() << c.why << " at " << at);
      // The filler is shortened by the character's own size, so the text stays 200 bytes long; a
      // two-byte character goes into 198 letters at places 0 to 198.
      std::string bytes(kRun - c.bytes.size(), 'a');
      bytes.insert(at, c.bytes);
      expectGuess(bytes, c.guess);
    }
  }
  for (std::size_t run = 0; run <= kRun; ++run) {
    SCOPED_TRACE(testing::Message() << run << " bytes of ASCII");
    expectGuess(std::string(run, 'a') + "\xE2\x94", CharacterSet::kCp437);  // cut by the end
    // A byte that begins no sequence after a character decides for code page 437.
    expectGuess("\xC3\xA9" + std::string(run, 'a') + "\x82", CharacterSet::kCp437);
  }
}

// Each real listing is guessed as a byte-by-byte reading of its UTF-8 would have it.
TEST(CharacterSetRealListingsTest, EveryRealListingIsGuessedAsItsBytesSay) {
  // Valid UTF-8 with at least one multi-byte character, read one sequence at a time.
  const auto utf8WithCharacter = [](std::string_view bytes) {
    bool multiByte = false;
    for (std::size_t at = 0; at < bytes.size();) {
      const auto lead = static_cast<unsigned char>(bytes[at]);
      if (lead < 0x80) {
        ++at;
        continue;
      }
      // C0 and C1 could only begin overlong forms, F5 and above would pass U+10FFFF, and 80 to BF
      // are continuations, so none of them can lead.
      const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
      // Besides rejecting a cut sequence, the length test keeps the reads below inside the text.
      if (length == 0 || at + length > bytes.size()) return false;
      const auto second = static_cast<unsigned char>(bytes[at + 1]);
      // Only the second byte has limits that depend on the lead: after E0 or F0 a lower one would
      // be overlong, after ED a higher one would be a surrogate (ED A0 80 is U+D800), and after F4
      // it would pass U+10FFFF.
      const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
      if (second < low || second > high) return false;
      for (std::size_t k = 2; k < length; ++k) {
        if ((static_cast<unsigned char>(bytes[at + k]) & 0xC0) != 0x80) return false;
      }
      multiByte = true;
      at += length;
    }
    // False for pure ASCII, which is expected to open in code page 437.
    return multiByte;
  };
  int listings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kListingsDir)) {
    if (entry.path().filename() == "SOURCES.md") continue;
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = ReadBytes(entry.path().string());
    EXPECT_EQ(GuessCharacterSet(bytes), utf8WithCharacter(bytes) ? CharacterSet::kUtf8 : CharacterSet::kCp437);
    ++listings;
  }
  // Without a minimum, an empty directory would let the loop pass having checked nothing.
  EXPECT_GE(listings, 10);
}

// The guess chooses only between UTF-8 and code page 437 in these tests, so even the Cyrillic
// listing, which reads properly in code page 866, must open in 437. Its "С" is byte 0x91 after a
// space, which begins no UTF-8 sequence; the box side "║", byte 0xBA after a line end, rules out
// UTF-8 in the same way.
TEST(CharacterSetRealListingsTest, EveryRealListingOpensInCodePage437) {
  for (const char* name : {"computer-country-ra-allfiles.lst", "superhackerdocs-files.bbs",
                           "walnut-cpm-wc30-allfiles.txt", "textfiles-snakepit-prodoor.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GuessCharacterSet(ReadBytes(kListingsDir + "/" + name)), CharacterSet::kCp437);
  }
}

TEST(CharacterSetRealListingsTest, BoxDrawingAndCyrillicShowInTheirSets) {
  struct Case {
    const char* name;
    CharacterSet set;
    std::string shown;
  };
  const Case cases[] = {
      {"computer-country-ra-allfiles.lst", CharacterSet::kCp437,
       "═╗\r\n║ Commodore Sight & Sound ║\r\n╚═"},
      {"superhackerdocs-files.bbs", CharacterSet::kCp866, "TCPBOOK      Семейство протоколов TCP/IP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = DecodeToUtf8(c.set, ReadBytes(kListingsDir + "/" + c.name));
    EXPECT_NE(shown.find(c.shown), std::string::npos);
    // Both code pages assign all 256 byte values, so one U+FFFD anywhere in a listing means a
    // character was lost in decoding.
    EXPECT_EQ(shown.find("\uFFFD"), std::string::npos);
  }
}

}  // namespace
