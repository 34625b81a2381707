#include "engine/global_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/page_prefaulter.h"

namespace {

std::size_t largestBlock = std::numeric_limits<std::size_t>::max();

// Every block starts with this header, just before the address callers see. `reserved` is 0 for a
// block on the C heap; otherwise the block lives in a mapping of its own of that many bytes.
struct alignas(16) BlockHeader {
  std::size_t reserved;
  std::size_t bytes;      // the size last asked for
  std::size_t prefaulted;  // of a mapping: bytes from its start whose pages have been asked for
};
constexpr std::size_t kHeaderBytes = sizeof(BlockHeader);

// Blocks from this size (the offsets of big listings, a million hits) get a mapping of their own,
// backed by large pages and reserved ahead of their size, so that growing them touches neither the
// heap nor the page tables and filling them takes a fault per 2 MB instead of one per 4 KB.
constexpr std::size_t kMappedBlock = std::size_t{1} << 20;
constexpr std::size_t kLargePage = std::size_t{2} << 20;
// A mapping is reserved at twice the size it is asked for, rounded to whole large pages.
constexpr std::size_t kReserveFactor = 2;
// How far ahead of a mapped block's end its pages are made present on another thread: a few large
// pages, so that the block's owner rarely waits for a page and memory in use grows by little.
constexpr std::size_t kPrefaultAhead = std::size_t{4} << 20;

BlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - kHeaderBytes);
}

void* BlockAfter(BlockHeader* header) { return reinterpret_cast<unsigned char*>(header) + kHeaderBytes; }

std::size_t PageBytes() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// The mapping's size for a block of `bytes`, or 0 when that would overflow.
std::size_t ReserveFor(std::size_t bytes) {
  const std::size_t limit = std::numeric_limits<std::size_t>::max() / (2 * kReserveFactor);
  if (bytes > limit) return 0;
  const std::size_t wanted = (bytes + kHeaderBytes) * kReserveFactor;
  return (wanted + kLargePage - 1) / kLargePage * kLargePage;
}

// Address space of `bytes` (a multiple of the large page) starting on a large-page boundary, not yet
// readable; null when the system refuses it. The rest of the over-sized reservation is given back.
unsigned char* ReserveAligned(std::size_t bytes) {
  void* area = ::mmap(nullptr, bytes + kLargePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const auto aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > start) ::munmap(area, aligned - start);
  const std::uintptr_t end = start + bytes + kLargePage;
  if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  return reinterpret_cast<unsigned char*>(aligned);
}

// Makes the reservation at `area` usable and asks for large pages over it; false when refused.
bool OpenForUse(unsigned char* area, std::size_t bytes) {
  if (::mprotect(area, bytes, PROT_READ | PROT_WRITE) != 0) return false;
#ifdef MADV_HUGEPAGE
  ::madvise(area, bytes, MADV_HUGEPAGE);
#endif
  return true;
}

// Keeps the pages up to kPrefaultAhead past the end of the mapped block at `header` asked for.
void PrefaultAhead(BlockHeader* header) {
  const std::size_t used = header->bytes + kHeaderBytes;
  if (header->prefaulted >= header->reserved || header->prefaulted >= used + kPrefaultAhead / 2) return;
  const std::size_t page = PageBytes();
  const std::size_t from = std::max(header->prefaulted, used / page * page);
  const std::size_t to = std::min(header->reserved, (used + kPrefaultAhead + kLargePage - 1) / kLargePage * kLargePage);
  if (to <= from) return;
  PrefaultLater(header, reinterpret_cast<unsigned char*>(header) + from, to - from);
  header->prefaulted = to;
}

// A new zero-filled mapped block of `bytes`, or null.
void* MapBlock(std::size_t bytes) {
  const std::size_t reserve = ReserveFor(bytes);
  if (reserve == 0) return nullptr;
  unsigned char* area = ReserveAligned(reserve);
  if (area == nullptr) return nullptr;
  if (!OpenForUse(area, reserve)) {
    ::munmap(area, reserve);
    return nullptr;
  }
  auto* header = reinterpret_cast<BlockHeader*>(area);
  header->reserved = reserve;
  header->bytes = bytes;
  // Nothing is made present ahead yet: a block taken or moved here at its final size (an index
  // loaded whole) would only gain pages it never uses. Growing it again starts that.
  header->prefaulted = 0;
  return BlockAfter(header);
}

