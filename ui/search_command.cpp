// The Find command of the frame: asks for a text, searches the listing under a progress dialog and
// lists the entries that hold it in a new results window.
#include <memory>
#include <string>

#include "engine/listing_search.h"
#include "toolkit/application.h"
#include "toolkit/common_dialogs.h"
#include "ui/search_progress_dialog.h"
#include "ui/search_results_window.h"
#include "ui/viewer_frame.h"

namespace {

// The input box takes one character less: texts of 1 to 78 bytes.
constexpr int kSearchTextBuffer = 79;

}  // namespace

void ViewerFrame::CMFind(TMessage&) {
  TApplication* application = GetApplicationObject();
  std::string text;
  auto* input = new TInputDialog(this, "Search", "Enter text to search for.", text, kSearchTextBuffer);
  if (application->ExecDialog(input) != IDOK || text.empty()) return;

  auto search = std::make_unique<ListingSearch>(&Listing);
  auto* dialog = new SearchProgressDialog(this, &Index, search.get(), text);
  SearchDialog = dialog;
  const int endCode = application->ExecDialog(dialog);
  if (endCode != IDCANCEL && search->GetCount() > 0) {
    // The search may have met the end of the listing; the windows read from a clear state.
    Listing.clear();
    // The window takes the search over; if it cannot be made it is reported and released with it.
    (void)application->MakeWindow(
        new SearchResultsWindow(this, "Search Results - " + text, &Listing, std::move(search)));
  }
  SearchDialog = nullptr;
}
