// The viewer's entry point: starts the dialog-control library, registers the menu and dialog
// templates and runs the application until its frame closes.
#include "resources/viewer_resources.h"
#include "toolkit/application.h"
#include "ui/viewer_application.h"

int main(int argc, char** argv) {
  (void)BWCCGetVersion();
  RegisterViewerResources();
  ViewerApplication application(kApplicationName, argc, argv);
  application.Run();
  return application.Status;
}
