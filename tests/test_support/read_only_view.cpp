/*
 * Binds a folder onto a second path and then makes that mount read-only; if either step fails, the
 * error text is kept and IsMounted stays false.
 */
#include "tests/test_support/read_only_view.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fylex_test {

ReadOnlyView::ReadOnlyView(const std::string& folder, const std::string& viewPath) : path(viewPath) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (::mount(folder.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    reason = std::string("cannot bind-mount a folder: ") + std::strerror(errno);
    return;
  }
  // Linux ignores MS_RDONLY when a bind mount is first made, so the flag takes this second call;
  // with MS_BIND it changes this mount point alone.
  if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    reason = std::string("cannot make a bind mount read-only: ") + std::strerror(errno);
    ::umount2(path.c_str(), MNT_DETACH);
    return;
  }
  mounted = true;
}

ReadOnlyView::~ReadOnlyView() {
  if (mounted) ::umount2(path.c_str(), MNT_DETACH);
}

}  // namespace fylex_test
