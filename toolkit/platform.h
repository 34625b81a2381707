// The calls through which the toolkit's window, dialog, MDI and application logic reach the window
// system: making, binding, showing and destroying screen elements, their default processing, and
// the event loop. Private to the toolkit; implemented on Qt in platform.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/element_owner.h"
#include "toolkit/resource.h"
#include "toolkit/window_types.h"

// Each Create...Element call answers the new element, bound to `owner`, or null when it cannot be
// made. The element takes its text from `title` and its place from owner->Attr where it has one.

// A plain window: a top-level window (null `parent`) or a child of `parent`'s client area.
HWND CreatePlainElement(ElementOwner* owner, HWND parent, const std::string& title, UINT classStyle);
// An MDI child in the area of the frame's `client`, with scroll bars per owner->Attr.Style; with
// `withSurface` its client area is a painting surface, else the caller puts one in (see
// common_dialogs.cpp).
HWND CreateMdiChildElement(ElementOwner* owner, HWND client, const std::string& title,
                           UINT classStyle, bool withSurface);
// A frame window with the menu bar of `menuTemplate`, its items showing their keys in `accelerators`
// (may be null).
HWND CreateFrameElement(ElementOwner* owner, const std::string& title, const MenuTemplate& menuTemplate,
                        const AcceleratorTemplate* accelerators);
// The MDI client area of `frame`.
HWND CreateMdiClientElement(ElementOwner* owner, HWND frame);
// Makes the frame's popup at `position` list the MDI children of its client when it opens.
void SetChildMenu(HWND frame, int position);
BOOL IsMdiChild(HWND window);

// A dialog window built from `dialogTemplate`, owned by `ownerWindow`'s top-level window (if any),
// with the template's controls made but not bound.
HWND CreateDialogElement(ElementOwner* owner, HWND ownerWindow, const DialogTemplate& dialogTemplate,
                         const std::string& title);
// A dialog window captioned `title` with a list of `items` under the label `prompt`, the one at
// `selected` chosen, and the buttons OK (control IDOK, taken too by Enter and a double-click on an
// item) and Cancel (control IDCANCEL, and Escape); both reach the dialog as WM_COMMAND.
HWND CreateListDialogElement(ElementOwner* owner, HWND ownerWindow, const std::string& title,
                             const std::string& prompt, const std::vector<std::string>& items, int selected);
// The place of the item chosen in a list dialog, or -1; SetListDialogSelection chooses one.
int GetListDialogSelection(HWND dialog);
void SetListDialogSelection(HWND dialog, int place);
// A dialog window captioned `title` for the choice of a font: the list of `faces` under "&Font:" and
// the list of `sizes` (in points) under "&Size:", the ones at `selectedFace` and `selectedSize`
// chosen, a sample line shown in the face and size chosen, and the buttons OK (control IDOK, taken
// too by Enter and a double-click on an item) and Cancel (control IDCANCEL, and Escape).
HWND CreateFontDialogElement(ElementOwner* owner, HWND ownerWindow, const std::string& title,
                             const std::vector<std::string>& faces, int selectedFace,
                             const std::vector<int>& sizes, int selectedSize);
// The list of a font dialog: its faces or its sizes.
enum class FontDialogList { Faces, Sizes };
// The place of the item chosen in one of a font dialog's lists, or -1; SetFontDialogSelection
// chooses one.
int GetFontDialogSelection(HWND dialog, FontDialogList list);
void SetFontDialogSelection(HWND dialog, FontDialogList list, int place);
// The face and size a font dialog's sample line is shown in.
void GetFontDialogSample(HWND dialog, std::string* face, int* pointSize);
// Binds `owner` to `dialog`'s template control `id` and leaves the control's text in `text`; null
// when there is no such control or it is bound already.
HWND BindDialogControl(ElementOwner* owner, HWND dialog, int id, std::string& text);
// Forgets the dialog's template controls that no object was bound to.
void ReleaseDialogControls(HWND dialog);
// A push button made at run time in `dialog`, at owner->Attr's place; clicks reach the dialog as
// WM_COMMAND with the button's id and BN_CLICKED. A default button takes the focus.
HWND CreateButtonElement(ElementOwner* owner, HWND dialog, int id, const std::string& text,
                         bool isDefault);
// An edit control's limit (`textLength` - 1 characters, none when 1 or less) and its text, in
// UTF-8, kept in step with what is typed.
void LimitEditText(HWND edit, int textLength);
std::string GetEditText(HWND edit);
void SetEditText(HWND edit, const std::string& text);
// Selects the characters from `start` to before `end` of an edit control (-1: to its end), as
// EM_SETSEL does; GetEditSelection answers them.
void SetEditSelection(HWND edit, int start, int end);
void GetEditSelection(HWND edit, int* start, int* end);
// Up and Down in the edit control step through `texts` (the most recent first): Up to the next older
// one, Down back to the next newer and at last to what was there before Up; each shown selected. An
// edit control that shows the first of them already stands at it.
void SetEditHistory(HWND edit, const std::vector<std::string>& texts);

// The object bound to the element, or null (a stale handle, an unbound control).
ElementOwner* GetElementOwner(HWND window);
// Whether the element is of a kind TWindow::Create shows when its style says WS_VISIBLE: an MDI
// child, a control or a plain window. Frames and dialogs are shown by the application and by
// Execute; an MDI client shows with its frame.
BOOL IsShownOnCreation(HWND window);
// Destroys the element: the object is no longer told anything, the widget goes when it is safe.
void DestroyElement(HWND window);
// The window system's default processing of `msg` for the element's kind (WM_CLOSE excepted: the
// window object answers it). Sets msg.ReachedDefault when nothing was done.
void DefWindowProc(HWND window, TMessage& msg);

// Makes `dialog` application-modal, shows it and gives it the activation.
void BeginModal(HWND dialog);
// Handles the pending events once, after waiting for one when `wait`; answers whether there were any.
bool ProcessEvents(bool wait);
// Wakes an event loop waiting in ProcessEvents.
void WakeEventLoop();
// Deletes the widgets whose deletion was put off.
void FlushDeferredDeletions();
void SetApplicationName(const std::string& name);
// The desktop entry's name and the icon (PNG images) of every window without one of its own.
void SetWindowIdentity(const std::string& desktopFileName, const std::vector<std::string_view>& iconImages);
