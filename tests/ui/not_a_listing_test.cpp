// Files that are not text listings: a zero byte in the first 64 KB brings a question before anything
// is closed, indexed or written; Cancel leaves the frame as it was, OK opens the file as any listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/listing_index.h"
#include "engine/text_check.h"
#include "tests/ui/shell_test_support.h"
#include "toolkit/system.h"
#include "ui/entry_list_window.h"

namespace shell_test {
namespace {

// Each test writes a small file, opens it through the File menu with scripted answers to the
// message boxes, then checks which boxes came up and what the frame shows. Cancelling must leave
// no index file and the child windows unchanged, while OK leads on to indexing.
const std::string kQuestionEnd = " does not look like a text listing. Open it anyway?";

class NotAListingTest : public ShellTest {
 protected:
  // Matching the whole text keeps other boxes, such as the question whether to index, out of the
  // count.
  int QuestionsAbout(const std::string& name) {
    int asked = 0;
    for (const MessageBoxRequest& box : script->boxes) asked += box.text == name + kQuestionEnd ? 1 : 0;
    return asked;
  }
};

TEST_F(NotAListingTest, AZeroByteInTheFirst64KbIsAskedAboutOnlyThere) {
  const std::string entry = "README.TXT  the first entry\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool asked;
  };
  // With the 29-byte entry in front, the zero of late.txt falls at offset kTextCheckBytes - 1, the
  // last byte checked, and that of past.txt at kTextCheckBytes, the first one not checked.
  const std::vector<Case> cases = {
      {"program.txt", entry + std::string("MZ\0\0\x90", 5), true},
      {"late.txt", entry + std::string(kTextCheckBytes - entry.size() - 1, 'x') + std::string(1, '\0'), true},
      {"past.txt", entry + std::string(kTextCheckBytes - entry.size(), 'x') + std::string(1, '\0'), false},
      {"empty.txt", "", false},
      {"text.txt", entry + "   described\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    WriteFile(path, c.bytes);
    EXPECT_EQ(StartsLikeBinary(path), c.asked);
    OpenThroughMenu(path, {IDCANCEL});
    EXPECT_EQ(QuestionsAbout(c.name), c.asked ? 1 : 0);
  }
  // A file that cannot be found counts as text.
  EXPECT_FALSE(StartsLikeBinary(dir.File("missing.txt")));
}

TEST_F(NotAListingTest, CancelKeepsTheListingShownAndWritesNothing) {
  const std::string shown = WriteListing("SHOWN", "README.TXT  a text listing\r\nPKZ204G.EXE  an archiver\r\n",
                                         true);
  OpenThroughMenu(shown);
  ASSERT_NE(Frame().EntryList, nullptr);
  const std::vector<std::string> before = ChildTitles();

  const std::string binary = dir.File("ARCHIVE.txt");
  // The explicit length of 18 keeps the zero byte and the two after it; without it the string
  // would end after 15.
  WriteFile(binary, std::string("README.TXT  x\r\n\0\x01\x02", 18));
  OpenThroughMenu(binary, {IDCANCEL});
  EXPECT_EQ(QuestionsAbout("ARCHIVE.txt"), 1);
  EXPECT_FALSE(std::filesystem::exists(ListingIndex::IndexPathFor(binary)));
  ASSERT_NE(Frame().EntryList, nullptr);
  EXPECT_EQ(ChildTitles(), before);
}

TEST_F(NotAListingTest, OkOpensTheFileAsAnyListing) {
  const std::string binary = dir.File("ARCHIVE.txt");
  WriteFile(binary, std::string("README.TXT  x\r\n\0\x01\x02", 18));
  // Open it anyway, then build its index.
  OpenThroughMenu(binary, {IDOK, IDOK});
  // The index question came as a second box, so this count stays at one.
  EXPECT_EQ(QuestionsAbout("ARCHIVE.txt"), 1);
  ASSERT_NE(Frame().EntryList, nullptr);
  EXPECT_TRUE(std::filesystem::exists(ListingIndex::IndexPathFor(binary)));
}

}  // namespace
}  // namespace shell_test
