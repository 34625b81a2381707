#include "tools/zvx/hit_printer.h"

HitPrinter::HitPrinter(StandardOutput& output, ListingReader& listingReader, const std::string& listingName,
                       std::int32_t length, const SearchForm& searchForm)
    : out(output),
      reader(listingReader),
      listing(listingName),
      listingLength(length),
      form(searchForm),
      lines(output, TextStyle::Plain, searchForm.set) {
  if (form.json) records.emplace(out, reader, listing, RecordFormat::JsonLines, form.set);
}

bool HitPrinter::Print(const SearchHit& hit) {
  ++hits;
  if (form.output == SearchOutput::Count) return true;
  if (records) return records->WriteHit(hit, listingLength);
  if (form.namesListing) {
    out.Write(listing);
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
    if (form.decodesLines) {
      lines.Write(reader.LineAt(hit.entryStart));
    } else {
      out.Write(reader.LineAt(hit.entryStart));
    }
  }
  out.Put('\n');
  out.EndOfItem();
  return true;
}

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
