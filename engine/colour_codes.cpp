#include "engine/colour_codes.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool IsParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// The value of a hex digit (either case), or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The length of the code at `text` (> 0), 0 when none begins there, kCodeCutOff when the `length`
// bytes end before one that has begun is complete.
std::int32_t MeasureCode(const char* text, std::int32_t length) {
  if (length <= 0) return 0;
  if (text[0] == kEscape) {
    if (length < 2) return kCodeCutOff;
    if (text[1] != '[') return 0;
    std::int32_t at = 2;
    while (at < length && IsParameterByte(static_cast<unsigned char>(text[at]))) ++at;
    while (at < length && IsIntermediateByte(static_cast<unsigned char>(text[at]))) ++at;
    if (at == length) return kCodeCutOff;
    return IsFinalByte(static_cast<unsigned char>(text[at])) ? at + 1 : 0;
  }
  if (text[0] == '@') {
    for (std::int32_t at = 1; at < 4; ++at) {
      if (at == length) return kCodeCutOff;
      if (at == 1 ? text[at] != 'X' : HexValue(text[at]) < 0) return 0;
    }
    return 4;
  }
  return 0;
}

// Where the first byte at or after `from` that can begin a code stands, or `length`.
std::int32_t FindCodeStart(const char* text, std::int32_t length, std::int32_t from) {
  std::int32_t at = from;
#ifdef __SSE2__
  const __m128i escape = _mm_set1_epi8(kEscape);
  const __m128i at_sign = _mm_set1_epi8('@');
  for (; at + 16 <= length; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const auto starts = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, escape), _mm_cmpeq_epi8(bytes, at_sign))));
    if (starts != 0) return at + static_cast<std::int32_t>(__builtin_ctz(starts));
  }
#endif
  while (at < length && !MayBeginColourCode(text[at])) ++at;
  return at;
}

// The n-th palette colour as ANSI numbers it (0 black, 1 red, ..., 7 white) in the PC's order.
constexpr std::int8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The parameters of an SGR sequence at `parameters` (`length` bytes, digits and ";"), each empty one
// as 0, handed to `take` one after another with the number of those left after it; take answers
// how many of those it used as its own.
template <typename Take>
void ForEachParameter(const char* parameters, std::int32_t length, Take&& take) {
  std::int32_t values[32];
  std::int32_t count = 0;
  std::int32_t value = 0;
  for (std::int32_t at = 0; at <= length; ++at) {
    if (at == length || parameters[at] == ';') {
      if (count < static_cast<std::int32_t>(std::size(values))) values[count++] = value;
      value = 0;
    } else {
      value = std::min(value * 10 + (parameters[at] - '0'), 9999);
    }
  }
  for (std::int32_t i = 0; i < count; ++i) i += take(values[i], values + i + 1, count - i - 1);
}

// Applies the SGR parameters `parameters` (`length` bytes) to `colours`.
void ApplySelectGraphicRendition(const char* parameters, std::int32_t length, TextColours& colours) {
  ForEachParameter(parameters, length, [&](std::int32_t value, const std::int32_t* after, std::int32_t left) {
    if (value == 0) {
      colours = TextColours{};
    } else if (value == 1) {
      colours.bold = true;
    } else if (value == 22) {
      colours.bold = false;
    } else if (value == 7) {
      colours.reverse = true;
    } else if (value == 27) {
      colours.reverse = false;
    } else if (value >= 30 && value <= 37) {
      colours.foreground = kAnsiToPc[value - 30];
    } else if (value == 39) {
      colours.foreground = TextColours::kWindowText;
    } else if (value >= 40 && value <= 47) {
      colours.background = kAnsiToPc[value - 40];
    } else if (value == 49) {
      colours.background = TextColours::kWindowBackground;
    } else if (value >= 90 && value <= 97) {
      colours.foreground = static_cast<std::int8_t>(kAnsiToPc[value - 90] + 8);
    } else if (value >= 100 && value <= 107) {
      colours.background = static_cast<std::int8_t>(kAnsiToPc[value - 100] + 8);
    } else if (value == 38 || value == 48) {
      // An extended colour: 5 and a number (of which the first 16 are the palette's), or 2 and
      // red, green, blue; its numbers are its own, never taken as parameters of their own.
      if (left >= 2 && after[0] == 5) {
        if (after[1] < 16) {
          const auto colour = static_cast<std::int8_t>(after[1] < 8 ? kAnsiToPc[after[1]] : kAnsiToPc[after[1] - 8] + 8);
          (value == 38 ? colours.foreground : colours.background) = colour;
        }
        return 2;
      }
      if (left >= 1 && after[0] == 2) return std::min(left, 4);
      return left;
    }
    return 0;
  });
}

}  // namespace

