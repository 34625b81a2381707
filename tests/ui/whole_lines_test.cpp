// The whole-line view on real listings and small fixtures: detail lines wrapped at the window's
// width at a blank, wrapped anew on a resize, unwrapped with a horizontal range to the widest line;
// the match highlighted wholly across a wrap; tabs widened in rows and detail lines; the Ctrl-Z
// padding that ends a listing not shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/windows_test_support.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "ui/view_options.h"

namespace fylex_windows_test {
namespace {

// A real listing's bytes, or empty when the real listings are not at hand.
std::string RealListing(const std::string& name) {
  std::ifstream in(std::string(FYLEX_LISTINGS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The listing line that starts at `start`, without its line end.
std::string LineAt(const std::string& listing, std::int32_t start) {
  std::string line = listing.substr(static_cast<std::size_t>(start),
                                    listing.find('\n', static_cast<std::size_t>(start)) - static_cast<std::size_t>(start));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// What a paint of a detail window drew: its plain lines (text) and its highlighted runs.
struct Drawn {
  std::vector<std::string> lines;
  std::vector<std::string> highlights;
};

Drawn PaintOf(TWindow* window) {
  TextOutLog log;
  Repaint(window);
  Drawn drawn;
  for (const TextOutRecord& record : log.Of(window)) {
    (IsHighlighted(record) ? drawn.highlights : drawn.lines).push_back(record.text);
  }
  return drawn;
}

// The cells a line of `window` holds across its client area.
std::int32_t CellsAcross(TWindow* window) {
  RECT client{};
  GetClientRect(window->HWindow, &client);
  return client.right / window->Scroller->XUnit;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) joined += part;
  return joined;
}

TEST(WholeLinesTest, ALongLineWrapsAtBlanksWithinTheWidthAndTheWholeMatchIsHighlighted) {
  const std::string listing = RealListing("walnut-cpm-wc30-allfiles.txt");
  if (listing.empty()) GTEST_SKIP() << "no real listings";
  ViewerSession session;
  ASSERT_NE(session.OpenListing(listing), nullptr);
  const std::int32_t start = OffsetOf(listing, "MYZ80111.ZIP");
  const std::int32_t end = OffsetOf(listing, "\n", static_cast<std::size_t>(start)) + 1;
  const std::string line = LineAt(listing, start);
  ASSERT_GT(line.size(), 400u);
  const std::string match = "Simeon Crans' complete CP/M package";
  const std::int32_t matchOffset = OffsetOf(listing, match, static_cast<std::size_t>(start));
  EntryDetailWindow* detail = session.OpenDetail("File Detail - MYZ80111.ZIP", start, end, matchOffset,
                                                 static_cast<std::int16_t>(match.size()));
  ASSERT_NE(detail, nullptr);
  for (int width : {260, 330, 420, 700}) {
    SCOPED_TRACE("a window " + std::to_string(width) + " pixels wide");
    Resize(detail, width, 400);
    const Drawn drawn = PaintOf(detail);
    const auto across = static_cast<std::size_t>(CellsAcross(detail));
    // Nothing lost, nothing added: the display lines are the line, in order.
    EXPECT_EQ(Joined(drawn.lines), line);
    ASSERT_GT(drawn.lines.size(), 1u);
    EXPECT_EQ(detail->Scroller->YRange, static_cast<std::int32_t>(drawn.lines.size()));
    EXPECT_EQ(detail->Scroller->XRange, 0) << "wrapped lines need no scrolling across";
    for (std::size_t i = 0; i + 1 < drawn.lines.size(); ++i) {
      SCOPED_TRACE(drawn.lines[i]);
      // Cut after a blank, within the width (a blank just past it may hang at the edge).
      EXPECT_EQ(drawn.lines[i].back(), ' ');
      EXPECT_LE(drawn.lines[i].size(), across + 1);
      EXPECT_NE(drawn.lines[i + 1].front(), ' ');
    }
    EXPECT_EQ(Joined(drawn.highlights), match);
    if (across < match.size()) {
      EXPECT_GE(drawn.highlights.size(), 2u) << "the match runs over a wrap";
    }
    for (std::int32_t n = 0; n < detail->DisplayLineCount(); ++n) {
      EXPECT_EQ(detail->ShownLineText(n), drawn.lines[static_cast<std::size_t>(n)]) << "line " << n;
    }
  }
}

TEST(WholeLinesTest, AResizeWrapsAgainAndKeepsTheTopLineInView) {
  std::string description;
  for (int n = 0; n < 30; ++n) description += "word" + std::to_string(n) + " ";
  const std::string listing = Entry("WIDE.TXT  first", {"  short", description, "  end"}) + Entry("NEXT.TXT  x");
  ViewerSession session;
  ASSERT_NE(session.OpenListing(listing), nullptr);
  EntryDetailWindow* detail =
      session.OpenDetail("File Detail - WIDE.TXT", 0, OffsetOf(listing, "NEXT.TXT"), 0, 0);
  ASSERT_NE(detail, nullptr);
  Resize(detail, 200, 120);
  PaintOf(detail);
  const std::int32_t narrowLines = detail->DisplayLineCount();
  ASSERT_GT(narrowLines, 6);
  std::string narrowText;
  for (std::int32_t n = 0; n < narrowLines; ++n) narrowText += detail->ShownLineText(n);
  EXPECT_EQ(narrowText, "WIDE.TXT  first  short" + description + "  end");
  // The last display line of the long line at the top of the view.
  std::int32_t endOfLong = 0;
  for (std::int32_t n = 0; n < narrowLines; ++n) {
    if (detail->ShownLineText(n) == "  end") endOfLong = n - 1;
  }
  detail->Scroller->ScrollTo(0, endOfLong);
  const std::string topText = detail->ShownLineText(endOfLong);

  Resize(detail, 900, 120);
  PaintOf(detail);
  EXPECT_LT(detail->DisplayLineCount(), narrowLines);
  // The long line now fits on fewer lines; its last one, which holds the old top line's text, is
  // the top line.
  EXPECT_NE(detail->ShownLineText(detail->Scroller->YPos).find(topText.substr(0, topText.find(' '))),
            std::string::npos);
}

TEST(WholeLinesTest, UnwrappedLinesAreOneDisplayLineEachAndScrollAcrossToTheWidest) {
  const std::string longLine = "  " + Letters(300);
  const std::string listing = Entry("LONG.TXT  first", {longLine, "  end"}) + Entry("NEXT.TXT  x");
  ViewerSession session;
  session.Command(CM_WRAPLINES);
  ASSERT_FALSE(CurrentViewOptions().WrapLines);
  ASSERT_NE(session.OpenListing(listing), nullptr);
  EntryDetailWindow* detail =
      session.OpenDetail("File Detail - LONG.TXT", 0, OffsetOf(listing, "NEXT.TXT"), 0, 0);
  ASSERT_NE(detail, nullptr);
  Resize(detail, 400, 200);
  PaintOf(detail);
  ASSERT_EQ(detail->DisplayLineCount(), 3);
  EXPECT_EQ(detail->ShownLineText(1), longLine);
  EXPECT_EQ(detail->Scroller->XRange, static_cast<std::int32_t>(longLine.size()) - detail->Scroller->XPage);
  // Scrolled to the end, the line's last characters are in view, drawn where they stand.
  detail->Scroller->ScrollTo(detail->Scroller->XRange, 0);
  TextOutLog log;
  Repaint(detail);
  bool endShown = false;
  for (const TextOutRecord& record : log.Of(detail)) {
    if (record.text.size() >= 5 && record.text.substr(record.text.size() - 5) == longLine.substr(longLine.size() - 5)) {
      endShown = record.x + static_cast<int>(record.text.size()) * detail->Scroller->XUnit <=
                 CellsAcross(detail) * detail->Scroller->XUnit + detail->Scroller->XUnit;
    }
  }
  EXPECT_TRUE(endShown);
}

TEST(WholeLinesTest, TabsWidenInRowsAndDetailLinesAndTheDosEndOfFileIsNotShown) {
  const std::string listing = RealListing("genie-cpm-cpmnov01.lst");
  if (listing.empty()) GTEST_SKIP() << "no real listings";
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(listing);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(listing.back(), '\x1A');
  const std::int32_t last = list->Index->GetCount() - 1;
  const std::int32_t lastStart = (*list->Index)[last];
  EXPECT_EQ(LineAt(listing, lastStart).substr(0, 13), "Z80MU310.ARC\t");

  // The last row: the tab widened to column 16, nothing after the line.
  ASSERT_TRUE(list->HasHeader) << "the preamble";
  list->GotoEntry(list->RowOfEntry(last));
  TextOutLog log;
  Repaint(list);
  std::string lastRow;
  for (const TextOutRecord& record : log.Of(list)) {
    if (RowOf(list, record) == list->RowOfEntry(last)) lastRow = record.text;
  }
  EXPECT_EQ(lastRow.substr(0, 20), "Z80MU310.ARC    Z80 ");
  // The last entry's detail: its line, and no line of arrows after it.
  SendKey(list, VK_RETURN);
  const std::vector<TWindow*> detail = session.ChildrenTitled("File Detail - Z80MU310.ARC");
  ASSERT_EQ(detail.size(), 1u);
  const Drawn drawn = PaintOf(detail[0]);
  ASSERT_EQ(drawn.lines.size(), 1u);
  EXPECT_EQ(drawn.lines[0].substr(0, 20), "Z80MU310.ARC    Z80 ");
  EXPECT_EQ(drawn.lines[0].find("\xE2\x86\x92"), std::string::npos) << "no Ctrl-Z arrows";
}

TEST(WholeLinesTest, CtrlZOnlyEndsTheShownTextWhereItEndsTheListing) {
  struct Case {
    const char* name;
    std::string last;  // the listing's last entry
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"padding after the last line end", "LAST.TXT  x\r\n\x1A\x1A\x1A", {"LAST.TXT  x"}},
      {"padding right after the last line", "LAST.TXT  x\x1A\x1A", {"LAST.TXT  x"}},
      {"a Ctrl-Z inside the text keeps its glyph", "LAST.TXT  a\x1A" "b\r\n", {"LAST.TXT  a\xE2\x86\x92" "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    const std::string listing = Entry("FIRST.TXT  one") + c.last;
    EntryListWindow* list = session.OpenListing(listing);
    ASSERT_NE(list, nullptr);
    list->GotoEntry(1);
    SendKey(list, VK_RETURN);
    const std::vector<TWindow*> detail = session.ChildrenTitled("File Detail - LAST.TXT");
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(PaintOf(detail[0]).lines, c.shown);
    TextOutLog log;
    Repaint(list);
    ASSERT_EQ(log.Of(list).size(), 2u);
    EXPECT_EQ(log.Of(list)[1].text.substr(0, c.shown[0].size()), c.shown[0]);
  }
}

}  // namespace
}  // namespace fylex_windows_test
