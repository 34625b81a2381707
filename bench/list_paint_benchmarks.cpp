// How long the viewer's windows take over large listings, painting included: Page Down, End and Down
// in the entry list of about 3.5 million entries and in the results of a Find with about a million
// hits, opening that listing with a valid index until its first rows are drawn, and a scroll-bar
// click in the detail window of a 20 MB entry. The real frame, windows and toolkit run on Qt's
// offscreen platform (unless the environment names another).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/listing_generator.h"
#include "resources/viewer_resources.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/dialog.h"
#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/entry_detail_window.h"
#include "ui/entry_list_window.h"
#include "ui/search_results_window.h"
#include "ui/viewer_application.h"
#include "ui/viewer_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListingBytes = 525ull << 20;  // about 3.5 million entries
constexpr std::size_t kLongEntryBytes = 20u << 20;    // the detail window's entry

const std::string kFolder = "/tmp/fylexpaintbench";
const std::string kLargeListing = kFolder + "/LARGE.txt";
const std::string kLongEntryListing = kFolder + "/LONGENTRY.txt";

// One entry of 20 MB (a head line and description lines of 72 characters) between two short ones.
void WriteLongEntryListing(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "FIRST.ZIP     1024  01-02-93  The entry before\r\n";
  out << "HUGE.TXT   20971520  01-02-93  A very long description\r\n";
  const std::string line = "    " + std::string(66, 'd') + "\r\n";
  for (std::size_t written = 0; written < kLongEntryBytes; written += line.size()) out << line;
  out << "LAST.ZIP      2048  01-02-93  The entry after\r\n";
}

void Press(TDialog& dialog, int id) {
  TWindow* button = dialog.ChildWithId(id);
  SendMessage(dialog.HWindow, WM_COMMAND, MAKELPARAM(static_cast<WORD>(id), BN_CLICKED),
              reinterpret_cast<LPARAM>(button != nullptr ? button->HWindow : nullptr));
}

// The viewer, made once for all benchmarks, with one listing open at a time.
struct Viewer {
  int argc = 0;
  ViewerApplication* application = nullptr;
  ViewerFrame* frame = nullptr;
  std::string open;  // the listing open now
  std::string chosen;
  std::string findText;
  Clock::time_point dialogClosed;

  Viewer() {
    std::filesystem::create_directories(kFolder);
    if (!std::filesystem::exists(kLargeListing)) {
      std::ofstream out(kLargeListing, std::ios::binary);
      WriteListing(out, kListingBytes);
    }
    if (!std::filesystem::exists(kLongEntryListing)) WriteLongEntryListing(kLongEntryListing);
    std::filesystem::remove(kFolder + "/LARGE.zvx");
    std::filesystem::remove(kFolder + "/LONGENTRY.zvx");
    RegisterViewerResources();
    application = new ViewerApplication("Fylex", argc, nullptr);
    application->InitInstance();
    frame = static_cast<ViewerFrame*>(application->MainWindow);
    SetMessageBoxResponder([](const MessageBoxRequest&) -> std::optional<int> { return IDOK; });
    SetModalIdleHook([this](TDialog& dialog) {
      if (auto* files = dynamic_cast<TFileDialog*>(&dialog)) {
        dialogClosed = Clock::now();
        files->Accept(chosen);
      } else if (auto* input = dynamic_cast<TInputDialog*>(&dialog)) {
        input->Type(findText);
        Press(dialog, IDOK);
      } else {
        dialog.CloseWindow(IDOK);  // the finished reindex or search
      }
    });
  }

  // Opens `path` through File|Open (indexing it the first time) and answers the time from the file
  // dialog's closing until the entry list's first row was drawn.
  double Open(const std::string& path) {
    chosen = path;
    double firstRowMs = -1.0;
    SetTextOutRecorder([&](const TextOutRecord&) {
      if (firstRowMs < 0.0) {
        firstRowMs = std::chrono::duration<double, std::milli>(Clock::now() - dialogClosed).count();
      }
    });
    SendMessage(frame->HWindow, WM_COMMAND, CM_FILEOPEN, 0);
    ProcessPendingEvents();
    SetTextOutRecorder({});
    open = path;
    return firstRowMs;
  }

  void Ensure(const std::string& path) {
    if (open != path || frame->EntryList == nullptr) (void)Open(path);
  }
};

Viewer& TheViewer() {
  static Viewer viewer;
  return viewer;
}

SearchResultsWindow* Results() {
  static SearchResultsWindow* results = nullptr;
  static std::string searchedIn;
  Viewer& viewer = TheViewer();
  viewer.Ensure(kLargeListing);
  if (results != nullptr && searchedIn == viewer.open) return results;
  viewer.findText = kCommonWord;
  SendMessage(viewer.frame->HWindow, WM_COMMAND, CM_FIND, 0);
  ProcessPendingEvents();
  results = dynamic_cast<SearchResultsWindow*>(viewer.frame->GetActiveChild());
  searchedIn = viewer.open;
  return results;
}

// Presses `forward` and `back` in turn in `window`; each key is answered with its painting done.
void PressKeys(benchmark::State& state, ListWindow* window, WPARAM forward, WPARAM back) {
  if (window == nullptr) {
    state.SkipWithError("the window did not open");
    return;
  }
  bool ahead = true;
  std::int64_t rows = 0;
  SetTextOutRecorder([&rows](const TextOutRecord&) { ++rows; });
  for (auto _ : state) {
    SendMessage(window->HWindow, WM_KEYDOWN, ahead ? forward : back, MAKELPARAM(1, 0));
    ahead = !ahead;
  }
  SetTextOutRecorder({});
  state.counters["rows"] = window->Scroller->YRange;
  state.counters["rows_per_key"] =
      benchmark::Counter(static_cast<double>(rows) / static_cast<double>(state.iterations()));
}

