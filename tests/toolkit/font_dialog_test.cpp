// Fixed-pitch font objects and the font dialog: the faces offered, the font chosen with the keyboard
// and its sample, OK and Cancel.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/font_dialog.h"
#include "toolkit/gdi.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace {

// Checks the fixed-pitch font functions directly, then the font dialog while its modal loop runs.
// The dialog tests go through RunDialog, which installs an idle hook, opens the dialog and copies
// what it shows into a DialogRun, so most assertions can run after the dialog has ended. Faces and
// the stock size are asked of the system rather than written down, so the expectations follow
// whatever fonts the machine has.
bool Has(const std::vector<std::string>& faces, const std::string& face) {
  return std::find(faces.begin(), faces.end(), face) != faces.end();
}

TEST(FixedFontTest, OnlyFixedPitchFacesAreOfferedTheStockOneAmongThem) {
  TestApplication app;
  const std::vector<std::string> faces = GetFixedPitchFaces();
  // Stops on an empty list, for which the loop over the faces would check nothing.
  ASSERT_FALSE(faces.empty());
  EXPECT_TRUE(Has(faces, GetStockFixedFontChoice().FaceName));
  EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
  for (const std::string& face : faces) {
    SCOPED_TRACE(face);
    EXPECT_TRUE(QFontDatabase::isFixedPitch(QString::fromStdString(face)));
  }
  // Every proportional face the system has is left out.
  for (const QString& family : QFontDatabase::families()) {
    if (!QFontDatabase::isFixedPitch(family)) {
      EXPECT_FALSE(Has(faces, family.toStdString())) << family.toStdString();
    }
  }
}

TEST(FixedFontTest, AMadeFontMeasuresByItsSizeAndTheStockSizeMeasuresAsTheStockFont) {
  TestApplication app;
  HDC dc = GetDC(app.Frame()->HWindow);
  // Puts the previous font back after measuring, so no font is still selected into `dc` when the
  // test deletes it; GDI objects must not be deleted while selected.
  const auto measure = [dc](HGDIOBJ font) {
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRIC metrics{};
    EXPECT_TRUE(GetTextMetrics(dc, &metrics));
    SelectObject(dc, previous);
    return metrics;
  };
  const TEXTMETRIC stock = measure(GetStockObject(OEM_FIXED_FONT));
  const FixedFontChoice stockChoice = GetStockFixedFontChoice();
  // Built from the stock face and size alone, so equal metrics show that these two values are
  // enough to describe the stock font.
  HFONT same = CreateFixedFont(stockChoice);
  HFONT larger = CreateFixedFont({stockChoice.FaceName, stockChoice.PointSize * 2});
  ASSERT_NE(same, nullptr);
  ASSERT_NE(larger, nullptr);
  const TEXTMETRIC sameMetrics = measure(same);
  const TEXTMETRIC largerMetrics = measure(larger);
  EXPECT_EQ(sameMetrics.tmHeight, stock.tmHeight);
  EXPECT_EQ(sameMetrics.tmAveCharWidth, stock.tmAveCharWidth);
  // Twice the size need not give exactly twice the pixels, so more than one and a half times is
  // enough: a stock height of 16 asks for more than 24, not for 32.
  EXPECT_GT(largerMetrics.tmHeight, stock.tmHeight * 3 / 2);
  EXPECT_GT(largerMetrics.tmAveCharWidth, stock.tmAveCharWidth * 3 / 2);
  // A size of zero yields no font at all instead of some default size.
  EXPECT_EQ(CreateFixedFont({stockChoice.FaceName, 0}), nullptr);
  EXPECT_TRUE(DeleteObject(same));
  EXPECT_TRUE(DeleteObject(larger));
  EXPECT_FALSE(DeleteObject(GetStockObject(OEM_FIXED_FONT))) << "a stock object stays";
  ReleaseDC(app.Frame()->HWindow, dc);
}

// Values copied while the dialog is there. The fields marked as first are read before `act` runs,
// `sampleAfter` once it has run; if another dialog turns up, they all keep their defaults except
// `result`.
struct DialogRun {
  int result = 0;
  std::vector<std::string> faces;
  std::vector<int> sizes;
  FixedFontChoice atFirst;
  FixedFontChoice sampleAtFirst;
  FixedFontChoice sampleAfter;
  std::string caption;
};

