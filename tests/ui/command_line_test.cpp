// The viewer's command line: what it accepts and refuses, the listing named on it opened at start as
// File|Open opens one, the file dialog starting in the folder of the listing opened last, and where
// Help|Read me finds README.TXT.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "engine/listing_index.h"
#include "tests/ui/shell_test_support.h"
#include "tests/ui/windows_test_support.h"
#include "toolkit/system.h"
#include "ui/command_line.h"
#include "ui/entry_list_window.h"

namespace shell_test {
namespace {

// Every row goes through ParseCommandLine and is compared in action, listing and error text. The
// rows fix the order of precedence: "--" ends the options, so the "--help" after it is a file
// name; a lone "-" is a file name too; and --version wins even after a listing has been named.
TEST(CommandLineTest, TakesOneListingHelpOrVersionAndRefusesTheRest) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string listing;
    std::string errorNames;  // a part of the error text
  };
  // A name that is not valid UTF-8, such as the one with the byte E9, has to come through
  // unchanged, because it is handed to the file system as bytes.
  const std::vector<Case> cases = {
      {{}, Action::Run, "", ""},
      {{"FILES.BBS"}, Action::Run, "FILES.BBS", ""},
      {{"/srv/bbs/area 1/files.txt"}, Action::Run, "/srv/bbs/area 1/files.txt", ""},
      {{"caf\xE9.txt"}, Action::Run, "caf\xE9.txt", ""},
      {{"-"}, Action::Run, "-", ""},
      {{"--", "-new.txt"}, Action::Run, "-new.txt", ""},
      {{"--", "--help"}, Action::Run, "--help", ""},
      {{"--help"}, Action::Help, "", ""},
      {{"-h"}, Action::Help, "", ""},
      {{"--version"}, Action::Version, "", ""},
      {{"files.txt", "--version"}, Action::Version, "", ""},
      {{"--bogus"}, Action::Error, "", "unknown option '--bogus'"},
      {{"-platform", "offscreen"}, Action::Error, "", "unknown option '-platform'"},
      {{"one.txt", "two.txt"}, Action::Error, "", "'one.txt' and 'two.txt'"},
      {{"--", "one.txt", "two.txt"}, Action::Error, "", "one listing at a time"},
      {{""}, Action::Error, "", "empty"},
  };
  for (const Case& c : cases) {
    // Brackets around each argument keep an empty one visible in a failure message, where it shows
    // as [].
    std::string trace;
    for (const std::string& argument : c.arguments) trace += "[" + argument + "] ";
    SCOPED_TRACE(trace);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    // Checked for the other actions as well: "files.txt --version" must leave the listing empty,
    // although a name was given.
    EXPECT_EQ(line.listing, c.listing);
    if (c.action == Action::Error) {
      // Only a part of the text is compared, so the wording around it may change; the whole text
      // is printed on failure.
      EXPECT_NE(line.error.find(c.errorNames), std::string::npos) << line.error;
    } else {
      EXPECT_EQ(line.error, "");
    }
  }
}

TEST(CommandLineTest, UsageNamesEveryOptionAndVersionNamesTheProgram) {
  const std::string usage = UsageText();
  // The two blanks in "--  " make it match the description of "--" itself. "--help" has a letter
  // after the dashes and the "[--]" of the usage line a bracket, so neither can satisfy it.
  for (const char* part : {"Usage: fylex [--] [LISTING]", "--help", "--version", "--  "}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // rfind with position 0 can match at the very start alone, which makes this a test for a prefix.
  EXPECT_EQ(VersionText().rfind("fylex ", 0), 0u);
  EXPECT_EQ(VersionText().back(), '\n');
}

TEST(CommandLineTest, ListingPathIsMadeAbsoluteWithItsBytesKept) {
  const std::string current = std::filesystem::current_path().string();
  struct Case {
    std::string given, expected;
  };
  // The second row is resolved by its text: "lists" and the ".." after it cancel out, though the
  // test creates no such folder. Doubled slashes and "./" drop out as well, while bytes that form
  // no valid UTF-8 stay as given.
  for (const Case& c : {Case{"files.txt", current + "/files.txt"},
                        Case{"./lists/../files.txt", current + "/files.txt"},
                        Case{"/srv//bbs/./x.bbs", "/srv/bbs/x.bbs"},
                        Case{"/srv/caf\xE9/\xFF\xFE.txt", "/srv/caf\xE9/\xFF\xFE.txt"}}) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(AbsoluteListingPath(c.given), c.expected);
  }
}

