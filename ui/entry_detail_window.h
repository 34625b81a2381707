// EntryDetailWindow: the full text of one file entry, read from the listing on every paint, with an
// optional match shown in the highlight colours.
//
// Borrows the frame's listing stream, which outlives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

  ListingStream* Listing;
  std::int32_t EntryStart;
  std::int32_t EntryEnd;
  std::int32_t MatchOffset;
  std::int16_t MatchLength;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void WMKeyDown(TMessage& msg);
};
