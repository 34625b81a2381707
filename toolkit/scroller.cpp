// TScroller: positions and ranges in units, page sizes from the client area, and the repainting of
// a move, kept in step with the window's scroll bars.
#include "toolkit/scroller.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/element_owner.h"
#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/system.h"

namespace {

// Units in one page step. A client of 320 pixels with units of 16 gives 321 / 16 = 20, less 1, so
// 19. A client too small for that gives 1, and so does a unit of zero or less, which would
// otherwise be divided by.
std::int32_t PageOf(int clientExtent, std::int32_t unit) {
  if (unit <= 0) return 1;
  return std::max<std::int32_t>(1, (clientExtent + 1) / unit - 1);
}

}  // namespace

// The bars are not touched here, and XPage and YPage stay 1 until SetPageSize measures the client
// area.
TScroller::TScroller(ElementOwner* window, std::int32_t xUnit, std::int32_t yUnit, std::int32_t xRange,
                     std::int32_t yRange)
    : Window(window), XUnit(xUnit), YUnit(yUnit), XRange(xRange), YRange(yRange) {
  HasHSBar = (window->Attr.Style & WS_HSCROLL) != 0;
  HasVSBar = (window->Attr.Style & WS_VSCROLL) != 0;
}

void TScroller::SetUnits(std::int32_t xUnit, std::int32_t yUnit) {
  XUnit = xUnit;
  YUnit = yUnit;
  SetPageSize();
}

void TScroller::SetRange(std::int32_t xRange, std::int32_t yRange) {
  XRange = std::max<std::int32_t>(0, xRange);
  YRange = std::max<std::int32_t>(0, yRange);
  // A position of 40 becomes 25 when its range shrinks to 25. Only the bars are told; nothing is
  // scrolled or invalidated here.
  XPos = std::clamp<std::int32_t>(XPos, 0, XRange);
  YPos = std::clamp<std::int32_t>(YPos, 0, YRange);
  SyncScrollBars();
}

void TScroller::SetPageSize() {
  RECT client;
  // Until the window exists the page sizes keep their last values, and SyncScrollBars does
  // nothing.
  if (Window->HWindow != nullptr && GetClientRect(Window->HWindow, &client)) {
    XPage = PageOf(client.right - client.left, XUnit);
    YPage = PageOf(client.bottom - client.top, YUnit);
  }
  SyncScrollBars();
}

void TScroller::ScrollTo(std::int32_t x, std::int32_t y) {
  const std::int32_t newX = std::clamp<std::int32_t>(x, 0, XRange);
  const std::int32_t newY = std::clamp<std::int32_t>(y, 0, YRange);
  if (newX == XPos && newY == YPos) return;
  // Old minus new, because the pixels travel against the view: from row 10 to row 13 with 16-pixel
  // units, dy is -3 and the picture shifts by -48.
  const std::int64_t dx = static_cast<std::int64_t>(XPos) - newX;
  const std::int64_t dy = static_cast<std::int64_t>(YPos) - newY;
  // The position is stored before any painting is asked for, since UpdateWindow can paint at once
  // and BeginView takes its origin from XPos and YPos.
  XPos = newX;
  YPos = newY;
  HWND window = Window->HWindow;
  if (window != nullptr) {
    // With a page of 1, any move in that direction fails this test and repaints everything.
    if (std::llabs(dx) < XPage && std::llabs(dy) < YPage) {
      ScrollWindow(window, static_cast<int>(dx * XUnit), static_cast<int>(dy * YUnit));
    } else {
      InvalidateRect(window, nullptr, TRUE);
    }
    SyncScrollBars();
    UpdateWindow(window);
  }
}

void TScroller::ScrollBy(std::int32_t dx, std::int32_t dy) {
  // The sum is taken in 64 bits and clamped before it is narrowed, so a large step cannot wrap
  // around.
  ScrollTo(static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{XPos} + dx, 0, XRange)),
           static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{YPos} + dy, 0, YRange)));
}

std::int32_t TScroller::LastPageX() const { return std::max<std::int32_t>(0, XRange - 1 - XPage); }
std::int32_t TScroller::LastPageY() const { return std::max<std::int32_t>(0, YRange - 1 - YPage); }

void TScroller::StepBy(std::int32_t dx, std::int32_t dy) {
  const auto stepped = [](std::int32_t pos, std::int32_t delta, std::int32_t lastPage) {
    const std::int64_t target = std::int64_t{pos} + delta;
    // With a range of 100 and a page of 20 the last page is 79: a step of 10 from 75 lands on 79,
    // while from 90 the inner max keeps the view at 90.
    if (delta > 0) return static_cast<std::int32_t>(std::min<std::int64_t>(target, std::max(pos, lastPage)));
    return static_cast<std::int32_t>(std::max<std::int64_t>(target, 0));
  };
  ScrollTo(stepped(XPos, dx, LastPageX()), stepped(YPos, dy, LastPageY()));
}