// Runs the font dialog on `choice`; `act` acts on it once it waits for the user.
DialogRun RunDialog(TestApplication& app, FixedFontChoice& choice, const std::vector<int>& sizes,
                    const std::function<void(TChooseFontDialog&)>& act) {
  DialogRun run;
  // The hook refers to `run` and `act` by reference, so it must be taken away before this function
  // returns.
  SetModalIdleHook([&](TDialog& dialog) {
    auto* fonts = dynamic_cast<TChooseFontDialog*>(&dialog);
    if (fonts == nullptr) {
      ADD_FAILURE() << "another dialog";
      // Ends the modal loop of the unexpected dialog, so that ExecDialog can return and the test
      // fails instead of waiting.
      dialog.CloseWindow(IDCANCEL);
      return;
    }
    run.caption = GetWindowText(dialog.HWindow);
    run.faces = fonts->Faces();
    run.sizes = fonts->Sizes();
    run.atFirst = fonts->GetSelection();
    run.sampleAtFirst = fonts->GetSampleFont();
    act(*fonts);
    // Read after `act` has sent Enter or Escape, so this relies on the dialog object outliving the
    // key that closes it.
    run.sampleAfter = fonts->GetSampleFont();
  });
  run.result = app.ExecDialog(std::make_unique<TChooseFontDialog>(app.Frame(), choice, sizes));
  SetModalIdleHook(nullptr);
  return run;
}

TEST(FontDialogTest, TheKeyboardChoosesAFaceAndASizeAndEnterTakesThem) {
  TestApplication app;
  const std::vector<std::string> faces = GetFixedPitchFaces();
  ASSERT_GE(faces.size(), 1u);
  const FixedFontChoice stock = GetStockFixedFontChoice();
  // 13 is missing from the sizes passed below, so the dialog has to put it between 12 and 14
  // itself.
  FixedFontChoice choice{stock.FaceName, 13};
  const DialogRun run = RunDialog(app, choice, {8, 10, 12, 14}, [&](TChooseFontDialog& dialog) {
    // Down in the face list (it has the focus), then the size list chosen as a click does.
    SendKeyForTesting(dialog.HWindow, VK_DOWN, 0);
    EXPECT_TRUE(dialog.SelectSize(14));
    // The refused size must also leave 14 chosen, which the check of `choice` at the end confirms.
    EXPECT_FALSE(dialog.SelectSize(15)) << "not offered";
    SendKeyForTesting(dialog.HWindow, VK_RETURN, 0);
  });
  EXPECT_EQ(run.caption, "Font");
  EXPECT_EQ(run.faces, faces);
  EXPECT_EQ(run.sizes, (std::vector<int>{8, 10, 12, 13, 14})) << "the size asked for is offered in its order";
  EXPECT_EQ(run.atFirst, (FixedFontChoice{stock.FaceName, 13}));
  EXPECT_EQ(run.sampleAtFirst, (FixedFontChoice{stock.FaceName, 13}));
  ASSERT_EQ(run.result, IDOK);
  const auto stockPlace = std::find(faces.begin(), faces.end(), stock.FaceName) - faces.begin();
  // Down moves one face on but stops at the last. With three faces and the stock one at place 0
  // this is face 1; with it at place 2, the smaller of 3 and 2 keeps it at 2.
  const std::string below = faces[std::min<std::size_t>(static_cast<std::size_t>(stockPlace) + 1, faces.size() - 1)];
  EXPECT_EQ(choice, (FixedFontChoice{below, 14}));
  EXPECT_EQ(run.sampleAfter, choice) << "the sample shows the font chosen";
}

TEST(FontDialogTest, EscapeLeavesTheChoiceAndAnUnknownFaceStartsAtTheStockOne) {
  TestApplication app;
  FixedFontChoice choice{"No Such Face At All", 10};
  const DialogRun run = RunDialog(app, choice, {10, 12}, [&](TChooseFontDialog& dialog) {
    // Changes the selection before Escape, so a dialog that wrote into `choice` straight away
    // would leave 12 there.
    EXPECT_TRUE(dialog.SelectSize(12));
    SendKeyForTesting(dialog.HWindow, VK_ESCAPE, 0);
  });
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_EQ(run.atFirst, (FixedFontChoice{GetStockFixedFontChoice().FaceName, 10}));
  EXPECT_EQ(choice, (FixedFontChoice{"No Such Face At All", 10})) << "Cancel changes nothing";
}

}  // namespace
