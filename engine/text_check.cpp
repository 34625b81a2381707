#include "engine/text_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "engine/file_io.h"

bool StartsLikeBinary(const std::string& path) {
  // A named pipe or a device in the listing's place is refused without waiting for it.
  const int descriptor = OpenRegularFile(path, O_RDONLY);
  if (descriptor < 0) return false;
  std::vector<char> start(kTextCheckBytes);
  const std::size_t got = ReadFully(descriptor, start.data(), start.size(), 0);
  ::close(descriptor);
  const auto end = start.begin() + static_cast<std::ptrdiff_t>(got);
  return std::find(start.begin(), end, '\0') != end;
}
