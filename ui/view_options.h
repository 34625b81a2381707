// ViewOptions: how the windows show a listing, as chosen in the View popup and kept in the settings
// file across runs: whole lines wrapped in detail windows (the default), whole lines unwrapped, or
// the exact 80-column screen of the BBS days; and whether coloured listings show on the PC's screen
// colours.
#pragma once

struct ViewOptions {
  // Detail windows wrap whole lines at the window's width; off, each line is one display line with
  // a horizontal scroll bar.
  bool WrapLines = true;
  // Rows of 79 and 80 characters and detail lines in pieces of 80, as an 80-column screen showed
  // them; Wrap lines does not apply.
  bool EightyColumns = false;
  // A listing with colour codes in it shows on the PC's text screen, light grey on black, the
  // colours its codes were chosen against; off, on the window's own colours. The 80-column view
  // shows the codes as characters, always on the window's colours.
  bool PcScreenColours = true;

  // Reads the choices from the settings file; a choice never made keeps its default.
  static ViewOptions Load();
  // Writes them; false when the settings file cannot be written.
  bool Save() const;
};

// The choices every window of the viewer paints by; the frame loads them when it starts and changes
// them through the View popup.
const ViewOptions& CurrentViewOptions();
void SetCurrentViewOptions(const ViewOptions& options);
