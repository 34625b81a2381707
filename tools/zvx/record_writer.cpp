#include "tools/zvx/record_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/search_slice.h"

using namespace std::string_view_literals;

static_assert(ListingReader::kReadableAfter >= TextEncoder::kReadableAfter,
              "the encoder may read whole blocks past the reader's bytes");

namespace {
// Room for the keys, separators and numbers of a record besides its listing and texts.
constexpr std::size_t kKeysAndNumbersBytes = 128;
// A whole entry's record quotes its text up to three times: the name and the first line are parts
// of it, and the text is all of it.
constexpr std::size_t kTimesTextQuoted = 3;
// A character that ends an entry's name (and that its first line may begin with).
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first line of an entry's text and the entry's name in it.
struct FirstLine {
  std::string_view line;  // up to its line feed, a carriage return before that left out
  std::string_view name;  // from the first character that is no blank up to the next blank
};

// The first line of `text`, which holds the whole line (a line feed, or all of the entry).
FirstLine FirstLineOf(std::string_view text) {
  const auto lineFeed = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
  std::string_view line = text.substr(0, lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - text.data()) : text.size());
  if (lineFeed != nullptr && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t nameStart = 0;
  while (nameStart < line.size() && IsBlank(line[nameStart])) ++nameStart;
  std::size_t nameEnd = nameStart;
  while (nameEnd < line.size() && !IsBlank(line[nameEnd])) ++nameEnd;
  return {line, line.substr(nameStart, nameEnd - nameStart)};
}

// The entry `entry` from `entryStart` to `entryEnd`, its last byte (the listing's length for the
// last entry, whose text ends there).
EntrySpan SpanEndingAt(std::int32_t entry, std::int32_t entryStart, std::int32_t entryEnd, std::int32_t listingLength) {
  EntrySpan span;
  span.entry = entry;
  span.entryStart = entryStart;
  span.entryEnd = entryEnd;
  span.textEnd = std::min<std::int64_t>(std::int64_t{entryEnd} + 1, listingLength);
  return span;
}
}  // namespace

EntrySpan SpanOf(const ListingIndex& index, std::int32_t entry) {
  const std::int32_t length = index.GetListingLength();
  return SpanEndingAt(entry, index[entry], EntryEnd(index.Offsets(), index.GetCount(), entry, length), length);
}

EntrySpan SpanOf(const SearchHit& hit, std::int32_t listingLength) {
  return SpanEndingAt(hit.entry, hit.entryStart, hit.entryEnd, listingLength);
}

RecordWriter::RecordWriter(StandardOutput& output, ListingReader& listingReader, const std::string& listing,
                           RecordFormat recordFormat, CharacterSet characterSet, bool keepCodes)
    : out(output),
      reader(listingReader),
      format(recordFormat),
      set(characterSet),
      withCodes(keepCodes),
      encoder(output, IsCsv(recordFormat) ? TextStyle::Csv : TextStyle::Json, characterSet,
              recordFormat == RecordFormat::SpreadsheetCsv),
      quotedListing(TextEncoder::QuotedName(listing, IsCsv(recordFormat) ? TextStyle::Csv : TextStyle::Json,
                                            recordFormat == RecordFormat::SpreadsheetCsv)),
      recordStart(IsCsv(recordFormat) ? quotedListing + "," : "{\"listing\":" + quotedListing + ",\"entry\":") {
  // An entry is written whole when its record is sure to fit one reservation of the output, each of
  // the three quotings of its text at its longest.
  const std::size_t fixed = recordStart.size() + kKeysAndNumbersBytes + kTimesTextQuoted * TextEncoder::MostQuotedBytes(0);
  wholeEntryLimit = fixed < StandardOutput::kLargestReserve
                        ? (StandardOutput::kLargestReserve - fixed) / (kTimesTextQuoted * TextEncoder::kMostBytesPerByte)
                        : 0;
}

// The column order must match the order in which WriteNumbers, WriteTexts and WriteWholeEntry
// write the fields.
void RecordWriter::WriteCsvHeader(StandardOutput& out) { out.Write("listing,entry,entryStart,entryEnd,name,line,text\r\n"); }

bool RecordWriter::WriteEntry(const EntrySpan& span) {
  const std::string_view text = reader.BytesAt(span.entryStart, span.textEnd);
  const auto length = static_cast<std::int64_t>(text.size());
  if (length > 0 && length == span.textEnd - span.entryStart && text.size() <= wholeEntryLimit) {
    WriteWholeEntry(span, WithoutCodes(text));
    return true;
  }
  WriteNumbers(span);
  const bool written = WriteTexts(span, TextField::Written);
  EndRecord();
  return written;
}

