// TDialog and its controls: a dialog window built from a template of resource.h, and the control
// objects that bind to the template's controls by id or are made at run time.
//
// A control object belongs to its dialog (a child in the window tree) and is deleted with it.
#pragma once

#include <string>

#include "toolkit/window.h"

class TDialog : public TWindow {
 public:
  // The template `resourceId` (see resource.h).
  TDialog(TWindow* parent, int resourceId);
  ~TDialog() override;

  // Runs the dialog modally (owner disabled) until CloseWindow ends it; answers the end code. Used by
  // TApplication::ExecDialog, which also deletes the object.
  int Execute();
  // Ends a modal dialog with `returnValue` (IDOK, IDCANCEL or any other code).
  virtual void CloseWindow(int returnValue);
  // Ends with IDOK when CanClose agrees.
  void CloseWindow() override;
  void Destroy() override;

  // The toolkit's responses to controls 1 and 2: end with IDOK (after CanClose) or IDCANCEL.
  virtual void Ok(TMessage& msg);
  virtual void Cancel(TMessage& msg);

  const char* GetClassName() override { return "BorDlg"; }
  // The system Close ends the dialog as control 2 (IDCANCEL) would.
  void DefWndProc(TMessage& msg) override;

  bool IsModal() const { return modal; }
  int ResourceId;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  HWND CreateElement() override;

 private:
  friend struct DialogLoop;
  bool modal = false;
  bool ended = false;
  int endCode = IDCANCEL;
};

// A control of a dialog: from the template (`resourceId`) or made at run time (with Attr set).
class TControl : public TWindow {
 public:
  TControl(TWindow* parent, int resourceId);
  TControl(TWindow* parent, int id, const std::string& title, int x, int y, int w, int h);
  int GetId() const { return Attr.Id; }
  // A control closes at once, without asking: its element is destroyed and its object deleted.
  void CloseWindow() override;
  bool IsFromResource() const { return fromResource; }

 protected:
  bool fromResource;
};

// A "BorBtn" push button. Its click reaches the dialog as WM_COMMAND with its id and BN_CLICKED.
class TBButton : public TControl {
 public:
  TBButton(TWindow* parent, int resourceId);
  TBButton(TWindow* parent, int id, const std::string& text, int x, int y, int w, int h,
           bool isDefault);
  const char* GetClassName() override { return "BorBtn"; }
  bool IsDefault;

 protected:
  HWND CreateElement() override;
};

// A static text of the template; SetWindowText changes what it shows.
class TBStatic : public TControl {
 public:
  TBStatic(TWindow* parent, int resourceId, int textLength);
  const char* GetClassName() override { return "BorStatic"; }
  int TextLength;

 protected:
  HWND CreateElement() override;
};

// An edit control of a template; takes at most TextLength - 1 characters.
class TEdit : public TControl {
 public:
  TEdit(TWindow* parent, int resourceId, int textLength);
  const char* GetClassName() override { return "Edit"; }
  // The text, in UTF-8.
  std::string GetText() const;
  void SetText(const std::string& text);
  // The characters selected, from `start` to before `end`; the caret's place for both when none are.
  void GetSelection(int& start, int& end) const;
  int TextLength;

 protected:
  HWND CreateElement() override;
};
