// Painting: text in fixed cells, code page 437, the colours handed to TextOut.
#include <memory>
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>

#include "engine/character_set.h"
#include "toolkit/gdi.h"
#include "toolkit/qt/elements.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace {

// Draws the given rows, one per line of the fixed font, from the top left.
class RowsWindow : public RecordingWindow {
 public:
  RowsWindow(TWindow* parent, std::vector<std::string> texts)
      : RecordingWindow(parent, "rows"), rows(std::move(texts)) {}
  void Paint(HDC dc, PAINTSTRUCT&) override {
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    cell = metrics.tmAveCharWidth;
    height = metrics.tmHeight;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      TextOut(dc, 0, static_cast<int>(i) * height, rows[i].data(), static_cast<int>(rows[i].size()));
    }
  }
  std::vector<std::string> rows;
  int cell = 0;
  int height = 0;
};

// The leftmost and rightmost dark columns of an image band, or (-1, -1).
std::pair<int, int> DarkColumns(const QImage& image, int top, int bottom, int left, int right) {
  int first = -1;
  int last = -1;
  for (int x = left; x < right && x < image.width(); ++x) {
    for (int y = top; y < bottom && y < image.height(); ++y) {
      if (qGray(image.pixel(x, y)) < 128) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

TEST(PaintingTest, LongRunsOfBoxDrawingStayOnTheCellGrid) {
  TestApplication app;
  // A box's top edge of 40 double lines ending in a corner, and the side below that corner.
  const std::string top = std::string(40, '\xCD') + "\xB8";
  const std::string side = std::string(40, ' ') + "\xB3";
  auto* window = new RowsWindow(app.Frame(), {top, side});
  ASSERT_EQ(app.MakeWindow(std::unique_ptr<TWindow>(window)), window);
  ProcessPendingEvents();
  const QImage image = window->HWindow->client->grab().toImage();
  ASSERT_GT(window->cell, 0);
  const int cell = window->cell;
  const int height = window->height;
  // Both the corner's and the side's vertical strokes lie in cell 40, at the same columns.
  const auto corner = DarkColumns(image, height * 3 / 4, height, 40 * cell, 41 * cell);
  const auto below = DarkColumns(image, height, 2 * height, 40 * cell, 41 * cell);
  ASSERT_GE(corner.first, 0) << "no corner drawn in cell 40";
  ASSERT_GE(below.first, 0) << "no side drawn in cell 40";
  EXPECT_EQ(corner, below);
  // Nothing of the top edge spills beyond the corner's cell.
  EXPECT_EQ(DarkColumns(image, 0, height, 41 * cell, 44 * cell).first, -1);
}

TEST(PaintingTest, TextOutHandsOverTheBytesPlaceAndColours) {
  TestApplication app;
  std::vector<TextOutRecord> records;
  SetTextOutRecorder([&records](const TextOutRecord& record) { records.push_back(record); });
  auto* window = new RowsWindow(app.Frame(), {std::string("A\0B", 3)});
  app.MakeWindow(std::unique_ptr<TWindow>(window));
  ProcessPendingEvents();
  UpdateWindow(window->HWindow);
  SetTextOutRecorder({});
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().bytes, std::string("A\0B", 3));
  EXPECT_EQ(records.back().x, 0);
  EXPECT_EQ(records.back().window, window->HWindow);
  EXPECT_EQ(records.back().textColor, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(records.back().bkColor, GetSysColor(COLOR_WINDOW));
}

TEST(PaintingTest, CodePage437DecodesToUnicode) {
  const struct {
    const char* bytes;
    const char* utf8;
  } cases[] = {{"\x84", "\xC3\xA4"},          // a with diaeresis
               {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // a box's top
               {"\x9B", "\xC2\xA2"},          // cent sign
               {"plain", "plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp437ToUtf8(c.bytes), c.utf8);
  }
  EXPECT_EQ(Cp437ToUtf8(std::string(1, '\0')), " ");  // a zero byte shows as a blank
}

// The toolkit keeps its own table of the set, as the platform beneath the viewer: it must show every
// byte as the listing's code page 437 decodes it.
TEST(PaintingTest, ByteTextShowsEveryByteAsTheListingsCodePage437) {
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    SCOPED_TRACE(value);
    std::string decoded;
    AppendUtf8(decoded, DecodeCharacter(CharacterSet::kCp437, byte).codePoint);
    EXPECT_EQ(Cp437ToUtf8(byte), decoded);
  }
}

}  // namespace
