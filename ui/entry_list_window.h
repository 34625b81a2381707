// EntryListWindow: one row per file entry of the open listing, each showing the entry's first line.
// Closing it closes the whole listing.
//
// Borrows the frame's listing stream and index, which outlive it.
#pragma once

#include <string>

#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "ui/list_window.h"

class TMDIFrame;

class EntryListWindow : public ListWindow {
 public:
  // A child of `frame`, reading `listing` and its `index`.
  EntryListWindow(TMDIFrame* frame, const std::string& title, ListingStream* listing,
                  ListingIndex* index);

  std::int16_t GetKind() override;
  void SetupWindow() override;
  DisplayCells RowCells(std::int32_t row) override;
  void ShowDetail() override;
  void CopyEntry() override;
  // "Entry 1,234 of 20,259": the selected entry counted from 1, and the entries.
  std::string StatusText(const ListingIndex& index) override;

  ListingIndex* Index;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void WMSysCommand(TMessage& msg);
};
