// The window-system services the windows call: messages, the pump, window text and geometry, menus,
// painting requests, cursors, metrics and the module path.
#pragma once

#include <string>

#include "toolkit/messages.h"
#include "toolkit/window_types.h"

// Delivers a message to `window` at once and answers its Result; 0 for a null window.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message for `window`, delivered when the event loop next runs.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The message pump of the slice loops: PeekMessage handles the events that are pending, once and
// without waiting, and answers TRUE when there were any; what it leaves in `msg` is already handled,
// so IsDialogMessage, TranslateMessage and DispatchMessage have nothing more to do with it.
BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// One turn of a slice loop's pump, for the loops that work while the modal `dialog` is up: the
// pending events are handled once, without waiting (PeekMessage, then the dialog's keys, then
// delivery). Answers TRUE when there were any.
BOOL PumpWaitingMessages(HWND dialog);

// A monotonic clock for timing work: QueryPerformanceCounter answers the ticks since an arbitrary
// start, QueryPerformanceFrequency how many ticks make a second.
BOOL QueryPerformanceCounter(LONGLONG* count);
BOOL QueryPerformanceFrequency(LONGLONG* frequency);

// Whether `window` is a live screen element.
BOOL IsWindow(HWND window);
// Whether `window` takes the user's input: FALSE for a disabled element, and while a modal dialog or
// message box other than `window` itself keeps the user from it.
BOOL IsWindowEnabled(HWND window);
// Shows (SW_SHOW, SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED) or hides (SW_HIDE) a window; an MDI child
// shown is made the active child and given the focus. An MDI client shows with its frame.
BOOL ShowWindow(HWND window, int command);
// The dialog's control with `id`, or null.
HWND GetDlgItem(HWND dialog, int id);

// Timers: every `milliseconds` the window is sent WM_TIMER with wParam `id` until KillTimer. Setting
// a running timer again restarts it.
UINT SetTimer(HWND window, UINT id, UINT milliseconds);
BOOL KillTimer(HWND window, UINT id);
// The mouse: its position on the screen, and screen to client coordinates of `window`.
BOOL GetCursorPos(POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// Negative when the key or mouse button `virtualKey` (VK_LBUTTON) is held down now.
short GetAsyncKeyState(WPARAM virtualKey);

// The status bar below a frame's MDI area: its one text, "" at first.
void SetStatusText(HWND frame, const std::string& text);
std::string GetStatusText(HWND frame);
// `number` in decimal with the digits grouped in thousands by the user's locale ("20,259"); in the C
// or POSIX locale, which groups nothing, by commas.
std::string FormatGroupedNumber(long long number);

// `before` + `text` + `after` as it fits the title bar of `window` (less the room its buttons take),
// so that a caption is never cut: a dialog of fixed size grows up to half as wide again to take it
// (its controls kept centred), and what still does not fit is shortened in the middle of `text`
// with "…". All three are UTF-8.
std::string FitCaption(HWND window, const std::string& before, const std::string& text, const std::string& after);

// Window text: the caption of a window, the text of a control.
std::string GetWindowText(HWND window);
void SetWindowText(HWND window, const std::string& text);

// Geometry.
BOOL GetClientRect(HWND window, RECT* rect);
// Maps `count` points from the client coordinates of `from` to those of `to` (null: the screen).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL IsZoomed(HWND window);   // maximised
BOOL IsIconic(HWND window);   // minimised
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Where a window is when neither maximised nor minimised (for a top-level window its client area on
// the screen, frame excluded), and how it is shown now: SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED or
// SW_SHOW. SetWindowPlacement puts it back; a window not shown yet shows maximised when told so.
struct WINDOWPLACEMENT {
  UINT showCmd = SW_SHOW;
  RECT rcNormalPosition;
};
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);
// The window that has the keyboard focus (the window object's element that holds it), or null.
HWND GetFocus();
HWND SetFocus(HWND window);

// Painting requests. A null rectangle means the whole client area.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Paints what is invalid now, before returning.
BOOL UpdateWindow(HWND window);
// Scrolls the client area by (dx, dy) pixels and invalidates the strip uncovered.
BOOL ScrollWindow(HWND window, int dx, int dy);

// Scroll bars of a window with WS_HSCROLL / WS_VSCROLL (bar: SB_HORZ or SB_VERT); of the MDI
// client, the bars of its workspace (in pixels).
void SetScrollRange(HWND window, int bar, int minPos, int maxPos, int pageSize);
void SetScrollPos(HWND window, int bar, int pos);
int GetScrollPos(HWND window, int bar);
// FALSE for a window without that bar.
BOOL GetScrollRange(HWND window, int bar, int* minPos, int* maxPos);

// Menus.
HMENU GetMenu(HWND window);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// Answers the previous state (MF_ENABLED or MF_GRAYED), or -1 when there is no such item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Puts a check mark beside the item (MF_CHECKED) or takes it away (MF_UNCHECKED); answers the
// previous one, or -1 when there is no such item.
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The state of an item by command: MF_ENABLED or MF_GRAYED, with MF_CHECKED added for a checked
// item, or -1.
int GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's text with its mnemonic ("&Find..."), or "" when there is no such item.
std::string GetMenuString(HMENU menu, UINT item, UINT flags);
UINT GetMenuItemID(HMENU menu, int position);
// Inserts into popup `menu`, before the item at `position` (by position; at the end when it is past
// the last), a command item with `text` ('&' before its mnemonic) sending `id` to the menu's
// window, or with MF_SEPARATOR a separator (id and text unused). FALSE for a menu bar or no menu.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, const std::string& text);
// Removes item `item` (MF_BYCOMMAND or MF_BYPOSITION) of popup `menu`; FALSE when there is none.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);

// Cursors. SetCursor sets the application-wide cursor and answers the previous one; GetCursor answers
// the one set last (the arrow at first).
HCURSOR LoadCursor(void* instance, int cursorId);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Shows the arrow for its lifetime, while a dialog or a message box waits for the user, and puts the
// cursor it found back afterwards, so that a wait cursor never stands over a question.
class ArrowWhileWaiting {
 public:
  ArrowWhileWaiting();
  ~ArrowWhileWaiting();
  ArrowWhileWaiting(const ArrowWhileWaiting&) = delete;
  ArrowWhileWaiting& operator=(const ArrowWhileWaiting&) = delete;

 private:
  HCURSOR previous;
};

int GetSystemMetrics(int index);

// The executable's absolute path ('/' separates its parts).
std::string GetModuleFileName();
