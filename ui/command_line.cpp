/*
 * Turns the program's arguments into one action with its listing or error text, supplies the help
 * and version texts, and makes a listing's path absolute without needing the file to exist.
 */
#include "ui/command_line.h"

#include <filesystem>

#ifndef FYLEX_VERSION
#error "FYLEX_VERSION is defined by the build"
#endif

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  bool haveListing = false;
  for (const std::string& argument : arguments) {
    // Only the first "--" is consumed: `-- --` gives a listing named "--", and `-- -x` one named
    // "-x".
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      // Arguments are judged left to right and the first decisive one returns, so `a --help` gives
      // Help but `a b --help` gives the error about two listings.
      if (argument == "--help" || argument == "-h") return {CommandLine::Action::Help, {}, {}};
      if (argument == "--version") return {CommandLine::Action::Version, {}, {}};
      return {CommandLine::Action::Error, {}, "unknown option '" + argument + "'"};
    }
    if (haveListing) {
      return {CommandLine::Action::Error, {},
              "one listing at a time: '" + line.listing + "' and '" + argument + "' were given"};
    }
    // Refused because an empty listing with Run means that none was given.
    if (argument.empty()) return {CommandLine::Action::Error, {}, "the listing's name is empty"};
    line.listing = argument;
    haveListing = true;
  }
  return line;
}

std::string UsageText() {
  return "Usage: fylex [--] [LISTING]\n"
         "       fylex --help | --version\n"
         "\n"
         "Fylex, a viewer for the file listings of bulletin board systems. With LISTING it\n"
         "starts with that listing open, as File|Open opens it: when its index file (.zvx\n"
         "beside it) is missing or out of date it asks whether to build it.\n"
         "\n"
         "  --help     print this text and exit\n"
         "  --version  print the version and exit\n"
         "  --         end of the options: what follows is the listing\n"
         "\n"
         "Exit status: 0 when the window was closed, 2 for a wrong command line.\n"
         "See also: man fylex, man zvx, and Help|Read me in the viewer.\n";
}

std::string VersionText() { return std::string("fylex ") + FYLEX_VERSION + "\n"; }

std::string AbsoluteListingPath(const std::string& listing) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(listing), error);
  // When the current folder can't be had, the path stays relative instead of an exception being
  // thrown.
  if (error) path = std::filesystem::path(listing);
  // Works on the text alone, so symbolic links aren't followed: "/a/b/../c" becomes "/a/c" even
  // where b is a link.
  path = path.lexically_normal();
  return path.string();
}
