/*
 * Drives the viewer's application from a test and answers the modal dialogs that its commands
 * open. ShellTest sends a menu command to the frame. While the command runs, toolkit hooks call
 * DialogScript, which takes the next answer from its queues and records what was shown. The
 * queues, the records and the pump and idle counters are shared between the two, and Command
 * restarts the counters. The listing helpers build texts whose content follows from the entry
 * number, so a test can work out what to expect.
 */
#include "tests/ui/shell_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "resources/viewer_resources.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/dialog.h"
#include "toolkit/messages.h"
#include "toolkit/system.h"
#include "ui/listing_font.h"
#include "ui/view_options.h"
#include "ui/view_window.h"

namespace shell_test {

// Binary mode keeps CR LF and index bytes exactly as given. The assertion returns from this helper
// alone; the calling code goes on, with the failure recorded.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened reads as an empty string, just like an empty file. Use FileExists
// to tell them apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The overload taking an error code does not throw on a file system error; such an error counts as
// "does not exist".
bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

namespace {

std::string EntryName(int entry) {
  char name[16];
  // The remainder keeps the number at four digits, so names repeat from entry 10000 on, which is
  // FILE0000.ZIP again.
  std::snprintf(name, sizeof name, "FILE%04d.ZIP", entry % 10000);
  return name;
}

// Entry 3, for example, gets the size 1000 + 3 * 7 = 1021 and, being divisible by 3, a second
// line. `extra` goes before the line end in a buffer of 128, so it must stay short: a longer one
// would be cut off together with the CR LF.
std::string EntryText(int entry, const std::string& extra) {
  char line[128];
  std::snprintf(line, sizeof line, "%s  %7d  03-14-93  Sample file number %d%s\r\n",
                EntryName(entry).c_str(), 1000 + entry * 7, entry, extra.c_str());
  std::string text = line;
  if (entry % 3 == 0) text += "                                 with a second description line\r\n";
  return text;
}

}  // namespace

std::string ListingText(int entries) {
  std::string text;
  for (int entry = 0; entry < entries; ++entry) text += EntryText(entry, "");
  return text;
}

// The word is added after a space at the end of the entry's first line. Repeated numbers in
// `withWord` add it once, and numbers outside the listing have no effect.
std::string ListingWithWord(int entries, const std::vector<int>& withWord, const std::string& word) {
  std::string text;
  for (int entry = 0; entry < entries; ++entry) {
    bool holds = false;
    for (int wanted : withWord) holds = holds || wanted == entry;
    text += EntryText(entry, holds ? " " + word : "");
  }
  return text;
}

std::string EngineIndexBytes(const std::string& listingPath) {
  TempDir scratch;
  const std::string indexPath = scratch.File("engine-built");
  ListingStream listing(listingPath);
  // Declared after the stream it is given, so it is destroyed first.
  ListingIndex index;
  if (index.Open(indexPath, &listing) == Done) return ReadFile(indexPath);
  while (index.GetState() != Done && index.GetState() != TooLarge) index.BuildSlice(kLargeSlices);
  const bool saved = index.Save();
  EXPECT_TRUE(saved) << "the engine could not save " << indexPath;
  index.Close();
  return ReadFile(indexPath);
}

// The size is tested before an entry is added, so the text always ends with a whole entry and
// exceeds `bytes`. Entries divisible by 7 get the long lines: entry 0 has 150 x's, entry 7 has
// 157. The first seven entries take 583 bytes, so `bytes` must be at least that for entry 7, and
// with it "Rarely", to be there.
std::string ThreadedListingText(std::size_t bytes) {
  std::string text;
  for (int entry = 0; text.size() <= bytes; ++entry) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", entry);
    text += name + std::string("  ") + std::string(entry % 7 == 0 ? 150 + entry % 90 : 30, 'x');
    if (entry % 3 == 0) text += " Common";
    if (entry == 7) text += " Rarely";
    text += "\r\n";
    if (entry % 3 == 0) text += "      a second line of the description\r\n";
  }
  return text;
}

