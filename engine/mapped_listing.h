// MappedListing: a listing's bytes read through a read-only shared mapping of the descriptor the
// caller opened, for the threaded search, which then scans the page cache in place instead of
// copying it out with pread.
//
// A listing cut while it is mapped turns the reading of its lost pages into SIGBUS. The process
// therefore has one SIGBUS handler, installed at the first mapping and chained to the handler it
// replaced for every fault it does not own. A thread reads mapped bytes only inside GuardedScan,
// which notes in thread-local state the range it reads and a jump back to itself: a fault inside that
// range jumps out of the scan, which answers false, and the caller reads the same bytes again with
// pread (the listing's state at that moment decides, as it always did). Any thread may run a guarded
// scan at a time; the scan itself must take no lock and allocate nothing, since it may be left
// half-way.
#pragma once

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>

class MappedListing {
 public:
  // Maps the first `length` bytes of the regular file open at `descriptor` (borrowed). Nothing is
  // mapped (Data() is null) where the file is empty or not regular, where the system refuses the
  // mapping (a limit on the address space), or where the fault handler cannot be installed.
  MappedListing(int descriptor, std::int64_t length);
  MappedListing(const MappedListing&) = delete;
  MappedListing& operator=(const MappedListing&) = delete;
  ~MappedListing();

  const char* Data() const { return data; }
  std::int64_t Length() const { return length; }
  // Whether the listing is in memory, as pages sampled across it say: false for one that is still
  // to be read from the disk, which pread with its read-ahead brings in faster than faults do.
  bool InMemory() const;

  // Faults on guarded mapped bytes caught so far by the process, for tests.
  static std::int64_t FaultsCaught();
  // For tests: while true, every mapping is refused as though the address space were exhausted.
  static void SetRefusedForTests(bool refused);
  // For tests: called inside each guarded scan before it reads (null: none), so that a test may cut
  // the listing between the check of its length and the reading of its bytes.
  using ScanHook = void (*)();
  static void SetScanHookForTests(ScanHook hook);

 private:
  const char* data = nullptr;
  std::int64_t length = 0;
};

// The per-thread state the fault handler consults.
struct MappedFaultGuard {
  sigjmp_buf jump;
  const char* begin;
  const char* end;
  volatile std::sig_atomic_t active;
};
MappedFaultGuard& CurrentMappedFaultGuard();
// Ends the guard after a fault led out of it: SIGBUS, blocked by the handler that jumped, is
// delivered again.
void EndMappedFaultAfterJump();
void RunMappedScanHook();

// Runs `scan()`, which reads only the mapped bytes `begin` to `begin + length`; false when a fault
// on those bytes (the listing cut under them) ended it early.
template <typename Scan>
bool GuardedScan(const char* begin, std::size_t length, Scan&& scan) {
  MappedFaultGuard& guard = CurrentMappedFaultGuard();
  if (sigsetjmp(guard.jump, 0) != 0) {
    EndMappedFaultAfterJump();
    return false;
  }
  guard.begin = begin;
  guard.end = begin + length;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guard.active = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  RunMappedScanHook();
  scan();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guard.active = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}
