// TApplication: the program's one application object: makes the main window, runs the message loop,
// runs modal dialogs and creates windows with error reporting.
//
// Lives on the entry point's stack for the whole run. Owns the main window (MainWindow) and deletes it
// when it is destroyed. Only one exists at a time; the toolkit's functions find it through
// GetApplicationObject.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/window.h"

class TDialog;

class TApplication {
 public:
  // `name` is copied and captions the toolkit's own error boxes. argc/argv are handed to the window
  // system and not used otherwise.
  TApplication(const std::string& name, int& argc, char** argv);
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  virtual ~TApplication();

  // InitInstance, then the message loop until the main window is gone; sets Status.
  void Run();
  // Calls InitMainWindow, creates the main window and shows it; a failure sets Status to
  // EM_INVALIDMAINWINDOW after an error box.
  virtual void InitInstance();
  // Makes MainWindow; the default makes a plain window titled with the name.
  virtual void InitMainWindow();

  // Runs `dialog` modally with its owner disabled, deletes it and answers its end code: IDCANCEL at
  // once for a null or invalid dialog (Status non-zero), a negative EM_ code after an error box when
  // its element cannot be made.
  int ExecDialog(std::unique_ptr<TDialog> dialog);
  // Creates `window`'s element and answers the window, which its parent in the window tree (or, for
  // a main window, the application) owns from then on; or reports the failure in an error box,
  // deletes the object and answers null.
  TWindow* MakeWindow(std::unique_ptr<TWindow> window);

  const std::string& GetName() const { return Name; }

  std::string Name;
  TWindow* MainWindow = nullptr;  // owned
  // The accelerator table of the main window (see accelerators.h), or 0 for none. Set before
  // InitInstance: the main window's menu shows its keys.
  int AccelTableId = 0;
  int Status = 0;
};

TApplication* GetApplicationObject();

// How the desktop knows the program's windows: `desktopFileName` names its desktop entry (without
// ".desktop"), and `iconImages` (PNG files of one drawing at several sizes, read at once) is the icon
// of every window that has none of its own. REQUIRES: the application object exists.
void SetDesktopIdentity(const std::string& desktopFileName, const std::vector<std::string_view>& iconImages);

// Where no display can be had (none is named for the window system chosen, or the one named cannot
// be reached), making the application object says so on stderr ("NAME: cannot open a display
// (REASON); run it on a desktop or under xvfb-run") and ends the program with status 2.

// The start-up call into the dialog-control library; answers its version.
unsigned BWCCGetVersion();
