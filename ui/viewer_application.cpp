#include "ui/viewer_application.h"

#include <utility>

ViewerApplication::ViewerApplication(const std::string& name, int& argc, char** argv,
                                     std::string listing)
    : TApplication(name, argc, argv), startListing(std::move(listing)) {}

void ViewerApplication::InitMainWindow() { MainWindow = new ViewerFrame(kApplicationName, kFrameMenuId); }

void ViewerApplication::InitInstance() {
  TApplication::InitInstance();
  if (Status == 0 && !startListing.empty()) {
    static_cast<ViewerFrame*>(MainWindow)->OpenAtStart(startListing);
  }
}
