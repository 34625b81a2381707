#include "ui/progress_dialog.h"

#include <memory>
#include <string>

#include "engine/parallel_index_build.h"
#include "resources/viewer_ids.h"
#include "toolkit/application.h"
#include "toolkit/system.h"

namespace {

constexpr int kTextLength = 50;

constexpr const char* kReindexCaption = "Reindex File";

}  // namespace

ProgressDialog::ProgressDialog(TWindow* parent, ListingIndex* job)
    : TDialog(parent, kProgressDialogId),
      Button(new TBButton(this, IDCANCEL)),
      ThirdLabel(new TBStatic(this, kThirdLabelId, kTextLength)),
      CountText(new TBStatic(this, kCountTextId, kTextLength)),
      PercentText(new TBStatic(this, kPercentTextId, kTextLength)),
      HitsText(new TBStatic(this, kHitsTextId, kTextLength)),
      Job(job) {}

// The controls are the dialog's children and go with it.
ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::SetupWindow() {
  TDialog::SetupWindow();
  // These texts match the zeros that ShownCount and ShownPercent start with, so ShowProgress can
  // skip a first report of zero.
  SetWindowText(CountText->HWindow, "0");
  SetWindowText(PercentText->HWindow, "0%");
}

bool ProgressDialog::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<ProgressDialog> kResponses[] = {
      OnChild(IDCANCEL, &ProgressDialog::CMCancel),
      OnMessage(WM_ACTIVATE, &ProgressDialog::WMActivate),
      OnMessage(WM_SYSCOMMAND, &ProgressDialog::WMSysCommand),
  };
  return Respond(*this, kResponses, route, number, msg) || TDialog::DispatchResponse(route, number, msg);
}

void ProgressDialog::ShowProgress(std::int32_t count, std::int32_t percent) {
  if (count != ShownCount) SetWindowText(CountText->HWindow, std::to_string(count));
  if (percent != ShownPercent) SetWindowText(PercentText->HWindow, std::to_string(percent) + "%");
  ShownCount = count;
  ShownPercent = percent;
}

void ProgressDialog::ShowOkButton() {
  // The place must be read while the old button still has its window. Three corners suffice:
  // mapped to (70,90), (150,90) and (70,115), they give a button at 70,90 that is 80 wide and 25
  // high.
  RECT area;
  GetClientRect(Button->HWindow, &area);
  POINT corners[3] = {{area.left, area.top}, {area.right, area.top}, {area.left, area.bottom}};
  MapWindowPoints(Button->HWindow, HWindow, corners, 3);
  Button->CloseWindow();
  auto button = std::make_unique<TBButton>(this, IDOK, "OK", corners[0].x, corners[0].y,
                                           corners[1].x - corners[0].x, corners[2].y - corners[0].y,
                                           true);
  // A button that cannot be made has been reported and deleted; the system Close still ends the
  // dialog as OK would.
  Button = static_cast<TBButton*>(GetApplicationObject()->MakeWindow(std::move(button)));
}

void ProgressDialog::CMCancel(TMessage& msg) {
  // Tells the run loop, which regains control after the pump, to start no further slice.
  Stopped = 1;
  Cancel(msg);
}

LONGLONG ProgressDialog::TurnStart() {
  LONGLONG now = 0;
  QueryPerformanceCounter(&now);
  return now;
}

std::chrono::nanoseconds ProgressDialog::TurnTimeLeft(LONGLONG turnStart) const {
  LONGLONG now = 0;
  LONGLONG perSecond = 1;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&perSecond);
  const LONGLONG budget = Active ? kActiveTurnMilliseconds : kInactiveTurnMilliseconds;
  // In counter ticks, then the few left in nanoseconds.
  const LONGLONG left = budget * perSecond / 1000 - (now - turnStart);
  return std::chrono::nanoseconds(left > 0 ? left * 1'000'000'000 / perSecond : 0);
}

void ProgressDialog::RunTurns(const std::function<bool()>& finished,
                              const std::function<void(std::chrono::nanoseconds)>& step,
                              const std::function<void()>& show) {
  while (!finished()) {
    PumpWaitingMessages(HWindow);
    if (Stopped) break;
    // Steps until the turn's time is up, then the numbers once and the next pump.
    const LONGLONG turnStart = TurnStart();
    // The clock is read once a step, after it: the first step has the whole turn.
    std::chrono::nanoseconds left = std::chrono::milliseconds(Active ? kActiveTurnMilliseconds : kInactiveTurnMilliseconds);
    do {
      step(left);
      left = TurnTimeLeft(turnStart);
    } while (!finished() && left.count() > 0);
    show();
  }
}

void ProgressDialog::WMActivate(TMessage& msg) {
  const bool active = IsActivation(msg);
  Active = active ? 1 : 0;
  TWindow::WMActivate(msg);
  if (active && Parent != nullptr) UpdateWindow(Parent->HWindow);
}

void ProgressDialog::WMSysCommand(TMessage& msg) {
  if (SysCommandOf(msg) != SC_CLOSE) {
    DefWndProc(msg);
    return;
  }
  // Close acts as the button shown: Cancel during the run, OK once it has finished.
  const int shownButton = Button != nullptr ? Button->GetId() : IDOK;
  if (shownButton == IDCANCEL) Stopped = 1;
  CloseWindow(shownButton);
}

ReindexProgressDialog::ReindexProgressDialog(TWindow* parent, ListingIndex* job)
    : ProgressDialog(parent, job) {}

ReindexProgressDialog::~ReindexProgressDialog() = default;

void ReindexProgressDialog::SetupWindow() {
  ProgressDialog::SetupWindow();
  SetCaption(kReindexCaption);
}

void ReindexProgressDialog::RunReindex() {
  // The large-slice schedule whatever the focus, on the threads the machine lets us use: the index
  // is the one `zvx index` writes.
  const int threads = DefaultBuildThreads();
  RunTurns(
      // TooLarge and Changed end the build as well: a listing that grew past 2 GiB since it was
      // checked, or that changed while it was read.
      [&] { return IsFinished(Job->GetState()); },
      [&](std::chrono::nanoseconds left) { Job->BuildStep(kLargeSlices, threads, left); },
      [&] {
        const std::int32_t found = Job->GetCount();
        if (found > 0) ShowProgress(found, Job->PercentDone());
      });
  // Cancelled, the threads end here, within the turn that saw it.
  Job->StopThreads();
  if (Stopped) return;
  if (Button == nullptr || Button->GetId() != IDCANCEL) return;
  // A listing grown too large, or changed while it was read, is not shown: the frame says why.
  if (Job->GetState() == TooLarge || Job->GetState() == Changed) {
    CloseWindow(IDCANCEL);
    return;
  }
  // The last turn has had its time: what waits is handled before the index file is written and
  // synced, which takes a few milliseconds of its own. A Cancel met here still saves nothing.
  PumpWaitingMessages(HWindow);
  if (Stopped) return;
  const std::string indexPath = Job->GetFileName() != nullptr ? Job->GetFileName() : "";
  const bool saved = Job->Save();
  if (Job->GetState() == Changed) {
    CloseWindow(IDCANCEL);
    return;
  }
  if (!saved && SaveFailure != nullptr) {
    const std::string& reason = Job->GetFileError();
    *SaveFailure = "The index file " + indexPath + " could not be written" +
                   (reason.empty() ? std::string() : ": " + reason) + ".";
  }
  Job->Close();
  ShowProgress(Job->GetCount(), 100);
  ShowOkButton();
}
