#include "engine/global_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/page_prefaulter.h"

namespace {

// Read by every allocation on whichever thread, set by SetLargestGlobalBlock on any.
std::atomic<std::size_t> largestBlock{std::numeric_limits<std::size_t>::max()};

// Every block starts with this header, just before the address callers see. `reserved` is 0 for a
// block on the C heap; otherwise the block lives in a mapping of its own of that many bytes.
struct alignas(16) BlockHeader {
  std::size_t reserved;
  std::size_t bytes;       // the size last asked for
  std::size_t prefaulted;  // of a mapping: bytes from its start whose pages have been asked for
  std::size_t largeFrom;   // of a mapping: 0 once on large pages; else the block's end that asks for them
};
constexpr std::size_t kHeaderBytes = sizeof(BlockHeader);

// Blocks from this size (the offsets of big listings, a million hits) get a mapping of their own,
// backed by large pages and reserved ahead of their size, so that growing them touches neither the
// heap nor the page tables and filling them takes a fault per 2 MB instead of one per 4 KB.
constexpr std::size_t kMappedBlock = std::size_t{1} << 20;
constexpr std::size_t kLargePage = std::size_t{2} << 20;
// A heap block that grows to this size (a search's hits, an index being built) moves into a mapping
// of its own too, reserved for growing on past the prefaulting distance and on small pages until it
// nears a large page: it grows without being copied again, its new pages are made present on another
// thread instead of where it is written, and it takes little more memory than it fills.
constexpr std::size_t kGrownMappedBlock = std::size_t{32} << 10;
// A mapping is reserved at twice the size it is asked for, rounded to whole large pages.
constexpr std::size_t kReserveFactor = 2;
// How far ahead of a mapped block's end its pages are made present on another thread at most: a few
// large pages, so that the block's owner rarely waits for a page and memory in use grows by little.
constexpr std::size_t kPrefaultAhead = std::size_t{4} << 20;

BlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - kHeaderBytes);
}

void* BlockAfter(BlockHeader* header) { return reinterpret_cast<unsigned char*>(header) + kHeaderBytes; }

std::size_t PageBytes() {
  static const std::size_t bytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return bytes;
}

// `bytes` rounded up to whole `unit`s.
std::size_t RoundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// The mapping's size for a block of `bytes`, or 0 when that would overflow.
std::size_t ReserveFor(std::size_t bytes) {
  const std::size_t limit = std::numeric_limits<std::size_t>::max() / (2 * kReserveFactor);
  if (bytes > limit) return 0;
  const std::size_t wanted = (bytes + kHeaderBytes) * kReserveFactor;
  return RoundUp(wanted, kLargePage);
}