// The first half checks how the installed path is derived from the program's path, with no files
// needed. The second half puts real files in a temporary tree to see which of the two places
// FindReadme picks.
TEST(ReadmeLookupTest, BesideTheProgramThenInTheInstalledDocumentation) {
  struct Case {
    const char* module;
    const char* installed;
  };
  // The program's name and the folder holding it are replaced by share/doc/fylex, so
  // /usr/bin/fylex leads to /usr/share/doc/fylex. A program in the root has no folder to go up
  // from and stays there; a bare name gives a path relative to the current folder.
  for (const Case& c : {Case{"/usr/bin/fylex", "/usr/share/doc/fylex/README.TXT"},
                        Case{"/opt/fy.lex/bin/fylex", "/opt/fy.lex/share/doc/fylex/README.TXT"},
                        Case{"/fylex", "/share/doc/fylex/README.TXT"},
                        Case{"fylex", "../share/doc/fylex/README.TXT"}}) {
    SCOPED_TRACE(c.module);
    EXPECT_EQ(InstalledReadmePathFor(c.module), c.installed);
  }

  TempDir tree;
  const std::string module = tree.File("bin/fylex");
  const std::string beside = tree.File("bin/README.TXT");
  const std::string installed = tree.File("share/doc/fylex/README.TXT");
  // Both folders have to exist before the loop writes files into them.
  std::filesystem::create_directories(tree.File("bin"));
  std::filesystem::create_directories(tree.File("share/doc/fylex"));
  // Ties the file the layouts create to the path the lookup derives. If the two differed, the
  // layouts below would test a place where nothing is looked for.
  ASSERT_EQ(InstalledReadmePathFor(module), installed);
  struct Layout {
    const char* name;
    bool besideExists, installedExists;
    std::string found;
  };
  for (const Layout& layout : {Layout{"neither", false, false, ""},
                               Layout{"installed only", false, true, installed},
                               Layout{"beside only", true, false, beside},
                               Layout{"both: the build tree's wins", true, true, beside}}) {
    SCOPED_TRACE(layout.name);
    // Each layout starts from an empty tree, as the one before may have left files. Removing a
    // file that does not exist is no error, so the first round passes here too.
    std::filesystem::remove(beside);
    std::filesystem::remove(installed);
    if (layout.besideExists) WriteFile(beside, "beside");
    if (layout.installedExists) WriteFile(installed, "installed");
    EXPECT_EQ(FindReadme(module), layout.found);
  }
}

class StartListingTest : public ShellTest {
 protected:
  // Replaces the fixture's application by one started with `listing` named on its command line,
  // and lets its message loop run until the open is over.
  void StartWith(const std::string& listing) {
    // The old application goes first; frame pointed at its main window and is cleared with it, and
    // events still pending are handled before a second application exists.
    application.reset();
    frame = nullptr;
    ProcessPendingEvents();
    // Static, so that it outlives this call, as the application constructed with it does.
    static int argc = 0;
    application = std::make_unique<ViewerApplication>(kApplicationName, argc, nullptr, listing);
    // Cleared until InitInstance has made the new main window, so that the script does not hold
    // the old one meanwhile.
    script->frame = nullptr;
    application->InitInstance();
    ASSERT_EQ(application->Status, 0);
    frame = static_cast<ViewerFrame*>(application->MainWindow);
    script->frame = frame;
    EXPECT_TRUE(Children().empty()) << "the listing is opened from the message loop";
    ProcessPendingEvents();
  }
  // The rows of the list window as drawn, by row number, each without its trailing blanks.
  std::map<std::int32_t, std::string> DrawnRows(EntryListWindow* list) {
    // Has to exist before the repaint, since it collects what the repaint draws.
    fylex_windows_test::TextOutLog log;
    fylex_windows_test::Repaint(list);
    std::map<std::int32_t, std::string> rows;
    for (const TextOutRecord& record : log.Of(list)) {
      // A row drawn in several runs is joined here in drawing order; the first run finds an empty
      // string.
      std::string& row = rows[fylex_windows_test::RowOf(list, record)];
      row += record.bytes;
    }
    // A row of blanks gives npos, and npos + 1 wraps to 0, so the whole text is erased as
    // intended.
    for (auto& [number, text] : rows) text.erase(text.find_last_not_of(" \r\n") + 1);
    return rows;
  }
};

TEST_F(StartListingTest, IndexedListingOpensWithoutAQuestionAndShowsItsRows) {
  const std::string listing = dir.File("indexed.txt");
  WriteFile(listing, ListingText(12));
  WriteFile(ListingIndex::IndexPathFor(listing), EngineIndexBytes(listing));

  StartWith(listing);

  EXPECT_TRUE(script->boxes.empty());
  // With the index already on disk, nothing is built and no progress dialog comes up.
  EXPECT_TRUE(script->progressShown.empty());
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(ChildTitles(), std::vector<std::string>{listing});
  EXPECT_EQ(frame->FileName, listing);
  EXPECT_EQ(frame->Index.GetCount(), 12);
  const std::map<std::int32_t, std::string> rows = DrawnRows(frame->EntryList);
  ASSERT_GE(rows.size(), 12u);
  const std::string text = ListingText(12);
  for (std::int32_t row = 0; row < 12; ++row) {
    SCOPED_TRACE(row);
    // Index[row] is the byte offset of the entry, and the distance from there to the next CR LF is
    // the length of its first line.
    const std::string firstLine = text.substr(static_cast<std::size_t>(frame->Index[row]),
                                              text.find("\r\n", static_cast<std::size_t>(frame->Index[row])) -
                                                  static_cast<std::size_t>(frame->Index[row]));
    EXPECT_EQ(rows.at(row), firstLine);
  }
}

