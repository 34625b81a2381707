// Finding again in a detail window: every place of the match's text in the entry is marked, the
// match in the highlight colours; F3 and Shift+F3, as real keys, move the match to the next and the
// previous place (around at either end), scrolled into view, and the status bar says which of how
// many. Places are found as Find finds them: letters a to z fold case, other bytes only match
// themselves. A window without a match looks for the text searched last.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "resources/viewer_ids.h"
#include "tests/test_support/own_settings.h"
#include "tests/ui/windows_test_support.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/search_history.h"

namespace fylex_windows_test {
namespace {

using namespace std::string_literals;
using fylex_test::OwnSettings;

// A run of cells drawn in colours other than the window's own: where, and what it shows.
struct MarkedRun {
  int line;
  int column;
  std::string text;
  bool operator==(const MarkedRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MarkedRun& run) {
  return out << "{line " << run.line << ", column " << run.column << ", \"" << run.text << "\"}";
}

// One paint of `detail`: the match's run, and the runs of the other places, in the lines of the
// whole text and the columns of the line.
struct Marks {
  std::vector<MarkedRun> match;
  std::vector<MarkedRun> others;
};

Marks PaintedMarks(EntryDetailWindow* detail) {
  TextOutLog log;
  Repaint(detail);
  Marks marks;
  const int height = detail->Scroller->YUnit;
  const int width = detail->Scroller->XUnit;
  for (const TextOutRecord& record : log.Of(detail)) {
    if (IsPlainlyDrawn(record)) continue;
    const MarkedRun run{record.y / height + detail->Scroller->YPos, record.x / width + detail->Scroller->XPos, record.text};
    (IsHighlighted(record) ? marks.match : marks.others).push_back(run);
  }
  return marks;
}

void PressF3(TWindow* window, UINT flags = 0) {
  SendKeyForTesting(window->HWindow, VK_F3, flags);
  ProcessPendingEvents();
}

std::string Status(ViewerSession& session) {
  ProcessPendingEvents();
  return GetStatusText(session.Frame().HWindow);
}

const std::string kListing = Entry("ONE.TXT  no word here") +
                             Entry("MODEM.ZIP  A fast Modem driver", {"  modem tools, modemmodem", "  no more"}) +
                             Entry("LAST.TXT  modem");

TEST(FindAgainTest, EveryPlaceIsMarkedAndF3MovesTheMatchAroundThem) {
  const std::vector<MarkedRun> places = {{0, 0, "MODEM"}, {0, 18, "Modem"}, {1, 2, "modem"}, {1, 15, "modem"},
                                   {1, 20, "modem"}};
  struct Step {
    UINT flags;        // F3 with these modifiers, before the paint
    std::size_t match;  // the place that is then the match
  };
  const std::vector<Step> steps = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 0}, {FSHIFT, 4}, {FSHIFT, 3}};
  for (const bool eightyColumns : {false, true}) {
    SCOPED_TRACE(eightyColumns ? "80 columns" : "whole lines");
    ViewerSession session;
    if (eightyColumns) session.UseEightyColumns();
    ASSERT_NE(session.OpenListing(kListing), nullptr);
    EntryDetailWindow* detail = session.DetailOfFirstHit("modem");
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(detail->MatchOffsets().size(), places.size());

    const auto expectMatch = [&](std::size_t match) {
      SCOPED_TRACE("match " + std::to_string(match + 1));
      const Marks marks = PaintedMarks(detail);
      ASSERT_EQ(marks.match.size(), 1u);
      EXPECT_EQ(marks.match[0], places[match]);
      std::vector<MarkedRun> others = places;
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(match));
      EXPECT_EQ(marks.others, others);
      EXPECT_EQ(detail->CurrentMatch(), static_cast<std::int32_t>(match));
      const std::string status = Status(session);
      const std::string said = "; Match " + std::to_string(match + 1) + " of 5";
      EXPECT_TRUE(status.starts_with("Entry 2, lines 1-3 of 3")) << status;
      EXPECT_TRUE(status.ends_with(said)) << status;
    };
    expectMatch(0);
    for (const Step& step : steps) {
      PressF3(detail, step.flags);
      expectMatch(step.match);
    }
  }
}

