// EntryListWindow: one row per file entry of the open listing, each showing the entry's first line,
// after a header row for the text before the first entry when that text is not blank. Closing it
// closes the whole listing.
//
// Borrows the frame's listing stream and index, which outlive it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "ui/list_window.h"

class TMDIFrame;

class EntryListWindow : public ListWindow {
 public:
  // A child of `frame`, reading `listing` and its `index`.
  EntryListWindow(TMDIFrame* frame, const std::string& title, ListingStream* listing,
                  ListingIndex* index);

  std::int16_t GetKind() override;
  // Finds the header, sets the ranges and selects the first entry's row.
  void SetupWindow() override;
  DisplayCells RowCells(std::int32_t row) override;
  // The header row in its own colours (unless selected), the entry rows as every list's.
  void PaintRow(HDC dc, std::int32_t row, std::int32_t y) override;
  // The detail window of the selected entry, or "Listing Header" with the whole text before the
  // first entry (the whole listing when it has none).
  void ShowDetail() override;
  void CopyEntry() override;
  // "Entry 1,234 of 20,259": the selected entry counted from 1, and the entries.
  std::string StatusText(const ListingIndex& index) override;

  // The first entry's row.
  std::int32_t FirstLandingRow() const override { return Index->GetCount() > 0 ? HeaderRows() : 0; }
  // 1 when the list starts with a header row, else 0.
  std::int32_t HeaderRows() const { return HasHeader ? 1 : 0; }
  // The row of entry `entry` of the index, and the entry of row `row` (-1 for the header row).
  std::int32_t RowOfEntry(std::int32_t entry) const { return entry + HeaderRows(); }
  std::int32_t EntryOfRow(std::int32_t row) const { return row - HeaderRows(); }

  ListingIndex* Index;
  // The text before the first entry (the whole listing when it has none) holds more than blanks:
  // the list's first row shows its first such line, which starts at HeaderLineStart; the text ends
  // at HeaderEnd.
  bool HasHeader = false;
  std::int32_t HeaderLineStart = 0;
  std::int32_t HeaderEnd = 0;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void WMSysCommand(TMessage& msg);

 private:
  // Looks for the header's first line that is not blank; sets HasHeader, HeaderLineStart, HeaderEnd.
  void FindHeader();
  // Where the text of the entry of `row` ends: the next entry's start, or the listing's length.
  std::int32_t EntryEndOfRow(std::int32_t row) const;
};
