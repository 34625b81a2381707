// Binding of message, command and child-control numbers to a window class's response functions.
//
// Each class that answers messages overrides DispatchResponse with a table of its own and passes
// anything its table does not name to its base class; the base of all answers nothing, and the window
// then gets default processing (TWindow::DefWndProc, DefCommandProc, DefChildProc):
//
//   bool EntryListWindow::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
//     static constexpr ResponseEntry<EntryListWindow> kResponses[] = {
//         OnMessage(WM_SYSCOMMAND, &EntryListWindow::WMSysCommand),
//     };
//     return Respond(*this, kResponses, route, number, msg) ||
//            ListWindow::DispatchResponse(route, number, msg);
//   }
#pragma once

#include <cstddef>

#include "toolkit/window_types.h"

// How a message reached a response: by its message number, as a menu command (WM_COMMAND naming no
// existing child control), or as the notification of the child control with that id.
enum class ResponseRoute : unsigned char { Message, Command, Child };

template <class Window>
struct ResponseEntry {
  ResponseRoute route;
  UINT number;
  void (Window::*response)(TMessage&);
  UINT count = 1;  // the numbers `number` to `number + count - 1` share the response
};

template <class Window>
constexpr ResponseEntry<Window> OnMessage(UINT message, void (Window::*response)(TMessage&)) {
  return {ResponseRoute::Message, message, response};
}
template <class Window>
constexpr ResponseEntry<Window> OnCommand(UINT command, void (Window::*response)(TMessage&)) {
  return {ResponseRoute::Command, command, response};
}
// The `count` commands from `first` on, answered by one response that tells them apart by number.
template <class Window>
constexpr ResponseEntry<Window> OnCommands(UINT first, UINT count, void (Window::*response)(TMessage&)) {
  return {ResponseRoute::Command, first, response, count};
}
template <class Window>
constexpr ResponseEntry<Window> OnChild(UINT childId, void (Window::*response)(TMessage&)) {
  return {ResponseRoute::Child, childId, response};
}

// Calls the response that `table` binds to (route, number) and answers true, or answers false.
template <class Window, std::size_t N>
bool Respond(Window& window, const ResponseEntry<Window> (&table)[N], ResponseRoute route,
             UINT number, TMessage& msg) {
  for (const ResponseEntry<Window>& entry : table) {
    if (entry.route == route && number >= entry.number && number - entry.number < entry.count) {
      (window.*entry.response)(msg);
      return true;
    }
  }
  return false;
}
