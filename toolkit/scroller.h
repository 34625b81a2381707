// TScroller: scrolls a window's client area in units (a row height, a character width), keeps the
// window's scroll bars in step with its position and range, and answers the scroll-bar messages.
//
// Owned by its window (TWindow::Scroller); borrows the window, which outlives it.
#pragma once

#include <cstdint>

#include "toolkit/window_types.h"

class ElementOwner;

// The timer a window runs while the mouse button is held for its scroller's auto-scroll.
inline constexpr UINT kAutoScrollTimer = 1;
// Lines (or columns across) that one notch of the mouse wheel scrolls.
inline constexpr std::int32_t kWheelScrollLines = 3;

class TScroller {
 public:
  TScroller(ElementOwner* window, std::int32_t xUnit, std::int32_t yUnit, std::int32_t xRange,
            std::int32_t yRange);

  // Units in pixels; recomputes the page sizes.
  void SetUnits(std::int32_t xUnit, std::int32_t yUnit);
  // Ranges in units; the positions are clamped into 0..range and the scroll bars follow.
  void SetRange(std::int32_t xRange, std::int32_t yRange);
  // Recomputes XPage and YPage from the client size: (client height + 1) / YUnit - 1, at least 1
  // (the same across with XUnit). Called on every WM_SIZE.
  void SetPageSize();
  // Clamps (x, y) to 0..XRange and 0..YRange and moves the view there: a move of less than a page in
  // both directions scrolls the client area and paints the uncovered strip, any other move invalidates
  // and erases the whole client area; then the window is updated at once.
  void ScrollTo(std::int32_t x, std::int32_t y);
  void ScrollBy(std::int32_t dx, std::int32_t dy);
  // Moves by (dx, dy) units as a key or the wheel does: a step toward the end stops at the last
  // page (LastPageX, LastPageY) and never moves back a view that a scroll bar took beyond it.
  void StepBy(std::int32_t dx, std::int32_t dy);
  // The position that shows the last unit as the last fully visible one: range - 1 - page, at
  // least 0.
  std::int32_t LastPageX() const;
  std::int32_t LastPageY() const;
  // The mouse wheel turned by `delta` (WHEEL_DELTA a notch; positive scrolls up, or left when
  // `across`): kWheelScrollLines units a notch through StepBy. Parts of a notch (a touchpad's) are
  // gathered until they make a whole unit; turning the other way forgets what was gathered.
  void Wheel(std::int32_t delta, bool across);
  // Scroll-bar messages: one unit per arrow, one page per page click, the thumb per TrackMode.
  void HScroll(WPARAM scrollCode, std::int32_t thumbPos);
  void VScroll(WPARAM scrollCode, std::int32_t thumbPos);
  // Shifts the painting origin by the scroll position when AutoOrg is on.
  void BeginView(HDC dc, PAINTSTRUCT& paintInfo);
  void EndView();
  // Scrolls toward the mouse while it is held outside the client area with AutoMode on; once the
  // button is up, stops the auto-scroll timer.
  void AutoScroll();

  ElementOwner* Window;
  std::int32_t XUnit, YUnit;
  std::int32_t XRange, YRange;
  std::int32_t XPos = 0, YPos = 0;
  std::int32_t XPage = 1, YPage = 1;
  std::int32_t XLine = 1, YLine = 1;
  bool AutoMode = true;   // scroll while the mouse is dragged beyond the client area
  bool TrackMode = true;  // follow the scroll-bar thumb while it is dragged
  bool AutoOrg = true;    // shift the painting origin by the scroll position
  bool HasHSBar, HasVSBar;

 private:
  void SyncScrollBars();

  // The wheel's distance turned and not yet scrolled, down and across.
  std::int32_t wheelRestY = 0;
  std::int32_t wheelRestX = 0;
};