void RecordWriter::WriteWholeEntry(const EntrySpan& span, std::string_view text) {
  const bool csv = IsCsv(format);
  const TextStyle style = csv ? TextStyle::Csv : TextStyle::Json;
  const bool guard = format == RecordFormat::SpreadsheetCsv;
  const auto [line, name] = FirstLineOf(text);

  const auto append = [](char* to, std::string_view bytes) {
    std::memcpy(to, bytes.data(), bytes.size());
    return to + bytes.size();
  };
  char* to = out.Reserve(recordStart.size() + kKeysAndNumbersBytes + TextEncoder::MostQuotedBytes(name.size()) +
                         TextEncoder::MostQuotedBytes(line.size()) + TextEncoder::MostQuotedBytes(text.size()));
  to = append(to, recordStart);
  to += StandardOutput::PutDecimal(static_cast<std::uint32_t>(span.entry), to);
  to = append(to, csv ? ","sv : ",\"entryStart\":"sv);
  to += StandardOutput::PutDecimal(static_cast<std::uint32_t>(span.entryStart), to);
  to = append(to, csv ? ","sv : ",\"entryEnd\":"sv);
  to += StandardOutput::PutDecimal(static_cast<std::uint32_t>(span.entryEnd), to);
  to = append(to, csv ? ","sv : ",\"name\":"sv);
  to = TextEncoder::WriteQuoted(to, name, style, set, guard);
  to = append(to, csv ? ","sv : ",\"line\":"sv);
  to = TextEncoder::WriteQuoted(to, line, style, set, guard);
  to = append(to, csv ? ","sv : ",\"text\":"sv);
  to = TextEncoder::WriteQuoted(to, text, style, set, guard);
  to = append(to, csv ? "\r\n"sv : "}\n"sv);
  out.Commit(to);
  out.EndOfItem();
}

bool RecordWriter::WriteHit(const SearchHit& hit, std::int32_t listingLength) {
  const EntrySpan span = SpanOf(hit, listingLength);
  WriteNumbers(span);
  out.Write(",\"matchOffset\":"sv);
  out.Number(hit.matchOffset);
  out.Write(",\"matchLength\":"sv);
  out.Number(hit.matchLength);
  const bool written = WriteTexts(span, TextField::Left);
  EndRecord();
  return written;
}

// Writes the listing field itself, because recordStart already goes on to the entry key.
void RecordWriter::WriteCount(std::int64_t hits) {
  out.Write("{\"listing\":"sv);
  out.Write(quotedListing);
  out.Write(",\"count\":"sv);
  out.Number(hits);
  EndRecord();
}

void RecordWriter::WriteNumbers(const EntrySpan& span) {
  const bool csv = IsCsv(format);
  out.Write(recordStart);
  out.Number(span.entry);
  out.Write(csv ? ","sv : ",\"entryStart\":"sv);
  out.Number(span.entryStart);
  out.Write(csv ? ","sv : ",\"entryEnd\":"sv);
  out.Number(span.entryEnd);
}

bool RecordWriter::WriteTexts(const EntrySpan& span, TextField text) {
  const bool csv = IsCsv(format);
  // The name and the first line, from one piece of the listing when it holds the whole line, as it
  // nearly always does; otherwise read piece by piece.
  const std::string_view first = reader.BytesAt(span.entryStart, span.textEnd);
  if (first.empty()) return false;
  const auto column = static_cast<const char*>(std::memchr(first.data(), '\n', first.size()));
  if (column != nullptr || static_cast<std::int64_t>(first.size()) == span.textEnd - span.entryStart) {
    // With its line feed, so that a carriage return a code stood between them and it is dropped too.
    const std::size_t lineBytes = column != nullptr ? static_cast<std::size_t>(column - first.data()) + 1 : first.size();
    const FirstLine whole = FirstLineOf(WithoutCodes(first.substr(0, lineBytes)));
    out.Write(csv ? ","sv : ",\"name\":"sv);
    encoder.Write(whole.name);
    out.Write(csv ? ","sv : ",\"line\":"sv);
    encoder.Write(whole.line);
  } else if (!withCodes) {
    std::int64_t lineTextEnd = 0;
    const std::int64_t lineEnd = LineEnd(span.entryStart, span.textEnd, lineTextEnd);
    if (lineEnd < 0) return false;
    const TextPart line = lineEnd < span.textEnd ? TextPart::Line : TextPart::Whole;
    out.Write(csv ? ","sv : ",\"name\":"sv);
    if (!EncodeWithoutCodes(span.entryStart, lineEnd, TextPart::Name)) return false;
    out.Write(csv ? ","sv : ",\"line\":"sv);
    if (!EncodeWithoutCodes(span.entryStart, lineEnd, line)) return false;
  } else {
    std::int64_t lineTextEnd = 0;
    if (LineEnd(span.entryStart, span.textEnd, lineTextEnd) < 0) return false;
    const std::int64_t nameStart = FindFirst(span.entryStart, lineTextEnd, ByteKind::NonBlank);
    const std::int64_t nameEnd = nameStart < 0 ? -1 : FindFirst(nameStart, lineTextEnd, ByteKind::Blank);
    if (nameEnd < 0) return false;
    out.Write(csv ? ","sv : ",\"name\":"sv);
    if (!Encode(nameStart, nameEnd)) return false;
    out.Write(csv ? ","sv : ",\"line\":"sv);
    if (!Encode(span.entryStart, lineTextEnd)) return false;
  }
  if (text == TextField::Left) return true;
  out.Write(csv ? ","sv : ",\"text\":"sv);
  return withCodes ? Encode(span.entryStart, span.textEnd) : EncodeWithoutCodes(span.entryStart, span.textEnd, TextPart::Whole);
}

