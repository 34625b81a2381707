// ViewWindow: scroll bars and scroller, the positioning of the shared listing for a read, and the
// maximise rule of a new child.
#include "ui/view_window.h"

#include "resources/viewer_ids.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/colour_codes.h"
#include "toolkit/accelerators.h"
#include "toolkit/clipboard.h"
#include "toolkit/gdi.h"
#include "toolkit/mdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "ui/listing_font.h"
#include "ui/view_options.h"

// Gives the viewer's child windows their common behaviour: scrolling, reporting to the frame,
// zooming by wheel, reading pieces of the listing and copying entry text. A message goes through
// the toolkit first and then, if it could alter the view, on to the parent, which refreshes the
// status bar. Listing reads share one stream, so each helper clears its state and seeks before
// reading; only the copy relies on the position left by the read just before it. Raw bytes lose
// their colour codes before they are decoded to UTF-8 for captions and the clipboard.
ViewWindow::ViewWindow(TWindow* parent, const std::string& title) : TWindow(parent, title) {
  Attr.Style |= WS_VSCROLL | WS_HSCROLL;
  // The scroller reads the style for its bars, so it is made after the style is set.
  Scroller = std::make_unique<TScroller>(this, 0, 0, 0, 0);
}

void ViewWindow::HandleMessage(TMessage& msg) {
  // Copied before the base class handles the message, since that call gets msg by reference and
  // may alter it.
  const UINT message = msg.Message;
  TWindow::HandleMessage(msg);
  switch (message) {
    case WM_PAINT:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_SIZE:
      // The window may have gone with the message (a key that closed it).
      if (HWindow != nullptr && Parent != nullptr && IsWindow(Parent->HWindow)) {
        // Sent after the base class has acted, so the frame asks for the status text with the new
        // scroll position or selection in place.
        SendMessage(Parent->HWindow, WM_STATUSCHANGED, 0, 0);
      }
      break;
    default:
      break;
  }
}

bool ViewWindow::IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Steps back from the end of the stream block by block until a byte that is not padding turns up.
// With 4224 bytes of which the last 100 are Ctrl-Z, the block starts at 128, at drops from 4096 to
// 3996, and the answer is 128 + 3996 = 4124. A listing of nothing but padding ends at 0.
std::int64_t ViewWindow::ShownEndOf(ListingStream& listing) {
  if (!listing.is_open()) return 0;
  listing.clear();
  listing.seekg(0, std::ios_base::end);
  std::int64_t end = listing.tellg();
  if (end < 0) {
    listing.clear();
    return 0;
  }
  // Read backwards a block at a time over the padding.
  constexpr std::int64_t kBlock = 4096;
  char block[kBlock];
  while (end > 0) {
    const std::int64_t from = std::max<std::int64_t>(0, end - kBlock);
    listing.clear();
    listing.seekg(from);
    listing.read(block, end - from);
    // A short read leaves part of the block unfilled, so the end found so far stands.
    if (listing.gcount() != end - from) break;
    std::int64_t at = end - from;
    while (at > 0 && block[at - 1] == kDosEndOfFile) --at;
    end = from + at;
    // A byte that is not padding was met in this block; at 0 the whole block was padding and the
    // one before it is looked at.
    if (at > 0) break;
  }
  listing.clear();
  return end;
}

std::string ViewWindow::ReadShownLine(ListingStream& listing, std::int32_t offset, std::size_t limit,
                                      std::int64_t end) {
  // Worked out in 64 bits and cut to the smaller of the two bounds; an offset at or past end gives
  // zero or less and so an empty line.
  const std::int64_t available = std::min<std::int64_t>(static_cast<std::int64_t>(limit), end - offset);
  if (available <= 0 || !SetListingTo(listing, offset)) return {};
  std::string bytes(static_cast<std::size_t>(available) + 1, '\0');
  // The count includes the terminating zero that get writes, hence the one byte more. The line
  // feed itself stays unread.
  listing.get(bytes.data(), available + 1, '\n');
  bytes.resize(static_cast<std::size_t>(listing.gcount()));
  // An empty line makes get store nothing and set the fail bit, which is no error here.
  listing.clear();
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  return bytes;
}

bool ViewWindow::OpensMaximised(TWindow* frame) {
  // A focused window decides alone, even when it is not maximised; the active child is asked only
  // without a focus.
  if (HWND focus = GetFocus(); focus != nullptr) return IsZoomed(focus);
  auto* mdiFrame = dynamic_cast<TMDIFrame*>(frame);
  TWindow* active = mdiFrame != nullptr ? mdiFrame->GetActiveChild() : nullptr;
  return active != nullptr && IsZoomed(active->HWindow);
}

