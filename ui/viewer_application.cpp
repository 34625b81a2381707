/*
 * Sets the program's desktop identity and accelerator table, then makes the frame as its main
 * window. A listing from the command line is held until the toolkit's start-up is over, then
 * handed to that frame.
 */
#include "ui/viewer_application.h"

#include <utility>

#include "resources/viewer_icon.h"
#include "toolkit/application.h"

namespace {

// The desktop entry the install rules put in share/applications, without ".desktop".
constexpr const char* kDesktopFileName = "fylex";

}  // namespace

ViewerApplication::ViewerApplication(const std::string& name, int& argc, char** argv,
                                     std::string listing)
    : TApplication(name, argc, argv), startListing(std::move(listing)) {
  SetDesktopIdentity(kDesktopFileName, ViewerIconImages());
  AccelTableId = kFrameAcceleratorsId;
}

void ViewerApplication::InitMainWindow() { MainWindow = new ViewerFrame(kApplicationName, kFrameMenuId); }

void ViewerApplication::InitInstance() {
  TApplication::InitInstance();
  // A nonzero Status means start-up failed, so the frame is not touched.
  if (Status == 0 && !startListing.empty()) {
    static_cast<ViewerFrame*>(MainWindow)->OpenAtStart(startListing);
  }
}
