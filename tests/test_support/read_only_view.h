// A read-only view of a folder, as a CD-ROM or a read-only share gives one: a read-only bind mount
// of it, which even root cannot write through (permission bits alone do not stop root).
#pragma once

#include <string>

namespace fylex_test {

// Mounts `folder` read-only at `viewPath` (made when missing) for the object's lifetime. When the
// mount is refused (no privilege, no mount namespace), IsMounted is false and Reason says why.
class ReadOnlyView {
 public:
  ReadOnlyView(const std::string& folder, const std::string& viewPath);
  ReadOnlyView(const ReadOnlyView&) = delete;
  ReadOnlyView& operator=(const ReadOnlyView&) = delete;
  ~ReadOnlyView();

  bool IsMounted() const { return mounted; }
  const std::string& Reason() const { return reason; }
  const std::string& Path() const { return path; }

 private:
  std::string path;
  bool mounted = false;
  std::string reason;
};

}  // namespace fylex_test
