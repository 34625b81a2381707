// Seams for tests of the windows: they answer message boxes, drive modal dialogs and make creation
// fail without a person at the screen. Nothing here is used by the application itself.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/window_types.h"

class TDialog;

struct MessageBoxRequest {
  HWND owner;
  std::string text;
  std::string caption;
  UINT style;
};
// While set, every message box is handed to `responder` first: an answer it gives is returned
// without showing the box; std::nullopt shows the box as usual.
void SetMessageBoxResponder(std::function<std::optional<int>(const MessageBoxRequest&)> responder);

// While set, `hook` is called each time a modal dialog's loop has gone idle (after the owner's
// WM_ENTERIDLE), with the dialog; it may act on it (type, press a button, close it).
void SetModalIdleHook(std::function<void(TDialog&)> hook);

// While set, `hook` is called by every PeekMessage before it handles the pending events.
void SetPumpHook(std::function<void()> hook);

// While set, QueryPerformanceCounter answers what `counter` answers (in the same ticks), so that a
// test decides how much time each step of timed work appears to take.
void SetPerformanceCounterForTesting(std::function<LONGLONG()> counter);

// The next `count` window elements fail to be made (Create answers false).
void FailNextWindowCreations(int count);

// Overrides GetSystemMetrics(SM_CXFULLSCREEN / SM_CYFULLSCREEN) while set; 0 restores.
void SetFullScreenSizeForTesting(int width, int height);

// Delivers the key `key` with the modifiers `flags` (FSHIFT, FCONTROL, FALT) as the window system
// would: Qt's key events to the widget of `window` that has the focus (its client area otherwise),
// through the application's accelerator translation.
void SendKeyForTesting(HWND window, WPARAM key, UINT flags);

// Turns the mouse wheel over the point (x, y) of `window`'s client area by `angleX`, `angleY`
// (eighths of a degree, 120 a notch; positive: away from the user, or to the left) with the
// modifiers `flags` (FSHIFT, FCONTROL, FALT), as the window system would: Qt's wheel event to the
// widget under that point, whatever it is (the window, a scroll bar, another window, the workspace).
void SendWheelForTesting(HWND window, int x, int y, int angleX, int angleY, UINT flags);

// Delivers the left button's `message` (WM_LBUTTONDOWN, WM_MOUSEMOVE with the button held,
// WM_LBUTTONUP, WM_LBUTTONDBLCLK) at the point (x, y) of `window`'s client area with the modifiers
// `flags` (FSHIFT, FCONTROL, FALT), as the window system would: Qt's mouse event to the client area.
void SendMouseForTesting(HWND window, UINT message, int x, int y, UINT flags);

// The width in pixels that `text` takes in the font of `control` (a dialog control), as the control
// draws it; 0 for a stale handle.
int TextWidthForTesting(HWND control, const std::string& text);

// The client area of `window` as it paints itself now: `width` by `height` pixels, row by row.
struct ClientPixelsForTesting {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  // The pixel at (x, y); 0 outside the area.
  COLORREF At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<std::size_t>(y) * width + x] : 0;
  }
};
// Paints `window`'s client area afresh into an image and answers its pixels; none for a stale
// handle or a window without a client area.
ClientPixelsForTesting GrabClientForTesting(HWND window);

// Drags the files `paths` onto `window` and drops them there, through Qt's drag-enter and drop
// events; the window's WM_DROPFILES follows when the pending events are handled.
void DropFilesForTesting(HWND window, const std::vector<std::string>& paths);

// What the accessibility tree shows of one child of a window's client area, as a screen reader
// reads it.
struct AccessibleItemForTesting {
  bool listItem;    // its role is a list item
  std::string name;
  bool selected;
  bool focused;
  bool indexed;     // its list gives its place as the one it was asked at
};
// The children of `window`'s client area in the accessibility tree, read afresh; `role` (when
// given) becomes "list" when the area is a list.
std::vector<AccessibleItemForTesting> AccessibleItemsForTesting(HWND window, std::string* role = nullptr);

// Handles every event that is pending, as the message loop would, and answers.
void ProcessPendingEvents();

// Starts the window system for this process, once; later calls do nothing. TApplication calls it;
// test programs call it before their first window.
void StartWindowSystem(int& argc, char** argv);
