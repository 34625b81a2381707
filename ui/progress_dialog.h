// ProgressDialog and ReindexProgressDialog: the modal dialog (template 2000) under which the index
// build and the search run, and the reindex run itself.
//
// The dialog's controls belong to it; `Job` is the frame's index, borrowed. ExecDialog deletes the
// dialog when it ends.
#pragma once

#include <cstdint>
#include <string>

#include "engine/listing_index.h"
#include "toolkit/dialog.h"

class ProgressDialog : public TDialog {
 public:
  ProgressDialog(TWindow* parent, ListingIndex* job);
  ~ProgressDialog() override;
  void SetupWindow() override;

  // Shows count c and percentage p, each only when it changed.
  void ShowProgress(std::int32_t count, std::int32_t percent);
  // Replaces the Cancel button by an OK button (control 1) at the same place and size.
  void ShowOkButton();

  TBButton* Button;
  TBStatic* ThirdLabel;
  TBStatic* CountText;
  TBStatic* PercentText;
  TBStatic* HitsText;
  std::int32_t ShownPercent = 0;
  std::int32_t ShownCount = 0;
  std::int32_t ShownHits = 0;
  ListingIndex* Job;
  std::int16_t Stopped = 0;
  std::int16_t LargeSlices = 1;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void CMCancel(TMessage& msg);
  void WMActivate(TMessage& msg);
  void WMSysCommand(TMessage& msg);
};

class ReindexProgressDialog : public ProgressDialog {
 public:
  ReindexProgressDialog(TWindow* parent, ListingIndex* job);
  ~ReindexProgressDialog() override;
  void SetupWindow() override;
  void RunReindex();

  // Borrowed; when set, a finished run whose index could not be written leaves the reason there.
  std::string* SaveFailure = nullptr;
};
