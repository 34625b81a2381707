// A listing's character set: View|Character Set shows every window of the listing in the set chosen
// and keeps the choice for the listing; the first opening guesses it; the typed search text is
// encoded in it, and a text the set cannot hold is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/character_set.h"
#include "tests/test_support/own_settings.h"
#include "tests/ui/shell_test_support.h"
#include "tests/ui/windows_test_support.h"
#include "ui/entry_detail_window.h"
#include "ui/entry_list_window.h"
#include "toolkit/system.h"
#include "ui/listing_character_sets.h"
#include "ui/search_results_window.h"

namespace shell_test {
namespace {

using fylex_windows_test::Repaint;

class CharacterSetSearchTest : public ShellTest {
 protected:
  void Open(const std::string& name, const std::string& text) {
    listing = WriteListing(name, text, true);
    OpenThroughMenu(listing);
    script->boxes.clear();
  }
  // The entries the results window of a Find for `text` lists; none when no window opened.
  std::vector<std::int32_t> FoundEntries(const std::string& text) {
    const std::size_t before = Results().size();
    script->textsToFind.push_back(text);
    Command(CM_FIND);
    std::vector<std::int32_t> entries;
    if (Results().size() == before) return entries;
    SearchResultsWindow* results = Results().back();
    for (std::int32_t hit = 0; hit < results->Search->GetCount(); ++hit) {
      const std::int32_t entry = (*results->Search)[hit].entry;
      entries.push_back(entry);
    }
    return entries;
  }
  std::vector<SearchResultsWindow*> Results() {
    std::vector<SearchResultsWindow*> windows;
    for (TWindow* child : Children()) {
      if (auto* results = dynamic_cast<SearchResultsWindow*>(child)) windows.push_back(results);
    }
    return windows;
  }
  std::string listing;
};

const std::string kCp866Listing =
    "README.TXT   read me\r\n"
    "TCPBOOK.TXT  \x91\xA5\xAC\xA5\xA9\xE1\xE2\xA2\xAE \xAF\xE0\xAE\xE2\xAE\xAA\xAE\xAB\xAE\xA2 TCP/IP\r\n"
    "CAFE.TXT     caf\x82\r\n";

// What the entry list window draws for its rows, one text a row.
std::vector<std::string> ShownRows(TWindow* window) {
  fylex_windows_test::TextOutLog log;
  InvalidateRect(window->HWindow, nullptr, TRUE);
  UpdateWindow(window->HWindow);
  std::vector<std::string> rows;
  for (const TextOutRecord& record : log.Of(window)) rows.push_back(record.text);
  return rows;
}

int StateOf(HMENU popup, CharacterSet set) {
  return GetMenuState(popup, CM_CHARACTERSET + static_cast<UINT>(set), MF_BYCOMMAND);
}

TEST_F(CharacterSetSearchTest, ChosenSetShowsEveryWindowInItAndIsKeptForTheListing) {
  const int checked = static_cast<int>(MF_ENABLED | MF_CHECKED);
  EXPECT_EQ(StateOf(frame->ViewMenu, CharacterSet::kCp437), static_cast<int>(MF_GRAYED | MF_CHECKED));
  // A file name in Cyrillic: "ФАЙЛ.TXT".
  Open("chosen", kCp866Listing + "\x94\x80\x89\x8B.TXT  \xE4\xA0\xA9\xAB\r\n");
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(frame->ListingSet, CharacterSet::kCp437);
  EXPECT_EQ(StateOf(frame->ViewMenu, CharacterSet::kCp437), checked);
  EXPECT_EQ(StateOf(frame->ViewMenu, CharacterSet::kCp866), static_cast<int>(MF_ENABLED));
  frame->EntryList->Selection = 3;
  Command(CM_DETAIL);
  auto* detail = dynamic_cast<EntryDetailWindow*>(ActiveChild());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(GetWindowText(detail->HWindow), "File Detail - öÇëï.TXT");
  Repaint(detail);
  EXPECT_TRUE(detail->ShownLineText(0).starts_with("öÇëï.TXT  Σá⌐½")) << detail->ShownLineText(0);

  Command(CM_CHARACTERSET + static_cast<UINT>(CharacterSet::kCp866));
  EXPECT_EQ(frame->ListingSet, CharacterSet::kCp866);
  EXPECT_EQ(StateOf(frame->ViewMenu, CharacterSet::kCp866), checked);
  EXPECT_EQ(StateOf(frame->ViewMenu, CharacterSet::kCp437), static_cast<int>(MF_ENABLED));
  EXPECT_EQ(frame->EntryList->ListingCharacterSet, CharacterSet::kCp866);
  EXPECT_EQ(detail->ListingCharacterSet, CharacterSet::kCp866);
  EXPECT_EQ(GetWindowText(detail->HWindow), "File Detail - ФАЙЛ.TXT");
  Repaint(detail);
  EXPECT_TRUE(detail->ShownLineText(0).starts_with("ФАЙЛ.TXT  файл")) << detail->ShownLineText(0);
  const std::vector<std::string> rows = ShownRows(frame->EntryList);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_TRUE(rows[1].starts_with("TCPBOOK.TXT  Семейство протоколов TCP/IP ")) << rows[1];
  EXPECT_TRUE(rows[3].starts_with("ФАЙЛ.TXT  файл ")) << rows[3];
  // A detail window opened now, and a results window, read the listing in the set chosen.
  EXPECT_EQ(FoundEntries("файл"), std::vector<std::int32_t>{3});
  EXPECT_EQ(Results().back()->ListingCharacterSet, CharacterSet::kCp866);

  // The next run opens the listing in the set chosen for it, and another listing as guessed.
  EndRun();
  StartRun();
  Open("chosen", kCp866Listing);
  EXPECT_EQ(frame->ListingSet, CharacterSet::kCp866);
  EXPECT_EQ(frame->EntryList->ListingCharacterSet, CharacterSet::kCp866);
  Open("other", kCp866Listing);
  EXPECT_EQ(frame->ListingSet, CharacterSet::kCp437);
}

TEST_F(CharacterSetSearchTest, AChoiceThatCannotBeKeptIsToldAndStillShown) {
  Open("unkept", kCp866Listing);
  // The configuration folder lies under a file: the settings file cannot be written.
  const std::string blocked = dir.File("blocked");
  WriteFile(blocked, "a file, not a folder");
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = before != nullptr ? before : "";
  setenv("XDG_CONFIG_HOME", (blocked + "/config").c_str(), 1);
  Command(CM_CHARACTERSET + static_cast<UINT>(CharacterSet::kCp866));
  setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  EXPECT_EQ(frame->ListingSet, CharacterSet::kCp866);
  EXPECT_EQ(frame->EntryList->ListingCharacterSet, CharacterSet::kCp866);
  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_TRUE(script->boxes[0].text.starts_with("The character set cannot be kept for the next opening of " + listing))
      << script->boxes[0].text;
}

TEST_F(CharacterSetSearchTest, TypedTextIsEncodedInTheListingsSet) {
  ASSERT_TRUE(ListingCharacterSets::Remember(dir.File("cyrillic.txt"), CharacterSet::kCp866));
  Open("cyrillic", kCp866Listing);
  ASSERT_EQ(frame->ListingSet, CharacterSet::kCp866);
  EXPECT_EQ(FoundEntries("протоколов"), std::vector<std::int32_t>{1});
  EXPECT_EQ(GetWindowText(Results().back()->HWindow), "Search Results - протоколов");
  // Letters beyond a-z match only themselves.
  EXPECT_EQ(FoundEntries("ПРОТОКОЛОВ"), std::vector<std::int32_t>{});
  EXPECT_EQ(FoundEntries("tcp/ip"), std::vector<std::int32_t>{1});
  // Byte 0x82 is "в" in code page 866: "café" cannot be searched for there.
  EXPECT_EQ(FoundEntries("café"), std::vector<std::int32_t>{});
  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_EQ(script->boxes[0].text, "The text holds characters that cannot appear in a listing in code page 866.");
}

TEST_F(CharacterSetSearchTest, TextTheSetCannotHoldIsRefusedNotSearchedAsQuestionMarks) {
  // Every entry holds "?", which a text turned into "?" would find.
  Open("marks", "WHAT.TXT  ?? ???\r\nEURO.TXT  5 ? 6\r\n");
  ASSERT_EQ(frame->ListingSet, CharacterSet::kCp437);
  for (const std::string text : {"🚀", "5 €", "Привет"}) {
    SCOPED_TRACE(text);
    script->boxes.clear();
    EXPECT_EQ(FoundEntries(text), std::vector<std::int32_t>{});
    ASSERT_EQ(script->boxes.size(), 1u);
    EXPECT_EQ(script->boxes[0].text,
              "The text holds characters that cannot appear in a listing in code page 437.");
    EXPECT_EQ(script->boxes[0].caption, "Fylex");
  }
  EXPECT_TRUE(script->progressShown.empty());
}

TEST_F(CharacterSetSearchTest, FirstOpeningReadsValidMultiByteUtf8AsUtf8) {
  struct Case {
    std::string name, text;
    CharacterSet guessed;
    std::string typed;
    std::vector<std::int32_t> found;
  };
  const std::vector<Case> cases = {
      {"utf", "ROCKET.TXT  \xF0\x9F\x9A\x80 launch\nCAFE.TXT  caf\xC3\xA9\n", CharacterSet::kUtf8, "café", {1}},
      {"utfrocket", "ROCKET.TXT  \xF0\x9F\x9A\x80 launch\nCAFE.TXT  caf\xC3\xA9\n", CharacterSet::kUtf8, "🚀", {0}},
      {"dos", "CAFE.TXT  caf\x82\r\nBOX.TXT  \xC9\xCD\xBB\r\n", CharacterSet::kCp437, "café", {0}},
      {"dosbox", "CAFE.TXT  caf\x82\r\nBOX.TXT  \xC9\xCD\xBB\r\n", CharacterSet::kCp437, "╔═╗", {1}},
      {"plain", "README.TXT  read me\r\n", CharacterSet::kCp437, "read", {0}},
      // Valid UTF-8 at first, then a byte that is not: code page 437.
      {"mixed", "CAFE.TXT  caf\xC3\xA9\r\nOLD.TXT  caf\x82\r\n", CharacterSet::kCp437, "café", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.name, c.text);
    EXPECT_EQ(frame->ListingSet, c.guessed);
    EXPECT_EQ(FoundEntries(c.typed), c.found);
  }
}

TEST(ListingCharacterSetsTest, TheLastChoiceForEachListingIsKept) {
  const fylex_test::OwnSettings settings;
  EXPECT_EQ(ListingCharacterSets::Find("/bbs/files one.bbs"), std::nullopt);
  ASSERT_TRUE(ListingCharacterSets::Remember("/bbs/files one.bbs", CharacterSet::kCp866));
  ASSERT_TRUE(ListingCharacterSets::Remember("/bbs/other.lst", CharacterSet::kUtf8));
  ASSERT_TRUE(ListingCharacterSets::Remember("/bbs/files one.bbs", CharacterSet::kWindows1252));
  EXPECT_EQ(ListingCharacterSets::Find("/bbs/files one.bbs"), CharacterSet::kWindows1252);
  EXPECT_EQ(ListingCharacterSets::Find("/bbs/other.lst"), CharacterSet::kUtf8);
  EXPECT_EQ(ListingCharacterSets::Find("/bbs/files"), std::nullopt);
  // Beyond the most listings kept, the oldest choice goes.
  for (std::size_t i = 0; i < ListingCharacterSets::kMaxListings - 1; ++i) {
    ASSERT_TRUE(ListingCharacterSets::Remember("/bbs/area" + std::to_string(i) + ".txt", CharacterSet::kCp850));
  }
  EXPECT_EQ(ListingCharacterSets::Find("/bbs/other.lst"), std::nullopt);
  EXPECT_EQ(ListingCharacterSets::Find("/bbs/files one.bbs"), CharacterSet::kWindows1252);
  EXPECT_EQ(ListingCharacterSets::Find("/bbs/area0.txt"), CharacterSet::kCp850);
}

}  // namespace
}  // namespace shell_test
