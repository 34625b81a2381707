// EntryDetailWindow: the full text of one file entry in display lines, with an optional match shown
// in the highlight colours and every other place of the same text marked; F3 and Shift+F3 step
// through them. A drag, a double-click (a word) or Shift and the arrows select text, kept as listing
// offsets so that it outlasts a new wrap; the copy keys copy it. Whole lines wrapped at the window's width (or unwrapped, or the pieces of
// the 80-column screen, as View says); where each display line starts is found once (again after a
// resize that changes the width of the wrap), and a paint reads and draws only the lines it shows.
//
// Borrows the frame's listing stream, which outlives it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/listing_stream.h"
#include "ui/line_layout.h"
#include "ui/view_window.h"

class EntryDetailWindow : public ViewWindow {
 public:
  // Opens maximised when the window that has the keyboard focus is maximised.
  EntryDetailWindow(TWindow* parent, const std::string& title, ListingStream* listing,
                    std::int32_t entryStart, std::int32_t entryEnd, std::int32_t matchOffset,
                    std::int16_t matchLength);

  std::int16_t GetKind() override;
  // Highlights the match at `matchOffset` of `matchLength` bytes instead of the one shown (none for
  // a length of 0), marks the other places of its text anew and repaints.
  void ShowMatch(std::int32_t matchOffset, std::int16_t matchLength);
  // F3 (Shift+F3: `backward`): the next (previous) place of the text in the entry becomes the match,
  // scrolled into view; past the last it starts again at the first (and back from the first, at the
  // last). The text is the match's own bytes; a window without a match takes the text Find searched
  // for last. Nothing happens when there is no text, or when the entry does not hold it.
  void FindAgain(bool backward);
  // Where the text of the match begins in the entry, each place once, in order (a place that would
  // overlap the one before is left out, as the search would go on after a match).
  const std::vector<std::int32_t>& MatchOffsets();
  // The match's number among MatchOffsets, from 0; -1 when there is no match.
  std::int32_t CurrentMatch();
  // The entry of the index that starts at EntryStart; -1 when none does (the header's window).
  std::optional<std::int32_t> SelectedEntry(const ListingIndex& index) const override;
  const char* GetClassName() override;
  // The toolkit's class, with double-clicks: one selects a word.
  void GetWindowClass(WindowClassInfo& info) override;
  void Paint(HDC dc, PAINTSTRUCT& paintInfo) override;
  void CopyEntry() override;
  // The selected listing bytes run from SelectionStart to SelectionEnd (exclusive); nothing is
  // selected when they are equal.
  std::int32_t SelectionStart() const { return std::min(selectionAnchor, selectionCaret); }
  std::int32_t SelectionEnd() const { return std::max(selectionAnchor, selectionCaret); }
  bool HasSelection() const { return selectionAnchor >= 0 && selectionAnchor != selectionCaret; }
  // The selection as the clipboard gets it: decoded as a copy of the whole entry is, tabs kept,
  // colour codes left out.
  std::string SelectedText();
  // "Entry 1,235, lines 1-20 of 35": the entry counted from 1 (left out when the index has no entry
  // starting there), the display lines in view and all of them; then "; Match 2 of 5" while there
  // is a match, or "; No match" after F3 found none.
  std::string StatusText(const ListingIndex& index) override;
  // Shows the text in `set`, and the file name of a title made of it ("File Detail - ") too.
  void CharacterSetChanged(CharacterSet set) override;

  // The number of display lines; 0 until the first paint finds them.
  std::int32_t DisplayLineCount() const;
  // The text of display line `line` exactly as it is drawn (decoded, tabs widened), in UTF-8; empty
  // for a line the window does not have.
  std::string ShownLineText(std::int32_t line);
  // The visible display lines, named by ShownLineText; none is selected.
  bool GetAccessibleRows(AccessibleRows& rows) override;
  void ViewOptionsChanged() override;
  // Wraps the lines again at the width the new font gives, the line at the top still there.
  void FontChanged() override;

  ListingStream* Listing;
  std::int32_t EntryStart;
  std::int32_t EntryEnd;
  std::int32_t MatchOffset;
  std::int16_t MatchLength;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  // The copy keys (the selection, or else the whole entry); Shift and an arrow move the end of
  // the selection; the arrows, Page Up and Down, Home and End scroll the text through the scroller.
  void WMKeyDown(TMessage& msg);
  // A press starts a selection at the nearest place between two characters (with Shift, moves the
  // end of the one there is); a move with the button down takes its end along, as does the
  // scrolling beyond the window's edges; a double-click selects the word under the pointer.
  void WMLButtonDown(TMessage& msg);
  void WMMouseMove(TMessage& msg);
  void WMLButtonUp(TMessage& msg);
  void WMLButtonDblClk(TMessage& msg);
  void WMTimer(TMessage& msg);
  // Wraps the lines again when the window's width of whole cells changed.
  void WMSize(TMessage& msg);

