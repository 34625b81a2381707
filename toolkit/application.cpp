// TApplication on QApplication: the main window, the message loop, modal dialogs and window creation
// with the toolkit's own error reports.
#include "toolkit/application.h"

#include <QApplication>
#include <QEventLoop>

#include "toolkit/common_dialogs.h"
#include "toolkit/dialog.h"
#include "toolkit/qt/elements.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

TApplication*& CurrentApplication() {
  static TApplication* application = nullptr;
  return application;
}

// Qt keeps the argument vector it was started with for its whole life.
int gArgc = 1;
char gProgram[] = "fylex";
char* gArgv[] = {gProgram, nullptr};

void ReportError(HWND owner, const std::string& text) {
  TApplication* application = GetApplicationObject();
  BWCCMessageBox(owner, text, application != nullptr ? application->Name : std::string("Error"),
                 MB_OK | MB_ICONSTOP);
}

}  // namespace

void StartWindowSystem(int& argc, char** argv) {
  if (QCoreApplication::instance() != nullptr) return;
  if (argc > 0 && argv != nullptr) {
    new QApplication(argc, argv);
  } else {
    new QApplication(gArgc, gArgv);
  }
  QApplication::setQuitOnLastWindowClosed(false);
}

TApplication* GetApplicationObject() { return CurrentApplication(); }

unsigned BWCCGetVersion() { return 0x0200; }

TApplication::TApplication(const std::string& name, int& argc, char** argv) : Name(name) {
  StartWindowSystem(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(name));
  CurrentApplication() = this;
}

TApplication::~TApplication() {
  delete MainWindow;
  MainWindow = nullptr;
  if (CurrentApplication() == this) CurrentApplication() = nullptr;
}

void TApplication::InitMainWindow() { MainWindow = new TWindow(nullptr, Name); }

void TApplication::InitInstance() {
  InitMainWindow();
  if (MainWindow == nullptr || !MainWindow->Create()) {
    Status = EM_INVALIDMAINWINDOW;
    ReportError(nullptr, "The main window could not be created.");
    return;
  }
  if (IsLiveElement(MainWindow->HWindow) && MainWindow->HWindow->outer) {
    MainWindow->HWindow->outer->show();
  }
}

void TApplication::Run() {
  InitInstance();
  if (Status != 0) return;
  QEventLoop loop;
  // The loop ends once the main window's element is gone.
  while (MainWindow != nullptr && IsLiveElement(MainWindow->HWindow)) {
    loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int TApplication::ExecDialog(TDialog* dialog) {
  if (dialog == nullptr) return IDCANCEL;
  if (dialog->Status != 0) {
    delete dialog;
    return IDCANCEL;
  }
  const int result = dialog->Execute();
  if (result < 0) {
    HWND owner = dialog->Parent != nullptr ? dialog->Parent->HWindow : nullptr;
    delete dialog;
    ReportError(owner, "The dialog box could not be created.");
    return result;
  }
  delete dialog;
  return result;
}

TWindow* TApplication::MakeWindow(TWindow* window) {
  if (window == nullptr) return nullptr;
  if (window->Create()) return window;
  HWND owner = window->Parent != nullptr ? window->Parent->HWindow : nullptr;
  std::string text = "The window";
  if (!window->Title.empty()) text += " \"" + window->Title + "\"";
  text += " could not be created.";
  delete window;
  ReportError(owner, text);
  return nullptr;
}
