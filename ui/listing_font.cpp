// ListingFont in the settings file: the section "View", keys "Font" (the face) and "Font size" (in
// points).
#include "ui/listing_font.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

#include "toolkit/messages.h"
#include "toolkit/profile.h"

namespace {

// Pairs the listing font's face and size with the GDI font made from them. Zooming and loading
// only return a new ListingFont; drawing changes once it is passed to SetCurrentListingFont, after
// which ListingFontObject gives the handle to select. Saving is a separate step.
constexpr const char* kSection = "View";
constexpr const char* kFaceKey = "Font";
constexpr const char* kSizeKey = "Font size";

// Must stay in ascending order, as both zoom methods search it by halves.
constexpr std::array<int, 18> kZoomSizes = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48};
static_assert(kZoomSizes.front() == ListingFont::kLeastPointSize && kZoomSizes.back() == ListingFont::kMostPointSize);

struct CurrentFont {
  ListingFont font;
  HFONT made = nullptr;  // owned; null while the default (stock) font is current
};

CurrentFont& Current() {
  static CurrentFont current;
  return current;
}

}  // namespace

std::span<const int> ListingFont::ZoomSizes() { return kZoomSizes; }

ListingFont ListingFont::Default() { return ListingFont{}; }

ListingFont ListingFont::ZoomedIn() const {
  ListingFont zoomed = *this;
  // Finds the first step above the size, even from between steps: 12 and 13 both give 14, and 48
  // stays 48.
  const auto next = std::upper_bound(kZoomSizes.begin(), kZoomSizes.end(), Choice.PointSize);
  zoomed.Choice.PointSize = next != kZoomSizes.end() ? *next : kMostPointSize;
  return zoomed;
}

ListingFont ListingFont::ZoomedOut() const {
  ListingFont zoomed = *this;
  // Finds the first step not below the size, then takes the one before: 14 and 13 both give 12,
  // and 6 stays 6.
  const auto next = std::lower_bound(kZoomSizes.begin(), kZoomSizes.end(), Choice.PointSize);
  zoomed.Choice.PointSize = next != kZoomSizes.begin() ? *std::prev(next) : kLeastPointSize;
  return zoomed;
}

ListingFont ListingFont::NormalSize() const {
  ListingFont normal = *this;
  normal.Choice.PointSize = GetStockFixedFontChoice().PointSize;
  return normal;
}

ListingFont ListingFont::Load() {
  ListingFont font;
  const std::string face = GetProfileString(kSection, kFaceKey, "");
  // The system's faces are gone through only for a face other than the default.
  if (!face.empty() && face != font.Choice.FaceName) {
    const std::vector<std::string> faces = GetFixedPitchFaces();
    // A face the system does not list leaves the default face.
    if (std::find(faces.begin(), faces.end(), face) != faces.end()) font.Choice.FaceName = face;
  }
  const std::string size = GetProfileString(kSection, kSizeKey, "");
  int points = 0;
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), points);
  // The whole value must be a number in range: "12pt" stops at the p and keeps the default size,
  // while 13 is accepted though it is no zoom step.
  if (error == std::errc() && end == size.data() + size.size() && points >= kLeastPointSize &&
      points <= kMostPointSize) {
    font.Choice.PointSize = points;
  }
  return font;
}

bool ListingFont::Save() const {
  return WriteProfileStrings(kSection, {{kFaceKey, Choice.FaceName}, {kSizeKey, std::to_string(Choice.PointSize)}}) !=
         FALSE;
}

const ListingFont& CurrentListingFont() { return Current().font; }

void SetCurrentListingFont(const ListingFont& font) {
  CurrentFont& current = Current();
  // Null means the stock font, which is never deleted here. If no font could be made, the choice
  // is still recorded and the stock font is drawn with.
  HFONT made = font == ListingFont::Default() ? nullptr : CreateFixedFont(font.Choice);
  // No window holds the font between paints, so the one made before can go now.
  if (current.made != nullptr) DeleteObject(current.made);
  current.made = made;
  current.font = font;
}

HFONT ListingFontObject() {
  const CurrentFont& current = Current();
  // The handle stays owned here: callers must not delete it, nor use it after the next
  // SetCurrentListingFont.
  return current.made != nullptr ? current.made : GetStockObject(OEM_FIXED_FONT);
}
