// ElementOwner: what the window system knows of the object behind a screen element: its handle and
// attributes, the messages it is handed and the text changes it is told of. TWindow is the one kind
// of owner; the window system and the scroller see a window only as this.
#pragma once

#include <string>

#include "toolkit/messages.h"

struct TWindowAttr {
  DWORD Style = WS_CHILD | WS_VISIBLE;
  int X = CW_USEDEFAULT;
  int Y = 0;
  int W = CW_USEDEFAULT;
  int H = 0;
  int Id = 0;  // the control id, for controls
};

class ElementOwner {
 public:
  // The window procedure: routes `msg` to a response of the object or to default processing.
  virtual void HandleMessage(TMessage& msg) = 0;
  // The element's text (a caption, a control's text) was set to `text`.
  virtual void TextChanged(const std::string& text) = 0;

  HWND HWindow = nullptr;
  TWindowAttr Attr;

 protected:
  ElementOwner() = default;
  ElementOwner(const ElementOwner&) = default;
  ElementOwner& operator=(const ElementOwner&) = default;
  ~ElementOwner() = default;
};
