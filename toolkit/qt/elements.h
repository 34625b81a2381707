// The screen elements behind the toolkit's handles, on Qt Widgets. Private to the toolkit.
//
// Every window object with a screen element has one WindowElement. The element belongs to its outer
// widget and is deleted with it; when the object goes first, `object` is cleared and the widget is
// deleted later, so code on the widget's stack can still look at the element safely.
#pragma once

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/element_owner.h"
#include "toolkit/resource.h"
#include "toolkit/window_types.h"

// The menu bar and popups behind HMENU.
struct MenuElement {
  HWND owner = nullptr;     // the window its items send WM_COMMAND to
  QPointer<QMenuBar> bar;   // set for a menu bar
  QPointer<QMenu> menu;     // set for a popup
  // A bar's popups by position; a popup's own popups (opened from its items) in their order.
  std::vector<std::unique_ptr<MenuElement>> popups;
  // The items made from the template, by position; each action's data is its command number.
  std::vector<QPointer<QAction>> items;
  std::vector<QPointer<QAction>> childItems;  // the MDI children listed at the end of the popup
};

enum class ElementKind { Plain, MdiChild, Frame, MdiClient, Dialog, Control };

struct WindowElement {
  ElementKind kind = ElementKind::Plain;
  ElementOwner* object = nullptr;  // null once the object has gone or for an unbound control
  QPointer<QWidget> outer;         // the widget that is shown, moved and deleted
  QPointer<QWidget> client;        // the client area: where painting and input happen
  QPointer<QMdiSubWindow> subWindow;
  QPointer<QScrollBar> hBar;
  QPointer<QScrollBar> vBar;
  QPointer<QMdiArea> mdiArea;      // for the frame's client
  std::unique_ptr<MenuElement> menu;  // the frame's menu bar, released with the element
  HWND mdiClient = nullptr;        // a frame's client
  int childMenuPos = -1;           // a frame's popup that lists the MDI children
  std::string text;                // the caption or control text, as the program gave it (bytes)
  int id = 0;                      // control id
  QRect place;                     // a template control's place in its dialog, in pixels
  UINT classStyle = 0;             // CS_ bits of the window's class
  std::map<int, HWND> controls;    // a dialog's controls by id (the last one for repeated ids)
  std::map<UINT, QPointer<QTimer>> timers;  // SetTimer's timers by id
  bool destroying = false;
  bool resizing = false;           // WM_SIZE is being answered
};

// The live elements; a handle that is not here is stale and is answered as null.
bool IsLiveElement(HWND window);
void RegisterElement(HWND window, QWidget* owner);
void UnregisterElement(HWND window);
// The element whose widget (or an ancestor of it) is `widget`, or null.
HWND ElementOfWidget(QWidget* widget);
// The widget a child element lives in: the client of a frame or window, or the dialog itself.
QWidget* ContainerOf(HWND window);
// Sets the widget's text (caption of a window, text of a control) from program bytes.
void ShowElementText(HWND window);
// Puts a template's static text at its place, grown about its alignment while its text is wider than
// the place, so that no text is cut off; a text that fits again takes the template's place.
void FitTextToPlace(HWND control);
// Program bytes as a Qt string: UTF-8 when valid, else code page 437.
QString DisplayText(const std::string& bytes);

// Hands a message to the element's object at once. Answers whether a response took it (false: let
// Qt go on with it, or there is no object).
bool DeliverInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same, answering the message's Result (0 without an object).
LRESULT DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The client area of a window with a scroller: paints through WM_PAINT and turns keys, clicks and
// size changes into messages.
class ClientSurface : public QWidget {
 public:
  ClientSurface(HWND windowElement, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Always taken, so that the wheel never reaches the workspace behind the window.
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 public:
  HWND Element() const { return element; }

 private:
  HWND element;
};

// Hands a wheel turn to the window as WM_MOUSEWHEEL (up and down) and WM_MOUSEHWHEEL (across);
// `sideways` turns a vertical wheel into one across, as over a horizontal scroll bar.
void DeliverWheel(HWND window, const QWheelEvent& event, bool sideways);
// The wheel over one of a window's scroll bars scrolls the window as over its client area (across
// over the horizontal bar), instead of moving the bar's thumb alone.
void RouteScrollBarWheel(HWND window, QScrollBar* bar);

// Builds the menu bar of `menuTemplate` into `bar`. Every item sends WM_COMMAND to `owner`; every
// popup sends WM_INITMENUPOPUP to it before it opens, and the popup at the owner's childMenuPos then
// lists the MDI children of the owner's client.
// Items whose command has a key in `accelerators` (may be null) show it.
std::unique_ptr<MenuElement> BuildMenuBar(QMenuBar* bar, const MenuTemplate& menuTemplate, HWND owner,
                                          const AcceleratorTemplate* accelerators);
// A command item of `popup` with `text` (with '&' before its mnemonic) sending `id` to its owner.
QAction* MakeCommandItem(MenuElement& popup, const std::string& text, UINT id);

// The virtual-key code of a Qt key pressed with `modifiers` (the number pad's keys have their own), or 0.
WPARAM VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = {});

// Pixels per four horizontal and eight vertical dialog units: those of an 8 by 16 system font at
// 96 dots per inch, scaled to the screen.
QSize DialogBaseUnits();
