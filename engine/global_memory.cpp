#include "global_memory.h"

#include <cstdlib>
#include <limits>

namespace {
std::size_t largestBlock = std::numeric_limits<std::size_t>::max();
}  // namespace

void* GlobalAlloc(std::size_t bytes) {
  if (bytes > largestBlock) return nullptr;
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void* GlobalReAlloc(void* block, std::size_t bytes) {
  if (bytes > largestBlock) return nullptr;
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void GlobalFree(void* block) { std::free(block); }

void SetLargestGlobalBlock(std::size_t bytes) { largestBlock = bytes; }
