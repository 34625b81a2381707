// Copy: Ctrl+C and Ctrl+Insert, as real key events, put the whole entry on the clipboard from the
// entry list, the results and the detail windows; code page 437 decoded, "\n" line ends; other keys
// leave the clipboard alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/clipboard.h"
#include "toolkit/messages.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/ui/windows_test_support.h"

namespace fylex_windows_test {
namespace {

using namespace std::string_literals;

// Text that no entry contains, so a clipboard left alone can be told from one that was written.
constexpr const char* kUntouched = "(the clipboard before the key)";

// Three entries: CR LF lines with code page 437 letters and box drawing, a tab and a zero byte; a
// line-feed-only entry; and a last entry without a final line end.
const std::string kFirst = "\x81" "BER.ZIP    1200  03-14-93  \xC9\xCD\xCD\xBB caf\x82\tnoir\r\n"
                           "                               second \x00line\r\n"s;
// Holds "modem", as kThird does and kFirst does not; the search test relies on exactly these two
// hits.
const std::string kSecond = "SECOND.LST   900  01-02-94  Line feeds only\n  and a modem\n";
const std::string kThird = "LAST.TXT      10  05-06-95  no line end, modem";
const std::string kListing = kFirst + kSecond + kThird;

// Traces kFirst: byte 81 becomes ü, CR LF becomes "\n", the tab stays, and the zero byte becomes a
// blank, hence two blanks before "line". The literal is split after \xBC because the B and E that
// follow would be read as more hex digits.
const std::string kFirstText = "\xC3\xBC" "BER.ZIP    1200  03-14-93  \xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9\tnoir\n"
                               "                               second  line\n";
const std::string kSecondText = "SECOND.LST   900  01-02-94  Line feeds only\n  and a modem\n";
const std::string kThirdText = "LAST.TXT      10  05-06-95  no line end, modem";

// Returns what the clipboard holds after one key. The marker is put there first, so text copied by
// an earlier call cannot pass for the result of this one.
std::string CopiedBy(TWindow* window, WPARAM key, UINT flags) {
  SetClipboardText(kUntouched);
  SendKeyForTesting(window->HWindow, key, flags);
  ProcessPendingEvents();
  return GetClipboardText();
}

TEST(EntryCopyTest, ClipboardTextDecodesTheListingsSetAndUsesTheDesktopsLineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
    // Rows that name no set are decoded as code page 437.
    CharacterSet set = CharacterSet::kCp437;
  };
  // Colour codes are taken out before line ends are recognised: "\r", a code and "\n" give a
  // single line end. A carriage return with no line feed after it is an ordinary character and
  // shows as its code page 437 sign, a note.
  const Case cases[] = {
      {"CR LF lines", "ONE.ZIP\r\n two\r\n", "ONE.ZIP\n two\n"},
      {"line feeds", "ONE.ZIP\n two\n", "ONE.ZIP\n two\n"},
      {"accents and box drawing", "\x82\x8A\x94 \xB3\xC4\xDA", "\xC3\xA9\xC3\xA8\xC3\xB6 \xE2\x94\x82\xE2\x94\x80\xE2\x94\x8C"},
      {"a tab stays a tab", "A\tB", "A\tB"},
      {"a zero byte shows as a blank", "A\0B"s, "A B"},
      {"a carriage return alone is shown as on the screen", "A\rB", "A\xE2\x99\xAA" "B"},
      {"colour codes are left out", "\x1b[1;33mONE.ZIP\x1b[0m  @X0Ered@X07\r\n two\r\n", "ONE.ZIP  red\n two\n"},
      {"a code between CR and LF", "ONE.ZIP\r\x1b[0m\n", "ONE.ZIP\n"},
      {"a lone ESC and @X without hex digits stay", "\x1b ESC @XY", "\xE2\x86\x90 ESC @XY"},
      {"nothing", "", ""},
      {"code page 866", "\x8F\xE0\xA8\xA2\xA5\xE2\r\n\xC9\xCD", "Привет\n╔═", CharacterSet::kCp866},
      {"UTF-8, an invalid byte as U+FFFD", "caf\xC3\xA9 \xF0\x9F\x9A\x80\tx\xE9\r\n", "café 🚀\tx\uFFFD\n",
       CharacterSet::kUtf8},
      {"Windows-1252", "\x80 \x93x\x94", "€ “x”", CharacterSet::kWindows1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called on the class, so the decoding is tested without a window or a listing.
    EXPECT_EQ(ViewWindow::ClipboardTextOf(c.bytes, c.set), c.text);
  }
}

TEST(EntryCopyTest, TheEntryListCopiesTheSelectedEntryWithEitherKey) {
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(kListing);
  ASSERT_NE(list, nullptr);
  // Makes sure the listing was split into the three entries that the rows below number 0 to 2.
  ASSERT_EQ(session.Frame().Index.GetCount(), 3);
  struct Case {
    const char* name;
    std::int32_t row;
    WPARAM key;
    UINT flags;
    std::string copied;
  };
  // Control is needed and Shift is tolerated, while Alt turns the key into something else. The
  // refused keys expect the marker rather than an empty clipboard.
  const Case cases[] = {
      {"Ctrl+C on the first entry", 0, 'C', FCONTROL, kFirstText},
      {"Ctrl+Insert on the second", 1, VK_INSERT, FCONTROL, kSecondText},
      {"Ctrl+C on the last, without a line end", 2, 'C', FCONTROL, kThirdText},
      {"Ctrl+Shift+C copies too", 1, 'C', FCONTROL | FSHIFT, kSecondText},
      {"C alone copies nothing", 0, 'C', 0, kUntouched},
      {"Insert alone copies nothing", 0, VK_INSERT, 0, kUntouched},
      {"Ctrl+Alt+C copies nothing", 0, 'C', FCONTROL | FALT, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->GotoEntry(c.row);
    // Without this a failed move would look like a wrong copy.
    ASSERT_EQ(list->Selection, c.row);
    EXPECT_EQ(CopiedBy(list, c.key, c.flags), c.copied);
    EXPECT_EQ(list->Selection, c.row) << "copying moves nothing";
  }
}

TEST(EntryCopyTest, ResultsAndDetailWindowsCopyTheWholeEntryOfTheHit) {
  ViewerSession session;
  ASSERT_NE(session.OpenListing(kListing), nullptr);
  SearchResultsWindow* results = session.OpenResults("modem");
  ASSERT_NE(results, nullptr);
  // The hits are in the second and third entries, so result 0 is entry 1 of the listing and result
  // 1 is entry 2.
  ASSERT_EQ(results->Search->GetCount(), 2);
  results->GotoEntry(0);
  EXPECT_EQ(CopiedBy(results, 'C', FCONTROL), kSecondText) << "the hit's end is the entry's last byte";
  results->GotoEntry(1);
  EXPECT_EQ(CopiedBy(results, VK_INSERT, FCONTROL), kThirdText);

  // A detail window opened from a hit, and one opened from the list, copy the same text.
  results->GotoEntry(0);
  results->ShowDetail();
  ProcessPendingEvents();
  // The cast gives null if another kind of window became active, which the next line catches.
  auto* fromHit = dynamic_cast<EntryDetailWindow*>(session.ActiveChild());
  ASSERT_NE(fromHit, nullptr);
  EXPECT_EQ(CopiedBy(fromHit, 'C', FCONTROL), kSecondText);
  const ListingIndex& index = session.Frame().Index;
  // Here the end is the start of the next entry, one past the last byte, while the window opened
  // from a hit got the last byte itself. Both forms must copy the whole entry, line end included.
  EntryDetailWindow* fromList = session.OpenDetail("File Detail - \x81" "BER.ZIP", index[0], index[1], 0, 0);
  ASSERT_NE(fromList, nullptr);
  EXPECT_EQ(CopiedBy(fromList, VK_INSERT, FCONTROL), kFirstText);
  EXPECT_EQ(CopiedBy(fromList, 'C', 0), kUntouched);
}

// Both windows stay open while the stream they read from is closed under them. The copy then has
// nothing to read, and the earlier contents of the clipboard must survive instead of being
// replaced by an empty text.
TEST(EntryCopyTest, AWindowWhoseListingIsClosedLeavesTheClipboardAlone) {
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(kListing);
  ASSERT_NE(list, nullptr);
  // The last entry has no successor in the index, so its end is the size of the listing.
  EntryDetailWindow* detail = session.OpenDetail("File Detail - LAST.TXT", session.Frame().Index[2],
                                                 static_cast<std::int32_t>(kListing.size()), 0, 0);
  ASSERT_NE(detail, nullptr);
  session.Frame().Listing.close();
  EXPECT_EQ(CopiedBy(detail, 'C', FCONTROL), kUntouched);
  EXPECT_EQ(CopiedBy(list, 'C', FCONTROL), kUntouched);
}

}  // namespace
}  // namespace fylex_windows_test
