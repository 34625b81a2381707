// ElementOwner: what the window system knows of the object behind a screen element: its handle and
// attributes, the messages it is handed and the text changes it is told of. TWindow is the one kind
// of owner; the window system and the scroller see a window only as this.
#pragma once

#include <string>
#include <vector>

#include "toolkit/messages.h"

struct TWindowAttr {
  DWORD Style = WS_CHILD | WS_VISIBLE;
  int X = CW_USEDEFAULT;
  int Y = 0;
  int W = CW_USEDEFAULT;
  int H = 0;
  int Id = 0;  // the control id, for controls
};

// What a screen reader is told a window's client area shows when it shows rows of text: the text
// of each visible row, top to bottom, exactly as drawn; which of them is selected (-1 for none);
// the height of a row in pixels, the first at the top of the area.
struct AccessibleRows {
  std::vector<std::string> names;  // UTF-8
  int selected = -1;
  int rowHeight = 0;
};

class ElementOwner {
 public:
  // Answers the rows the client area shows, for the accessibility tree: a list of them, each a list
  // item named by its text. False (the default) for an area that shows no rows. Asked again after
  // every paint of the area.
  virtual bool GetAccessibleRows(AccessibleRows&) { return false; }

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
