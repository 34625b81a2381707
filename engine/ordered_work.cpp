/*
 * Pieces pass through a ring of slots: a worker describes the next piece, performs it and sets its
 * done flag, and the calling thread delivers the flagged pieces in sequence, which frees their
 * slots for later ones. One mutex guards the counters and flags but is released around the job's
 * own calls, while a second lock keeps descriptions in order. Two condition variables connect the
 * sides, one waking the caller and one waking a helper that waits for room.
 */
#include "engine/ordered_work.h"

#include <atomic>

namespace {

std::atomic<OrderedWork::StartRefusal> startRefusal{nullptr};

}  // namespace

void OrderedWork::SetStartRefusal(StartRefusal refusal) { startRefusal.store(refusal); }

bool StartHelperThread(pthread_t& thread, void* (*run)(void*), void* argument) {
  pthread_attr_t attributes;
  const bool small = pthread_attr_init(&attributes) == 0;
  if (small) (void)pthread_attr_setstacksize(&attributes, OrderedWork::kHelperStackBytes);
  // Without usable attributes the thread still starts, with the default stack size.
  const bool started = pthread_create(&thread, small ? &attributes : nullptr, run, argument) == 0;
  if (small) (void)pthread_attr_destroy(&attributes);
  return started;
}

OrderedWork::OrderedWork(OrderedJob& drivenJob, std::size_t slotCount, int helpers)
    : job(drivenJob), slots(slotCount), helpersAsked(helpers), done(slotCount, 0) {
  threads.reserve(static_cast<std::size_t>(helpers));
}

OrderedWork::~OrderedWork() { Stop(); }

int OrderedWork::Start() {
  const StartRefusal refusal = startRefusal.load();
  for (int helper = 0; helper < helpersAsked; ++helper) {
    if (refusal != nullptr && refusal(helper)) break;
    {
      const std::lock_guard lock(mutex);
      // Counted before the thread exists, since a helper that finds no work may decrement the
      // count before pthread_create returns.
      ++helpersRunning;
    }
    pthread_t thread;
    if (!StartHelperThread(thread, &OrderedWork::HelperMain, this)) {
      const std::lock_guard lock(mutex);
      --helpersRunning;
      break;
    }
    (void)pthread_setname_np(thread, kHelperName);
    threads.push_back(thread);
    ++started;
  }
  return started;
}

void* OrderedWork::HelperMain(void* self) {
  auto* work = static_cast<OrderedWork*>(self);
  int worker = 0;
  {
    const std::lock_guard lock(work->mutex);
    // Numbers go out in the order the threads get here, from 1 on, because 0 is the calling
    // thread's scratch.
    worker = work->nextWorker++;
  }
  work->Help(worker);
  return nullptr;
}

void OrderedWork::Help(int worker) {
  std::size_t slot = 0;
  std::int64_t sequence = 0;
  while (DescribeNext(slot, sequence, SlotWait::UntilFree)) {
    job.Perform(slot, worker);
    Finish(sequence);
  }
  {
    const std::lock_guard lock(mutex);
    --helpersRunning;
  }
  pieceDone.notify_all();
}

bool OrderedWork::DescribeNext(std::size_t& slot, std::int64_t& sequence, SlotWait wait) {
  const std::lock_guard order(describing);
  {
    std::unique_lock lock(mutex);
    // With 4 slots and 2 pieces delivered, pieces 2 to 5 may be in hand; piece 6 would land in
    // slot 2, which piece 2 still holds.
    const auto free = [&] { return stopping || exhausted || described < delivered + static_cast<std::int64_t>(slots); };
    if (wait == SlotWait::UntilFree) {
      slotFree.wait(lock, free);
    } else if (!free()) {
      return false;
    }
    if (stopping || exhausted) return false;
    // Stays valid after the mutex is released, because described changes only under the describing
    // lock, held until return.
    sequence = described;
  }
  slot = static_cast<std::size_t>(sequence % static_cast<std::int64_t>(slots));
  const bool taken = job.Describe(sequence, slot);
  {
    const std::lock_guard lock(mutex);
    if (taken) {
      ++described;
      return true;
    }
    exhausted = true;
  }
  // The caller is woken too: if everything described is already delivered, this is what lets its
  // turn finish.
  slotFree.notify_all();
  pieceDone.notify_all();
  return false;
}