TEST_F(StartListingTest, UnindexedListingAsksBuildsUnderTheProgressDialogAndShowsIt) {
  // A name that is not UTF-8 opens as it is.
  const std::string listing = dir.File("caf\xE9-files.txt");
  WriteFile(listing, ListingText(40));

  StartWith(listing);

  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_EQ(script->boxes[0].text, "File is not indexed.  OK to proceed?");
  ASSERT_EQ(script->progressShown.size(), 1u);
  EXPECT_EQ(script->progressShown[0].count, "40");
  EXPECT_EQ(script->progressShown[0].percent, "100%");
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(frame->Index.GetCount(), 40);
  // The index built by the viewer must equal the engine's byte for byte.
  EXPECT_EQ(ReadFile(ListingIndex::IndexPathFor(listing)), EngineIndexBytes(listing));
}

TEST_F(StartListingTest, DeclinedQuestionShowsNothingAsFromTheMenu) {
  const std::string listing = dir.File("declined.txt");
  WriteFile(listing, ListingText(5));
  // Set before the start, because the question comes up inside StartWith.
  script->boxAnswers = {IDCANCEL};

  StartWith(listing);

  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_TRUE(script->progressShown.empty());
  EXPECT_TRUE(Children().empty());
  EXPECT_FALSE(frame->Listing.is_open());
  // Declining must leave no index behind, or the next open would skip the question.
  EXPECT_FALSE(FileExists(ListingIndex::IndexPathFor(listing)));
}

TEST_F(StartListingTest, ListingThatCannotBeOpenedIsReportedAsFromTheMenu) {
  const std::string missing = dir.File("missing.txt");

  StartWith(missing);

  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_EQ(script->boxes[0].caption, "Fylex");
  EXPECT_EQ(script->boxes[0].owner, frame->HWindow);
  // Position 0 means the message begins with the name alone; the folder follows in a paragraph of
  // its own.
  EXPECT_EQ(script->boxes[0].text.find("The listing missing.txt cannot be opened"), 0u) << script->boxes[0].text;
  EXPECT_NE(script->boxes[0].text.find("\n\nIt was looked for in " + dir.Path() + "."), std::string::npos)
      << "the folder helps where the file is missing";
  EXPECT_NE(script->boxes[0].text.find("No such file or directory"), std::string::npos);
  EXPECT_TRUE(Children().empty());
  EXPECT_FALSE(frame->Listing.is_open());
}

TEST_F(StartListingTest, FileDialogStartsInTheFolderOfTheListingOpenedLast) {
  char current[4096];
  ASSERT_NE(getcwd(current, sizeof current), nullptr);
  script->filesToOpen = {""};
  Command(CM_FILEOPEN);
  EXPECT_EQ(script->fileDialogFolder, current) << "the current folder at first";

  std::filesystem::create_directories(dir.File("area1"));
  std::filesystem::create_directories(dir.File("area2"));
  const std::string first = dir.File("area1/files.txt");
  const std::string second = dir.File("area2/files.txt");
  WriteFile(first, ListingText(3));
  WriteFile(second, ListingText(4));
  // A listing named at the start sets the dialog's folder just as one opened from the menu does.
  StartWith(first);
  ASSERT_NE(frame->EntryList, nullptr);

  script->filesToOpen = {""};
  Command(CM_FILEOPEN);
  EXPECT_EQ(script->fileDialogFolder, dir.File("area1"));
  EXPECT_EQ(script->fileDialogPattern, "*.txt");
  // After the dialog FileName holds the pattern and no longer the path of the listing still shown.
  EXPECT_EQ(frame->FileName, "*.txt");
  EXPECT_NE(frame->EntryList, nullptr) << "a cancelled dialog leaves the listing shown";

  // A name typed into the dialog is taken in that folder; the next dialog starts where it was.
  OpenThroughMenu("../area2/files");
  // Taken from area1, "../area2/files" leads to area2, and the name typed without an extension
  // gets .txt.
  EXPECT_EQ(frame->FileName, second);
  ASSERT_NE(frame->EntryList, nullptr);
  // Four entries tell the second listing from the first, which has three.
  EXPECT_EQ(frame->Index.GetCount(), 4);
  script->filesToOpen = {""};
  Command(CM_FILEOPEN);
  EXPECT_EQ(script->fileDialogFolder, dir.File("area2"));
}

}  // namespace
}  // namespace shell_test
