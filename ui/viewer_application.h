// ViewerApplication: the program's application object. Its main window is the ViewerFrame.
//
// Lives on the entry point's stack for the whole run; owns the frame (MainWindow) and deletes it when
// it is destroyed.
#pragma once

#include <string>

#include "toolkit/application.h"
// kApplicationName, the program's name: also the application's name (it captions the toolkit's own
// error boxes).
#include "ui/viewer_frame.h"

class ViewerApplication : public TApplication {
 public:
  ViewerApplication(const std::string& name, int& argc, char** argv);

  // Makes the frame with menu 1001 the main window.
  void InitMainWindow() override;
  void InitInstance() override;
};
