// The settings file: values across reads, removal, bytes that are no UTF-8, and its place in the
// configuration folder that XDG_CONFIG_HOME names at the time of the call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/clipboard.h"
#include "toolkit/profile.h"

namespace {

// Points XDG_CONFIG_HOME at a fresh folder for the test's lifetime.
class ConfigFolder {
 public:
  // mkdtemp overwrites the six X characters in place, so path holds the real folder name
  // afterwards. The old value is copied first, as a later setenv may invalidate the pointer from
  // getenv.
  ConfigFolder() {
    const char* before = std::getenv("XDG_CONFIG_HOME");
    if (before != nullptr) previous = before;
    path = (std::filesystem::temp_directory_path() / "fylexprofileXXXXXX").string();
    EXPECT_NE(mkdtemp(path.data()), nullptr);
    setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  // Runs on every way out of a test, a failed ASSERT included. The error_code overload keeps a
  // failed removal from throwing out of the destructor.
  ~ConfigFolder() {
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;

 private:
  std::string previous;
};

TEST(ProfileTest, ValuesAreKeptInTheConfigurationFolderAndAnEmptyOneRemovesTheKey) {
  ConfigFolder folder;
  EXPECT_EQ(GetProfileString("Recent", "1", "none"), "none");
  ASSERT_TRUE(WriteProfileString("Recent", "1", "/srv/bbs/files one.txt"));
  ASSERT_TRUE(WriteProfileString("Recent", "2", "/srv/bbs/two.lst"));
  EXPECT_EQ(GetProfileString("Recent", "1", "none"), "/srv/bbs/files one.txt");
  EXPECT_EQ(GetProfileString("Recent", "2", "none"), "/srv/bbs/two.lst");
  // The same key under another section is a separate entry.
  EXPECT_EQ(GetProfileString("Other", "1", "none"), "none");

  // rfind from position 0 can match only at the very start, which makes this a prefix test. The
  // added slash keeps a sibling folder with a longer name from matching.
  EXPECT_EQ(GetProfileFileName().rfind(folder.path + "/", 0), 0u) << GetProfileFileName();
  EXPECT_TRUE(std::filesystem::is_regular_file(GetProfileFileName()));

  // After this the read must give the default and not an empty string, while key 2 beside it
  // stays.
  ASSERT_TRUE(WriteProfileString("Recent", "1", ""));
  EXPECT_EQ(GetProfileString("Recent", "1", "none"), "none");
  EXPECT_EQ(GetProfileString("Recent", "2", "none"), "/srv/bbs/two.lst");
}

TEST(ProfileTest, ManyKeysAreReadAndWrittenAtOnce) {
  ConfigFolder folder;
  const std::string odd = "cp866 /srv/bbs/\x81\xE9t\xE9.txt";
  ASSERT_TRUE(WriteProfileStrings("Sets", {{"1", "utf-8 /srv/a.txt"}, {"2", odd}, {"3", "cp437 /srv/c.txt"}}));
  EXPECT_EQ(GetProfileStrings("Sets", {"2", "1", "4"}), (std::vector<std::string>{odd, "utf-8 /srv/a.txt", ""}));
  // An empty value removes its key; the others stay.
  ASSERT_TRUE(WriteProfileStrings("Sets", {{"1", ""}, {"3", "cp850 /srv/c.txt"}}));
  EXPECT_EQ(GetProfileString("Sets", "1", "none"), "none");
  EXPECT_EQ(GetProfileStrings("Sets", {"1", "2", "3"}), (std::vector<std::string>{"", odd, "cp850 /srv/c.txt"}));
}

TEST(ProfileTest, BytesThatAreNoUtf8ComeBackUnchanged) {
  ConfigFolder folder;
  // 0x81 is a continuation byte with nothing before it, and 0xFF occurs nowhere in UTF-8.
  const std::string path = "/srv/bbs/\x81\xE9t\xE9 \xFF.txt";
  ASSERT_TRUE(WriteProfileString("Recent", "1", path));
  EXPECT_EQ(GetProfileString("Recent", "1", ""), path);
}

TEST(ProfileTest, AnotherConfigurationFolderHoldsOtherValues) {
  ConfigFolder first;
  ASSERT_TRUE(WriteProfileString("Recent", "1", "first"));
  {
    // Saves the first folder's path as its previous value and puts it back at the closing brace,
    // so such objects must be nested and end in reverse order.
    ConfigFolder second;
    EXPECT_EQ(GetProfileString("Recent", "1", "none"), "none");
  }
  EXPECT_EQ(GetProfileString("Recent", "1", "none"), "first");
}

TEST(ClipboardTest, TextComesBackAsItWasPut) {
  ASSERT_TRUE(SetClipboardText("FILE0001.ZIP  \xC3\xA9t\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\n  second line\n"));
  EXPECT_EQ(GetClipboardText(), "FILE0001.ZIP  \xC3\xA9t\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\n  second line\n");
  // A second put replaces the text and does not append to it.
  ASSERT_TRUE(SetClipboardText("replaced"));
  EXPECT_EQ(GetClipboardText(), "replaced");
}

}  // namespace
