/*
 * Maps a regular file read-only and turns a bus fault inside a guarded range, as when the file is
 * cut while mapped, into a jump back to the scanning thread. The handler is process-wide and is
 * installed by the first mapping that needs it, while the guard naming the range and jump point
 * belongs to each thread. After such a jump, EndMappedFaultAfterJump must run before that thread
 * can take another fault.
 */
#include "engine/mapped_listing.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace {

// The kernel delivers a memory fault to the thread that made the access, so the handler finds that
// thread's own guard here.
thread_local MappedFaultGuard faultGuard{};
struct sigaction replaced {};
bool installed = false;
std::atomic<bool> refusedForTests{false};
std::atomic<MappedListing::ScanHook> scanHook{nullptr};
std::atomic<std::int64_t> faultsCaught{0};

// A fault inside the guarded range of the thread that took it jumps back to its guard; any other
// goes to the handler this one replaced, or ends the process as SIGBUS would have.
void OnBusFault(int signal, siginfo_t* info, void* context) {
  MappedFaultGuard& guard = faultGuard;
  const char* at = static_cast<const char*>(info->si_addr);
  if (guard.active != 0 && at >= guard.begin && at < guard.end) {
    // Cleared before the jump, so that a later fault cannot jump to a point no longer in use.
    guard.active = 0;
    siglongjmp(guard.jump, 1);
  }
  if ((replaced.sa_flags & SA_SIGINFO) != 0 && replaced.sa_sigaction != nullptr) {
    replaced.sa_sigaction(signal, info, context);
    return;
  }
  if (replaced.sa_handler != SIG_DFL && replaced.sa_handler != SIG_IGN) {
    replaced.sa_handler(signal);
    return;
  }
  // The default action: once this handler returns, the faulting access runs again (or the signal
  // raised here is delivered) and ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  (void)sigaction(SIGBUS, &fallback, nullptr);
  // A code of zero or less marks a signal sent by a process; no access would run again, so it is
  // raised anew.
  if (info->si_code <= 0) (void)raise(signal);
}

bool InstallFaultHandler() {
  // A second installation would save OnBusFault itself as the replaced handler, and passing a
  // fault on would then recurse.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction handler {};
    handler.sa_sigaction = &OnBusFault;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    installed = sigaction(SIGBUS, &handler, &replaced) == 0;
  });
  return installed;
}

}  // namespace

MappedFaultGuard& CurrentMappedFaultGuard() { return faultGuard; }

// SIGBUS is blocked while its handler runs, and leaving by a jump skips the return that would
// unblock it. A fault taken while it is still blocked would end the process.
void EndMappedFaultAfterJump() {
  faultGuard.active = 0;
  faultsCaught.fetch_add(1, std::memory_order_relaxed);
  sigset_t bus;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  (void)pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
}

void RunMappedScanHook() {
  if (const MappedListing::ScanHook hook = scanHook.load(std::memory_order_relaxed); hook != nullptr) hook();
}

std::int64_t MappedListing::FaultsCaught() { return faultsCaught.load(); }

void MappedListing::SetRefusedForTests(bool refused) { refusedForTests.store(refused); }

void MappedListing::SetScanHookForTests(ScanHook hook) { scanHook.store(hook); }

MappedListing::MappedListing(int descriptor, std::int64_t bytes) {
  struct stat info;
  // An early return creates no mapping; InMemory and the destructor test for null data.
  if (bytes <= 0 || refusedForTests.load() || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (!InstallFaultHandler()) return;
  void* mapped = ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ, MAP_SHARED, descriptor, 0);
  if (mapped == MAP_FAILED) return;
  data = static_cast<const char*>(mapped);
  length = bytes;
}

bool MappedListing::InMemory() const {
  if (data == nullptr) return false;
  constexpr std::int64_t kSamples = 32;
  static const auto kPageBytes = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
  const std::int64_t pages = (length + kPageBytes - 1) / kPageBytes;
  for (std::int64_t k = 0; k < std::min(kSamples, pages); ++k) {
    // Up to 32 pages are all checked; beyond that the samples spread evenly from first to last.
    // With 100 pages, k = 1 gives page 3 and k = 31 gives page 99.
    const std::int64_t page = pages <= kSamples ? k : k * (pages - 1) / (kSamples - 1);
    unsigned char resident = 0;
    if (::mincore(const_cast<char*>(data) + page * kPageBytes, 1, &resident) != 0 || (resident & 1) == 0) return false;
  }
  return true;
}

MappedListing::~MappedListing() {
  if (data != nullptr) (void)::munmap(const_cast<char*>(data), static_cast<std::size_t>(length));
}
