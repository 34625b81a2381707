#include "ui/viewer_application.h"

ViewerApplication::ViewerApplication(const std::string& name, int& argc, char** argv)
    : TApplication(name, argc, argv) {}

void ViewerApplication::InitMainWindow() { MainWindow = new ViewerFrame(kApplicationName, kFrameMenuId); }

void ViewerApplication::InitInstance() { TApplication::InitInstance(); }
