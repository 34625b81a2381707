// The temporary folder every test suite works in.
#pragma once

#include <filesystem>
#include <string>

namespace fylex_test {

// A fresh folder under the system's temporary folder (TMPDIR when its path holds no ".", otherwise
// /tmp) whose path holds no "." (index paths are cut at the first "."). Removed with everything in
// it on destruction, folders a test made read-only included. Throws when it cannot be made.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& Path() const { return path; }
  // The path of `name` inside the folder.
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(path) / name; }

 private:
  std::string path;
};

}  // namespace fylex_test
