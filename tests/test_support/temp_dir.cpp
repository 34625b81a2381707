/*
 * Makes a uniquely named folder on construction and, on destruction, gives its owner full access
 * throughout the tree before deleting it.
 */
#include "tests/test_support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace fylex_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string folder = base != nullptr && *base != '\0' ? base : "/tmp";
  if (folder.find('.') != std::string::npos) folder = "/tmp";
  std::string pattern = folder + "/fylex-XXXXXX";
  // mkdtemp replaces the six X's in place, so it is handed the string's own buffer, and pattern
  // afterwards holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder under " + folder + ": " + std::strerror(errno));
  }
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Folders made read-only by a test must be writable again before their contents can go.
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::none, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Setting permissions follows symbolic links, so a link to a folder is skipped, or its target
    // outside this tree would be changed.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path, error);
}

}  // namespace fylex_test
