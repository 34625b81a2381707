#pragma once

#include <cstddef>
#include <limits>

#include "engine/global_memory.h"

namespace fylex_test {

// Lowers the largest block the engine's heap grants for as long as it lives, and puts the limit
// back when the test that lowered it ends, however it ends.
class HeapLimit {
 public:
  explicit HeapLimit(std::size_t largest) { SetLargestGlobalBlock(largest); }
  HeapLimit(const HeapLimit&) = delete;
  HeapLimit& operator=(const HeapLimit&) = delete;
  ~HeapLimit() { SetLargestGlobalBlock(std::numeric_limits<std::size_t>::max()); }
};

}  // namespace fylex_test
