// SearchProgressDialog: the progress dialog under which Find searches the listing, and the search
// run itself.
//
// Borrows the frame's index (Job) and the search it drives; owns its copies of the search text.
// ExecDialog deletes the dialog when it ends; the search outlives it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/listing_search.h"
#include "ui/progress_dialog.h"

class SearchProgressDialog : public ProgressDialog {
 public:
  // `text` is searched for, in the listing's bytes; `shownText` is what was typed (UTF-8).
  SearchProgressDialog(TWindow* parent, ListingIndex* job, ListingSearch* search,
                       const std::string& text, const std::string& shownText);
  ~SearchProgressDialog() override;
  // Captions the dialog with the text in double quotes and labels the third column "# of hits".
  void SetupWindow() override;

  using ProgressDialog::ShowProgress;
  // Shows entries searched, percentage and hits, each only when it changed.
  void ShowProgress(std::int32_t count, std::int32_t percent, std::int32_t hits);
  // Searches in turns of large slices, each as long as the dialog's activity allows, pumping once
  // between turns, until the search is done or
  // cancelled; then shows the final numbers and the OK button. Does nothing once the OK button is
  // shown.
  void RunSearch();

  ListingSearch* SearchObject;
  std::string SearchText;
  std::string ShownText;
  // A search that found the listing changed (a read came back short, or the listing's length is no
  // longer its index's) shows how far it got, never 100%, and with this set ends at once with OK
  // instead of showing the OK button.
  bool EndsWhenListingChanged = false;
};