void DownOneRow(benchmark::State& state, ListWindow* window) {
  if (window == nullptr) {
    state.SkipWithError("the window did not open");
    return;
  }
  // A selection at the bottom of the view: each Down scrolls by one row and paints one.
  window->GotoEntry(window->Scroller->YRange / 4);
  SendMessage(window->HWindow, WM_KEYDOWN, VK_NEXT, MAKELPARAM(1, 0));
  PressKeys(state, window, VK_DOWN, VK_DOWN);
}

EntryListWindow* List() {
  TheViewer().Ensure(kLargeListing);
  return TheViewer().frame->EntryList;
}

void BM_List_PageDownAndUp(benchmark::State& state) {
  // Far enough in that every Page Down and Page Up moves and repaints the whole view.
  if (EntryListWindow* list = List()) list->GotoEntry(list->Scroller->YRange / 2);
  PressKeys(state, List(), VK_NEXT, VK_PRIOR);
}
BENCHMARK(BM_List_PageDownAndUp)->Unit(benchmark::kMillisecond);

void BM_List_EndAndHome(benchmark::State& state) { PressKeys(state, List(), VK_END, VK_HOME); }
BENCHMARK(BM_List_EndAndHome)->Unit(benchmark::kMillisecond);

void BM_List_DownOneRow(benchmark::State& state) { DownOneRow(state, List()); }
BENCHMARK(BM_List_DownOneRow)->Unit(benchmark::kMillisecond);

// File|Open of the indexed listing, from the file dialog's closing to the first row drawn.
void BM_OpenIndexedListing(benchmark::State& state) {
  Viewer& viewer = TheViewer();
  viewer.Ensure(kLargeListing);  // indexed by now
  for (auto _ : state) {
    const double ms = viewer.Open(kLargeListing);
    if (ms < 0.0) {
      state.SkipWithError("no row was drawn");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["entries"] = viewer.frame->Index.GetCount();
}
BENCHMARK(BM_OpenIndexedListing)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Find of the common word until its results window is open and drawn.
void BM_FindCommonWord(benchmark::State& state) {
  for (auto _ : state) {
    const auto started = Clock::now();
    SearchResultsWindow* results = Results();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    if (results == nullptr) {
      state.SkipWithError("no results window");
      return;
    }
    state.counters["hits"] = results->Scroller->YRange;
  }
}
BENCHMARK(BM_FindCommonWord)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Results_PageDownAndUp(benchmark::State& state) {
  if (SearchResultsWindow* results = Results()) results->GotoEntry(results->Scroller->YRange / 2);
  PressKeys(state, Results(), VK_NEXT, VK_PRIOR);
}
BENCHMARK(BM_Results_PageDownAndUp)->Unit(benchmark::kMillisecond);

void BM_Results_EndAndHome(benchmark::State& state) { PressKeys(state, Results(), VK_END, VK_HOME); }
BENCHMARK(BM_Results_EndAndHome)->Unit(benchmark::kMillisecond);

void BM_Results_DownOneRow(benchmark::State& state) { DownOneRow(state, Results()); }
BENCHMARK(BM_Results_DownOneRow)->Unit(benchmark::kMillisecond);

EntryDetailWindow* LongDetail(double* openedMs = nullptr) {
  Viewer& viewer = TheViewer();
  viewer.Ensure(kLongEntryListing);
  static EntryDetailWindow* detail = nullptr;
  static std::string openedIn;
  if (detail != nullptr && openedIn == viewer.open) return detail;
  EntryListWindow* list = viewer.frame->EntryList;
  if (list == nullptr) return nullptr;
  list->GotoEntry(1);
  const auto started = Clock::now();
  SendMessage(list->HWindow, WM_KEYDOWN, VK_RETURN, MAKELPARAM(1, 0));
  ProcessPendingEvents();
  if (openedMs != nullptr) *openedMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  detail = dynamic_cast<EntryDetailWindow*>(viewer.frame->GetActiveChild());
  openedIn = viewer.open;
  return detail;
}

// Opening the detail window of the 20 MB entry (its display lines found) until it is drawn.
void BM_Detail_Open(benchmark::State& state) {
  for (auto _ : state) {
    double ms = 0.0;
    EntryDetailWindow* detail = LongDetail(&ms);
    if (detail == nullptr) {
      state.SkipWithError("no detail window");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    state.counters["lines"] = detail->Scroller->YRange;
  }
}
BENCHMARK(BM_Detail_Open)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A click on the scroll bar below and above the thumb, in turn, in the middle of the 20 MB entry.
void BM_Detail_ScrollBarPage(benchmark::State& state) {
  EntryDetailWindow* detail = LongDetail();
  if (detail == nullptr) {
    state.SkipWithError("no detail window");
    return;
  }
  detail->Scroller->ScrollTo(0, detail->Scroller->YRange / 2);
  bool ahead = true;
  std::int64_t lines = 0;
  SetTextOutRecorder([&lines](const TextOutRecord&) { ++lines; });
  for (auto _ : state) {
    SendMessage(detail->HWindow, WM_VSCROLL, ahead ? SB_PAGEDOWN : SB_PAGEUP, 0);
    ahead = !ahead;
  }
  SetTextOutRecorder({});
  state.counters["lines_per_click"] =
      benchmark::Counter(static_cast<double>(lines) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Detail_ScrollBarPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