std::string_view RecordWriter::WithoutCodes(std::string_view bytes) {
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t codeLength = 0;
  if (withCodes || FindColourCode(bytes.data(), length, 0, codeLength) == length) return bytes;
  shown.clear();
  ColourCodeFilter filter;
  const auto keep = [this](std::string_view part) { shown.append(part); };
  filter.Put(bytes, keep);
  filter.Finish(keep);
  return TextEncoder::Readable(shown);
}

bool RecordWriter::EncodeWithoutCodes(std::int64_t from, std::int64_t to, TextPart part) {
  encoder.Begin();
  ColourCodeFilter filter;
  bool nameBegun = false;
  bool nameEnded = false;
  bool carriageReturnHeld = false;
  // Takes the text between codes into `shown`, as much of it as `part` holds.
  const auto take = [&](std::string_view text) {
    if (part == TextPart::Name) {
      if (nameEnded) return;
      std::size_t begin = 0;
      if (!nameBegun) {
        while (begin < text.size() && IsBlank(text[begin])) ++begin;
        nameBegun = begin < text.size();
      }
      std::size_t end = begin;
      while (end < text.size() && !IsBlank(text[end])) ++end;
      nameEnded = end < text.size();
      text = text.substr(begin, end - begin);
    } else if (part == TextPart::Line && !text.empty()) {
      // A carriage return is kept only once more of the line follows it.
      if (carriageReturnHeld) shown.push_back('\r');
      carriageReturnHeld = text.back() == '\r';
      if (carriageReturnHeld) text.remove_suffix(1);
    }
    shown.append(text);
  };
  for (std::int64_t at = from; at < to && !nameEnded;) {
    const std::string_view bytes = reader.BytesAt(at, to);
    if (bytes.empty()) return false;
    at += static_cast<std::int64_t>(bytes.size());
    shown.clear();
    filter.Put(bytes, take);
    if (at >= to) filter.Finish(take);
    encoder.Put(TextEncoder::Readable(shown));
  }
  encoder.End();
  return true;
}

// BytesAt may answer fewer bytes than asked, so the offset moves on by what came. An empty range
// still writes an empty quoted text; after a failed read End is not called.
bool RecordWriter::Encode(std::int64_t from, std::int64_t to) {
  encoder.Begin();
  for (std::int64_t at = from; at < to;) {
    const std::string_view bytes = reader.BytesAt(at, to);
    if (bytes.empty()) return false;
    encoder.Put(bytes);
    at += static_cast<std::int64_t>(bytes.size());
  }
  encoder.End();
  return true;
}

std::int64_t RecordWriter::FindFirst(std::int64_t from, std::int64_t to, ByteKind kind) {
  for (std::int64_t at = from; at < to;) {
    const std::string_view bytes = reader.BytesAt(at, to);
    if (bytes.empty()) return -1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (IsBlank(bytes[i]) == (kind == ByteKind::Blank)) return at + static_cast<std::int64_t>(i);
    }
    at += static_cast<std::int64_t>(bytes.size());
  }
  return to;
}

// `previous` carries the last byte from one piece to the next, so a carriage return is recognized
// even when its line feed opens the next piece. With the two at 299 and 300, the result is 300 and
// textEnd 299.
std::int64_t RecordWriter::LineEnd(std::int64_t from, std::int64_t to, std::int64_t& textEnd) {
  char previous = '\0';
  for (std::int64_t at = from; at < to;) {
    const std::string_view bytes = reader.BytesAt(at, to);
    if (bytes.empty()) return -1;
    const void* lineFeed = std::memchr(bytes.data(), '\n', bytes.size());
    if (lineFeed != nullptr) {
      const auto column = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes.data());
      const std::int64_t end = at + static_cast<std::int64_t>(column);
      if (column > 0) previous = bytes[column - 1];
      textEnd = end > from && previous == '\r' ? end - 1 : end;
      return end;
    }
    previous = bytes.back();
    at += static_cast<std::int64_t>(bytes.size());
  }
  // Without a line feed the line runs to `to`, and a carriage return at its end is kept.
  textEnd = to;
  return to;
}

void RecordWriter::EndRecord() {
  out.Write(IsCsv(format) ? "\r\n"sv : "}\n"sv);
  out.EndOfItem();
}
