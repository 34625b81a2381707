// fylex_responsiveness: how long the viewer's event loop goes without a turn while it reindexes and
// searches a large listing, with the progress dialog active and inactive.
//
//   fylex_responsiveness LISTING [WORD] [INACTIVE_SECONDS]
//
// Drives the real frame through File|Open (the reindex question answered OK) and Search|Find, with
// the test seams standing in for the person at the screen, on the window system the environment
// names (the offscreen platform by default). A repeating 1 ms timer records the largest gap between
// two of its turns from the first pump of a run until the run has shown its OK button; the gap
// between two pumps of the run's loop is recorded too. "Inactive" runs are told WM_ACTIVATE with
// WA_INACTIVE at their first pump, and again whenever a window manager has activated the dialog
// since, and so hand each turn back after 2 ms instead of 8; after
// INACTIVE_SECONDS (default 0: the whole run) they are activated again. The listing's index file is
// removed before each reindex.
//
// Prints one line per run and PASS or FAIL against the target: under 16 ms, active or inactive;
// then one "result NAME ACTIVITY SECONDS LARGEST_GAP_MS" line per run for responsiveness.sh. Exit status 0 when every run finished and met its target, 1 when a target
// was missed, 2 when a run could not be made.
#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/listing_index.h"
#include "bench/listing_generator.h"
#include "resources/viewer_resources.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/dialog.h"
#include "toolkit/messages.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/progress_dialog.h"
#include "ui/search_progress_dialog.h"
#include "ui/viewer_application.h"
#include "ui/viewer_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

// The event loop waits no longer than a frame at 60 Hz, whether the dialog is active or not.
constexpr double kActiveTargetMs = 16.0;
constexpr double kInactiveTargetMs = 16.0;
constexpr int kTimerIntervalMs = 1;
constexpr int kWatchdogMinutes = 20;  // for one run

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The gaps between successive events of one kind: their largest, a high percentile and the count.
class Gaps {
 public:
  void Start(Clock::time_point now) {
    last = now;
    gaps.clear();
  }
  void Mark(Clock::time_point now) {
    gaps.push_back(Milliseconds(now - last));
    last = now;
  }
  double Largest() const { return gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()); }
  double Percentile(double share) const {
    if (gaps.empty()) return 0.0;
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * static_cast<double>(sorted.size())))];
  }
  std::size_t Count() const { return gaps.size(); }

 private:
  Clock::time_point last;
  std::vector<double> gaps;
};

enum class Activation { Active, Inactive };

struct RunFigures {
  std::string name;
  Activation activation;
  bool finished = false;
  double seconds = 0.0;
  double largestTickGap = 0.0;
  double tickGap999 = 0.0;
  std::size_t ticks = 0;
  double largestPumpGap = 0.0;
  std::size_t pumps = 0;
  std::size_t smallSlicePumps = 0;  // pumps seen with LargeSlices 0
  std::string shown;                // the finished dialog's numbers
  // Inactive runs: the part of the run measured inactive, and the gaps after reactivation.
  double inactiveSeconds = 0.0;
  double afterReactivationGap = 0.0;
};

