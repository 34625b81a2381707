// The font dialog: the choice of a fixed-pitch face and a size in points, shown in a sample line.
#pragma once

#include <string>
#include <vector>

#include "toolkit/dialog.h"
#include "toolkit/gdi.h"

// "Font": the system's fixed-pitch faces (GetFixedPitchFaces) and the sizes `sizes`, with the face
// and size of `choice` chosen at first (when the face is not among them, the stock fixed font's
// face, else the first; a size not among them is added in its order). On OK (the button, Enter or a
// double-click on an item) `choice`, borrowed, holds the face and size chosen.
class TChooseFontDialog : public TDialog {
 public:
  TChooseFontDialog(TWindow* parent, FixedFontChoice& choice, std::vector<int> sizes);
  const std::vector<std::string>& Faces() const { return faces; }
  const std::vector<int>& Sizes() const { return sizes; }
  // The face and size chosen in the lists now; an empty face or a size of 0 where none is.
  FixedFontChoice GetSelection() const;
  // The face and size the sample line is shown in now.
  FixedFontChoice GetSampleFont() const;
  // Chooses `face` or `pointSize` in its list, as a click on it does; false when the list has none.
  bool SelectFace(const std::string& face);
  bool SelectSize(int pointSize);
  // Ends with IDOK on the face and size chosen, as the OK button does; nothing without both.
  void Ok(TMessage& msg) override;
  const char* GetClassName() override { return "ChooseFontDialog"; }

 protected:
  HWND CreateElement() override;

 private:
  FixedFontChoice& choice;
  std::vector<std::string> faces;
  std::vector<int> sizes;
};
