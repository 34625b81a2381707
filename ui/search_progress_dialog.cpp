#include "ui/search_progress_dialog.h"

#include "toolkit/system.h"

SearchProgressDialog::SearchProgressDialog(TWindow* parent, ListingIndex* job, ListingSearch* search,
                                           const std::string& text, const std::string& shownText)
    : ProgressDialog(parent, job), SearchObject(search), SearchText(text), ShownText(shownText) {}

SearchProgressDialog::~SearchProgressDialog() = default;

void SearchProgressDialog::SetupWindow() {
  ProgressDialog::SetupWindow();
  // A long text is shortened in its middle, so that the caption always shows its closing quote.
  SetCaption(FitCaption(HWindow, "Search for \"", ShownText, "\""));
  SetWindowText(ThirdLabel->HWindow, "# of hits");
  SetWindowText(HitsText->HWindow, "0");
}

void SearchProgressDialog::ShowProgress(std::int32_t count, std::int32_t percent, std::int32_t hits) {
  ProgressDialog::ShowProgress(count, percent);
  if (hits != ShownHits) SetWindowText(HitsText->HWindow, std::to_string(hits));
  ShownHits = hits;
}

void SearchProgressDialog::RunSearch() {
  while (!IsFinished(SearchObject->GetState())) {
    PumpWaitingMessages(HWindow);
    if (Stopped) break;
    // Slices until the turn's time is up, then the numbers once and the next pump.
    const LONGLONG turnStart = TurnStart();
    do {
      SearchObject->SearchSlice(*Job, SearchText.c_str(), 1);
    } while (!IsFinished(SearchObject->GetState()) && TurnHasTimeLeft(turnStart));
    const std::int32_t searched = SearchObject->EntriesSearched(*Job);
    if (searched > 0) {
      ShowProgress(searched, SearchObject->PercentDone(*Job), SearchObject->GetCount());
    }
  }
  if (Stopped) return;
  if (Button == nullptr || Button->GetId() != IDCANCEL) return;
  ShowProgress(SearchObject->GetNextEntry(), 100, SearchObject->GetCount());
  ShowOkButton();
}
