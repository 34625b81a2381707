// EntryListWindow: one row per file entry of the open listing, each showing the entry's first line.
// Closing it closes the whole listing.
//
// Borrows the frame's listing stream and index, which outlive it.
#pragma once

#include "engine/listing_index.h"
#include "ui/view_window.h"

class ViewerFrame;

class EntryListWindow : public ListWindow {
 public:
  // Titled with the frame's FileName, reading the frame's Listing and Index.
  explicit EntryListWindow(ViewerFrame* frame);

  std::int16_t GetKind() override;
  void SetupWindow() override;
  void PaintRow(HDC dc, std::int32_t row, std::int32_t y) override;
  void ShowDetail() override;

  ListingIndex* Index;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void WMSysCommand(TMessage& msg);
};
