// SearchResultsWindow: one row per hit of a finished search, each showing the first line of the
// entry that holds it.
//
// Owns its ListingSearch (and with it the hits); borrows the frame's listing stream.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/listing_search.h"
#include "ui/list_window.h"

class SearchResultsWindow : public ListWindow {
 public:
  // Opens maximised when the window that has the keyboard focus is maximised.
  SearchResultsWindow(TWindow* parent, const std::string& title, ListingStream* listing,
                      std::unique_ptr<ListingSearch> search);

  std::int16_t GetKind() override;
  void SetupWindow() override;
  DisplayCells RowCells(std::int32_t row) override;
  void ShowDetail() override;
  void CopyEntry() override;
  // "Hit 12 of 246 for "modem"": the selected hit counted from 1, the hits and the text searched.
  std::string StatusText(const ListingIndex& index) override;
  // The hit of the selected row.
  const SearchHit& SelectedHit() const;
  // The entry of the selected hit.
  std::optional<std::int32_t> SelectedEntry(const ListingIndex& index) const override;

  std::unique_ptr<ListingSearch> Search;
  // The text searched for, as typed; the status bar names it.
  std::string SearchText;
};
