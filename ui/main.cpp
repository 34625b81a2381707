// The viewer's entry point: reads the command line (--help and --version need no display), starts
// the dialog-control library, registers the menu and dialog templates and runs the application
// until its frame closes, with the listing named on the command line opened at start.
#include <cstdio>
#include <string>
#include <vector>

#include "resources/viewer_resources.h"
#include "toolkit/application.h"
#include "ui/command_line.h"
#include "ui/viewer_application.h"

namespace {

constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Error:
      std::fprintf(stderr, "fylex: %s\nUsage: fylex [--] [LISTING]; 'fylex --help' says more.\n",
                   line.error.c_str());
      return kExitUsage;
    case CommandLine::Action::Run:
      break;
  }

  (void)BWCCGetVersion();
  RegisterViewerResources();
  // The window system sees only the program's name: the arguments were the viewer's own.
  int windowSystemArgc = 1;
  ViewerApplication application(kApplicationName, windowSystemArgc, argv,
                                line.listing.empty() ? std::string() : AbsoluteListingPath(line.listing));
  application.Run();
  return application.Status;
}
