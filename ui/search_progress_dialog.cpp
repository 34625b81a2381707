#include "ui/search_progress_dialog.h"

#include <algorithm>

#include "toolkit/system.h"

SearchProgressDialog::SearchProgressDialog(TWindow* parent, ListingIndex* job, ListingSearch* search,
                                           const std::string& text)
    : ProgressDialog(parent, job), SearchObject(search), SearchText(text) {}

SearchProgressDialog::~SearchProgressDialog() = default;

void SearchProgressDialog::SetupWindow() {
  ProgressDialog::SetupWindow();
  SetCaption("Search for \"" + SearchText + "\"");
  SetWindowText(ThirdLabel->HWindow, "# of hits");
  SetWindowText(HitsText->HWindow, "0");
}

void SearchProgressDialog::ShowProgress(std::int32_t count, std::int32_t percent, std::int32_t hits) {
  ProgressDialog::ShowProgress(count, percent);
  if (hits != ShownHits) SetWindowText(HitsText->HWindow, std::to_string(hits));
  ShownHits = hits;
}

void SearchProgressDialog::RunSearch() {
  while (SearchObject->GetState() == Pending) {
    MSG message;
    if (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE) && !IsDialogMessage(HWindow, &message)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
    if (Stopped) break;
    SearchObject->SearchSlice(*Job, SearchText.c_str(), LargeSlices);
    const std::int32_t searched = std::min(SearchObject->GetNextEntry(), Job->GetCount());
    if (searched > 0) {
      ShowProgress(searched, PercentOf((*Job)[searched - 1]), SearchObject->GetCount());
    }
  }
  if (Stopped) return;
  if (Button == nullptr || Button->GetId() != IDCANCEL) return;
  ShowProgress(SearchObject->GetNextEntry(), 100, SearchObject->GetCount());
  ShowOkButton();
}
