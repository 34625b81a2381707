// Finding again: the Find box starts with the text searched last, selected so that typing replaces
// it, and Up and Down in it step through the last ten texts, from one run to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ui/shell_test_support.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/testing.h"
#include "ui/search_history.h"

namespace shell_test {
namespace {

class SearchHistoryTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    OpenThroughMenu(WriteListing("history", ListingWithWord(40, {3, 7}, "modem"), true));
    ASSERT_NE(frame->EntryList, nullptr);
  }
  void Find(const std::string& text) {
    script->textsToFind.push_back(text);
    Command(CM_FIND);
  }
  // What the Find box shows as it opens, and after each key of `keys` (VK_UP or VK_DOWN).
  std::vector<std::string> ShownWith(const std::vector<WPARAM>& keys) {
    std::vector<std::string> shown;
    script->beforeAnswer = [&](TDialog& dialog) {
      auto* input = dynamic_cast<TInputDialog*>(&dialog);
      if (input == nullptr || !shown.empty()) return;
      shown.push_back(input->Editor->GetText());
      for (WPARAM key : keys) {
        SendKeyForTesting(dialog.HWindow, key, 0);
        shown.push_back(input->Editor->GetText());
      }
    };
    Find(DialogScript::kCancelInput);
    script->beforeAnswer = nullptr;
    return shown;
  }

  OwnSettings config;  // the history is kept in the settings file
};

TEST_F(SearchHistoryTest, TheBoxStartsWithTheLastTextSelected) {
  std::string shown = "(not opened)";
  int start = -1;
  int end = -1;
  script->beforeAnswer = [&](TDialog& dialog) {
    if (auto* input = dynamic_cast<TInputDialog*>(&dialog)) {
      shown = input->Editor->GetText();
      input->Editor->GetSelection(start, end);
    }
  };
  Find("modem");
  EXPECT_EQ(shown, "") << "the first Find starts empty";
  Find("zmodem");
  EXPECT_EQ(shown, "modem");
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5) << "all of it is selected, so that typing replaces it";
  script->beforeAnswer = nullptr;
  EXPECT_EQ(ShownWith({}), std::vector<std::string>{"zmodem"});
}

TEST_F(SearchHistoryTest, UpAndDownStepThroughTheLastTexts) {
  for (const char* text : {"kermit", "xmodem", "modem"}) Find(text);
  EXPECT_EQ(ShownWith({VK_UP, VK_UP, VK_UP, VK_DOWN, VK_DOWN, VK_DOWN}),
            (std::vector<std::string>{"modem", "xmodem", "kermit", "kermit", "xmodem", "modem", "modem"}));
}

TEST_F(SearchHistoryTest, TheLastTenTextsLastFromOneRunToTheNext) {
  for (int n = 1; n <= 12; ++n) Find("text " + std::to_string(n));
  Find("text 5");
  std::vector<std::string> expected = {"text 5", "text 12", "text 11", "text 10", "text 9",
                                       "text 8", "text 7", "text 6", "text 4", "text 3"};
  EXPECT_EQ(SearchHistory::Load(), expected);
  EndRun();
  StartRun();
  OpenThroughMenu(WriteListing("again", ListingWithWord(10, {1}, "modem"), true));
  const std::vector<WPARAM> ups(9, VK_UP);
  const std::vector<std::string> shown = ShownWith(ups);
  EXPECT_EQ(shown.front(), "text 5");
  EXPECT_EQ(shown.back(), "text 3") << "ten texts, the oldest last";
}

}  // namespace
}  // namespace shell_test
