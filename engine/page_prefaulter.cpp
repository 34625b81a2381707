#include "engine/page_prefaulter.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

#ifdef MADV_POPULATE_WRITE

struct Request {
  void* mapping;
  void* start;
  std::size_t bytes;
};

// The requests and the one thread that serves them. Made once and kept for the life of the
// process; a forked child starts without the thread and with no requests.
struct Prefaulter {
  std::mutex lock;
  std::condition_variable served;
  std::condition_variable waiting;
  std::deque<Request> requests;
  void* busy = nullptr;  // the mapping whose pages are being made present
  bool running = false;  // the thread has been started
  bool usable = true;    // false once the system has refused the thread or the advice

  void Serve() {
    std::unique_lock<std::mutex> held(lock);
    while (true) {
      waiting.wait(held, [&] { return !requests.empty(); });
      const Request request = requests.front();
      requests.pop_front();
      busy = request.mapping;
      held.unlock();
      const bool done = ::madvise(request.start, request.bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
      held.lock();
      busy = nullptr;
      if (!done) {
        usable = false;
        requests.clear();
      }
      served.notify_all();
    }
  }
};

Prefaulter& TheOne() {
  static Prefaulter* const prefaulter = [] {
    auto* made = new Prefaulter;
    ::pthread_atfork([] { TheOne().lock.lock(); }, [] { TheOne().lock.unlock(); },
                     [] {
                       Prefaulter& child = TheOne();
                       child.requests.clear();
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

void PrefaultLater(void* mapping, void* start, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes == 0) return;
  Prefaulter& prefaulter = TheOne();
  const std::lock_guard<std::mutex> held(prefaulter.lock);
  if (!prefaulter.usable) return;
  if (!prefaulter.running) {
    try {
      std::thread([&prefaulter] { prefaulter.Serve(); }).detach();
    } catch (const std::system_error&) {
      prefaulter.usable = false;
      return;
    }
    prefaulter.running = true;
  }
  prefaulter.requests.push_back({mapping, start, bytes});
  prefaulter.waiting.notify_one();
#else
  (void)mapping;
  (void)start;
  (void)bytes;
#endif
}

void ForgetPrefaults(void* mapping) {
#ifdef MADV_POPULATE_WRITE
  Prefaulter& prefaulter = TheOne();
  std::unique_lock<std::mutex> held(prefaulter.lock);
  auto& requests = prefaulter.requests;
  requests.erase(std::remove_if(requests.begin(), requests.end(),
                                [mapping](const Request& request) { return request.mapping == mapping; }),
                 requests.end());
  prefaulter.served.wait(held, [&] { return prefaulter.busy != mapping; });
#else
  (void)mapping;
#endif
}
