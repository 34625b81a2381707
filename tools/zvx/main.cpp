// zvx: index, check, search, show and export file listings from the command line, sharing the
// viewer's index files.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/character_set.h"
#include "tools/zvx/standard_output.h"
#include "tools/zvx/zvx_commands.h"

namespace {

// One string made of adjacent literals, printed by both ways of asking for help in Run. Nothing
// ties it to the parser: an option, default or limit changed in the code has to be changed here by
// hand too.
constexpr char kHelp[] =
    "Usage:\n"
    "  zvx index [--small-slices] [--force] [--json] LISTING...\n"
    "      Build and save the index of each listing whose index file is missing or stale\n"
    "      (every one with --force), and print its number of entries.\n"
    "  zvx check [--json] LISTING...\n"
    "      Print the state of each listing's index file: Done (valid), Pending (none) or\n"
    "      Stale (out of date or damaged). With several listings each line is the state,\n"
    "      a tab and the listing. Exit status 1 unless all are Done. An index file that\n"
    "      cannot be read is named on stderr with the reason; for want of descriptors or\n"
    "      memory, or an I/O error, no state is printed for it and the exit status is 2.\n"
    "  zvx search [--small-slices] [-j N] [--offsets | --count] [--json] [--encoding SET]\n"
    "             [--raw] LISTING... TEXT\n"
    "      Search each listing for TEXT, the last argument (1 to 78 characters; the letters\n"
    "      a-z match either case, every other byte only itself) and print one line per entry\n"
    "      that holds it, as it is found: the entry's first line or, with --offsets, the\n"
    "      entry's number, its first and last byte, the match's offset and length, separated\n"
    "      by tabs. With --count, print only the number of entries that hold it. With several\n"
    "      listings each line begins with the listing's path and a colon (with --offsets: the\n"
    "      path and a tab), and --count prints one PATH:COUNT line per listing. A listing that\n"
    "      cannot be searched is reported and the others are searched. Exit status 0 when any\n"
    "      listing has a hit, 1 when none has, 2 when any listing could not be searched.\n"
    "      -j N, --jobs N: search on N threads, each reading its own part of the listing (the\n"
    "      hits come out in the same order); by default as many as the machine has cores, at\n"
    "      most 4. Listings under 4 MB are searched on one thread.\n"
    "  zvx show [--json] [--encoding SET] [--raw] LISTING N...\n"
    "      Print entry N (counted from 0) in full, for each N.\n"
    "  zvx export [--small-slices] [--format jsonl|csv [--spreadsheet-safe]] [--encoding SET]\n"
    "             [--raw] LISTING...\n"
    "      Print every entry of every listing, one record each, as JSON Lines (the default)\n"
    "      or as CSV (RFC 4180: a header row, every text quoted, lines ending in CR LF).\n"
    "      --spreadsheet-safe (with --format csv): a cell that begins with =, +, - or @ gets\n"
    "      a ' before it, so that a spreadsheet shows it as text instead of running it as a\n"
    "      formula; without it every cell holds exactly the listing's text.\n"
    "  zvx --help\n"
    "      Print this text.\n"
    "\n"
    "JSON Lines (--json, export): one JSON object per line, with these fields:\n"
    "  listing      the listing's path as given (UTF-8; other bytes become U+FFFD)\n"
    "  entry        the entry's number, counted from 0\n"
    "  entryStart   the offset of the entry's first byte in the listing\n"
    "  entryEnd     the offset of its last byte; for the last entry the listing's length\n"
    "  matchOffset  (search) the offset of the match's first byte\n"
    "  matchLength  (search) the match's length in bytes\n"
    "  name         the entry's first word: its first line (without colour codes) from the\n"
    "               first non-blank up to the next space or tab\n"
    "  line         the entry's first line, without its line end\n"
    "  text         (show, export) the whole entry, up to the next entry\n"
    "name, line and text are decoded from the listing's character set (code page 437\n"
    "unless --encoding says otherwise) to UTF-8, each CR LF is given as\n"
    "\"\\n\" (a lone CR is kept), and control characters are escaped as JSON requires. CSV\n"
    "records have the fields listing, entry, entryStart, entryEnd, name, line and text,\n"
    "decoded the same way, with every other character as it is. search --count --json\n"
    "prints {\"listing\", \"count\"}; check --json {\"listing\", \"state\"}; index --json\n"
    "{\"listing\", \"entries\", \"upToDate\"}. These field names are stable.\n"
    "\n"
    "--encoding SET (search, show, export): the listing's character set, one of cp437,\n"
    "cp850, cp866, cp1252, latin1 and utf-8. TEXT is then taken as UTF-8 and encoded in\n"
    "SET (a text SET cannot hold is refused, exit status 2), and the lines search and\n"
    "show print are decoded to UTF-8; without it TEXT and those lines are the listing's\n"
    "own bytes. In UTF-8 a byte that is not part of a valid sequence becomes U+FFFD.\n"
    "\n"
    "Colour codes: ANSI escape sequences (ESC '[', parameters, a final byte) and PCBoard's\n"
    "@X with two hex digits. The first lines search prints, the entries show prints and\n"
    "the name, line and text fields leave them out; --raw keeps them as the listing has\n"
    "them. Searches match the listing's bytes, codes included, so a code inside a word\n"
    "splits it.\n"
    "\n"
    "An entry starts at a line whose first '.' stands within its first nine characters,\n"
    "not counting the colour codes the line begins with; lines are read in pieces of at\n"
    "most 79 characters, codes included. The index file lies beside the\n"
    "listing: the listing's file name cut at its first '.' (a hidden name's leading '.'\n"
    "aside) and given the extension .zvx, or with .zvx appended to a name without one.\n"
    "Folder names play no part: /bbs/area.1/FILES.BBS gets /bbs/area.1/FILES.zvx. The\n"
    "viewer names it the same way, so the two share it. A listing in a folder that cannot\n"
    "be written has its index in $XDG_CACHE_HOME/fylex (~/.cache/fylex) under its absolute\n"
    "path instead: /media/cdrom/FILES.BBS gets ~/.cache/fylex/media/cdrom/FILES.zvx, found\n"
    "there again the next time. search, show and export build and\n"
    "save the index first when it is missing or stale, and say so on stderr. --small-slices\n"
    "reads the listing in the viewer's background steps (80 bytes, two entries) instead\n"
    "of 32 KB ones; where a line is longer than 79 characters the index can differ. While\n"
    "a long run goes on, a progress line is kept on stderr if it is a terminal.\n"
    "\n"
    "Exit status: 0 success, 1 as described above, 2 on an error (its message on stderr),\n"
    "a failed write of the output and a lack of memory included.\n";

// The most threads -j accepts.
constexpr int kMostJobs = 256;

// The names --encoding takes, separated by commas.
std::string SetNames() {
  // The right side is built in full before it is appended, so the first name sees an empty list
  // and gets no comma, and each later one brings its own ", " in front. The std::string around the
  // name is what lets + join it to the separator, which is a plain character pointer.
  std::string names;
  for (CharacterSet set : kCharacterSets) names += (names.empty() ? "" : ", ") + std::string(ZvxName(set));
  return names;
}

// Prints the problem straight to stderr, past the buffered results, and returns the exit status,
// so that Run can refuse a command line in one return statement.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "zvx: %s\nTry 'zvx --help'.\n", problem.c_str());
  return kExitError;
}