bool ViewWindow::SetListingTo(ListingStream& listing, std::int32_t offset) {
  // A seek on a stream in a failed state does nothing, so the clear has to come first.
  listing.clear();
  listing.seekg(offset);
  return listing.good();
}

std::string ViewWindow::ReadListingBytes(ListingStream& listing, std::int32_t offset, std::int64_t count) {
  if (count <= 0 || !SetListingTo(listing, offset)) return {};
  std::string bytes(static_cast<std::size_t>(count), '\0');
  listing.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Drops the zero filling past what was read: 100 bytes asked for with 40 left gives 40.
  bytes.resize(static_cast<std::size_t>(listing.gcount()));
  listing.clear();
  return bytes;
}

void ViewWindow::ViewOptionsChanged() {
  if (HWindow == nullptr) return;
  InvalidateRect(HWindow, nullptr, TRUE);
  // Paints at once instead of when the message queue runs empty.
  UpdateWindow(HWindow);
}

void ViewWindow::FontChanged() {
  if (HWindow == nullptr) return;
  InvalidateRect(HWindow, nullptr, TRUE);
  UpdateWindow(HWindow);
}

bool ViewWindow::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<ViewWindow> kResponses[] = {
      OnMessage(WM_MOUSEWHEEL, &ViewWindow::WMMouseWheel),
  };
  return Respond(*this, kResponses, route, number, msg) || TWindow::DispatchResponse(route, number, msg);
}

void ViewWindow::WMMouseWheel(TMessage& msg) {
  if ((GET_KEYSTATE_WPARAM(msg.WParam) & MK_CONTROL) == 0) {
    // Plain scrolling drops a part notch of zoom, so it cannot add to a later Ctrl turn.
    zoomWheelRest = 0;
    TWindow::WMMouseWheel(msg);
    return;
  }
  const std::int32_t delta = GET_WHEEL_DELTA_WPARAM(msg.WParam);
  // Turning the other way forgets what was gathered, as the scroller does.
  if ((delta > 0) != (zoomWheelRest > 0)) zoomWheelRest = 0;
  // Small turns add up to whole notches of WHEEL_DELTA (120): three of 50 make 150, which zooms
  // one step and keeps 30.
  zoomWheelRest += delta;
  // The window handles are tested again before each step, because the frame carries out the zoom
  // command before SendMessage returns.
  while (std::abs(zoomWheelRest) >= WHEEL_DELTA && HWindow != nullptr && Parent != nullptr &&
         IsWindow(Parent->HWindow)) {
    const bool in = zoomWheelRest > 0;
    zoomWheelRest -= in ? WHEEL_DELTA : -WHEEL_DELTA;
    // Away from the user makes the text larger, as in a browser.
    SendMessage(Parent->HWindow, WM_COMMAND, in ? CM_ZOOMIN : CM_ZOOMOUT, 0);
  }
}

void ViewWindow::MeasureListingFont(std::int32_t& charWidth, std::int32_t& lineHeight) const {
  // Zeroed first, so that a missing window or failed metrics gives 0, which ShownRowCount takes as
  // no rows.
  charWidth = 0;
  lineHeight = 0;
  if (HWindow == nullptr) return;
  HDC dc = GetDC(HWindow);
  HGDIOBJ previousFont = SelectObject(dc, ListingFontObject());
  TEXTMETRIC metrics;
  if (GetTextMetrics(dc, &metrics)) {
    charWidth = metrics.tmAveCharWidth;
    lineHeight = metrics.tmHeight;
  }
  // The listing font must be out of the device context before that is released.
  SelectObject(dc, previousFont);
  ReleaseDC(HWindow, dc);
}

bool ViewWindow::DrawsOnPcScreen() const {
  const ViewOptions& options = CurrentViewOptions();
  return ListingColoured && options.PcScreenColours && !options.EightyColumns;
}

bool ViewWindow::PaintPcScreen(HDC dc, const RECT& area) const {
  if (!DrawsOnPcScreen()) return false;
  // The colours of the PC's text screen before any code: light grey on black.
  constexpr int kPcScreenText = 7;
  constexpr int kPcScreenBackground = 0;
  SetTextColor(dc, GetPcPaletteColor(kPcScreenText));
  SetBkColor(dc, GetPcPaletteColor(kPcScreenBackground));
  // With no text, the opaque option just fills the rectangle in the background colour, so that
  // colour must be set before this call.
  ExtTextOut(dc, area.left, area.top, ETO_OPAQUE, &area, nullptr, 0);
  return true;
}

std::optional<std::int32_t> ViewWindow::SelectedEntry(const ListingIndex&) const { return std::nullopt; }

