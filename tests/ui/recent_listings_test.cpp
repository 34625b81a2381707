// Recent listings: the File popup lists the last four listings shown, most recent first, between
// "&Open..." and "E&xit"; the list lasts from one run to the next in the configuration folder; a
// listing chosen from it opens as from File|Open, and one that no longer exists is reported and
// dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/listing_index.h"
#include "resources/viewer_resources.h"
#include "tests/ui/shell_test_support.h"
#include "toolkit/profile.h"
#include "toolkit/system.h"
#include "ui/entry_list_window.h"

namespace shell_test {
namespace {

// Each test starts and ends its runs itself, with the configuration folder a fresh one.
class RecentListingsTest : public ShellTest {
 protected:
  void SetUp() override {
    RegisterViewerResources();
  }

  std::string Listing(const std::string& name, int entries, bool indexed = true) {
    const std::string path = listings.File(name + ".txt");
    WriteFile(path, ListingText(entries));
    if (indexed) WriteFile(ListingIndex::IndexPathFor(path), EngineIndexBytes(path));
    return path;
  }
  // The path of listing `label` in the listings folder, as a menu item shows it.
  std::string ListingsAnd(const std::string& label) { return listings.File(label + ".txt"); }
  // The File popup's items as shown: their texts, "-" for a separator.
  std::vector<std::string> FileItems() {
    std::vector<std::string> items;
    for (int position = 0; position < GetMenuItemCount(frame->FileMenu); ++position) {
      const UINT id = GetMenuItemID(frame->FileMenu, position);
      items.push_back(id == 0 ? "-" : GetMenuString(frame->FileMenu, id, MF_BYCOMMAND));
    }
    return items;
  }

  OwnSettings config;
  TempDir listings;
};

TEST_F(RecentListingsTest, TheLastFourListingsShownLastFromOneRunToTheNext) {
  const std::string first = Listing("first", 4);
  const std::string second = Listing("second", 5);
  const std::string fish = Listing("fish&chips", 6);
  const std::string fourth = Listing("fourth", 7);
  const std::string fifth = Listing("fifth", 8);

  StartRun();
  EXPECT_EQ(FileItems(), (std::vector<std::string>{"&Open...", "E&xit"})) << "nothing recent yet";
  OpenThroughMenu(first);
  OpenThroughMenu(second);
  OpenThroughMenu(fish);
  EXPECT_EQ(FileItems(), (std::vector<std::string>{"&Open...", "-", "&1 " + ListingsAnd("fish&&chips"),
                                                   "&2 " + second, "&3 " + first, "E&xit"}));
  EndRun();
  EXPECT_EQ(GetProfileFileName().rfind(config.Path() + "/", 0), 0u) << GetProfileFileName();
  EXPECT_TRUE(FileExists(GetProfileFileName()));

  StartRun();
  EXPECT_EQ(FileItems(), (std::vector<std::string>{"&Open...", "-", "&1 " + ListingsAnd("fish&&chips"),
                                                   "&2 " + second, "&3 " + first, "E&xit"}));
  // Choosing the second opens it without the file dialog and puts it first.
  Command(CM_RECENTLISTING + 1);
  EXPECT_EQ(script->fileDialogs, 0);
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(GetWindowText(frame->EntryList->HWindow), second);
  EXPECT_EQ(frame->Index.GetCount(), 5);
  EXPECT_EQ(frame->Recent.Paths(), (std::vector<std::string>{second, fish, first}));
  // Two more: the oldest goes.
  OpenThroughMenu(fourth);
  OpenThroughMenu(fifth);
  EXPECT_EQ(frame->Recent.Paths(), (std::vector<std::string>{fifth, fourth, second, fish}));
  EXPECT_EQ(FileItems(), (std::vector<std::string>{"&Open...", "-", "&1 " + fifth, "&2 " + fourth,
                                                   "&3 " + second, "&4 " + ListingsAnd("fish&&chips"),
                                                   "E&xit"}));
  EndRun();

  StartRun();
  EXPECT_EQ(frame->Recent.Paths(), (std::vector<std::string>{fifth, fourth, second, fish}));
}

TEST_F(RecentListingsTest, AListingThatNoLongerExistsIsReportedAndDropped) {
  const std::string gone = Listing("gone", 4);
  const std::string kept = Listing("kept", 5);
  StartRun();
  OpenThroughMenu(gone);
  OpenThroughMenu(kept);
  ASSERT_EQ(frame->Recent.Paths(), (std::vector<std::string>{kept, gone}));
  ASSERT_TRUE(std::filesystem::remove(gone));
  script->boxes.clear();

  Command(CM_RECENTLISTING + 1);

  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_EQ(script->boxes[0].caption, "Fylex");
  EXPECT_EQ(script->boxes[0].text,
            "The listing " + FileNameOf(gone) + " no longer exists in " + listings.Path() +
                ". It has been taken off the recent listings.");
  EXPECT_EQ(frame->Recent.Paths(), std::vector<std::string>{kept});
  EXPECT_EQ(FileItems(), (std::vector<std::string>{"&Open...", "-", "&1 " + kept, "E&xit"}));
  ASSERT_NE(frame->EntryList, nullptr) << "the listing shown stays";
  EXPECT_EQ(GetWindowText(frame->EntryList->HWindow), kept);
  EndRun();

  StartRun();
  EXPECT_EQ(frame->Recent.Paths(), std::vector<std::string>{kept});
}

TEST_F(RecentListingsTest, OnlyListingsThatWereShownAreListed) {
  const std::string declined = Listing("declined", 4, false);
  const std::string shown = Listing("shown", 5);
  StartRun();
  OpenThroughMenu(shown);
  OpenThroughMenu(declined, {IDCANCEL});
  OpenThroughMenu(listings.File("missing.txt"));
  EXPECT_EQ(frame->Recent.Paths(), std::vector<std::string>{shown});
  // Shown again: still listed once.
  OpenThroughMenu(shown);
  EXPECT_EQ(frame->Recent.Paths(), std::vector<std::string>{shown});
}

}  // namespace
}  // namespace shell_test