// Runs the command line; `out` receives the results.
int Run(const std::vector<std::string>& words, StandardOutput& out) {
  // The program's own name is already cut off by main, so an empty vector means a bare "zvx";
  // front() below needs at least one word.
  if (words.empty()) return UsageError("no command given");
  const std::string& command = words.front();
  // Answered before any option is parsed, so whatever follows is ignored: "zvx help index" prints
  // the whole text.
  if (command == "--help" || command == "-h" || command == "help") {
    out.Write(kHelp);
    return kExitSuccess;
  }

  // These three flags say which commands take the options that several commands share. For an
  // unknown command all are false, so "zvx frob --json" is refused for its option inside the loop,
  // while "zvx frob x" gets as far as the unknown command message at the end.
  const bool builds = command == "index" || command == "search" || command == "export";
  const bool decodes = command == "search" || command == "show" || command == "export";
  // export is left out because its records are chosen with --format; --json after it is an unknown
  // option.
  const bool speaksJson = command == "index" || command == "check" || command == "search" || command == "show";
  CommandOptions options;
  // Kept apart from options until the loop ends, since --format may still follow and set the
  // export format.
  bool spreadsheetSafe = false;
  bool optionsEnded = false;
  std::vector<std::string> operands;
  // Starts after the command. Options that take a value as a separate word move i on themselves,
  // so that the value is not parsed again as an option or operand.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    std::string format;
    // Operands and options may be mixed in any order. An empty word and a lone "-" count as
    // operands; any other word with a leading "-" is an option until "--" has been seen, so a
    // search text such as "-x" has to come after "--".
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
    } else if (word == "--") {
      // The "--" itself is dropped, and only the first one: a second is an operand like every word
      // after it.
      optionsEnded = true;
    } else if (word == "--small-slices" && builds) {
      options.slices = kSmallSlices;
    } else if (word == "--force" && command == "index") {
      options.force = true;
    } else if (word == "--offsets" && command == "search") {
      // Shares one field with --count, so the later of the two on the command line wins.
      options.searchOutput = SearchOutput::Offsets;
    } else if (word == "--count" && command == "search") {
      options.searchOutput = SearchOutput::Count;
    } else if ((word == "-j" || word == "--jobs" || word.starts_with("--jobs=") ||
                (word.starts_with("-j") && word.size() > 2)) &&
               command == "search") {
      std::string count;
      // Four spellings end up in count: "-j 4" and "--jobs 4" take the next word, "--jobs=4" and
      // "-j4" the rest of this one. The next word is taken whatever it looks like, so "-j --count"
      // fails as a number and does not turn on counting.
      if (word == "-j" || word == "--jobs") {
        if (i + 1 == words.size()) return UsageError(word + " needs a number of threads");
        count = words[++i];
      } else {
        count = word.substr(word.starts_with("--jobs=") ? std::strlen("--jobs=") : std::strlen("-j"));
      }
      // from_chars stops at the first character that is no digit and reports no error for what it
      // read before, hence the test that it reached the end: "4x" stops after the 4 and is
      // refused. Empty text and numbers too large for the type come back as errors, and 0 and 257
      // parse but fall outside the range.
      const auto [stop, error] = std::from_chars(count.data(), count.data() + count.size(), options.jobs);
      if (error != std::errc() || stop != count.data() + count.size() || options.jobs < 1 ||
          options.jobs > kMostJobs) {
        return UsageError("the number of threads must be 1 to " + std::to_string(kMostJobs) + ", not '" + count + "'");
      }
    } else if ((word == "--encoding" || word.starts_with("--encoding=")) && decodes) {
      std::string name;
      if (word == "--encoding") {
        // Checked before i moves on, so that the word after the last is never read.
        if (i + 1 == words.size()) return UsageError("--encoding needs a character set: " + SetNames());
        name = words[++i];
      } else {
        name = word.substr(std::strlen("--encoding="));
      }
      // An empty result means that no set has this name, and the run ends here, before any listing
      // is opened.
      options.encoding = CharacterSetNamed(name);
      if (!options.encoding) return UsageError("unknown character set " + name + " (" + SetNames() + ")");
    } else if (word == "--raw" && decodes) {
      options.raw = true;
    } else if (word == "--json" && speaksJson) {
      options.json = true;
    } else if ((word == "--format" || word.starts_with("--format=")) && command == "export") {
      if (word == "--format") {
        if (i + 1 == words.size()) return UsageError("--format needs a value: jsonl or csv");
        format = words[++i];
      } else {
        format = word.substr(std::strlen("--format="));
      }
      // Compared exactly, so "CSV" or an empty value is refused. When --format is given twice the
      // later one holds.
      if (format == "jsonl") {
        options.exportFormat = RecordFormat::JsonLines;
      } else if (format == "csv") {
        options.exportFormat = RecordFormat::Csv;
      } else {
        return UsageError("unknown export format " + format + " (jsonl or csv)");
      }
    } else if (word == "--spreadsheet-safe" && command == "export") {
      spreadsheetSafe = true;
    } else if (word == "--help" || word == "-h") {
      // Takes effect when the loop reaches it: "zvx index --help" prints the text, but a bad
      // option standing before it is reported first, and after "--" it is an operand.
      out.Write(kHelp);
      return kExitSuccess;
    } else {
      // Options that belong to another command end here too, such as --force with search, which is
      // why the message names the command.
      return UsageError("unknown option " + word + " for " + command);
    }
  }

  // Settled after the loop so that the two options work in either order. The commands get no
  // separate flag: the choice travels as a format of its own, SpreadsheetCsv in place of Csv.
  if (spreadsheetSafe) {
    if (options.exportFormat != RecordFormat::Csv) return UsageError("--spreadsheet-safe goes with --format csv");
    options.exportFormat = RecordFormat::SpreadsheetCsv;
  }

  if (command == "index" || command == "check" || command == "export") {
    if (operands.empty()) return UsageError("no listing given");
    if (command == "index") return RunIndex(operands, options, out);
    if (command == "check") return RunCheck(operands, options, out);
    return RunExport(operands, options, out);
  }
  if (command == "search") {
    if (operands.size() < 2) return UsageError("search takes one or more listings and a text");
    // Copied, not referenced, because pop_back destroys the last operand. With "zvx search A B
    // word", A and B stay as the listings and "word" is the text.
    const std::string text = operands.back();
    operands.pop_back();
    return RunSearch(operands, text, options, out);
  }
  if (command == "show") {
    if (operands.size() < 2) return UsageError("show takes a listing and at least one entry number");
    // The entry numbers are handed on as they were typed; nothing has checked yet that they are
    // numbers.
    return RunShow(operands[0], std::vector<std::string>(operands.begin() + 1, operands.end()), options, out);
  }
  return UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  // Static: the output's block is large, and it must outlive every use, a lack of memory included.
  static StandardOutput out(STDOUT_FILENO);
  int status;
  try {
    // The vector of words is built inside the try as well, so running out of memory for it is
    // reported like any other shortage.
    status = Run(std::vector<std::string>(argv + 1, argv + argc), out);
  } catch (const std::bad_alloc&) {
    // A fixed text, written without building a string, since memory has just run out. Results
    // gathered before that are still flushed below.
    std::fputs("zvx: out of memory\n", stderr);
    status = kExitError;
  }
  // Results are buffered, so a full disk or closed pipe may show only at this last flush. It is
  // done after errors too, and its failure replaces the status: a search that would have ended
  // with 0 or 1 then ends with kExitError.
  if (!out.Flush()) {
    std::fprintf(stderr, "zvx: write error: %s\n", std::strerror(out.Error()));
    return kExitError;
  }
  return status;
}
