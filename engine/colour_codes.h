// Colour codes in listing text: ANSI control sequences (ESC "[", parameter bytes 0x30-0x3F,
// intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E) and PCBoard's "@X" with two hex digits
// (background, foreground). The entry rule passes over those that begin a line, the windows draw
// them as colours and the text handed to other programs leaves them out; all of them find the
// codes here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kEscape = '\x1b';

// True for the bytes a colour code can begin with.
constexpr bool MayBeginColourCode(char c) { return c == kEscape || c == '@'; }

// The length of the colour code that begins at `text`, of which `length` bytes are there; 0 when
// none does: a lone ESC, "@X" without two hex digits, a sequence the bytes end before its final byte.
// No code holds a line feed, a carriage return or a zero byte.
std::int32_t ColourCodeLength(const char* text, std::int32_t length);

// What FindColourCode gives as the length of a code that the bytes end in before it is complete.
inline constexpr std::int32_t kCodeCutOff = -1;

// The bytes that the run of colour codes at the start of `text` takes (0 when it begins with none).
std::int32_t LeadingColourCodesLength(const char* text, std::int32_t length);

// Where the first colour code at or after `from` begins in the `length` bytes at `text`, with its
// length in `codeLength`; `length` when there is none. A code the bytes end in before it is complete
// is answered with kCodeCutOff: no code begins after it.
std::int32_t FindColourCode(const char* text, std::int32_t length, std::int32_t from, std::int32_t& codeLength);

// `text` without its colour codes.
std::string WithoutColourCodes(std::string_view text);

// The colours colour codes give the characters after them, as the 16 colours of the PC palette
// (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 to 15 their bright
// forms), or the window's own text and background colours where no code has said otherwise.
struct TextColours {
  static constexpr std::int8_t kWindowText = -1;
  static constexpr std::int8_t kWindowBackground = -2;

  std::int8_t foreground = kWindowText;
  std::int8_t background = kWindowBackground;
  bool bold = false;     // ANSI bold: a foreground of 0 to 7 shows in its bright form
  bool reverse = false;  // ANSI reverse video: foreground and background change places

  // The colours the characters show in, bold and reverse applied: a palette colour, kWindowText
  // or kWindowBackground.
  std::int8_t ShownForeground() const { return reverse ? background : BrightForeground(); }
  std::int8_t ShownBackground() const { return reverse ? BrightForeground() : background; }
  // True when no code has changed the window's colours.
  bool IsWindowColours() const { return ShownForeground() == kWindowText && ShownBackground() == kWindowBackground; }

  bool operator==(const TextColours&) const = default;

 private:
  std::int8_t BrightForeground() const {
    return bold && foreground >= 0 && foreground < 8 ? static_cast<std::int8_t>(foreground + 8) : foreground;
  }
};

// Applies the colour code of `length` bytes at `code` (one that ColourCodeLength measured) to
// `colours`. ANSI SGR ("m") sets them: 0 resets, 1 and 22 bold on and off, 7 and 27 reverse, 30-37
// and 90-97 the foreground, 40-47 and 100-107 the background, 39 and 49 the window's colours again,
// 38 and 48 with 5 and a number below 16 a palette colour; "@X" sets both colours (the blink bit of
// its background is not shown). Any other sequence leaves them as they are.
void ApplyColourCode(const char* code, std::int32_t length, TextColours& colours);

// Passes text on without its colour codes, piece by piece: a code cut between two pieces is held
// back until the rest of it arrives (or is found not to be a code). `Sink` is called with the text
// between codes as string_views.
class ColourCodeFilter {
 public:
  template <typename Sink>
  void Put(std::string_view bytes, Sink&& sink);
  // The end of the text: what is held back is no code and is passed on.
  template <typename Sink>
  void Finish(Sink&& sink);

 private:
  // Goes on with the held back start of a code over `bytes`: answers how many of them it took, and
  // in `decided` whether the code is now complete (`isCode`) or found to be none (the byte that
  // showed it is not taken); undecided, all of `bytes` are now held.
  std::size_t Continue(std::string_view bytes, bool& decided, bool& isCode);

  std::string held;  // the start of a code that the last piece ended in
};

template <typename Sink>
void ColourCodeFilter::Put(std::string_view bytes, Sink&& sink) {
  while (!bytes.empty() && !held.empty()) {
    bool decided = false;
    bool isCode = false;
    const std::size_t used = Continue(bytes, decided, isCode);
    if (!decided) return;  // all of `bytes` went into what is held
    // A code that turns out not to be one holds no other code's start after its first byte.
    if (!isCode) sink(std::string_view(held));
    held.clear();
    bytes.remove_prefix(used);
  }
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t at = 0;
  while (at < length) {
    std::int32_t codeLength = 0;
    const std::int32_t code = FindColourCode(bytes.data(), length, at, codeLength);
    if (code > at) sink(bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(code - at)));
    if (code == length) return;
    if (codeLength == kCodeCutOff) {
      // A code's start that the piece ends in.
      held.assign(bytes.substr(static_cast<std::size_t>(code)));
      return;
    }
    at = code + codeLength;
  }
}

template <typename Sink>
void ColourCodeFilter::Finish(Sink&& sink) {
  if (!held.empty()) sink(std::string_view(held));
  held.clear();
}
