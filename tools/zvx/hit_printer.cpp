/*
 * Writes the hits of one listing as text lines, tab-separated numbers or JSON records, or only
 * counts them. Print takes the hits one by one, and Finish follows the last to write the total
 * when counting. Both hand their output to the RecordWriter if the constructor made one.
 */
#include "tools/zvx/hit_printer.h"

#include "engine/colour_codes.h"

HitPrinter::HitPrinter(StandardOutput& output, ListingReader& listingReader, const std::string& listingName,
                       std::int32_t length, const SearchForm& searchForm)
    : out(output),
      reader(listingReader),
      listing(listingName),
      listingLength(length),
      form(searchForm),
      lines(output, TextStyle::Plain, searchForm.set) {
  if (form.json) records.emplace(out, reader, listing, RecordFormat::JsonLines, form.set, form.withCodes);
}

bool HitPrinter::Print(const SearchHit& hit) {
  // Counted before any writing, so a hit whose record fails is included.
  ++hits;
  if (form.output == SearchOutput::Count) return true;
  if (records) return records->WriteHit(hit, listingLength);
  if (form.namesListing) {
    out.Write(listing);
    // A tab makes the path one more column before the numbers.
    out.Put(form.output == SearchOutput::Offsets ? '\t' : ':');
  }
  if (form.output == SearchOutput::Offsets) {
    out.Number(hit.entry);
    out.Put('\t');
    out.Number(hit.entryStart);
    out.Put('\t');
    out.Number(hit.entryEnd);
    out.Put('\t');
    out.Number(hit.matchOffset);
    out.Put('\t');
    out.Number(hit.matchLength);
  } else {
    std::string_view line = reader.LineAt(hit.entryStart);
    const auto length = static_cast<std::int32_t>(line.size());
    std::int32_t codeLength = 0;
    // A result below the length means a code was found; other lines are written without a copy.
    if (!form.withCodes && FindColourCode(line.data(), length, 0, codeLength) < length) {
      // Without its codes the line may end in a carriage return that stood before one of them.
      shownLine = WithoutColourCodes(line);
      if (!shownLine.empty() && shownLine.back() == '\r') shownLine.pop_back();
      line = TextEncoder::Readable(shownLine);
    }
    if (form.decodesLines) {
      lines.Write(line);
    } else {
      out.Write(line);
    }
  }
  out.Put('\n');
  out.EndOfItem();
  return true;
}

// Without hits this still writes 0.
void HitPrinter::Finish() {
  if (form.output != SearchOutput::Count) return;
  if (records) {
    records->WriteCount(hits);
    return;
  }
  if (form.namesListing) {
    out.Write(listing);
    out.Put(':');
  }
  out.Number(hits);
  out.Put('\n');
  out.EndOfItem();
}
