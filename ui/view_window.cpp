// ViewWindow: scroll bars and scroller, the positioning of the shared listing for a read, and the
// maximise rule of a new child.
#include "ui/view_window.h"

#include <memory>

#include "toolkit/accelerators.h"
#include "toolkit/clipboard.h"
#include "toolkit/gdi.h"
#include "toolkit/mdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"

ViewWindow::ViewWindow(TWindow* parent, const std::string& title) : TWindow(parent, title) {
  Attr.Style |= WS_VSCROLL | WS_HSCROLL;
  // The scroller reads the style for its bars, so it is made after the style is set.
  Scroller = std::make_unique<TScroller>(this, 0, 0, 0, 0);
}

bool ViewWindow::IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool ViewWindow::OpensMaximised(TWindow* frame) {
  if (HWND focus = GetFocus(); focus != nullptr) return IsZoomed(focus);
  auto* mdiFrame = dynamic_cast<TMDIFrame*>(frame);
  TWindow* active = mdiFrame != nullptr ? mdiFrame->GetActiveChild() : nullptr;
  return active != nullptr && IsZoomed(active->HWindow);
}

bool ViewWindow::SetListingTo(ListingStream& listing, std::int32_t offset) {
  listing.clear();
  listing.seekg(offset);
  return listing.good();
}

std::optional<std::int32_t> ViewWindow::SelectedEntry(const ListingIndex&) const { return std::nullopt; }

std::string ViewWindow::ClipboardTextOf(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t runStart = 0;
  // Runs of shown bytes are decoded as they are; line ends and tabs are the desktop's own.
  const auto flush = [&](std::size_t end) {
    if (end > runStart) text += Cp437ToUtf8(bytes.substr(runStart, end - runStart));
  };
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char byte = bytes[at];
    if (byte == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
      flush(at);
      runStart = at + 1;
    } else if (byte == '\n' || byte == '\t') {
      flush(at);
      text.push_back(byte);
      runStart = at + 1;
    }
  }
  flush(bytes.size());
  return text;
}

bool ViewWindow::IsCopyKey(const TMessage& msg) {
  if (msg.WParam != 'C' && msg.WParam != VK_INSERT) return false;
  return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
}

bool ViewWindow::CopyListingText(ListingStream& listing, std::int32_t entryStart, std::int32_t entryEnd) {
  if (!listing.is_open() || entryEnd <= entryStart || !SetListingTo(listing, entryStart)) return false;
  std::string bytes(static_cast<std::size_t>(entryEnd - entryStart), '\0');
  listing.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(listing.gcount()));
  if (bytes.empty()) return false;
  if (bytes.back() != '\n' && listing.good() && listing.peek() == '\n') bytes.push_back('\n');
  return SetClipboardText(ClipboardTextOf(bytes)) != FALSE;
}
