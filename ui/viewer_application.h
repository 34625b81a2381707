// ViewerApplication: the program's application object. Its main window is the ViewerFrame, which
// opens the listing named on the command line once its window is up.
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
  // `listing`, when not empty, is opened at start as File|Open would open it.
  ViewerApplication(const std::string& name, int& argc, char** argv, std::string listing = {});

  // Makes the frame with menu 1001 the main window.
  void InitMainWindow() override;
  // The toolkit's InitInstance; then, with a listing named, asks the shown frame to open it.
  void InitInstance() override;

 private:
  std::string startListing;
};