void TScroller::Wheel(std::int32_t delta, bool across) {
  std::int32_t& rest = across ? wheelRestX : wheelRestY;
  if ((rest < 0 && delta > 0) || (rest > 0 && delta < 0)) rest = 0;
  // The gathered distance is held to 64 notches either way, which also keeps it well inside 32
  // bits.
  rest = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{rest} + delta, -WHEEL_DELTA * 64, WHEEL_DELTA * 64));
  // A unit's share of a notch; what is left over waits for the next turn.
  constexpr std::int32_t kPerUnit = WHEEL_DELTA / kWheelScrollLines;
  // Division truncates toward zero, so the remainder keeps its sign. At 120 a notch and three
  // lines, a unit costs 40: a delta of 100 scrolls 2 units and leaves 20, and a further 20
  // completes the third.
  const std::int32_t units = rest / kPerUnit;
  if (units == 0) return;
  rest -= units * kPerUnit;
  // Turning away from the user scrolls toward the start.
  if (across) {
    StepBy(-units, 0);
  } else {
    StepBy(0, -units);
  }
}

void TScroller::HScroll(WPARAM scrollCode, std::int32_t thumbPos) {
  switch (scrollCode) {
    case SB_LINEUP: ScrollBy(-XLine, 0); break;
    case SB_LINEDOWN: ScrollBy(XLine, 0); break;
    case SB_PAGEUP: ScrollBy(-XPage, 0); break;
    case SB_PAGEDOWN: ScrollBy(XPage, 0); break;
    case SB_TOP: ScrollTo(0, YPos); break;
    case SB_BOTTOM: ScrollTo(XRange, YPos); break;
    // The final thumb position is taken whatever TrackMode says; with TrackMode off it is the only
    // thumb code that moves the view.
    case SB_THUMBPOSITION:
      ScrollTo(thumbPos, YPos);
      break;
    case SB_THUMBTRACK:
      if (TrackMode) ScrollTo(thumbPos, YPos);
      break;
    default: break;
  }
}

void TScroller::VScroll(WPARAM scrollCode, std::int32_t thumbPos) {
  switch (scrollCode) {
    case SB_LINEUP: ScrollBy(0, -YLine); break;
    case SB_LINEDOWN: ScrollBy(0, YLine); break;
    case SB_PAGEUP: ScrollBy(0, -YPage); break;
    case SB_PAGEDOWN: ScrollBy(0, YPage); break;
    case SB_TOP: ScrollTo(XPos, 0); break;
    case SB_BOTTOM: ScrollTo(XPos, YRange); break;
    case SB_THUMBPOSITION:
      ScrollTo(XPos, thumbPos);
      break;
    case SB_THUMBTRACK:
      if (TrackMode) ScrollTo(XPos, thumbPos);
      break;
    default: break;
  }
}

void TScroller::BeginView(HDC dc, PAINTSTRUCT& paintInfo) {
  if (!AutoOrg || dc == nullptr) return;
  const int offsetX = static_cast<int>(std::int64_t{XPos} * XUnit);
  const int offsetY = static_cast<int>(std::int64_t{YPos} * YUnit);
  // Painting code can then draw in whole-document coordinates. At YPos 5 with 16-pixel units the
  // origin moves up by 80, and a paint strip of 0..16 becomes 80..96 to match.
  SetViewportOrgEx(dc, -offsetX, -offsetY, nullptr);
  paintInfo.rcPaint.left += offsetX;
  paintInfo.rcPaint.right += offsetX;
  paintInfo.rcPaint.top += offsetY;
  paintInfo.rcPaint.bottom += offsetY;
}

void TScroller::EndView() {}

void TScroller::AutoScroll() {
  HWND window = Window->HWindow;
  RECT client;
  if (!AutoMode || !IsWindow(window) || !GetClientRect(window, &client)) return;
  // GetAsyncKeyState sets the top bit of a short while the button is down, so a value of zero or
  // more means it was released.
  if (GetAsyncKeyState(VK_LBUTTON) >= 0) {
    KillTimer(window, kAutoScrollTimer);
    return;
  }
  POINT at;
  GetCursorPos(&at);
  ScreenToClient(window, &at);
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  if (at.x < 0) dx = -1;
  if (at.x >= client.right) dx = 1;
  if (at.y < 0) dy = -1;
  if (at.y >= client.bottom) dy = 1;
  // One unit per call in each direction, so the timer's interval sets the speed; beyond a corner
  // both axes move together.
  if (dx != 0 || dy != 0) ScrollBy(dx, dy);
}

void TScroller::SyncScrollBars() {
  HWND window = Window->HWindow;
  if (window == nullptr) return;
  if (HasHSBar) {
    // The range goes before the position, because a scroll bar limits its value to the range it
    // holds at that moment.
    SetScrollRange(window, SB_HORZ, 0, XRange, XPage);
    SetScrollPos(window, SB_HORZ, XPos);
  }
  if (HasVSBar) {
    SetScrollRange(window, SB_VERT, 0, YRange, YPage);
    SetScrollPos(window, SB_VERT, YPos);
  }
}
