// count_lines: the practical limit of an index build. Reads a file in 32 KB read() calls, as the
// build reads slices, and counts its line feeds with memchr; prints the count.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/file_io.h"

namespace {
constexpr std::size_t kReadBytes = 32 * 1024;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: count_lines FILE\n");
    return 2;
  }
  const int descriptor = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    std::fprintf(stderr, "count_lines: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  static char buffer[kReadBytes];
  std::uint64_t lineFeeds = 0;
  for (;;) {
    int error = 0;
    const std::size_t got = ReadFully(descriptor, buffer, sizeof buffer, kFilePosition, &error);
    if (error != 0) {
      std::fprintf(stderr, "count_lines: cannot read %s: %s\n", argv[1], std::strerror(error));
      ::close(descriptor);
      return 2;
    }
    if (got == 0) break;
    const char* at = buffer;
    const char* const end = buffer + got;
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      ++lineFeeds;
      at = static_cast<const char*>(found) + 1;
    }
  }
  ::close(descriptor);
  std::printf("%llu\n", static_cast<unsigned long long>(lineFeeds));
  return 0;
}