 private:
  // When the lines are wrapped and the window's width in whole cells is no longer the one they were
  // wrapped at: wraps them again, with the part of a line that was at the top of the view still there.
  void RewrapKeepingTop();
  // Reads the entry once and records where each display line starts, as reading it line by line
  // with getline would cut it.
  void FindDisplayLines();
  // Draws the display lines from `first` to before `last`; false when a line no longer reads as it
  // did when the starts were found (the listing changed).
  bool DrawDisplayLines(HDC dc, std::int32_t first, std::int32_t last, std::int32_t lineHeight,
                        std::int32_t charWidth);

  // One display line of the whole-line view: the cells [cellBegin, cellEnd) of the listing line whose
  // bytes are start..end (its line end left out), which starts in `colours`: the colours the codes of
  // the entry's lines before it left, as a terminal carries them from line to line.
  struct WholeLinePart {
    std::int32_t start;
    std::int32_t end;
    std::int32_t cellBegin;
    std::int32_t cellEnd;
    TextColours colours;
  };
  // Reads the entry's lines whole and cuts them into display lines, wrapped at `wrapWidth` cells
  // (0: unwrapped); records the widest.
  void FindWholeLines(std::int32_t wrapWidth);
  // The cells of the whole listing line that whole-line display line `line` is part of (empty for
  // none); the line last laid out is kept for the next call.
  const DisplayCells& LaidOutLineOf(std::size_t line);
  // The cells of whole-line display line `line`: its part of LaidOutLineOf.
  DisplayCells WholeLineCells(std::size_t line);
  void DrawWholeLines(HDC dc, std::int32_t first, std::int32_t last, std::int32_t lineHeight,
                      std::int32_t charWidth);
  // The cells a wrapped line takes at most: the client width in whole cells, at least 1; 0 when the
  // lines are not wrapped.
  std::int32_t WrapWidth() const;
  // The cells of 80-column display line `line` as they are drawn, and whether it read as when the
  // starts were found.
  bool PieceCells(std::size_t line, DisplayCells& cells);
  // Finds the display lines as a paint would, should the view or the width have changed since.
  void FindLinesIfNeeded();
  // The display line that shows the character at listing offset `offset`, and the column of its
  // first cell there; false when no line does.
  bool PositionOf(std::int32_t offset, std::int32_t& line, std::int32_t& column);
  // Scrolls the fewest lines that bring the `length` characters at `offset` into view, and across
  // to them when unwrapped lines do not show them.
  void ScrollIntoView(std::int32_t offset, std::int32_t length);
  // The cells of display line `line` as drawn (empty for none), the lines found first where the view
  // or the width changed.
  DisplayCells LineCells(std::int32_t line);
  // The same of the lines as they were last found.
  DisplayCells FoundLineCells(std::int32_t line);
  // The place after the last character of display line `line`: where the next row of a wrapped
  // line starts, or the line's end.
  std::int32_t LineEndOffset(std::int32_t line);
  // The place before the cell at `column` of display line `line`, or its end past its last cell.
  std::int32_t BoundaryOf(std::int32_t line, std::int32_t column);
  // The place between two characters nearest the client point (x, y); -1 without lines.
  std::int32_t BoundaryAt(int x, int y);
  // The display line and cell under the client point (x, y); false when no line is there.
  bool CellAt(int x, int y, std::int32_t& line, std::int32_t& column);
  void SelectWordAt(int x, int y);
  // Shift and an arrow: the end of the selection a character across or a line up or down.
  void MoveSelectionEnd(UINT key);
  // Makes anchor..caret the selection and repaints when it changed.
  void SetSelection(std::int32_t anchor, std::int32_t caret);
  // Reads the entry and records where the text looked for occurs (MatchOffsets).
  void FindMatches();
  // The colours of the places of the text on a display line whose cells show offsets from..to
  // (inclusive); on an 80-column piece (`piece`, whose bytes end before `to`) a place shows where it
  // starts, up to the piece's end, as the match does.
  std::vector<CellMark> MarksOn(std::int64_t from, std::int64_t to, bool piece);

  // The 80-column view: where the display lines start, and after them where the last one ends.
  std::vector<std::int32_t> lineStarts;
  // The whole-line view: its display lines, the wrap width they were cut at, the widest in cells.
  std::vector<WholeLinePart> wholeLines;
  bool wholeLinesFound = false;
  std::int32_t wrappedAt = 0;
  std::int32_t widestLine = 0;
  std::int32_t charWidth = 0;
  // The listing line laid out last (WholeLineCells), by its start.
  std::int32_t laidOutStart = -1;
  DisplayCells laidOut;

  // The listing's bytes looked for: the match's own, or the text searched last; empty for none.
  std::string findText;
  // findText is the text searched last, which F3 takes again should Find have searched since.
  bool textSearchedLast = false;
  bool matchesFound = false;
  std::vector<std::int32_t> matchOffsets;
  std::int32_t currentMatch = -1;
  // F3 looked and the entry does not hold the text.
  bool noMatch = false;

  // Where the selection started and where its moving end is (listing offsets; -1: none).
  std::int32_t selectionAnchor = -1;
  std::int32_t selectionCaret = -1;
  // The left button went down in the window and is held; the pointer's last place.
  bool dragging = false;
  int dragX = 0;
  int dragY = 0;
};
