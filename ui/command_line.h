// The viewer's command line: `fylex [--] [LISTING]`, `fylex --help`, `fylex --version`.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::string listing;  // with Run: the listing to open at start, as given (bytes); empty for none
  std::string error;    // with Error: what was wrong, for a line on stderr
};

// Reads the arguments after the program's name. "--" ends the options; any other argument that
// starts with '-' (besides "-" alone) is an unknown option, and a second listing is an error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The texts printed for --help and --version (each ends with a line end).
std::string UsageText();
std::string VersionText();

// `listing` made absolute against the current folder, its "." and ".." parts resolved as the file
// dialog resolves a choice; the bytes are kept as they are (they need not be UTF-8).
std::string AbsoluteListingPath(const std::string& listing);