std::int32_t ViewWindow::ShownRowCount(std::int32_t rowHeight) const {
  if (HWindow == nullptr || rowHeight <= 0) return 0;
  RECT client{};
  GetClientRect(HWindow, &client);
  // Rounds up to count a row cut off at the bottom: 100 pixels with rows of 16 give 115 / 16 = 7,
  // six whole rows and one in part.
  return std::max<std::int32_t>(0, (client.bottom - client.top + rowHeight - 1) / rowHeight);
}

void ViewWindow::CharacterSetChanged(CharacterSet set) {
  // Stored before the call below, which repaints at once and has to read the new set. That call is
  // virtual, so a derived window's own layout runs too.
  ListingCharacterSet = set;
  ViewOptionsChanged();
}

std::string ViewWindow::DetailTitleOf(ListingStream& listing, std::int32_t entryStart, CharacterSet set) {
  // The longest file name a title takes, in characters, and in bytes (four a character in UTF-8).
  constexpr std::size_t kFileNameChars = 12;
  constexpr std::size_t kFileNameBytes = 4 * kFileNameChars;
  // How much of the first line is read for a name that colour codes may stand before or within.
  constexpr std::size_t kNameLineBytes = 512;
  std::string line;
  if (SetListingTo(listing, entryStart)) {
    while (line.size() < kNameLineBytes) {
      const int next = listing.get();
      if (next == std::char_traits<char>::eof() || IsLineEnd(static_cast<char>(next))) break;
      line.push_back(static_cast<char>(next));
    }
  }
  // Codes go before blanks are skipped and the name is cut, so a code in front of or inside the
  // name neither hides nor splits it.
  const std::string shown = WithoutColourCodes(line);
  std::size_t at = 0;
  // Listings that indent their file names would otherwise give every entry the same empty name.
  while (at < shown.size() && shown[at] == ' ') ++at;
  std::string name;
  while (at < shown.size() && shown[at] != ' ' && name.size() < kFileNameBytes) name.push_back(shown[at++]);
  std::string title = kDetailTitlePrefix;
  std::size_t characters = 0;
  // Counts decoded characters, not bytes: the 48 bytes gathered hold twelve characters of four
  // bytes, but in a single-byte set only the first 12 are used.
  for (std::string_view rest = name; !rest.empty() && characters < kFileNameChars; ++characters) {
    const DecodedCharacter character = DecodeCharacter(set, rest);
    AppendUtf8(title, character.codePoint);
    rest.remove_prefix(static_cast<std::size_t>(character.length));
  }
  return title;
}

// Cuts the text into runs between line ends and tabs. For "AB", CR, LF, "C" the CR at 2 flushes
// "AB" and moves runStart to 3, the LF adds "\n" and moves it to 4, and the last flush adds "C". A
// CR without a LF after it stays in its run and is decoded like other bytes.
std::string ViewWindow::ClipboardTextOf(std::string_view listingBytes, CharacterSet set) {
  const std::string shown = WithoutColourCodes(listingBytes);
  const std::string_view bytes = shown;
  std::string text;
  text.reserve(bytes.size());
  std::size_t runStart = 0;
  // Runs of shown bytes are decoded as their cells show them; line ends and tabs are the desktop's own.
  const auto flush = [&](std::size_t end) {
    for (std::string_view run = bytes.substr(runStart, end - runStart); !run.empty();) {
      const DecodedCharacter character = DecodeCharacter(set, run);
      AppendUtf8(text, character.codePoint);
      run.remove_prefix(static_cast<std::size_t>(character.length));
    }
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
  // Text after the last line end or tab is still waiting in its run.
  flush(bytes.size());
  return text;
}

bool ViewWindow::IsCopyKey(const TMessage& msg) {
  const UINT key = TKeyView(msg).Key;
  if (key != 'C' && key != VK_INSERT) return false;
  // A negative key state means the key is down. Ruling out Alt also keeps AltGr, which arrives as
  // Control with Alt, from copying.
  return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
}

bool ViewWindow::CopyListingText(ListingStream& listing, std::int32_t entryStart, std::int32_t entryEnd) const {
  if (!listing.is_open()) return false;
  // Widened before the subtraction; an end at or before the start gives a count the read answers
  // with nothing.
  std::string bytes = ReadListingBytes(listing, entryStart, std::int64_t{entryEnd} - entryStart);
  if (bytes.empty()) return false;
  // Relies on ReadListingBytes leaving the stream just after the bytes. For 100 to 141 with the
  // line feed at 141, peek sees that feed and it is added; for 100 to 142 the bytes already end
  // with it.
  if (bytes.back() != '\n' && listing.peek() == '\n') bytes.push_back('\n');
  return SetClipboardText(ClipboardTextOf(bytes, ListingCharacterSet)) != FALSE;
}
