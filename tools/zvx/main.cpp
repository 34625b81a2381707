// zvx: index, check, search and show file listings from the command line, sharing the viewer's
// index files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zvx/zvx_commands.h"

namespace {

constexpr char kHelp[] =
    "Usage:\n"
    "  zvx index [--small-slices] [--force] LISTING...\n"
    "      Build and save the index of each listing whose index file is missing or stale\n"
    "      (every one with --force), and print its number of entries.\n"
    "  zvx check LISTING...\n"
    "      Print the state of each listing's index file: Done (valid), Pending (none) or\n"
    "      Stale (out of date or damaged). With several listings each line is the state,\n"
    "      a tab and the listing. Exit status 1 unless all are Done.\n"
    "  zvx search [--small-slices] [--offsets | --count] LISTING TEXT\n"
    "      Search the listing for TEXT (1 to 78 characters; the letters a-z match either\n"
    "      case, every other byte only itself) and print one line per entry that holds it:\n"
    "      the entry's first line or, with --offsets, the entry's number, its first and\n"
    "      last byte, the match's offset and length, separated by tabs. With --count, print\n"
    "      only the number of entries that hold it. Exit status 1 when there is no hit.\n"
    "  zvx show LISTING N...\n"
    "      Print entry N (counted from 0) in full, for each N.\n"
    "  zvx --help\n"
    "      Print this text.\n"
    "\n"
    "An entry starts at a line whose first '.' stands within its first nine characters;\n"
    "lines are read in pieces of at most 79 characters. The index file lies beside the\n"
    "listing: the listing's file name cut at its first '.' (a hidden name's leading '.'\n"
    "aside) and given the extension .zvx, or with .zvx appended to a name without one.\n"
    "Folder names play no part: /bbs/area.1/FILES.BBS gets /bbs/area.1/FILES.zvx. The\n"
    "viewer names it the same way, so the two share it. search and show build and save\n"
    "the index first when it is missing or stale, and say so on stderr. --small-slices\n"
    "reads the listing in the viewer's background steps (80 bytes, two entries) instead\n"
    "of 32 KB ones; where a line is longer than 79 characters the index can differ. While\n"
    "a long run goes on, a progress line is kept on stderr if it is a terminal.\n"
    "\n"
    "Exit status: 0 success, 1 as described above, 2 on an error (its message on stderr).\n";

int UsageError(const char* problem) {
  std::fprintf(stderr, "zvx: %s\nTry 'zvx --help'.\n", problem);
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) return UsageError("no command given");
  const std::string command = words.front();
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return kExitSuccess;
  }

  bool smallSlices = false;
  bool force = false;
  SearchOutput output = SearchOutput::FirstLines;
  bool optionsEnded = false;
  std::vector<std::string> operands;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--small-slices" && (command == "index" || command == "search")) {
      smallSlices = true;
    } else if (word == "--force" && command == "index") {
      force = true;
    } else if (word == "--offsets" && command == "search") {
      output = SearchOutput::Offsets;
    } else if (word == "--count" && command == "search") {
      output = SearchOutput::Count;
    } else if (word == "--help" || word == "-h") {
      std::fputs(kHelp, stdout);
      return kExitSuccess;
    } else {
      return UsageError(("unknown option " + word + " for " + command).c_str());
    }
  }

  int status;
  if (command == "index" || command == "check") {
    if (operands.empty()) return UsageError("no listing given");
    status = command == "index" ? RunIndex(operands, smallSlices, force) : RunCheck(operands);
  } else if (command == "search") {
    if (operands.size() != 2) return UsageError("search takes a listing and a text");
    status = RunSearch(operands[0], operands[1], smallSlices, output);
  } else if (command == "show") {
    if (operands.size() < 2) return UsageError("show takes a listing and at least one entry number");
    status = RunShow(operands[0], std::vector<std::string>(operands.begin() + 1, operands.end()));
  } else {
    return UsageError(("unknown command " + command).c_str());
  }
  if (std::fflush(stdout) != 0 && status == kExitSuccess) {
    std::fprintf(stderr, "zvx: cannot write the output: %s\n", std::strerror(errno));
    return kExitError;
  }
  return status;
}
