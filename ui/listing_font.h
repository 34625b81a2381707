// ListingFont: the one fixed-pitch font every listing window draws its rows and lines in (entry
// lists, search results, detail windows), as chosen in View|Font... and by zooming, and kept in the
// settings file across runs. The default is the stock fixed font, whose look the windows always had.
#pragma once

#include <span>
#include <string>

#include "toolkit/gdi.h"

struct ListingFont {
  // The sizes Zoom In and Zoom Out step through, and the sizes Font... offers.
  static std::span<const int> ZoomSizes();
  static constexpr int kLeastPointSize = 6;
  static constexpr int kMostPointSize = 48;

  FixedFontChoice Choice = GetStockFixedFontChoice();

  // The stock fixed font's face and size.
  static ListingFont Default();
  // The next size of ZoomSizes above (below) this one, the face kept; this one at the end of them.
  ListingFont ZoomedIn() const;
  ListingFont ZoomedOut() const;
  // The default size in this face.
  ListingFont NormalSize() const;
  bool CanZoomIn() const { return Choice.PointSize < kMostPointSize; }
  bool CanZoomOut() const { return Choice.PointSize > kLeastPointSize; }

  // Reads the choice from the settings file: a face the system has no fixed-pitch font of, or a
  // size outside kLeastPointSize..kMostPointSize, gives the default face or size.
  static ListingFont Load();
  // Writes it; false when the settings file cannot be written.
  bool Save() const;
  bool operator==(const ListingFont&) const = default;
};

// The font the listing windows paint by, and its font object: the stock OEM_FIXED_FONT for the
// default choice, else one made for the choice and kept until the next change. The frame loads it
// when it starts and changes it through View; the windows select it for every measure and paint.
const ListingFont& CurrentListingFont();
void SetCurrentListingFont(const ListingFont& font);
HFONT ListingFontObject();
