#include "engine/page_prefaulter.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace {

#ifdef MADV_POPULATE_WRITE

struct Request {
  void* mapping;
  void* start;
  std::size_t bytes;
};

// Requests waiting at most: a few for each block that grows at a time. A request that finds no room
// is dropped; its pages are then made present where they are first written, as without this thread.
constexpr std::size_t kMostRequests = 64;

// The requests and the one thread that serves them. Made once, in storage of its own, and kept for
// the life of the process: nothing here allocates, so asking can never fail with bad_alloc. A forked
// child starts without the thread and with no requests.
struct Prefaulter {
  std::mutex lock;
  std::condition_variable served;
  std::condition_variable waiting;
  std::array<Request, kMostRequests> requests{};
  std::size_t waitingRequests = 0;  // requests[0..waitingRequests) wait, oldest first
  void* busy = nullptr;  // the mapping whose pages are being made present
  bool running = false;  // the thread has been started
  bool usable = true;    // false once the system has refused the thread or the advice

  void Serve() {
    std::unique_lock<std::mutex> held(lock);
    while (true) {
      waiting.wait(held, [&] { return waitingRequests > 0; });
      const Request request = requests[0];
      std::copy(requests.begin() + 1, requests.begin() + static_cast<std::ptrdiff_t>(waitingRequests), requests.begin());
      --waitingRequests;
      busy = request.mapping;
      held.unlock();
      const bool done = ::madvise(request.start, request.bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
      held.lock();
      busy = nullptr;
      if (!done) {
        usable = false;
        waitingRequests = 0;
      }
      served.notify_all();
    }
  }
};

Prefaulter& TheOne() {
  alignas(Prefaulter) static unsigned char storage[sizeof(Prefaulter)];
  static Prefaulter* const prefaulter = [] {
    auto* made = new (storage) Prefaulter;
    ::pthread_atfork([] { TheOne().lock.lock(); }, [] { TheOne().lock.unlock(); },
                     [] {
                       Prefaulter& child = TheOne();
                       child.waitingRequests = 0;
                       child.busy = nullptr;
                       child.running = false;
                       child.lock.unlock();
                     });
    return made;
  }();
  return *prefaulter;
}

#endif

}  // namespace

void PrefaultLater(void* mapping, void* start, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (bytes == 0) return;
  Prefaulter& prefaulter = TheOne();
  const std::lock_guard<std::mutex> held(prefaulter.lock);
  if (!prefaulter.usable || prefaulter.waitingRequests == kMostRequests) return;
  if (!prefaulter.running) {
    // The thread's start may be refused for want of threads (system_error) or of memory (bad_alloc).
    try {
      std::thread([&prefaulter] { prefaulter.Serve(); }).detach();
    } catch (...) {
      prefaulter.usable = false;
      return;
    }
    prefaulter.running = true;
  }
  prefaulter.requests[prefaulter.waitingRequests++] = {mapping, start, bytes};
  prefaulter.waiting.notify_one();
#else
  (void)mapping;
  (void)start;
  (void)bytes;
#endif
}

void ForgetPrefaults(void* mapping) noexcept {
#ifdef MADV_POPULATE_WRITE
  Prefaulter& prefaulter = TheOne();
  std::unique_lock<std::mutex> held(prefaulter.lock);
  const auto first = prefaulter.requests.begin();
  const auto kept = std::remove_if(first, first + static_cast<std::ptrdiff_t>(prefaulter.waitingRequests),
                                   [mapping](const Request& request) { return request.mapping == mapping; });
  prefaulter.waitingRequests = static_cast<std::size_t>(kept - first);
  prefaulter.served.wait(held, [&] { return prefaulter.busy != mapping; });
#else
  (void)mapping;
#endif
}