TEST(FindAgainTest, PlacesAreFoundAsFindFindsThem) {
  // Letters a to z fold case; an accented letter (code page 437 bytes) matches only itself.
  const std::string listing = Entry("CAFE.TXT  caf\x82 CAF\x82 CAF\x90 Caf\x82 cafe caf\x82" "caf\x82");
  ViewerSession session;
  ASSERT_NE(session.OpenListing(listing), nullptr);
  EntryDetailWindow* detail = session.DetailOfFirstHit("caf\x82");
  ASSERT_NE(detail, nullptr);
  const std::int32_t start = detail->EntryStart;
  EXPECT_EQ(detail->MatchOffsets(), (std::vector<std::int32_t>{start + 10, start + 15, start + 25, start + 35,
                                                               start + 39}));
  EXPECT_EQ(detail->CurrentMatch(), 0);
  const Marks marks = PaintedMarks(detail);
  ASSERT_EQ(marks.match.size(), 1u);
  EXPECT_EQ(marks.match[0], (MarkedRun{0, 10, "caf\xC3\xA9"}));
  EXPECT_EQ(marks.others.size(), 4u);
}

TEST(FindAgainTest, TheMatchIsScrolledIntoView) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 60; ++n) lines.push_back("  description line " + std::to_string(n) + (n == 45 ? " modem" : ""));
  lines.push_back("  " + std::string(300, 'x') + " modem");
  const std::string listing = Entry("FIRST.TXT  x") + Entry("TALL.TXT  modem at the top", lines);
  for (const bool wrapped : {true, false}) {
    SCOPED_TRACE(wrapped ? "wrapped" : "unwrapped");
    ViewerSession session;
    if (!wrapped) session.Command(CM_WRAPLINES);
    ASSERT_NE(session.OpenListing(listing), nullptr);
    EntryDetailWindow* detail = session.DetailOfFirstHit("modem");
    ASSERT_NE(detail, nullptr);
    Resize(detail, 500, 300);
    Repaint(detail);
    TScroller& scroller = *detail->Scroller;
    ASSERT_EQ(scroller.YPos, 0);
    ASSERT_LT(scroller.YPage, 40) << "the window shows only some of the lines";

    PressF3(detail);
    Marks marks = PaintedMarks(detail);
    ASSERT_EQ(marks.match.size(), 1u);
    EXPECT_EQ(marks.match[0].line, 45);
    EXPECT_LE(scroller.YPos, 45);
    EXPECT_LT(45, scroller.YPos + scroller.YPage);

    // The long line's place: on its row of the wrapped line, or across the unwrapped one.
    PressF3(detail);
    marks = PaintedMarks(detail);
    ASSERT_EQ(marks.match.size(), 1u);
    EXPECT_EQ(marks.match[0].text, "modem");
    EXPECT_LE(scroller.YPos, marks.match[0].line);
    EXPECT_LT(marks.match[0].line, scroller.YPos + scroller.YPage);
    if (!wrapped) {
      EXPECT_EQ(marks.match[0].column, 303);
      EXPECT_LE(scroller.XPos, 303);
      EXPECT_LE(303 + 5, scroller.XPos + scroller.XPage);
    }

    // Around to the first line again.
    PressF3(detail);
    marks = PaintedMarks(detail);
    ASSERT_EQ(marks.match.size(), 1u);
    EXPECT_EQ(marks.match[0], (MarkedRun{0, 10, "modem"}));
    EXPECT_EQ(scroller.YPos, 0);
    EXPECT_EQ(scroller.XPos, 0);
  }
}

TEST(FindAgainTest, AWindowWithoutAMatchLooksForTheTextSearchedLast) {
  OwnSettings settings;
  ViewerSession session;
  ASSERT_NE(session.OpenListing(kListing), nullptr);
  const ListingIndex& index = session.Frame().Index;
  EntryDetailWindow* detail = session.OpenDetail("File Detail - MODEM.ZIP", index[1], index[2], 0, 0);
  ASSERT_NE(detail, nullptr);
  const std::string before = Status(session);
  ASSERT_EQ(before, "Entry 2, lines 1-3 of 3");

  // Nothing searched yet: F3 changes nothing.
  PressF3(detail);
  EXPECT_EQ(Status(session), before);
  EXPECT_TRUE(PaintedMarks(detail).match.empty());
  EXPECT_TRUE(PaintedMarks(detail).others.empty());

  // A text the entry does not hold: said so, nothing marked.
  SearchHistory::Add("kermit");
  PressF3(detail);
  EXPECT_EQ(Status(session), before + "; No match");
  EXPECT_TRUE(PaintedMarks(detail).match.empty());

  // The text searched last, in its own case or not.
  SearchHistory::Add("MoDeM");
  PressF3(detail, FSHIFT);
  EXPECT_EQ(Status(session), before + "; Match 5 of 5");
  const Marks marks = PaintedMarks(detail);
  EXPECT_EQ(marks.match, (std::vector<MarkedRun>{{1, 20, "modem"}}));
  EXPECT_EQ(marks.others.size(), 4u);
}

}  // namespace
}  // namespace fylex_windows_test
