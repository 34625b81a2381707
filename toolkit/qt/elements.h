// The screen elements behind the toolkit's handles, on Qt Widgets. Private to the toolkit.
//
// Every window object with a screen element has one WindowElement. The element belongs to its outer
// widget and is deleted with it; when the object goes first, `object` is cleared and the widget is
// deleted later, so code on the widget's stack can still look at the element safely.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFont>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "toolkit/window.h"
#include "toolkit/qt/menu_element.h"

enum class ElementKind { Plain, MdiChild, Frame, MdiClient, Dialog, Control };

struct WindowElement {
  ElementKind kind = ElementKind::Plain;
  TWindow* object = nullptr;       // null once the object has gone or for an unbound control
  QPointer<QWidget> outer;         // the widget that is shown, moved and deleted
  QPointer<QWidget> client;        // the client area: where painting and input happen
  QPointer<QMdiSubWindow> subWindow;
  QPointer<QScrollBar> hBar;
  QPointer<QScrollBar> vBar;
  QPointer<QMdiArea> mdiArea;      // for the frame's client
  std::unique_ptr<MenuElement> menu;  // the frame's menu bar, released with the element
  std::string text;                // the caption or control text, as the program gave it (bytes)
  int id = 0;                      // control id
  UINT classStyle = 0;             // CS_ bits of the window's class
  std::map<int, HWND> controls;    // a dialog's controls by id (the last one for repeated ids)
  bool destroying = false;
  bool resizing = false;           // WM_SIZE is being answered

  QTimer* autoScrollTimer = nullptr;
};

// Whether `window` has a live control with `id`.
bool HasControl(HWND window, int id);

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
// Program bytes as a Qt string: UTF-8 when valid, else code page 437.
QString DisplayText(const std::string& bytes);

// Translates one widget's input into messages for the element's window. Answers whether a response
// took it (false: let Qt go on with it).
bool DeliverInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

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
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  HWND element;
};

// Builds the element of an MDI child (scroll bars per style) in the frame's client area.
HWND MakeMdiChildElement(TWindow* window, TMDIFrame* frame, bool withSurface);
// The QMdiArea of a frame's client, or null.
QMdiArea* MdiAreaOf(TMDIFrame* frame);

// The virtual-key code of a Qt key, or 0.
WPARAM VirtualKeyOf(int qtKey);

// The stock fixed-pitch font and the dialog font.
const QFont& OemFixedFont();
const QFont& DialogFont();
// Pixels per four horizontal and eight vertical dialog units: those of an 8 by 16 system font at
// 96 dots per inch, scaled to the screen.
QSize DialogBaseUnits();

// The default processing the window system gives `msg` for the element's kind.
void ElementDefault(TWindow* window, TMessage& msg);

// Ends the auto-scroll timer of an element.
void StopAutoScroll(HWND window);
