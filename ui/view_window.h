// ViewWindow and ListWindow: the bases of the viewer's MDI children. A ViewWindow has both scroll
// bars, a scroller and a kind; a ListWindow shows one-line rows in the fixed-pitch font with one
// selected row and answers keys, clicks and double-clicks.
//
// The listing stream is borrowed from the frame, which outlives every window of the listing.
#pragma once

#include <cstdint>
#include <string>

#include "../engine/listing_stream.h"
#include "../toolkit/window.h"

class ViewWindow : public TWindow {
 public:
  ViewWindow(TWindow* parent, const std::string& title);
  // kEntryListKind, kSearchResultsKind or kEntryDetailKind (viewer_frame.h).
  virtual std::int16_t GetKind() = 0;
};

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
  // Draws row `row` with its top at client y-coordinate `y`; `dc`'s font and colours are set.
  virtual void PaintRow(HDC dc, std::int32_t row, std::int32_t y) = 0;
  // Selects `row`, scrolls it to the middle of the view and repaints; -1 and rows outside the list
  // change nothing.
  void GotoEntry(std::int32_t row);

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
};
