// ViewWindow: the base of the viewer's MDI children: both scroll bars, a scroller and a kind.
//
// The listing stream is borrowed from the frame, which outlives every window of the listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/listing_stream.h"
#include "toolkit/window.h"

class ListingIndex;

// Kinds of the viewer's own MDI children (ViewWindow::GetKind).
inline constexpr std::int16_t kEntryListKind = 101;
inline constexpr std::int16_t kSearchResultsKind = 102;
inline constexpr std::int16_t kEntryDetailKind = 103;

class ViewWindow : public TWindow {
 public:
  ViewWindow(TWindow* parent, const std::string& title);
  // kEntryListKind, kSearchResultsKind or kEntryDetailKind.
  virtual std::int16_t GetKind() = 0;
  // The entry of `index` that Goto brings the entry list to, or nothing when this window takes no
  // part in Goto.
  virtual std::optional<std::int32_t> SelectedEntry(const ListingIndex& index) const;

 protected:
  // Every read of the shared listing starts here: a clear stream state, then the read's own offset,
  // so that an end of file met by an earlier read (in any window) never blocks this one. False when
  // the stream cannot be positioned there.
  static bool SetListingTo(ListingStream& listing, std::int32_t offset);
  // A carriage return or a line feed: the only characters a row or a detail line blanks.
  static bool IsLineEnd(char c);
};

