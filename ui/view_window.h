// ViewWindow: the base of the viewer's MDI children: both scroll bars, a scroller and a kind.
//
// The listing stream is borrowed from the frame, which outlives every window of the listing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/character_set.h"
#include "engine/listing_stream.h"
#include "toolkit/window.h"

class ListingIndex;

// Ctrl-Z: DOS padded a file to its last 128-byte record with it.
inline constexpr char kDosEndOfFile = '\x1A';

// Kinds of the viewer's own MDI children (ViewWindow::GetKind).
inline constexpr std::int16_t kEntryListKind = 101;
inline constexpr std::int16_t kSearchResultsKind = 102;
inline constexpr std::int16_t kEntryDetailKind = 103;

class ViewWindow : public TWindow {
 public:
  ViewWindow(TWindow* parent, const std::string& title);
  // Then, after what can change what the window shows (a paint, a key, a click, the wheel, a scroll
  // or a size), tells the frame that its status text may have changed.
  void HandleMessage(TMessage& msg) override;
  // The status bar's text while the window is the active child; counts grouped in thousands.
  virtual std::string StatusText(const ListingIndex& index) = 0;
  // kEntryListKind, kSearchResultsKind or kEntryDetailKind.
  virtual std::int16_t GetKind() = 0;
  // The entry of `index` that Goto brings the entry list to, or nothing when this window takes no
  // part in Goto.
  virtual std::optional<std::int32_t> SelectedEntry(const ListingIndex& index) const;
  // Ctrl+C and Ctrl+Insert: the whole text of the entry the window shows, or of its selected entry,
  // goes to the clipboard. A window without an entry leaves the clipboard as it is.
  virtual void CopyEntry() = 0;
  // The View popup's choices changed (CurrentViewOptions): lays the text out again and repaints.
  virtual void ViewOptionsChanged();
  // The listing is read in `set` from now on: the window shows its text in it, as ViewOptionsChanged.
  virtual void CharacterSetChanged(CharacterSet set);
  // The listing font changed (CurrentListingFont): the window measures it again, lays its text out
  // anew and repaints, the rows or lines it showed at the top still there (and a list's selected
  // row still in view).
  virtual void FontChanged();

  // The character set the window reads the listing's bytes in.
  CharacterSet ListingCharacterSet = CharacterSet::kCp437;
  // The listing holds colour codes (the frame looks at its start when it opens it).
  bool ListingColoured = false;
  // Whether the window draws on the PC's text screen: light grey text (palette colour 7) on black
  // (0) for what no code colours, the window's whole client area black. So for a coloured listing
  // in the whole-line view while View|PC screen colours is on; else the window's own colours.
  bool DrawsOnPcScreen() const;

  // The clipboard's text for listing bytes: their colour codes left out, decoded from `set` to
  // Unicode, CR LF line ends as "\n", tabs kept, a zero byte as a blank; every other byte as the
  // windows show it.
  static std::string ClipboardTextOf(std::string_view bytes, CharacterSet set);

 protected:
  // Ctrl with the wheel zooms the listing font (the frame's Zoom In and Zoom Out, a notch a step);
  // the wheel without it scrolls.
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void WMMouseWheel(TMessage& msg);
  // When DrawsOnPcScreen: makes the PC screen's colours `dc`'s text and background colours and fills
  // `area` with the background; answers whether it did. The colours stay for the rest of the paint.
  bool PaintPcScreen(HDC dc, const RECT& area) const;
  // The listing font's average character width and character height in pixels (0 without a window).
  void MeasureListingFont(std::int32_t& charWidth, std::int32_t& lineHeight) const;

  // The accessibility tree's rows of a window whose rows `first` on are drawn `rowHeight` pixels
  // apart from the top of the client area: those the area shows, of the `count` rows there are,
  // each named by `textOf` its row number without the blanks that end it (nothing shows there);
  // `selected` is the selected row's number (-1: none).
  template <typename TextOf>
  void VisibleAccessibleRows(AccessibleRows& rows, std::int32_t first, std::int32_t count, std::int32_t selected,
                             std::int32_t rowHeight, TextOf textOf) const {
    rows.rowHeight = rowHeight;
    const std::int32_t shown = ShownRowCount(rowHeight);
    for (std::int32_t row = std::max(0, first); row < count && row - first < shown; ++row) {
      if (row == selected) rows.selected = static_cast<int>(rows.names.size());
      std::string name = textOf(row);
      name.erase(name.find_last_not_of(' ') + 1);
      rows.names.push_back(std::move(name));
    }
  }
  // How many rows of `rowHeight` pixels the client area shows, the last one in part included.
  std::int32_t ShownRowCount(std::int32_t rowHeight) const;
  // Whether WM_KEYDOWN `msg` is one of the copy keys: C or Insert with Control (and without Alt).
  static bool IsCopyKey(const TMessage& msg);
  // Puts the bytes entryStart..entryEnd (exclusive) of `listing` on the clipboard as
  // ClipboardTextOf in the window's character set. An end that stops just before the line feed of the entry's last line takes
  // the line feed too, so that a hit's end (the entry's last byte) copies the same text as the
  // entry list. False when nothing could be read.
  bool CopyListingText(ListingStream& listing, std::int32_t entryStart, std::int32_t entryEnd) const;
  // "File Detail - " and the file name of the entry at `entryStart` in `set`: at most 12 characters
  // up to a blank or a line end, any blanks before it and any colour codes passed over, so that a
  // caption never holds a line break or a code. Just the prefix when nothing can be read there.
  static std::string DetailTitleOf(ListingStream& listing, std::int32_t entryStart, CharacterSet set);
  static constexpr const char* kDetailTitlePrefix = "File Detail - ";
  // Every read of the shared listing starts here: a clear stream state, then the read's own offset,
  // so that an end of file met by an earlier read (in any window) never blocks this one. False when
  // the stream cannot be positioned there.
  static bool SetListingTo(ListingStream& listing, std::int32_t offset);
  // Up to `count` bytes of the listing from `offset`, fewer at its end or none where it cannot be
  // read there; the stream is left after them with its state cleared.
  static std::string ReadListingBytes(ListingStream& listing, std::int32_t offset, std::int64_t count);
  // A carriage return or a line feed: the only characters a row or a detail line blanks.
  static bool IsLineEnd(char c);
  // Where the shown text of `listing` ends: its length, less the Ctrl-Z bytes (the DOS end-of-file
  // padding) that end it. 0 when the length cannot be had.
  static std::int64_t ShownEndOf(ListingStream& listing);
  // The line at `offset` as the whole-line view shows it: its bytes up to its line feed, without the
  // feed and a carriage return before it, at most `limit` bytes and none at or past `end`. Empty
  // when nothing can be read there.
  static std::string ReadShownLine(ListingStream& listing, std::int32_t offset, std::size_t limit,
                                   std::int64_t end);
  // Whether a child opening in `frame` opens maximised: when the window with the keyboard focus is
  // maximised or, when nothing has the focus (a dialog has just closed), the active child is.
  static bool OpensMaximised(TWindow* frame);

 private:
  // The wheel's turn with Ctrl held that has not made a whole notch yet (a touchpad's).
  std::int32_t zoomWheelRest = 0;
};