// Plays the person at the screen and measures one run at a time.
class Driver {
 public:
  Driver(ViewerFrame& viewerFrame, std::string listing, std::string searchText,
         double inactiveSeconds)
      : frame(viewerFrame), listingPath(std::move(listing)), word(std::move(searchText)),
        inactiveLimit(inactiveSeconds) {
    SetMessageBoxResponder([this](const MessageBoxRequest& request) -> std::optional<int> {
      if (request.caption != "Reindex File") {
        std::fprintf(stderr, "responsiveness: unexpected message box \"%s\": %s\n",
                     request.caption.c_str(), request.text.c_str());
        failed = true;
      }
      return IDOK;
    });
    SetModalIdleHook([this](TDialog& dialog) { OnIdle(dialog); });
    SetPumpHook([this] { OnPump(); });
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kTimerIntervalMs);
    QObject::connect(&timer, &QTimer::timeout, [this] { OnTick(); });
    timer.start();
    // A run that never ends (no OK button ever shown) must not hold up the benchmarks for ever.
    watchdog.setSingleShot(true);
    watchdog.setInterval(kWatchdogMinutes * 60 * 1000);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      std::fprintf(stderr, "responsiveness: a run did not finish within %d minutes\n",
                   kWatchdogMinutes);
      std::_Exit(2);
    });
  }
  ~Driver() {
    SetMessageBoxResponder(nullptr);
    SetModalIdleHook(nullptr);
    SetPumpHook(nullptr);
  }

  RunFigures Run(const std::string& name, UINT command, Activation activation) {
    figures = RunFigures{};
    figures.name = name;
    figures.activation = activation;
    measuring = false;
    current = nullptr;
    watchdog.start();
    SendMessage(frame.HWindow, WM_COMMAND, command, 0);
    ProcessPendingEvents();
    watchdog.stop();
    return figures;
  }

  bool Failed() const { return failed; }

 private:
  ProgressDialog* Pending() const {
    if (frame.ReindexDialog != nullptr) return frame.ReindexDialog;
    return frame.SearchDialog;
  }

  void OnPump() {
    ProgressDialog* dialog = Pending();
    if (dialog == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (!measuring && !figures.finished) {
      measuring = true;
      current = dialog;
      started = now;
      reactivated = false;
      ticks.Start(now);
      pumps.Start(now);
      afterReactivation.Start(now);
      if (figures.activation == Activation::Inactive) {
        SendMessage(dialog->HWindow, WM_ACTIVATE, WA_INACTIVE, 0);
      }
      return;
    }
    if (!measuring) return;
    pumps.Mark(now);
    // A window manager gives the only window of the program the focus back: the person at the
    // screen is taken to be working elsewhere all the same.
    if (figures.activation == Activation::Inactive && !reactivated && dialog->Active != 0) {
      SendMessage(dialog->HWindow, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    if (dialog->Active == 0) ++figures.smallSlicePumps;
    if (figures.activation == Activation::Inactive && !reactivated && inactiveLimit > 0.0 &&
        Milliseconds(now - started) >= inactiveLimit * 1000.0) {
      reactivated = true;
      figures.inactiveSeconds = Milliseconds(now - started) / 1000.0;
      figures.largestTickGap = ticks.Largest();
      figures.tickGap999 = ticks.Percentile(0.999);
      figures.ticks = ticks.Count();
      figures.largestPumpGap = pumps.Largest();
      figures.pumps = pumps.Count();
      afterReactivation.Start(now);
      SendMessage(dialog->HWindow, WM_ACTIVATE, WA_ACTIVE, 0);
    }
  }

  void OnTick() {
    if (!measuring) return;
    const Clock::time_point now = Clock::now();
    ticks.Mark(now);
    if (reactivated) afterReactivation.Mark(now);
  }

  void OnIdle(TDialog& dialog) {
    if (auto* fileDialog = dynamic_cast<TFileDialog*>(&dialog)) {
      fileDialog->Accept(listingPath);
      return;
    }
    if (auto* input = dynamic_cast<TInputDialog*>(&dialog)) {
      input->Type(word);
      Press(*input, IDOK);
      return;
    }
    if (auto* progress = dynamic_cast<ProgressDialog*>(&dialog)) {
      if (progress->Stopped || progress->Button == nullptr || progress->Button->GetId() != IDOK) {
        return;  // not finished yet
      }
      if (measuring && progress == current) Finish(*progress);
      Press(*progress, IDOK);
      return;
    }
    Press(dialog, IDOK);
  }

  void Finish(ProgressDialog& dialog) {
    const Clock::time_point now = Clock::now();
    measuring = false;
    figures.finished = true;
    figures.seconds = Milliseconds(now - started) / 1000.0;
    if (reactivated) {
      figures.afterReactivationGap = afterReactivation.Largest();
    } else {
      figures.largestTickGap = ticks.Largest();
      figures.tickGap999 = ticks.Percentile(0.999);
      figures.ticks = ticks.Count();
      figures.largestPumpGap = pumps.Largest();
      figures.pumps = pumps.Count();
      figures.inactiveSeconds = figures.activation == Activation::Inactive ? figures.seconds : 0.0;
    }
    figures.shown = GetWindowText(dialog.CountText->HWindow) + " " +
                    GetWindowText(dialog.PercentText->HWindow);
    if (dialog.HitsText != nullptr && !GetWindowText(dialog.HitsText->HWindow).empty()) {
      figures.shown += " " + GetWindowText(dialog.HitsText->HWindow) + " hits";
    }
  }

  static void Press(TDialog& dialog, int id) {
    TWindow* button = dialog.ChildWithId(id);
    SendMessage(dialog.HWindow, WM_COMMAND, MAKELPARAM(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(button != nullptr ? button->HWindow : nullptr));
  }

  ViewerFrame& frame;
  std::string listingPath;
  std::string word;
  double inactiveLimit;
  QTimer timer;
  QTimer watchdog;
  bool measuring = false;
  bool reactivated = false;
  bool failed = false;
  ProgressDialog* current = nullptr;
  Clock::time_point started;
  Gaps ticks, pumps, afterReactivation;
  RunFigures figures;
};

// The offscreen platform warns each time a window is raised; nothing else Qt says is dropped.
void QuietPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QStringLiteral("This plugin does not support"))) return;
  std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

std::string IndexPathOf(const std::string& listing) {
  std::error_code error;
  std::string path = std::filesystem::absolute(listing, error).string();
  return ListingIndex::IndexPathFor(path);
}

bool Report(const RunFigures& run) {
  const bool active = run.activation == Activation::Active;
  const double target = active ? kActiveTargetMs : kInactiveTargetMs;
  const bool pass = run.finished && run.largestTickGap < target;
  std::printf("%-16s %-8s %7.2f s  largest gap %7.2f ms (99.9%% %6.2f ms, %zu turns)  "
              "largest pump gap %7.2f ms (%zu pumps, %zu small-slice)  target < %2.0f ms  %s\n",
              run.name.c_str(), active ? "active" : "inactive", run.seconds, run.largestTickGap,
              run.tickGap999, run.ticks, run.largestPumpGap, run.pumps, run.smallSlicePumps,
              target, run.finished ? (pass ? "PASS" : "FAIL") : "DID NOT FINISH");
  if (!active) {
    std::printf("%-16s          measured inactive for %.2f s", "", run.inactiveSeconds);
    if (run.inactiveSeconds < run.seconds) {
      std::printf("; after reactivation the largest gap was %.2f ms", run.afterReactivationGap);
    }
    std::printf("\n");
  }
  if (!run.shown.empty()) std::printf("%-16s          the dialog ended showing %s\n", "", run.shown.c_str());
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: fylex_responsiveness LISTING [WORD] [INACTIVE_SECONDS]\n");
    return 2;
  }
  const std::string listing = std::filesystem::absolute(argv[1]).string();
  const std::string word = argc >= 3 ? argv[2] : kCommonWord;
  const double inactiveSeconds = argc >= 4 ? std::atof(argv[3]) : 0.0;
  if (!std::filesystem::is_regular_file(listing)) {
    std::fprintf(stderr, "responsiveness: no listing %s\n", listing.c_str());
    return 2;
  }
  const std::string indexPath = IndexPathOf(listing);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qInstallMessageHandler(QuietPlatformMessages);

  RegisterViewerResources();
  int qtArgc = 1;
  ViewerApplication application(kApplicationName, qtArgc, argv);
  application.InitInstance();
  auto* frame = static_cast<ViewerFrame*>(application.MainWindow);
  if (application.Status != 0 || frame == nullptr) {
    std::fprintf(stderr, "responsiveness: the frame could not be made\n");
    return 2;
  }
  ProcessPendingEvents();
  std::printf("listing %s (%.0f MB), search text \"%s\", platform %s\n", listing.c_str(),
              static_cast<double>(std::filesystem::file_size(listing)) / (1024.0 * 1024.0),
              word.c_str(), std::getenv("QT_QPA_PLATFORM"));

  std::vector<RunFigures> runs;
  {
    Driver driver(*frame, listing, word, inactiveSeconds);
    std::error_code ignored;
    std::filesystem::remove(indexPath, ignored);
    runs.push_back(driver.Run("reindex", CM_FILEOPEN, Activation::Active));
    runs.push_back(driver.Run("search", CM_FIND, Activation::Active));
    runs.push_back(driver.Run("search", CM_FIND, Activation::Inactive));
    std::filesystem::remove(indexPath, ignored);
    runs.push_back(driver.Run("reindex", CM_FILEOPEN, Activation::Inactive));
    if (driver.Failed()) return 2;
  }

  bool allPass = true;
  for (const RunFigures& run : runs) allPass = Report(run) && allPass;
  for (const RunFigures& run : runs) {
    std::printf("result %s %s %.4f %.2f\n", run.name.c_str(),
                run.activation == Activation::Active ? "active" : "inactive", run.seconds,
                run.largestTickGap);
  }
  for (const RunFigures& run : runs) {
    if (!run.finished) return 2;
  }
  return allPass ? 0 : 1;
}