// Grows or shrinks the mapped block `block` to `bytes`; null when refused (the block unchanged).
void* ResizeMapped(void* block, std::size_t bytes) {
  BlockHeader* header = HeaderOf(block);
  const std::size_t reserved = header->reserved;
  if (bytes + kHeaderBytes <= reserved) {
    // Growing within the reservation costs nothing. Shrinking gives whole pages past the new end
    // back to the system; they read as zeros if the block grows over them again.
    if (bytes < header->bytes) {
      const std::size_t page = PageBytes();
      const std::size_t keep = (bytes + kHeaderBytes + page - 1) / page * page;
      const std::size_t used = std::max(header->prefaulted, (header->bytes + kHeaderBytes + page - 1) / page * page);
      if (keep < used) {
        ForgetPrefaults(header);
        ::madvise(reinterpret_cast<unsigned char*>(header) + keep, used - keep, MADV_DONTNEED);
        header->prefaulted = std::min(header->prefaulted, keep);
      }
    }
    const bool growing = bytes > header->bytes;
    header->bytes = bytes;
    if (growing) PrefaultAhead(header);
    return block;
  }
  const std::size_t reserve = ReserveFor(bytes);
  if (reserve == 0) return nullptr;
  // The pages move to a new aligned reservation with their contents; only the page tables are
  // rewritten, once for every doubling.
  unsigned char* area = ReserveAligned(reserve);
  if (area == nullptr) return nullptr;
  ForgetPrefaults(header);
  void* moved = ::mremap(header, reserved, reserve, MREMAP_MAYMOVE | MREMAP_FIXED, area);
  if (moved == MAP_FAILED) {
    ::munmap(area, reserve);
    return nullptr;
  }
  OpenForUse(static_cast<unsigned char*>(moved), reserve);
  header = static_cast<BlockHeader*>(moved);
  header->reserved = reserve;
  header->bytes = bytes;
  PrefaultAhead(header);
  return BlockAfter(header);
}

// Grows or shrinks the heap block `block` to `bytes`, moving it into a mapping of its own once it is
// large; null when refused (the block unchanged).
void* ResizeOnHeap(void* block, std::size_t bytes) {
  BlockHeader* header = HeaderOf(block);
  if (bytes >= kMappedBlock) {
    void* mapped = MapBlock(bytes);
    if (mapped != nullptr) {
      std::memcpy(mapped, block, header->bytes < bytes ? header->bytes : bytes);
      std::free(header);
      return mapped;
    }
  }
  if (bytes > std::numeric_limits<std::size_t>::max() - kHeaderBytes) return nullptr;
  auto* moved = static_cast<BlockHeader*>(std::realloc(header, bytes + kHeaderBytes));
  if (moved == nullptr) return nullptr;
  moved->bytes = bytes;
  return BlockAfter(moved);
}

}  // namespace

void* GlobalAlloc(std::size_t bytes) {
  if (bytes > largestBlock) return nullptr;
  if (bytes >= kMappedBlock) {
    if (void* mapped = MapBlock(bytes)) return mapped;
  }
  if (bytes > std::numeric_limits<std::size_t>::max() - kHeaderBytes) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::calloc(bytes + kHeaderBytes, 1));
  if (header == nullptr) return nullptr;
  header->reserved = 0;
  header->prefaulted = 0;
  header->bytes = bytes;
  return BlockAfter(header);
}

void* GlobalReAlloc(void* block, std::size_t bytes) {
  if (bytes > largestBlock) return nullptr;
  if (block == nullptr) return GlobalAlloc(bytes);
  return HeaderOf(block)->reserved != 0 ? ResizeMapped(block, bytes) : ResizeOnHeap(block, bytes);
}

void GlobalWillWrite(void* block, std::size_t from, std::size_t to) {
  if (block == nullptr) return;
  BlockHeader* header = HeaderOf(block);
  if (header->reserved == 0) return;
  to = std::min(to, header->bytes);
  if (from >= to) return;
  const std::size_t page = PageBytes();
  const std::size_t start = (kHeaderBytes + from) / page * page;
  PrefaultLater(header, reinterpret_cast<unsigned char*>(header) + start, kHeaderBytes + to - start);
}

void GlobalFree(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = HeaderOf(block);
  if (header->reserved != 0) {
    ForgetPrefaults(header);
    ::munmap(header, header->reserved);
  } else {
    std::free(header);
  }
}

void SetLargestGlobalBlock(std::size_t bytes) { largestBlock = bytes; }
