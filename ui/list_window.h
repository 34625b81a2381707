// ListWindow: the base of the viewer's list windows: one-line rows in the fixed-pitch font with one
// selected row, answering keys, clicks and double-clicks, and opening an entry's detail window.
//
// The listing stream is borrowed from the frame, which outlives every window of the listing.
#pragma once

#include <cstdint>
#include <ios>
#include <string>

#include "engine/listing_stream.h"
#include "ui/line_layout.h"
#include "ui/view_window.h"

class ListWindow : public ViewWindow {
 public:
  ListWindow(TWindow* parent, const std::string& title, ListingStream* listing);
  ~ListWindow() override;

  void GetWindowClass(WindowClassInfo& info) override;
  const char* GetClassName() override;
  void SetupWindow() override;
  void Paint(HDC dc, PAINTSTRUCT& paintInfo) override;

  // Opens, or brings forward, the detail window of the selected row.
  virtual void ShowDetail() = 0;
  // Draws row `row` with its top at client y-coordinate `y`; `dc`'s font and colours are set. The
  // list's rows draw their RowCells in the colours their codes give, the selected row as one bar in
  // `dc`'s colours.
  virtual void PaintRow(HDC dc, std::int32_t row, std::int32_t y);
  // The cells of row `row` as the current view lays it out: the first line whole, or the 80 or 81
  // cells of the 80-column screen (blanks after the text included); blanks for a row that cannot be
  // read. Empty for a row the list does not have.
  virtual DisplayCells RowCells(std::int32_t row) = 0;
  // The text of row `row` exactly as it is drawn (decoded, tabs widened), in UTF-8.
  std::string ShownRowText(std::int32_t row);
  // The visible rows, named by ShownRowText, the selected one selected.
  bool GetAccessibleRows(AccessibleRows& rows) override;
  // The first row Home, Page Up and Up land on; the rows before it (a header row) are reached by Up
  // from it, or a click.
  virtual std::int32_t FirstLandingRow() const { return 0; }
  // Selects `row`, scrolls it to the middle of the view and repaints; -1 and rows outside the list
  // change nothing.
  void GotoEntry(std::int32_t row);
  void FontChanged() override;

  // The longest part of a line that a whole-line row reads.
  static constexpr std::size_t kWholeRowBytes = 16384;

  ListingStream* Listing;
  std::int32_t Selection = 0;
  std::int16_t CharWidth = 0;
  std::int16_t LineHeight = 0;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void WMKeyDown(TMessage& msg);
  void WMLButtonDown(TMessage& msg);
  void WMLButtonDblClk(TMessage& msg);
  void WMSize(TMessage& msg);

  bool IsListingOpen() const;
  // Measures the listing font into CharWidth and LineHeight, the scroller's units.
  void MeasureFont();
  // Reads the first line at `offset` into `buffer` (filled with blanks beforehand): at most `limit`
  // characters, stopping before a line feed or at the end of the file, the last character read made
  // a blank when it is a line end (the carriage return of a CR LF line). Answers the characters
  // read; 0 when the read fails, leaving the blanks.
  std::int32_t ReadRowText(std::int32_t offset, char* buffer, std::streamsize limit);
  // The cells of the row whose line starts at `offset`: the line whole (up to kWholeRowBytes bytes),
  // or on the 80-column screen `pieceCells` cells of which at most `pieceCells` - 1 characters are
  // read (ReadRowText). An offset below 0 gives a row of blanks.
  DisplayCells RowCellsAt(std::int32_t offset, std::int32_t pieceCells);
  // Draws a row's cells from the first visible column on, at x = 0: on the 80-column screen all of
  // them; in the whole-line view those across the window, a short row padded with blanks to 80
  // cells, the horizontal range growing to take the row in.
  void DrawRow(HDC dc, std::int32_t y, const DisplayCells& cells, CellColours colours = CellColours::Own);
  // The horizontal range: 80 columns on the 80-column screen; else the widest row drawn so far,
  // less the columns a page shows, so that the view never scrolls onto blank space only.
  std::int32_t ColumnRange() const;
  // Sets the horizontal range to ColumnRange, repainting when the view had to move back.
  void UpdateColumnRange();
  void ViewOptionsChanged() override;

  // The widest row drawn since the rows were last laid out, in cells.
  std::int32_t WidestRow = 0;
  // Brings forward the detail window of the entry at `entryStart` with the given match highlighted
  // in it, or opens one showing entryStart..entryEnd with that match, titled `title`, or when that
  // is empty with "File Detail - " and the entry's file name (at most 12 characters up to a blank or
  // a line end, any blanks before it passed over).
  void OpenDetailWindow(std::int32_t entryStart, std::int32_t entryEnd, std::int32_t matchOffset,
                        std::int16_t matchLength, const std::string& title = std::string());

 private:
  // Selects `row` and repaints the client area without erasing it.
  void Select(std::int32_t row);
  // The same with the view moved to column `x`, row `y` (clamped by the scroller), in one paint.
  void SelectAndScroll(std::int32_t row, std::int32_t x, std::int32_t y);
  // YPos plus the click's line; YRange or more for a click below the last row.
  std::int32_t ClickedRow(const TMessage& msg) const;
  // Where the listing's shown text ends (ShownEndOf), found at the first whole-line row.
  std::int64_t ShownEnd();
  std::int64_t shownEnd = -1;
};