void OrderedWork::Finish(std::int64_t sequence) {
  bool next = false;
  {
    const std::lock_guard lock(mutex);
    done[static_cast<std::size_t>(sequence % static_cast<std::int64_t>(slots))] = 1;
    // A piece finished early only leaves its flag. With 3 pieces delivered, finishing piece 5
    // wakes nobody; finishing piece 3 does, and the turn then finds later flags by itself.
    next = sequence == delivered;
  }
  if (next) pieceDone.notify_one();
}

WorkState OrderedWork::Run() { return Turn(TurnLength::UntilEnd, std::chrono::steady_clock::time_point::max()); }

WorkState OrderedWork::TakeFinished(std::chrono::nanoseconds longest) {
  return Turn(TurnLength::ToDeadline, std::chrono::steady_clock::now() + longest);
}

WorkState OrderedWork::Turn(TurnLength length, std::chrono::steady_clock::time_point deadline) {
  bool didOne = false;  // the calling thread did a piece itself in this turn
  // A turn delivers at most a window's worth, so that helpers that keep up cannot make it endless.
  const std::int64_t firstInTurn = delivered;
  const std::int64_t lastInTurn = delivered + static_cast<std::int64_t>(slots);
  std::unique_lock lock(mutex);
  for (;;) {
    if (stopping) return WorkState::Stopped;
    const std::size_t slot = static_cast<std::size_t>(delivered % static_cast<std::int64_t>(slots));
    // Nor, once it has delivered one, past its deadline: a caller that works in turns gets its thread
    // back when it asked for it.
    if (length == TurnLength::ToDeadline && (delivered == lastInTurn ||
                      (delivered > firstInTurn && std::chrono::steady_clock::now() >= deadline))) {
      return WorkState::Working;
    }
    if (done[slot] != 0) {
      done[slot] = 0;
      // The slot cannot be reused while Deliver runs unlocked, since delivered has not advanced
      // yet.
      lock.unlock();
      const bool goOn = job.Deliver(slot);
      lock.lock();
      ++delivered;
      // Only the helper describing the next piece waits for a slot; the others wait for it.
      slotFree.notify_one();
      if (!goOn) {
        // Stop takes this mutex and joins helpers that need it to end, so holding it here would
        // deadlock.
        lock.unlock();
        Stop();
        return WorkState::Stopped;
      }
      continue;
    }
    // Exhausted alone is not enough, as described pieces may still be in helpers' hands.
    if (exhausted && delivered == described) return WorkState::Finished;
    if (helpersRunning == 0) {
      // Every piece described is delivered: the calling thread describes and does the next.
      if (didOne && length == TurnLength::ToDeadline) return WorkState::Working;
      lock.unlock();
      std::size_t own = 0;
      std::int64_t sequence = 0;
      if (DescribeNext(own, sequence, SlotWait::None)) {
        job.Perform(own, 0);
        Finish(sequence);
      }
      didOne = true;
      lock.lock();
      continue;
    }
    const auto changed = [&] {
      return stopping || done[slot] != 0 || (exhausted && delivered == described) || helpersRunning == 0;
    };
    if (length == TurnLength::UntilEnd) {
      pieceDone.wait(lock, changed);
    } else if (!pieceDone.wait_until(lock, deadline, changed)) {
      return WorkState::Working;
    }
  }
}

void OrderedWork::Stop() {
  {
    const std::lock_guard lock(mutex);
    // Set under the mutex so that a waiter between testing its condition and sleeping cannot miss
    // the wake-up.
    stopping = true;
  }
  slotFree.notify_all();
  pieceDone.notify_all();
  for (const pthread_t thread : threads) (void)pthread_join(thread, nullptr);
  // Emptied so that a second Stop, such as the destructor's, joins no thread twice.
  threads.clear();
}
