// The font dialog on the platform's list dialog of faces and sizes.
#include "toolkit/font_dialog.h"

#include <algorithm>
#include <iterator>

#include "toolkit/platform.h"

namespace {

// The place of the first match, or -1, which the callers also use for "nothing chosen".
int PlaceOf(const auto& items, const auto& item) {
  const auto found = std::find(items.begin(), items.end(), item);
  return found != items.end() ? static_cast<int>(std::distance(items.begin(), found)) : -1;
}

}  // namespace

// The template id 0 is never looked up, since CreateElement is overridden. Sizes below 1 go, the
// current size joins, and sorting comes before `unique`, which drops only neighbouring duplicates:
// {12, 0, 10, 12} with a current size of 11 becomes {10, 11, 12}. `fontChoice` is held by
// reference and must outlive the dialog.
TChooseFontDialog::TChooseFontDialog(TWindow* parent, FixedFontChoice& fontChoice, std::vector<int> fontSizes)
    : TDialog(parent, 0), choice(fontChoice), faces(GetFixedPitchFaces()), sizes(std::move(fontSizes)) {
  Title = "Font";
  std::erase_if(sizes, [](int size) { return size < 1; });
  if (choice.PointSize >= 1) sizes.push_back(choice.PointSize);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
}

HWND TChooseFontDialog::CreateElement() {
  int face = PlaceOf(faces, choice.FaceName);
  if (face < 0) face = PlaceOf(faces, GetStockFixedFontChoice().FaceName);
  if (face < 0 && !faces.empty()) face = 0;
  // Found at once when the current size is 1 or more, as the constructor added it. Otherwise the
  // stock size is tried, and -1 remains when the list lacks that too.
  int size = PlaceOf(sizes, choice.PointSize);
  if (size < 0) size = PlaceOf(sizes, GetStockFixedFontChoice().PointSize);
  return CreateFontDialogElement(this, Parent != nullptr ? Parent->HWindow : nullptr, Title, faces, face, sizes,
                                 size);
}

FixedFontChoice TChooseFontDialog::GetSelection() const {
  const int face = GetFontDialogSelection(HWindow, FontDialogList::Faces);
  const int size = GetFontDialogSelection(HWindow, FontDialogList::Sizes);
  FixedFontChoice chosen;
  // The range check also catches -1, leaving the field at its default.
  if (face >= 0 && face < static_cast<int>(faces.size())) chosen.FaceName = faces[static_cast<std::size_t>(face)];
  if (size >= 0 && size < static_cast<int>(sizes.size())) chosen.PointSize = sizes[static_cast<std::size_t>(size)];
  return chosen;
}

FixedFontChoice TChooseFontDialog::GetSampleFont() const {
  FixedFontChoice shown;
  GetFontDialogSample(HWindow, &shown.FaceName, &shown.PointSize);
  return shown;
}

bool TChooseFontDialog::SelectFace(const std::string& face) {
  const int place = PlaceOf(faces, face);
  if (place < 0) return false;
  SetFontDialogSelection(HWindow, FontDialogList::Faces, place);
  return true;
}

bool TChooseFontDialog::SelectSize(int pointSize) {
  const int place = PlaceOf(sizes, pointSize);
  if (place < 0) return false;
  SetFontDialogSelection(HWindow, FontDialogList::Sizes, place);
  return true;
}

// Without both a face and a size the dialog stays open and `choice` untouched. `choice` is written
// before TDialog::Ok, so it is already up to date when the dialog ends.
void TChooseFontDialog::Ok(TMessage& msg) {
  const FixedFontChoice chosen = GetSelection();
  if (chosen.FaceName.empty() || chosen.PointSize < 1) return;
  choice = chosen;
  TDialog::Ok(msg);
}
