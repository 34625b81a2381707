// The listing font: Ctrl with plus, minus and 0, and Ctrl with the wheel, zoom every listing window
// through Qt's own input events; the windows measure the font again and keep their place; the
// choice lasts from one run to the next, and a face or size the settings file names wrongly gives
// the default.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/viewer_ids.h"
#include "resources/viewer_resources.h"
#include "tests/ui/shell_test_support.h"
#include "tests/ui/windows_test_support.h"
#include "toolkit/font_dialog.h"
#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/profile.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/listing_font.h"

namespace fylex_windows_test {
namespace {

// A listing of 200 numbered entries, then one of forty description lines of short words that each
// run to 300 characters, so that a detail window wraps them into more lines the fewer cells it has.
std::string ZoomListing() {
  std::vector<std::string> more;
  std::string words;
  while (words.size() < 290) words += "word" + std::to_string(words.size() % 10) + " ";
  for (int i = 0; i < 40; ++i) more.push_back("  line " + std::to_string(i + 1) + " " + words);
  return NumberedEntries(200) + Entry("WIDE.TXT  forty long lines", more) + Entry("NEXT.TXT  x");
}

struct Windows : ListingWindows {
  Windows() : ListingWindows(ZoomListing(), "WIDE.TXT", "NEXT.TXT") {}
};

int PointSize() { return CurrentListingFont().Choice.PointSize; }

// The stock fixed font's cell in pixels.
TEXTMETRIC StockMetrics(HWND window) {
  HDC dc = GetDC(window);
  const HGDIOBJ previous = SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  return metrics;
}

// How many rows of the window the accessibility tree shows.
std::size_t RowsShown(TWindow* window) { return AccessibleItemsForTesting(window->HWindow).size(); }

TEST(ListingFontTest, ZoomKeysStepTheSizeOfEveryListingWindowFromAnyOfThem) {
  Windows windows;
  ASSERT_TRUE(windows.Made());
  const TEXTMETRIC stock = StockMetrics(windows.list->HWindow);
  EXPECT_EQ(ListingFontObject(), GetStockObject(OEM_FIXED_FONT)) << "the default draws with the stock font";
  EXPECT_EQ(windows.list->LineHeight, stock.tmHeight);
  EXPECT_EQ(windows.list->CharWidth, stock.tmAveCharWidth);

  struct Step {
    const char* keys;
    TWindow* window;
    WPARAM key;
    UINT flags;
    int pointSize;
  };
  const Step steps[] = {
      {"Ctrl+= in the list", windows.list, VK_OEM_PLUS, FCONTROL, 11},
      {"Ctrl+Shift+= (plus) in the results", windows.results, VK_OEM_PLUS, FCONTROL | FSHIFT, 12},
      {"Ctrl and the number pad's plus in the detail window", windows.detail, VK_ADD, FCONTROL, 14},
      {"Ctrl+- in the list", windows.list, VK_OEM_MINUS, FCONTROL, 12},
      {"Ctrl and the number pad's minus in the results", windows.results, VK_SUBTRACT, FCONTROL, 11},
      {"= without Ctrl in the list", windows.list, VK_OEM_PLUS, 0, 11},
      {"Ctrl+0 in the detail window", windows.detail, '0', FCONTROL, 10},
  };
  std::int32_t previousHeight = windows.list->LineHeight;
  int previousSize = PointSize();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    const std::size_t rowsBefore = RowsShown(windows.list);
    SendKeyForTesting(step.window->HWindow, step.key, step.flags);
    ProcessPendingEvents();
    Repaint(windows.detail);
    EXPECT_EQ(PointSize(), step.pointSize);
    // Every window measures the one font: the list, the results and the detail window alike.
    EXPECT_EQ(windows.results->LineHeight, windows.list->LineHeight);
    EXPECT_EQ(windows.results->CharWidth, windows.list->CharWidth);
    EXPECT_EQ(windows.detail->Scroller->YUnit, windows.list->LineHeight);
    EXPECT_EQ(windows.detail->Scroller->XUnit, windows.list->CharWidth);
    EXPECT_EQ(windows.list->Scroller->YUnit, windows.list->LineHeight);
    if (step.pointSize > previousSize) {
      EXPECT_GT(windows.list->LineHeight, previousHeight);
      EXPECT_LT(RowsShown(windows.list), rowsBefore) << "larger rows, fewer of them in view";
    } else if (step.pointSize < previousSize) {
      EXPECT_LT(windows.list->LineHeight, previousHeight);
      EXPECT_GT(RowsShown(windows.list), rowsBefore);
    } else {
      EXPECT_EQ(windows.list->LineHeight, previousHeight);
    }
    previousHeight = windows.list->LineHeight;
    previousSize = step.pointSize;
  }
  EXPECT_EQ(windows.list->LineHeight, stock.tmHeight) << "Ctrl+0 gives the default size back";
  EXPECT_EQ(ListingFontObject(), GetStockObject(OEM_FIXED_FONT));
}

TEST(ListingFontTest, ZoomStopsAtItsBoundsWhereTheMenuGraysTheStepBeyond) {
  Windows windows;
  ASSERT_TRUE(windows.Made());
  HMENU view = windows.session.Frame().ViewMenu;
  for (int i = 0; i < 30; ++i) SendKeyForTesting(windows.list->HWindow, VK_OEM_PLUS, FCONTROL);
  ProcessPendingEvents();
  EXPECT_EQ(PointSize(), ListingFont::kMostPointSize);
  EXPECT_EQ(GetMenuState(view, CM_ZOOMIN, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(view, CM_ZOOMOUT, MF_BYCOMMAND), static_cast<int>(MF_ENABLED));
  for (int i = 0; i < 30; ++i) SendKeyForTesting(windows.list->HWindow, VK_OEM_MINUS, FCONTROL);
  ProcessPendingEvents();
  EXPECT_EQ(PointSize(), ListingFont::kLeastPointSize);
  EXPECT_EQ(GetMenuState(view, CM_ZOOMOUT, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(view, CM_ZOOMIN, MF_BYCOMMAND), static_cast<int>(MF_ENABLED));
  // The steps between are those the menu promises.
  std::vector<int> sizes;
  for (ListingFont font = CurrentListingFont(); font.CanZoomIn(); font = font.ZoomedIn()) sizes.push_back(font.Choice.PointSize);
  sizes.push_back(ListingFont::kMostPointSize);
  const std::span<const int> steps = ListingFont::ZoomSizes();
  EXPECT_EQ(sizes, std::vector<int>(steps.begin(), steps.end()));
}

void Wheel(TWindow* window, int angleY, UINT flags) {
  SendWheelForTesting(window->HWindow, 40, 40, 0, angleY, flags);
  ProcessPendingEvents();
}

TEST(ListingFontTest, CtrlWithTheWheelZoomsWhereTheWheelAloneScrolls) {
  Windows windows;
  ASSERT_TRUE(windows.Made());
  for (TWindow* window : std::vector<TWindow*>{windows.list, windows.results, windows.detail}) {
    SCOPED_TRACE(window->Title);
    windows.session.Activate(window);
    Wheel(window, -WHEEL_DELTA, 0);
    const std::int32_t scrolled = window->Scroller->YPos;
    EXPECT_EQ(scrolled, kWheelScrollLines);
    EXPECT_EQ(PointSize(), 10);
    // Away from the user enlarges, a notch a step; half notches (a touchpad's) make one together.
    Wheel(window, WHEEL_DELTA, FCONTROL);
    EXPECT_EQ(PointSize(), 11);
    Wheel(window, WHEEL_DELTA / 2, FCONTROL);
    EXPECT_EQ(PointSize(), 11);
    Wheel(window, WHEEL_DELTA / 2, FCONTROL);
    EXPECT_EQ(PointSize(), 12);
    Wheel(window, -2 * WHEEL_DELTA, FCONTROL);
    EXPECT_EQ(PointSize(), 10);
    if (window == windows.detail) {
      // Wrapped anew, the part of a line at the top may start a few cells earlier: still not the top.
      EXPECT_GT(window->Scroller->YPos, 0) << "the zoom did not scroll back to the top";
    } else {
      EXPECT_EQ(window->Scroller->YPos, scrolled) << "the zoom did not scroll";
    }
    Wheel(window, WHEEL_DELTA, 0);
    EXPECT_LT(window->Scroller->YPos, scrolled);
  }
}

TEST(ListingFontTest, ZoomKeepsTheTopRowAndTheSelectionInView) {
  Windows windows;
  ASSERT_TRUE(windows.Made());
  EntryListWindow* list = windows.list;
  windows.session.Activate(list);
  // The selection on the last fully visible row of a view scrolled down.
  SendKey(list, VK_NEXT, 3);
  const std::int32_t top = list->Scroller->YPos;
  ASSERT_GT(top, 0);
  ASSERT_EQ(list->Selection, top + list->Scroller->YPage);
  SendKeyForTesting(list->HWindow, VK_OEM_PLUS, FCONTROL | FSHIFT);
  SendKeyForTesting(list->HWindow, VK_OEM_PLUS, FCONTROL | FSHIFT);
  ProcessPendingEvents();
  EXPECT_GE(list->Selection, list->Scroller->YPos);
  EXPECT_LE(list->Selection, list->Scroller->YPos + list->Scroller->YPage) << "the selection is still in view";
  EXPECT_EQ(list->Selection, list->Scroller->YPos + list->Scroller->YPage) << "as the last fully visible row";
  // Smaller rows: the top row stays the top row.
  const std::int32_t zoomedTop = list->Scroller->YPos;
  SendKeyForTesting(list->HWindow, '0', FCONTROL);
  SendKeyForTesting(list->HWindow, VK_OEM_MINUS, FCONTROL);
  ProcessPendingEvents();
  EXPECT_EQ(list->Scroller->YPos, zoomedTop);
  EXPECT_EQ(PointSize(), 9);
}

TEST(ListingFontTest, ADetailWindowWrapsAnewAtTheZoomedWidthKeepingItsTopLine) {
  Windows windows;
  ASSERT_TRUE(windows.Made());
  EntryDetailWindow* detail = windows.detail;
  windows.session.Activate(detail);
  const std::int32_t linesBefore = detail->DisplayLineCount();
  ASSERT_GT(linesBefore, 41) << "the long lines wrap";
  // The view scrolled to the start of description line 20.
  std::int32_t line20 = -1;
  for (std::int32_t line = 0; line < linesBefore; ++line) {
    if (detail->ShownLineText(line).starts_with("  line 20 ")) line20 = line;
  }
  ASSERT_GE(line20, 0);
  detail->Scroller->ScrollTo(0, line20);
  SendKeyForTesting(detail->HWindow, VK_ADD, FCONTROL);
  SendKeyForTesting(detail->HWindow, VK_ADD, FCONTROL);
  ProcessPendingEvents();
  Repaint(detail);
  EXPECT_EQ(PointSize(), 12);
  EXPECT_GT(detail->DisplayLineCount(), linesBefore) << "fewer cells a line, more display lines";
  EXPECT_TRUE(detail->ShownLineText(detail->Scroller->YPos).starts_with("  line 20 "))
      << detail->ShownLineText(detail->Scroller->YPos);
  // What the window draws fits its width in cells of the new font.
  RECT client{};
  GetClientRect(detail->HWindow, &client);
  const std::int32_t cells = client.right / detail->Scroller->XUnit;
  for (std::int32_t line = 0; line < detail->DisplayLineCount(); ++line) {
    EXPECT_LE(static_cast<std::int32_t>(detail->ShownLineText(line).size()), cells + 1);
  }
}

}  // namespace
}  // namespace fylex_windows_test

namespace shell_test {
namespace {

// Each test starts and ends its runs itself, with the configuration folder a fresh one.
class ListingFontSettingsTest : public ShellTest {
 protected:
  void SetUp() override {
    RegisterViewerResources();
  }
  void TearDown() override {
    ShellTest::TearDown();
    SetCurrentListingFont(ListingFont::Default());
  }

