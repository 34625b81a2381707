#include "ui/search_progress_dialog.h"

#include <algorithm>

#include "engine/parallel_search.h"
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
  // The base compares and stores the first two numbers; only the hits are tracked here.
  ProgressDialog::ShowProgress(count, percent);
  if (hits != ShownHits) SetWindowText(HitsText->HWindow, std::to_string(hits));
  ShownHits = hits;
}

namespace {

// Hands the hits of the threaded search to the search object the results window takes over.
class HitsToSearch final : public SearchReceiver {
 public:
  explicit HitsToSearch(ListingSearch& kept) : search(kept) {}
  bool Receive(const SearchHit* hits, std::int32_t count, std::int32_t nextEntry) override {
    search.Append(hits, count, nextEntry);
    return true;
  }

 private:
  ListingSearch& search;
};

}  // namespace

void SearchProgressDialog::RunSearch() {
  // Listings long enough for threads are searched on them, in the same large slices: the same hits.
  const bool threaded = !IsFinished(SearchObject->GetState()) &&
                        SearchObject->GetListingLength() >= ParallelSearch::kSingleThreadBytes;
  ParallelSearch search(*Job, kLargeSlices, ParallelSearch::DefaultThreads());
  HitsToSearch receiver(*SearchObject);
  bool searching = threaded && search.Start(SearchObject->ListingDescriptor(), SearchText.c_str(), receiver,
                                            SearchReport::Hits) == SearchOutcome::Done;
  RunTurns([&] { return IsFinished(SearchObject->GetState()); },
           [&](std::chrono::nanoseconds left) {
             if (!searching) {
               SearchObject->SearchSlice(*Job, SearchText.c_str(), kLargeSlices);
               return;
             }
             if (search.Turn(left) == WorkState::Working) return;
             searching = false;
             // Every entry searched, or the listing ended: the search is over either way.
             (void)search.Finish();
             if (search.ReadShort()) SearchObject->NoteReadShort(search.ShortReadEnd());
             SearchObject->Finish();
           },
           [&] {
             const std::int32_t searched = SearchObject->EntriesSearched(*Job);
             if (searched > 0) {
               ShowProgress(searched, SearchObject->PercentDone(*Job), SearchObject->GetCount());
             }
           });
  // Cancelled, the threads end here, within the turn that saw it.
  search.Stop();
  if (Stopped) return;
  if (Button == nullptr || Button->GetId() != IDCANCEL) return;
  if (SearchObject->ListingChangedFrom(Job->GetListingLength())) {
    // As far as the search could read: to where a read came back short, or to the end of what the
    // listing still held; the entries that begin before it, and its share of the indexed length.
    const std::int64_t readTo = SearchObject->ReadShort()
                                    ? SearchObject->ShortReadEnd()
                                    : std::min<std::int64_t>(SearchObject->GetListingLength(), Job->GetListingLength());
    const std::int32_t* offsets = Job->Offsets();
    const auto entriesRead =
        static_cast<std::int32_t>(std::lower_bound(offsets, offsets + Job->GetCount(), readTo) - offsets);
    ShowProgress(entriesRead, PercentOfListing(static_cast<std::int32_t>(readTo), Job->GetListingLength()),
                 SearchObject->GetCount());
    if (EndsWhenListingChanged) {
      CloseWindow(IDOK);
      return;
    }
  } else {
    ShowProgress(SearchObject->GetNextEntry(), 100, SearchObject->GetCount());
  }
  ShowOkButton();
}