// The mapping's size for a growing block of `bytes`: room for it and its prefaulting distance.
std::size_t ReserveForGrowing(std::size_t bytes) {
  return bytes > std::numeric_limits<std::size_t>::max() - kPrefaultAhead ? 0 : ReserveFor(bytes + kPrefaultAhead);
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

// Asks for large pages over the `bytes` at `area`.
void AdviseLargePages(unsigned char* area, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  ::madvise(area, bytes, MADV_HUGEPAGE);
#else
  (void)area;
  (void)bytes;
#endif
}

// Makes the reservation of `bytes` at `area` usable, on large pages when `largePages`; false when
// refused.
bool OpenForUse(unsigned char* area, std::size_t bytes, bool largePages) {
  if (::mprotect(area, bytes, PROT_READ | PROT_WRITE) != 0) return false;
  if (largePages) AdviseLargePages(area, bytes);
  return true;
}

// How far past the first `used` bytes of a mapping its pages are made present: as far as the block
// is long, so that a small one takes little more memory than it fills, up to kPrefaultAhead.
std::size_t PrefaultDistance(std::size_t used) {
  return std::clamp(used / PageBytes() * PageBytes(), kGrownMappedBlock, kPrefaultAhead);
}

// Keeps the pages of the mapped block at `header`, just grown from `grownFrom` bytes, asked for from
// there up to the prefaulting distance past its end. They are asked for again once less than a
// quarter of the distance, or of the step just grown, is left, so that each request is large and
// is served before the block reaches it. A block on small pages whose distance reaches its first
// large page goes on large pages from here; the small pages it has stay.
void PrefaultAhead(BlockHeader* header, std::size_t grownFrom) {
  const std::size_t used = header->bytes + kHeaderBytes;
  if (header->largeFrom != 0 && used + PrefaultDistance(used) > header->largeFrom) {
    AdviseLargePages(reinterpret_cast<unsigned char*>(header), header->reserved);
    header->largeFrom = 0;
  }
  const std::size_t ahead = PrefaultDistance(used);
  const std::size_t step = header->bytes - std::min(grownFrom, header->bytes);
  if (header->prefaulted >= header->reserved || header->prefaulted >= used + std::max(ahead / 4, step)) return;
  const std::size_t page = PageBytes();
  const std::size_t unit = header->largeFrom == 0 ? kLargePage : page;
  const std::size_t from = std::max(header->prefaulted, RoundUp(grownFrom + kHeaderBytes, page));
  const std::size_t to = std::min(header->reserved, RoundUp(used + ahead, unit));
  if (to <= from) return;
  PrefaultLater(header, reinterpret_cast<unsigned char*>(header) + from, to - from);
  header->prefaulted = to;
}

// A new zero-filled mapped block of `bytes`, or null. One that `grows` out of the heap is reserved
// for growing on; below kMappedBlock it starts on small pages.
void* MapBlock(std::size_t bytes, bool grows) {
  const std::size_t reserve = grows ? ReserveForGrowing(bytes) : ReserveFor(bytes);
  if (reserve == 0) return nullptr;
  unsigned char* area = ReserveAligned(reserve);
  if (area == nullptr) return nullptr;
  const std::size_t largeFrom = bytes >= kMappedBlock ? 0 : kLargePage;
  if (!OpenForUse(area, reserve, largeFrom == 0)) {
    ::munmap(area, reserve);
    return nullptr;
  }
  auto* header = reinterpret_cast<BlockHeader*>(area);
  header->reserved = reserve;
  header->bytes = bytes;
  header->largeFrom = largeFrom;
  // Nothing is made present ahead yet: a block taken or moved here at its final size (an index
  // loaded whole) would only gain pages it never uses. Growing it again starts that.
  header->prefaulted = 0;
  return BlockAfter(header);
}

// Moves the mapped block at `header` to a new reservation of `reserve` bytes on large pages, at its
// new size `bytes`; null when refused (the block unchanged).
void* MoveMapped(BlockHeader* header, std::size_t bytes, std::size_t reserve) {
  if (reserve == 0) return nullptr;
  // The pages move to a new aligned reservation with their contents; only the page tables are
  // rewritten, once for every doubling.
  unsigned char* area = ReserveAligned(reserve);
  if (area == nullptr) return nullptr;
  ForgetPrefaults(header);
  void* moved = ::mremap(header, header->reserved, reserve, MREMAP_MAYMOVE | MREMAP_FIXED, area);
  if (moved == MAP_FAILED) {
    ::munmap(area, reserve);
    return nullptr;
  }
  // The pages keep the mapping's access as they move, and the part the move added takes it too:
  // the whole of every mapping was opened for use when it was made. Only the large-page advice,
  // which may be refused without harm, is to be given again.
  AdviseLargePages(static_cast<unsigned char*>(moved), reserve);
  header = static_cast<BlockHeader*>(moved);
  header->reserved = reserve;
  header->largeFrom = 0;
  const std::size_t grownFrom = header->bytes;
  header->bytes = bytes;
  PrefaultAhead(header, grownFrom);
  return BlockAfter(header);
}

// Grows or shrinks the mapped block `block` to `bytes`; null when refused (the block unchanged).
void* ResizeMapped(void* block, std::size_t bytes) {
  BlockHeader* header = HeaderOf(block);
  const std::size_t reserved = header->reserved;
  const bool growing = bytes > header->bytes;
  const bool fits = bytes + kHeaderBytes <= reserved;
  if (growing && fits && bytes + kHeaderBytes + PrefaultDistance(bytes + kHeaderBytes) > reserved) {
    // A growing block moves on once its prefaulting distance no longer fits, while the block still
    // does: the pages past the old reservation are then made present before it is written there.
    if (void* moved = MoveMapped(header, bytes, ReserveForGrowing(bytes))) return moved;
  }
  if (!fits) return MoveMapped(header, bytes, ReserveForGrowing(bytes));
  // Growing within the reservation costs nothing. Shrinking gives whole pages past the new end back
  // to the system; they read as zeros if the block grows over them again.
  if (bytes < header->bytes) {
    const std::size_t page = PageBytes();
    const std::size_t keep = RoundUp(bytes + kHeaderBytes, page);
    const std::size_t used = std::max(header->prefaulted, RoundUp(header->bytes + kHeaderBytes, page));
    if (keep < used) {
      ForgetPrefaults(header);
      ::madvise(reinterpret_cast<unsigned char*>(header) + keep, used - keep, MADV_DONTNEED);
      header->prefaulted = std::min(header->prefaulted, keep);
    }
  }
  const std::size_t grownFrom = header->bytes;
  header->bytes = bytes;
  if (growing) PrefaultAhead(header, grownFrom);
  return block;
}

// Grows or shrinks the heap block `block` to `bytes`, moving it into a mapping of its own once it is
// large or has grown past kGrownMappedBlock; null when refused (the block unchanged).
void* ResizeOnHeap(void* block, std::size_t bytes) {
  BlockHeader* header = HeaderOf(block);
  const bool grows = bytes > header->bytes;
  if (bytes >= kMappedBlock || (grows && bytes >= kGrownMappedBlock)) {
    void* mapped = MapBlock(bytes, grows);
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

void* GlobalAlloc(std::size_t bytes) noexcept {
  if (bytes > largestBlock.load(std::memory_order_relaxed)) return nullptr;
  if (bytes >= kMappedBlock) {
    if (void* mapped = MapBlock(bytes, false)) return mapped;
  }
  if (bytes > std::numeric_limits<std::size_t>::max() - kHeaderBytes) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::calloc(bytes + kHeaderBytes, 1));
  if (header == nullptr) return nullptr;
  header->reserved = 0;
  header->prefaulted = 0;
  header->largeFrom = 0;
  header->bytes = bytes;
  return BlockAfter(header);
}

void* GlobalReAlloc(void* block, std::size_t bytes) noexcept {
  if (bytes > largestBlock.load(std::memory_order_relaxed)) return nullptr;
  if (block == nullptr) return GlobalAlloc(bytes);
  return HeaderOf(block)->reserved != 0 ? ResizeMapped(block, bytes) : ResizeOnHeap(block, bytes);
}

void GlobalWillWrite(void* block, std::size_t from, std::size_t to) noexcept {
  if (block == nullptr) return;
  BlockHeader* header = HeaderOf(block);
  if (header->reserved == 0) return;
  to = std::min(to, header->bytes);
  if (from >= to) return;
  const std::size_t page = PageBytes();
  const std::size_t start = (kHeaderBytes + from) / page * page;
  PrefaultLater(header, reinterpret_cast<unsigned char*>(header) + start, kHeaderBytes + to - start);
}

void GlobalFree(void* block) noexcept {
  if (block == nullptr) return;
  BlockHeader* header = HeaderOf(block);
  if (header->reserved != 0) {
    ForgetPrefaults(header);
    ::munmap(header, header->reserved);
  } else {
    std::free(header);
  }
}

void SetLargestGlobalBlock(std::size_t bytes) noexcept { largestBlock.store(bytes, std::memory_order_relaxed); }