std::int32_t ColourCodeLength(const char* text, std::int32_t length) {
  return std::max(MeasureCode(text, length), 0);
}

std::int32_t LeadingColourCodesLength(const char* text, std::int32_t length) {
  std::int32_t at = 0;
  for (std::int32_t code = 0; (code = ColourCodeLength(text + at, length - at)) > 0;) at += code;
  return at;
}

std::int32_t FindColourCode(const char* text, std::int32_t length, std::int32_t from, std::int32_t& codeLength) {
  for (std::int32_t at = FindCodeStart(text, length, from); at < length; at = FindCodeStart(text, length, at + 1)) {
    codeLength = MeasureCode(text + at, length - at);
    if (codeLength != 0) return at;
  }
  codeLength = 0;
  return length;
}

std::string WithoutColourCodes(std::string_view text) {
  std::string shown;
  ColourCodeFilter filter;
  const auto keep = [&](std::string_view part) { shown.append(part); };
  filter.Put(text, keep);
  filter.Finish(keep);
  return shown;
}

void ApplyColourCode(const char* code, std::int32_t length, TextColours& colours) {
  if (length == 4 && code[0] == '@') {
    colours = TextColours{};
    colours.background = static_cast<std::int8_t>(HexValue(code[2]) & 7);
    colours.foreground = static_cast<std::int8_t>(HexValue(code[3]));
    return;
  }
  if (length < 3 || code[0] != kEscape || code[length - 1] != 'm') return;
  const char* parameters = code + 2;
  const std::int32_t parameterLength = length - 3;
  for (std::int32_t i = 0; i < parameterLength; ++i) {
    // Private forms ("<", "=", ">", "?"), sub-parameters (":") and intermediate bytes are not SGR.
    const char c = parameters[i];
    if (!(c >= '0' && c <= '9') && c != ';') return;
  }
  ApplySelectGraphicRendition(parameters, parameterLength, colours);
}

std::size_t ColourCodeFilter::Continue(std::string_view bytes, bool& decided, bool& isCode) {
  decided = false;
  isCode = false;
  std::size_t used = 0;
  for (; used < bytes.size(); ++used) {
    const auto c = static_cast<unsigned char>(bytes[used]);
    bool goesOn = false;
    bool completes = false;
    if (held[0] == kEscape) {
      if (held.size() == 1) {
        goesOn = c == '[';
      } else {
        // Intermediate bytes may follow the parameters, not come before them.
        const bool inIntermediates = held.size() > 2 && IsIntermediateByte(static_cast<unsigned char>(held.back()));
        goesOn = (!inIntermediates && IsParameterByte(c)) || IsIntermediateByte(c);
        completes = IsFinalByte(c);
      }
    } else if (held.size() == 1) {
      goesOn = c == 'X';
    } else {
      goesOn = held.size() == 2 && HexValue(static_cast<char>(c)) >= 0;
      completes = held.size() == 3 && HexValue(static_cast<char>(c)) >= 0;
    }
    if (completes) {
      decided = true;
      isCode = true;
      return used + 1;
    }
    if (!goesOn) {
      decided = true;
      return used;
    }
    held.push_back(static_cast<char>(c));
  }
  return used;
}