RECT ButtonRectIn(ProgressDialog& dialog) {
  RECT area;
  GetClientRect(dialog.Button->HWindow, &area);
  POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
  MapWindowPoints(dialog.Button->HWindow, dialog.HWindow, corners, 2);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Without a button, buttonId stays 0 and buttonRect is not filled in, so look at buttonId first.
// The cancel control is looked up by id, independently of Button.
ProgressShown ReadProgress(ProgressDialog& dialog) {
  ProgressShown shown;
  shown.caption = GetWindowText(dialog.HWindow);
  shown.count = GetWindowText(dialog.CountText->HWindow);
  shown.percent = GetWindowText(dialog.PercentText->HWindow);
  shown.thirdLabel = GetWindowText(dialog.ThirdLabel->HWindow);
  shown.hits = GetWindowText(dialog.HitsText->HWindow);
  if (dialog.Button != nullptr) {
    shown.buttonId = dialog.Button->GetId();
    shown.buttonRect = ButtonRectIn(dialog);
  }
  shown.hasCancelControl = dialog.ChildWithId(IDCANCEL) != nullptr;
  return shown;
}

int KindOf(TWindow* window) {
  if (window == nullptr) return -1;
  auto* view = dynamic_cast<ViewWindow*>(window);
  return view != nullptr ? view->GetKind() : 0;
}

void ClickButton(TDialog& dialog, int id) {
  TWindow* button = dialog.ChildWithId(id);
  if (button == nullptr) {
    // A template button without an object of its own: bind one to it, as a dialog class would.
    auto* bound = new TBButton(&dialog, id);
    if (!bound->Create()) {
      delete bound;
      bound = nullptr;
    }
    button = bound;
  }
  ASSERT_NE(button, nullptr) << "the dialog has no button " << id;
  // Sends what a real click sends to the parent: the id in the low word, BN_CLICKED in the high
  // word and the button's handle as the other parameter.
  SendMessage(dialog.HWindow, WM_COMMAND, MAKELPARAM(static_cast<WORD>(id), BN_CLICKED),
              reinterpret_cast<LPARAM>(button->HWindow));
}

void SystemClose(HWND window) { SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

// The hooks capture `this`, so the script must stay at one address and outlive their use. That is
// why it cannot be copied and its destructor clears each of them.
DialogScript::DialogScript() {
  SetModalIdleHook([this](TDialog& dialog) { OnIdle(dialog); });
  SetMessageBoxResponder([this](const MessageBoxRequest& request) -> std::optional<int> {
    boxes.push_back(request);
    if (GetCursor() == LoadCursor(nullptr, IDC_WAIT)) underWaitCursor.push_back(request.text);
    if (boxAnswers.empty()) return IDOK;
    const int answer = boxAnswers.front();
    boxAnswers.erase(boxAnswers.begin());
    return answer;
  });
  SetPumpHook([this] {
    if (frame == nullptr) return;
    ProgressDialog* pending = frame->ReindexDialog;
    if (pending == nullptr) pending = frame->SearchDialog;
    // Pump numbers start again at 1 when another dialog becomes the pending one. They advance just
    // while onPump is set, as the increment is part of that call.
    if (pending != pumpedDialog) {
      pumpedDialog = pending;
      pumps = 0;
    }
    if (pending != nullptr && onPump) onPump(*pending, ++pumps);
  });
  // The toolkit's counter ticks in nanoseconds.
  SetPerformanceCounterForTesting([this]() -> LONGLONG {
    if (clockStepMilliseconds == 0) {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // The default step of 1000 milliseconds moves the clock by 1,000,000,000 ticks at each
    // reading.
    clockTicks += clockStepMilliseconds * 1'000'000;
    return clockTicks;
  });
  // The state is read before OK is pressed, because the click ends the dialog.
  onProgressIdle = [this](ProgressDialog& dialog) {
    progressShown.push_back(ReadProgress(dialog));
    ClickButton(dialog, IDOK);
  };
}

DialogScript::~DialogScript() {
  SetModalIdleHook(nullptr);
  SetMessageBoxResponder(nullptr);
  SetPumpHook(nullptr);
  SetPerformanceCounterForTesting(nullptr);
}

void DialogScript::OnIdle(TDialog& dialog) {
  // The count runs over all dialogs since the last ResetPumps, so the 201st notice fails the test
  // and cancels the dialog instead of hanging.
  if (++idles > 200) {
    ADD_FAILURE() << "dialog " << dialog.ResourceId << " was never ended; cancelling it";
    dialog.CloseWindow(IDCANCEL);
    return;
  }
  if (GetCursor() == LoadCursor(nullptr, IDC_WAIT)) {
    underWaitCursor.push_back("dialog " + std::to_string(dialog.ResourceId));
  }
  if (beforeAnswer) beforeAnswer(dialog);
  if (auto* fileDialog = dynamic_cast<TFileDialog*>(&dialog)) {
    ++fileDialogs;
    fileDialogPattern = fileDialog->GetPattern();
    fileDialogFolder = fileDialog->GetFolder();
    std::string choice;
    if (!filesToOpen.empty()) {
      choice = filesToOpen.front();
      filesToOpen.erase(filesToOpen.begin());
    }
    // An empty path in the queue and an exhausted queue both cancel.
    if (choice.empty()) {
      fileDialog->CloseWindow(IDCANCEL);
    } else {
      fileDialog->Accept(choice);
    }
    if (afterAnswer) afterAnswer(dialog);
    return;
  }
  if (auto* input = dynamic_cast<TInputDialog*>(&dialog)) {
    ++inputDialogs;
    inputBufferSize = input->BufferSize;
    inputCaption = GetWindowText(input->HWindow);
    if (TWindow* prompt = input->ChildWithId(4091)) inputPrompt = GetWindowText(prompt->HWindow);
    // Running out of texts cancels the box. An empty string in the queue does not: it is typed and
    // accepted with OK.
    std::string text = kCancelInput;
    if (!textsToFind.empty()) {
      text = textsToFind.front();
      textsToFind.erase(textsToFind.begin());
    }
    if (text == kCancelInput) {
      ClickButton(*input, IDCANCEL);
    } else {
      input->Type(text);
      ClickButton(*input, IDOK);
    }
    if (afterAnswer) afterAnswer(dialog);
    return;
  }
  if (auto* progress = dynamic_cast<ProgressDialog*>(&dialog)) {
    // Idle before the run has finished happens only when the run was stopped; leave it to end.
    if (progress->Stopped) return;
    // A test that replaces onProgressIdle has to end the dialog itself, or the idle limit will.
    if (onProgressIdle) onProgressIdle(*progress);
    return;
  }
  templateDialogs.push_back(dialog.ResourceId);
  ClickButton(dialog, IDOK);
}

// The default view and font are saved before StartRun, so the new application finds them in the
// settings.
void ShellTest::SetUp() {
  RegisterViewerResources();
  // What an earlier test chose in the View popup is not this one's view.
  ASSERT_TRUE(ViewOptions{}.Save());
  ASSERT_TRUE(ListingFont::Default().Save());
  StartRun();
}

void ShellTest::TearDown() {
  EndRun();
  SetFullScreenSizeForTesting(0, 0);
  ProcessPendingEvents();
}

// Call EndRun before starting a second run. Assigning a new script over a live one would construct
// the new one first, and the old one's destructor would then remove the hooks just installed.
void ShellTest::StartRun() {
  static int argc = 0;
  application = std::make_unique<ViewerApplication>(kApplicationName, argc, nullptr);
  // Made before InitInstance, so that dialogs opened during startup already have someone to answer
  // them. Until `frame` is set below, the pump hook does nothing.
  script = std::make_unique<DialogScript>();
  application->InitInstance();
  ASSERT_EQ(application->Status, 0);
  frame = static_cast<ViewerFrame*>(application->MainWindow);
  ASSERT_NE(frame, nullptr);
  script->frame = frame;
  ProcessPendingEvents();
}

void ShellTest::EndRun() {
  // The application goes first, so a message box it opens while closing is still answered by the
  // script.
  application.reset();
  script.reset();
  frame = nullptr;
  ProcessPendingEvents();
}

std::string ShellTest::WriteListing(const std::string& name, const std::string& text, bool indexed) {
  const std::string path = dir.File(name + ".txt");
  WriteFile(path, text);
  // The index is built from the file on disk, so the listing must be written first.
  if (indexed) WriteFile(ListingIndex::IndexPathFor(path), EngineIndexBytes(path));
  return path;
}

void ShellTest::OpenThroughMenu(const std::string& path, std::vector<int> answers) {
  // The path joins the end of the queue, behind any left unused, whereas the box answers replace
  // what was there.
  script->filesToOpen.push_back(path);
  script->boxAnswers = std::move(answers);
  Command(CM_FILEOPEN);
  ProcessPendingEvents();
}

void ShellTest::Command(UINT command) {
  script->ResetPumps();
  SendMessage(frame->HWindow, WM_COMMAND, command, 0);
  ProcessPendingEvents();
}

int ShellTest::ItemState(HMENU popup, UINT command) {
  // The frame sets the item states when told that a popup opens, so the message must come before
  // the state is read.
  SendMessage(frame->HWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  return GetMenuState(popup, command, MF_BYCOMMAND);
}

std::vector<TWindow*> ShellTest::Children() {
  std::vector<TWindow*> children;
  for (TWindow* child : frame->GetChildren()) {
    // Leaves out dialogs, such as a pending progress dialog, and children that have no window
    // handle.
    if (child->HWindow != nullptr && dynamic_cast<TDialog*>(child) == nullptr) children.push_back(child);
  }
  return children;
}

std::vector<std::string> ShellTest::ChildTitles() {
  std::vector<std::string> titles;
  for (TWindow* child : Children()) titles.push_back(GetWindowText(child->HWindow));
  return titles;
}

TWindow* ShellTest::ActiveChild() { return frame->GetActiveChild(); }

std::array<int, 2> ShellTest::RunUnderBothClocks(const std::function<void(int run)>& work) {
  std::array<int, 2> pumps = {0, 0};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "one slice per turn" : "the real clock");
    script->clockStepMilliseconds = run == 0 ? 1000 : 0;
    script->onPump = [&pumps, run](ProgressDialog& dialog, int pump) {
      // Each pump overwrites the number, so the last one stays as the count. Command restarts the
      // counting, so if `work` sends several commands, the last one that pumped decides. A run
      // that is not reached keeps 0.
      pumps[run] = pump;
      // Half of the real-clock run inactive.
      if (run == 1 && pump == 2) SendMessage(dialog.HWindow, WM_ACTIVATE, WA_INACTIVE, 0);
    };
    script->ResetPumps();
    work(run);
    if (HasFatalFailure()) break;
  }
  script->onPump = nullptr;
  return pumps;
}

}  // namespace shell_test
