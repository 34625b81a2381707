#include "engine/global_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

std::size_t largestBlock = std::numeric_limits<std::size_t>::max();

// Blocks this large (the offsets of big listings) live in a mapping of their own, which is worth
// backing with large pages: filling it then takes a few faults instead of one per 4 KB.
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

void PreferLargePages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // From the start of the page that holds the block's header, so that the advice covers the whole
  // mapping and does not split it (a split mapping could no longer be grown in place).
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

void* GlobalAlloc(std::size_t bytes) {
  if (bytes > largestBlock) return nullptr;
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void* GlobalReAlloc(void* block, std::size_t bytes) {
  if (bytes > largestBlock) return nullptr;
  void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
  // A mapping keeps the advice as it grows; only a block that has just moved needs it.
  if (moved != nullptr && moved != block && bytes >= kLargeBlock) PreferLargePages(moved, bytes);
  return moved;
}

void GlobalFree(void* block) { std::free(block); }

void SetLargestGlobalBlock(std::size_t bytes) { largestBlock = bytes; }
