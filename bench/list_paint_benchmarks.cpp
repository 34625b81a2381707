// How long the entry list window takes to answer a key that moves a page over a listing of about a
// million entries, painting included: the real frame, list window and toolkit on Qt's offscreen
// platform (unless the environment names another).
#include <benchmark/benchmark.h>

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
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/entry_list_window.h"
#include "ui/viewer_application.h"
#include "ui/viewer_frame.h"

namespace {

constexpr std::uint64_t kListingBytes = 150ull << 20;  // about a million entries

// The viewer with a large listing open in its entry list window, made once for all benchmarks.
struct OpenViewer {
  int argc = 0;
  std::string folder = "/tmp/fylexpaintbench";
  std::string listing = folder + "/LARGE.txt";
  ViewerApplication* application = nullptr;
  ViewerFrame* frame = nullptr;

  OpenViewer() {
    std::filesystem::create_directories(folder);
    if (!std::filesystem::exists(listing)) {
      std::ofstream out(listing, std::ios::binary);
      WriteListing(out, kListingBytes);
    }
    std::filesystem::remove(folder + "/LARGE.zvx");
    RegisterViewerResources();
    application = new ViewerApplication("Fylex", argc, nullptr);
    application->InitInstance();
    frame = static_cast<ViewerFrame*>(application->MainWindow);
    SetMessageBoxResponder([](const MessageBoxRequest&) -> std::optional<int> { return IDOK; });
    SetModalIdleHook([this](TDialog& dialog) {
      if (auto* files = dynamic_cast<TFileDialog*>(&dialog)) {
        files->Accept(listing);
      } else {
        dialog.CloseWindow(IDOK);  // the finished reindex
      }
    });
    SendMessage(frame->HWindow, WM_COMMAND, CM_FILEOPEN, 0);
    SetModalIdleHook({});
    SetMessageBoxResponder({});
    ProcessPendingEvents();
  }
};

OpenViewer& Viewer() {
  static OpenViewer viewer;
  return viewer;
}

void PressKeys(benchmark::State& state, WPARAM forward, WPARAM back) {
  OpenViewer& viewer = Viewer();
  EntryListWindow* list = viewer.frame->EntryList;
  if (list == nullptr) {
    state.SkipWithError("the listing did not open");
    return;
  }
  bool ahead = true;
  std::int64_t rows = 0;
  SetTextOutRecorder([&rows](const TextOutRecord&) { ++rows; });
  for (auto _ : state) {
    SendMessage(list->HWindow, WM_KEYDOWN, ahead ? forward : back, MAKELPARAM(1, 0));
    ahead = !ahead;
  }
  SetTextOutRecorder({});
  state.counters["entries"] = viewer.frame->Index.GetCount();
  state.counters["rows_per_key"] = benchmark::Counter(static_cast<double>(rows) /
                                                      static_cast<double>(state.iterations()));
}

void BM_PageDownAndUp(benchmark::State& state) {
  // Far enough in that every Page Down and Page Up moves and repaints the whole view.
  Viewer().frame->EntryList->GotoEntry(500'000);
  PressKeys(state, VK_NEXT, VK_PRIOR);
}
BENCHMARK(BM_PageDownAndUp)->Unit(benchmark::kMillisecond);

void BM_EndAndHome(benchmark::State& state) { PressKeys(state, VK_END, VK_HOME); }
BENCHMARK(BM_EndAndHome)->Unit(benchmark::kMillisecond);

void BM_DownOneRow(benchmark::State& state) {
  // A selection at the bottom of the view: each Down scrolls by one row and paints one.
  EntryListWindow* list = Viewer().frame->EntryList;
  list->GotoEntry(100'000);
  SendMessage(list->HWindow, WM_KEYDOWN, VK_NEXT, MAKELPARAM(1, 0));
  std::int64_t rows = 0;
  SetTextOutRecorder([&rows](const TextOutRecord&) { ++rows; });
  for (auto _ : state) SendMessage(list->HWindow, WM_KEYDOWN, VK_DOWN, MAKELPARAM(1, 0));
  SetTextOutRecorder({});
  state.counters["rows_per_key"] = benchmark::Counter(static_cast<double>(rows) /
                                                      static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DownOneRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
