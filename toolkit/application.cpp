// TApplication: the main window, the message loop, modal dialogs and window creation with the
// toolkit's own error reports.
#include "toolkit/application.h"

#include "toolkit/accelerators.h"
#include "toolkit/dialog.h"
#include "toolkit/message_box.h"
#include "toolkit/platform.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

TApplication*& CurrentApplication() {
  static TApplication* application = nullptr;
  return application;
}

// Without an application object the caption falls back to "Error".
void ReportError(HWND owner, const std::string& text) {
  TApplication* application = GetApplicationObject();
  BWCCMessageBox(owner, text, application != nullptr ? application->Name : std::string("Error"),
                 MB_OK | MB_ICONSTOP);
}

}  // namespace

TApplication* GetApplicationObject() { return CurrentApplication(); }

void SetDesktopIdentity(const std::string& desktopFileName, const std::vector<std::string_view>& iconImages) {
  SetWindowIdentity(desktopFileName, iconImages);
}

unsigned BWCCGetVersion() { return 0x0200; }

TApplication::TApplication(const std::string& name, int& argc, char** argv) : Name(name) {
  // The window system has to be running before any window is made, so it starts first.
  StartWindowSystem(argc, argv);
  SetApplicationName(name);
  CurrentApplication() = this;
}

TApplication::~TApplication() {
  // The main window goes while this object is still the current application, so code run by its
  // destruction can still reach it.
  delete MainWindow;
  MainWindow = nullptr;
  // A newer application may have taken the slot; it is cleared only if it still points here.
  if (CurrentApplication() == this) CurrentApplication() = nullptr;
}

void TApplication::InitMainWindow() { MainWindow = new TWindow(nullptr, Name); }

void TApplication::InitInstance() {
  InitMainWindow();
  // Marked before Create, so the flag already holds for whatever creation sets off.
  if (MainWindow != nullptr) MainWindow->heldByApplication = true;
  if (MainWindow == nullptr || !MainWindow->Create()) {
    Status = EM_INVALIDMAINWINDOW;
    ReportError(nullptr, "The main window could not be created.");
    return;
  }
  // Needs the handle Create made, and comes before showing so that the keys work from the first
  // input.
  if (AccelTableId != 0) SetAcceleratorTable(MainWindow->HWindow, AccelTableId);
  ShowWindow(MainWindow->HWindow, SW_SHOW);
}

void TApplication::Run() {
  InitInstance();
  // InitInstance has already reported the failure, so the loop is just skipped.
  if (Status != 0) return;
  // The loop ends once the main window's element is gone.
  while (MainWindow != nullptr && IsWindow(MainWindow->HWindow)) ProcessEvents(true);
  FlushDeferredDeletions();
}

int TApplication::ExecDialog(std::unique_ptr<TDialog> dialog) {
  // A missing dialog, or one whose Status is already nonzero, counts as cancelled and is not
  // reported here.
  if (dialog == nullptr || dialog->Status != 0) return IDCANCEL;
  const int result = dialog->Execute();
  // A negative result means creation failed. The owner's handle is read before the dialog is
  // destroyed, and the dialog is gone before the message box opens; the caller still gets the
  // negative value.
  if (result < 0) {
    HWND owner = dialog->Parent != nullptr ? dialog->Parent->HWindow : nullptr;
    dialog.reset();
    ReportError(owner, "The dialog box could not be created.");
  }
  return result;
}

TWindow* TApplication::MakeWindow(std::unique_ptr<TWindow> window) {
  if (window == nullptr) return nullptr;
  // A window that is made belongs to its parent in the window tree from then on.
  if (window->Create()) return window.release();
  // The owner and the title are copied out first, because the window is destroyed before the
  // report is shown.
  HWND owner = window->Parent != nullptr ? window->Parent->HWindow : nullptr;
  std::string text = "The window";
  if (!window->Title.empty()) text += " \"" + window->Title + "\"";
  text += " could not be created.";
  window.reset();
  ReportError(owner, text);
  return nullptr;
}
