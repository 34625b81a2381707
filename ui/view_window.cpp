// ViewWindow: scroll bars and scroller, and the positioning of the shared listing for a read.
#include "ui/view_window.h"

#include <memory>

#include "toolkit/messages.h"
#include "toolkit/scroller.h"

ViewWindow::ViewWindow(TWindow* parent, const std::string& title) : TWindow(parent, title) {
  Attr.Style |= WS_VSCROLL | WS_HSCROLL;
  // The scroller reads the style for its bars, so it is made after the style is set.
  Scroller = std::make_unique<TScroller>(this, 0, 0, 0, 0);
}

bool ViewWindow::IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool ViewWindow::SetListingTo(ListingStream& listing, std::int32_t offset) {
  listing.clear();
  listing.seekg(offset);
  return listing.good();
}

std::optional<std::int32_t> ViewWindow::SelectedEntry(const ListingIndex&) const { return std::nullopt; }
