// EntryDetailWindow: the full text of one file entry in display lines, with an optional match shown
// in the highlight colours. Where each display line starts is found once; a paint reads and draws
// only the lines it shows.
//
// Borrows the frame's listing stream, which outlives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/listing_stream.h"
#include "ui/view_window.h"

class EntryDetailWindow : public ViewWindow {
 public:
  // Opens maximised when the window that has the keyboard focus is maximised.
  EntryDetailWindow(TWindow* parent, const std::string& title, ListingStream* listing,
                    std::int32_t entryStart, std::int32_t entryEnd, std::int32_t matchOffset,
                    std::int16_t matchLength);

  std::int16_t GetKind() override;
  // Highlights the match at `matchOffset` of `matchLength` bytes instead of the one shown (none for
  // a length of 0) and repaints.
  void ShowMatch(std::int32_t matchOffset, std::int16_t matchLength);
  // The entry of the index that starts at EntryStart.
  std::optional<std::int32_t> SelectedEntry(const ListingIndex& index) const override;
  const char* GetClassName() override;
  void Paint(HDC dc, PAINTSTRUCT& paintInfo) override;
  void CopyEntry() override;

  // The listing offsets where the display lines start, and after them where the last one ends;
  // empty until the first paint finds them.
  const std::vector<std::int32_t>& DisplayLineStarts() const { return lineStarts; }

  ListingStream* Listing;
  std::int32_t EntryStart;
  std::int32_t EntryEnd;
  std::int32_t MatchOffset;
  std::int16_t MatchLength;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  // The copy keys; the arrows, Page Up and Down, Home and End scroll the text through the scroller.
  void WMKeyDown(TMessage& msg);

 private:
  // Reads the entry once and records where each display line starts, as reading it line by line
  // with getline would cut it.
  void FindDisplayLines();
  // Draws the display lines from `first` to before `last`; false when a line no longer reads as it
  // did when the starts were found (the listing changed).
  bool DrawDisplayLines(HDC dc, std::int32_t first, std::int32_t last, std::int32_t lineHeight,
                        std::int32_t charWidth);

  std::vector<std::int32_t> lineStarts;
};
