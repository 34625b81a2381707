// ProgressDialog and ReindexProgressDialog: the modal dialog (template 2000) under which the index
// build and the search run, and the reindex run itself.
//
// The dialog's controls belong to it; `Job` is the frame's index, borrowed. ExecDialog deletes the
// dialog when it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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
  // Whether the dialog is the active window. The work always runs the large-slice schedule (so that
  // the index is the one `zvx index` writes); an inactive dialog only hands the turn back sooner.
  std::int16_t Active = 1;

  // How long one turn of the run's loop works before it pumps again, in milliseconds: about a
  // frame's time while the dialog is active, less while the user works elsewhere.
  static constexpr LONGLONG kActiveTurnMilliseconds = 8;
  static constexpr LONGLONG kInactiveTurnMilliseconds = 2;

 protected:
  // The run's loop, the reindex's and the search's: while `finished` answers false and the user has
  // not cancelled, pumps the waiting messages, then takes steps for the turn's time and shows the
  // numbers once. Each step is told how long the turn has left, as long as it may wait for work the
  // engine's threads are finishing, which go on between turns.
  void RunTurns(const std::function<bool()>& finished, const std::function<void(std::chrono::nanoseconds)>& step,
                const std::function<void()>& show);
  // The counter reading at the start of a turn of slices.
  static LONGLONG TurnStart();
  // The time left of the turn that began at `turnStart`; none once it is over.
  std::chrono::nanoseconds TurnTimeLeft(LONGLONG turnStart) const;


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
