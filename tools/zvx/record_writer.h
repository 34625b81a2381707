// RecordWriter: the entries and hits of one listing as JSON Lines or CSV records, whose fields are
// listing, entry, entryStart, entryEnd, matchOffset and matchLength (hits), name, line, text (entries).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/colour_codes.h"
#include "engine/listing_index.h"
#include "engine/search_hit.h"
#include "tools/zvx/listing_reader.h"
#include "tools/zvx/standard_output.h"
#include "tools/zvx/text_encoder.h"

// JSON Lines, or CSV by RFC 4180; SpreadsheetCsv is CSV whose cells that begin with '=', '+', '-' or
// '@' get a "'" before them (see BeginsFormula).
enum class RecordFormat { JsonLines, Csv, SpreadsheetCsv };

constexpr bool IsCsv(RecordFormat format) { return format != RecordFormat::JsonLines; }

// One entry as the records give it: its number, its first byte, its reported end (its last byte;
// the listing's length for the last entry, as `zvx search --offsets` prints it) and the end of its
// text (exclusive: the next entry's start or the listing's length).
struct EntrySpan {
  std::int32_t entry = 0;
  std::int32_t entryStart = 0;
  std::int32_t entryEnd = 0;
  std::int64_t textEnd = 0;
};

// Entry `entry` of `index`.
EntrySpan SpanOf(const ListingIndex& index, std::int32_t entry);
// The entry of `hit` in a listing of `listingLength` bytes.
EntrySpan SpanOf(const SearchHit& hit, std::int32_t listingLength);

// Borrows the output and a reader opened on the listing, which must outlive it. A record's text
// fields are read from the listing as they are written: when a read fails, the record is cut short
// (its line still ends) and the write answers false. The name, line and text leave the listing's
// colour codes out unless `withCodes` (the name is the first word of the line without them).
class RecordWriter {
 public:
  // The texts are decoded from `set`.
  RecordWriter(StandardOutput& out, ListingReader& reader, const std::string& listing, RecordFormat format,
               CharacterSet set, bool withCodes = false);

  // The first line of a CSV export.
  static void WriteCsvHeader(StandardOutput& out);

  // The record of an entry with its whole text.
  [[nodiscard]] bool WriteEntry(const EntrySpan& span);
  // The JSON line of a search hit, without the text.
  [[nodiscard]] bool WriteHit(const SearchHit& hit, std::int32_t listingLength);
  // The JSON line of a count of hits: listing and count.
  void WriteCount(std::int64_t hits);

 private:
  // The listing, entry, entryStart and entryEnd fields, and their separators.
  void WriteNumbers(const EntrySpan& span);
  // Whether WriteTexts ends with the entry's whole text after its name and line.
  enum class TextField { Left, Written };
  // The name and line fields (JSON: after a comma), then the text with TextField::Written.
  [[nodiscard]] bool WriteTexts(const EntrySpan& span, TextField text);
  // The bytes from `from` to `to` as one quoted text.
  [[nodiscard]] bool Encode(std::int64_t from, std::int64_t to);
  // What of a line's bytes a text without codes holds: all of them, the line without a carriage
  // return that ends it, or only its first word.
  enum class TextPart { Whole, Line, Name };
  // The bytes from `from` to `to` without their colour codes, `part` of them, as one quoted text.
  [[nodiscard]] bool EncodeWithoutCodes(std::int64_t from, std::int64_t to, TextPart part);
  // `bytes` without their colour codes, held in `shown` (with readable bytes after them), or
  // `bytes` themselves when they hold none.
  std::string_view WithoutCodes(std::string_view bytes);
  // The bytes FindFirst looks for.
  enum class ByteKind { Blank, NonBlank };
  // The first offset from `from` on, before `to`, that holds a byte of `kind`; `to` when there is
  // none, -1 when the listing cannot be read.
  std::int64_t FindFirst(std::int64_t from, std::int64_t to, ByteKind kind);
  // Where the line starting at `from` ends, before `to`: the offset of its line feed (or `to`), and
  // in `textEnd` that offset less a carriage return before the line feed. -1 when unreadable.
  std::int64_t LineEnd(std::int64_t from, std::int64_t to, std::int64_t& textEnd);
  void EndRecord();
  // The record of an entry whose whole text is `text`, put together in one reservation of the output.
  void WriteWholeEntry(const EntrySpan& span, std::string_view text);

  StandardOutput& out;
  ListingReader& reader;
  RecordFormat format;
  CharacterSet set;
  bool withCodes;
  TextEncoder encoder;
  std::string shown;  // text without its colour codes, with TextEncoder::kReadableAfter bytes after it
  std::string quotedListing;
  std::string recordStart;  // what every record begins with, up to the entry's number
  std::size_t wholeEntryLimit = 0;  // the longest entry WriteWholeEntry takes
};