  OwnSettings config;
};

TEST_F(ListingFontSettingsTest, TheFontChosenLastsFromOneRunToTheNext) {
  const std::vector<std::string> faces = GetFixedPitchFaces();
  ASSERT_FALSE(faces.empty());
  // Another face than the stock one where the system has one.
  const std::string stockFace = GetStockFixedFontChoice().FaceName;
  std::string face = faces.front() != stockFace ? faces.front() : faces.back();

  StartRun();
  int dialogs = 0;
  script->beforeAnswer = [&](TDialog& dialog) {
    auto* fonts = dynamic_cast<TChooseFontDialog*>(&dialog);
    ASSERT_NE(fonts, nullptr);
    ++dialogs;
    EXPECT_EQ(fonts->GetSelection(), GetStockFixedFontChoice()) << "the default is chosen at first";
    EXPECT_TRUE(fonts->SelectFace(face));
    EXPECT_TRUE(fonts->SelectSize(14));
  };  // the script then presses OK
  Command(CM_FONT);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(CurrentListingFont().Choice, (FixedFontChoice{face, 14}));
  Command(CM_ZOOMIN);
  EXPECT_EQ(GetProfileString("View", "Font", ""), face);
  EXPECT_EQ(GetProfileString("View", "Font size", ""), "16");
  EndRun();

  SetCurrentListingFont(ListingFont::Default());
  StartRun();
  EXPECT_EQ(CurrentListingFont().Choice, (FixedFontChoice{face, 16}));
  EXPECT_NE(ListingFontObject(), GetStockObject(OEM_FIXED_FONT));
  const std::string listing = WriteListing("zoomed", ListingText(50), true);
  OpenThroughMenu(listing);
  ASSERT_NE(frame->EntryList, nullptr);
  // The new run's list measures the remembered font, not the stock one.
  HDC dc = GetDC(frame->EntryList->HWindow);
  const HGDIOBJ previous = SelectObject(dc, ListingFontObject());
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(frame->EntryList->HWindow, dc);
  EXPECT_EQ(frame->EntryList->LineHeight, metrics.tmHeight);
  // Ctrl+0 keeps the face and gives the default size.
  SendKeyForTesting(frame->EntryList->HWindow, '0', FCONTROL);
  ProcessPendingEvents();
  EXPECT_EQ(CurrentListingFont().Choice, (FixedFontChoice{face, GetStockFixedFontChoice().PointSize}));
  EXPECT_EQ(GetProfileString("View", "Font size", ""), std::to_string(GetStockFixedFontChoice().PointSize));
}

TEST_F(ListingFontSettingsTest, AFaceOrSizeTheSettingsNameWronglyGivesTheDefault) {
  const FixedFontChoice stock = GetStockFixedFontChoice();
  struct Case {
    const char* face;
    const char* size;
    FixedFontChoice loaded;
  };
  const Case cases[] = {
      {"", "", stock},
      {"No Such Face Mono", "12", {stock.FaceName, 12}},
      {"DejaVu Sans", "9", {stock.FaceName, 9}},  // not fixed-pitch
      {stock.FaceName.c_str(), "99", stock},
      {stock.FaceName.c_str(), "5", stock},
      {stock.FaceName.c_str(), "12pt", stock},
      {stock.FaceName.c_str(), "-12", stock},
      {stock.FaceName.c_str(), "48", {stock.FaceName, 48}},
      {stock.FaceName.c_str(), "6", {stock.FaceName, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " / " + c.size);
    ASSERT_TRUE(WriteProfileString("View", "Font", c.face));
    ASSERT_TRUE(WriteProfileString("View", "Font size", c.size));
    StartRun();
    EXPECT_EQ(CurrentListingFont().Choice, c.loaded);
    EndRun();
  }
}

}  // namespace
}  // namespace shell_test
