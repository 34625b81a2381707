// The frame's status bar and numbers grouped in thousands by the user's locale.
#include <gtest/gtest.h>

#include <QLocale>

#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

TEST(StatusBarTest, TheFramesStatusTextIsSetAndReadBack) {
  TestApplication app;
  EXPECT_EQ(GetStatusText(app.Frame()->HWindow), "");
  SetStatusText(app.Frame()->HWindow, "Entry 1,234 of 20,259");
  EXPECT_EQ(GetStatusText(app.Frame()->HWindow), "Entry 1,234 of 20,259");
  SetStatusText(app.Frame()->HWindow, "");
  EXPECT_EQ(GetStatusText(app.Frame()->HWindow), "");
}

TEST(FormatGroupedNumberTest, DigitsAreGroupedByTheLocalesSeparator) {
  struct Case {
    QLocale locale;
    const char* name;
    long long number;
    const char* shown;
  };
  const Case cases[] = {
      {QLocale::c(), "C, which groups nothing: commas", 20259, "20,259"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "English", 1234567, "1,234,567"},
      {QLocale(QLocale::German, QLocale::Germany), "German", 20259, "20.259"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "below a thousand", 999, "999"},
  };
  const QLocale before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLocale::setDefault(c.locale);
    EXPECT_EQ(FormatGroupedNumber(c.number), c.shown);
  }
  QLocale::setDefault(before);
}

}  // namespace
