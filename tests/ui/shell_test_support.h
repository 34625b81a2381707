// Fixtures of the shell's tests: temporary folders and listings, an application with its frame made
// and shown, and a script that answers the modal dialogs and message boxes the frame opens.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/testing.h"
#include "toolkit/window_types.h"
#include "ui/progress_dialog.h"
#include "ui/search_progress_dialog.h"
#include "ui/viewer_application.h"
#include "tests/test_support/heap_limit.h"
#include "tests/test_support/own_settings.h"
#include "tests/test_support/temp_dir.h"
#include "tests/test_support/work_threads.h"
#include "ui/viewer_frame.h"

namespace shell_test {

// The names of the files written by the helpers below hold no ".", as the folder's path does not.
using fylex_test::OwnSettings;
using fylex_test::TempDir;
using fylex_test::WorkThreadsRunning;
using fylex_test::WorkThreadsLeftAfterJoin;

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A listing of `entries` file entries with CR LF line ends; every third entry has a second
// description line. Entry n's first line starts with "FILEnnnn.ZIP" (n from 0, four digits).
std::string ListingText(int entries);
// A listing whose entries hold `word` in entries `withWord` (by number) and not elsewhere.
std::string ListingWithWord(int entries, const std::vector<int>& withWord, const std::string& word);

// The index file the engine builds for `listingPath`, built with ListingIndex directly (large
// slices) into a scratch file, and answered as bytes.
std::string EngineIndexBytes(const std::string& listingPath);

// A listing of more than `bytes` bytes, long enough for the engine's threads: entries of one to three
// lines, some lines long enough to be cut into pieces across slice edges. Entry n's first line starts
// with "Fnnnnnnn.ZIP"; every third entry holds "Common" and entry 7 "Rarely".
std::string ThreadedListingText(std::size_t bytes);


// A copy of the state a progress dialog showed.
struct ProgressShown {
  std::string caption;
  std::string count;
  std::string percent;
  std::string thirdLabel;
  std::string hits;
  int buttonId = 0;
  RECT buttonRect;  // in the dialog's client coordinates
  bool hasCancelControl = false;
};
ProgressShown ReadProgress(ProgressDialog& dialog);
// The button's client rectangle in its dialog's client coordinates.
RECT ButtonRectIn(ProgressDialog& dialog);

// The kind of one of the viewer's MDI children, 0 for any other window (the Read me window), -1 for
// none.
int KindOf(TWindow* window);

// Presses button `id` of `dialog` as a click does.
void ClickButton(TDialog& dialog, int id);
// Chooses the system menu's Close of a dialog or window.
void SystemClose(HWND window);

// Answers the modal dialogs and message boxes of a test, and records what they showed. Installed for
// the lifetime of the object (every hook is removed on destruction).
class DialogScript {
 public:
  DialogScript();
  ~DialogScript();
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  // The file dialog's answers, used in turn: a path to accept, or "" to cancel. With none left the
  // dialog is cancelled.
  std::vector<std::string> filesToOpen;
  // The message boxes' answers, used in turn; IDOK once they run out.
  std::vector<int> boxAnswers;
  // The input box's answers: a text to type and accept, or std::nullopt-like "\x01" to cancel.
  std::vector<std::string> textsToFind;
  static constexpr const char* kCancelInput = "\x01";

  // Called first whenever a modal dialog has gone idle, before the script answers it.
  std::function<void(TDialog&)> beforeAnswer;
  // Called once the script has answered a file dialog or an input box.
  std::function<void(TDialog&)> afterAnswer;
  // What to do with a progress dialog once its run has returned; the default records what it shows
  // and presses OK.
  std::function<void(ProgressDialog&)> onProgressIdle;
  // Called on every pump of a run with the frame's pending dialog (null between runs).
  std::function<void(ProgressDialog&, int pumpNumber)> onPump;
  // How far the clock moves each time it is read, in milliseconds. A progress dialog's turn works
  // until its time is up, so the default of a second makes every turn one slice; 0 gives the
  // real clock.
  LONGLONG clockStepMilliseconds = 1000;

  std::vector<MessageBoxRequest> boxes;
  // What waited for an answer under the wait cursor: the text of each such message box, and
  // "dialog N" for each such dialog (by template id) when it went idle.
  std::vector<std::string> underWaitCursor;
  std::vector<ProgressShown> progressShown;
  // The ids of the plain template dialogs that were opened (the About box).
  std::vector<int> templateDialogs;
  int fileDialogs = 0;
  int inputDialogs = 0;
  std::string fileDialogPattern;  // the pattern the last file dialog started with
  std::string fileDialogFolder;   // and the folder it started in
  int inputBufferSize = 0;        // the last input box's buffer size
  std::string inputCaption, inputPrompt;

  // Starts counting pumps from 1 again with the next run, and idle notices from 0.
  void ResetPumps() {
    pumps = 0;
    pumpedDialog = nullptr;
    idles = 0;
  }

  // The frame whose pending dialogs the pump hook looks at.
  ViewerFrame* frame = nullptr;

 private:
  void OnIdle(TDialog& dialog);
  int pumps = 0;
  ProgressDialog* pumpedDialog = nullptr;
  LONGLONG clockTicks = 0;
  // Idle notices since the last command: a script that fails to end its dialogs (a failed
  // assertion in a hook) ends them after many, rather than waiting for ever.
  int idles = 0;
};

using fylex_test::HeapLimit;

// An application with its frame made, set up and shown, with the viewer's resources registered.
class ShellTest : public ::testing::Test {
 protected:
  // Registers the resources and starts the viewer.
  void SetUp() override;
  void TearDown() override;

  // Starts the viewer with a new application and dialog script, as a new run of the program does.
  void StartRun();
  // Ends the run: the application and its frame go, then the script.
  void EndRun();

  ViewerFrame& Frame() { return *frame; }
  // Writes listing "`name`.txt" of `text` in the test's folder, with the engine's index file beside
  // it when `indexed`, and answers its path.
  std::string WriteListing(const std::string& name, const std::string& text, bool indexed = false);
  // File|Open of `path`, with the message boxes answered by `answers` (IDOK once they run out).
  void OpenThroughMenu(const std::string& path, std::vector<int> answers = {});
  // Sends menu command `command` to the frame.
  void Command(UINT command);
  // The state of item `command` after the frame was told that `popup` opens: MF_ENABLED or MF_GRAYED.
  int ItemState(HMENU popup, UINT command);
  // The MDI child windows of the frame, in the window tree's order.
  std::vector<TWindow*> Children();
  std::vector<std::string> ChildTitles();
  TWindow* ActiveChild();
  // Runs `work(run)` twice to compare how turns are timed: run 0 with one slice a turn (the script's
  // clock), run 1 with the real clock and the progress dialog made inactive at its second pump, each
  // under a trace naming its clock. Answers the number of pumps of each run; stops after a run that
  // failed fatally.
  std::array<int, 2> RunUnderBothClocks(const std::function<void(int run)>& work);

  std::unique_ptr<ViewerApplication> application;
  ViewerFrame* frame = nullptr;
  std::unique_ptr<DialogScript> script;
  TempDir dir;
};

}  // namespace shell_test
