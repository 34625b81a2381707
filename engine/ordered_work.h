// OrderedWork: the one driver of the engine's threaded work. A job is cut into numbered pieces that
// are described in order, done on helper threads side by side, and handed back to the caller in the
// order of their numbers; the index build, the threaded search and zvx's export run on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <pthread.h>

// Starts run(argument) on a new thread with a stack of OrderedWork::kHelperStackBytes: the one way
// the engine starts threads (the page prefaulter's aside). False when the system has no thread for
// it; the caller then does without. The thread is the caller's to join.
[[nodiscard]] bool StartHelperThread(pthread_t& thread, void* (*run)(void*), void* argument);

// What a driven job does with its pieces. The job owns a slot per piece in hand (the driver's
// `slots`) and scratch per worker; all of it is allocated by the caller before the work starts, so
// that a helper thread allocates nothing of its own.
class OrderedJob {
 public:
  virtual ~OrderedJob() = default;
  // Describes piece `sequence` in `slot`; false when no piece is left, after which it is not called
  // again. Calls come one at a time, `sequence` 0, 1, 2, ... None of the three calls may throw.
  virtual bool Describe(std::int64_t sequence, std::size_t slot) = 0;
  // Does the piece described in `slot`, with the scratch of `worker` (0: the calling thread; helper h
  // is worker h + 1). Calls for different slots run at once on different workers.
  virtual void Perform(std::size_t slot, int worker) = 0;
  // Takes over the result in `slot`, on the calling thread, in the order of the pieces; false ends
  // the work after it.
  virtual bool Deliver(std::size_t slot) = 0;
};

// Where a driven job stands after a turn.
enum class WorkState {
  Working,   // pieces are left; call again
  Finished,  // every piece has been delivered
  Stopped,   // Deliver answered false, or Stop was called
};

// Drives one job. Thread-safety: every member is called from the one thread that made the driver
// (the caller), which is also the only thread that runs the job's Deliver. The job's Describe runs
// on one thread at a time, a helper's or the caller's; Perform runs on several at once, never for a
// slot that waits to be delivered or is being delivered. The job outlives the driver; the destructor
// stops the helpers and joins them.
class OrderedWork {
 public:
  // Stack each helper thread gets: the work needs little, and the default of megabytes each would
  // count against a limit on the process's address space.
  static constexpr std::size_t kHelperStackBytes = std::size_t{256} << 10;
  // The name each helper thread goes by (as `top -H` and /proc show it), at most 15 characters.
  static constexpr char kHelperName[] = "fylex-work";

  // `slots` pieces may be in hand at once (described and not yet delivered); `helpers` threads are
  // asked for. REQUIRES: slots >= 1, helpers >= 0.
  OrderedWork(OrderedJob& job, std::size_t slots, int helpers);
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
  ~OrderedWork();

  // Starts the helper threads (call it once); answers how many started. A thread that cannot start means
  // fewer helpers, down to none, when the calling thread does every piece itself.
  int Start();
  int HelpersStarted() const { return started; }

  // Delivers the pieces in order, waiting for each, until none is left or the work stops.
  WorkState Run();
  // Delivers the pieces finished by now in order, at most `slots` of them and none after the first
  // once `longest` has passed, waiting at most `longest` for the next one; when no helper is left to do it, the calling thread does that one piece itself. For a caller that
  // works in turns between other things: the helpers work on between its calls.
  WorkState TakeFinished(std::chrono::nanoseconds longest = std::chrono::nanoseconds::zero());

  // Ends the work: no further piece is described, each helper ends after the piece in its hands,
  // and all are joined. What was not delivered is dropped. Harmless when already stopped.
  void Stop();

  // Pieces delivered so far.
  std::int64_t Delivered() const { return delivered; }

  // For tests: answers whether the start of helper `helper` (0, 1, ...) is refused as though the
  // system had no thread for it; null (the default) refuses none. Set it while no work runs.
  using StartRefusal = bool (*)(int helper);
  static void SetStartRefusal(StartRefusal refusal);

 private:
  static void* HelperMain(void* self);
  // How long a turn goes on: until its deadline, or until every piece is delivered.
  enum class TurnLength { ToDeadline, UntilEnd };
  // Delivers what is done; waits for the next piece until `deadline`, or with TurnLength::UntilEnd
  // until every piece is delivered, and lets the calling thread do pieces while no helper is left.
  WorkState Turn(TurnLength length, std::chrono::steady_clock::time_point deadline);
  void Help(int worker);
  // Whether DescribeNext waits for a free slot or answers false at once when none is free.
  enum class SlotWait { UntilFree, None };
  // Describes the next piece under the description lock, waiting for a free slot as `wait` says;
  // answers its slot, or false when there is none (no piece left, or stopping, or no free slot).
  bool DescribeNext(std::size_t& slot, std::int64_t& sequence, SlotWait wait);
  // Marks piece `sequence` done.
  void Finish(std::int64_t sequence);

  OrderedJob& job;
  const std::size_t slots;
  const int helpersAsked;
  std::vector<pthread_t> threads;  // the helpers not yet joined
  int started = 0;

  std::mutex describing;  // held while a piece is described, so pieces are described in order
  std::mutex mutex;       // guards what follows
  std::condition_variable pieceDone;  // the caller waits for the next piece or a helper's end
  std::condition_variable slotFree;   // helpers wait for a slot or the stop
  std::vector<char> done;             // per slot: its piece is done and waits to be delivered
  std::int64_t described = 0;
  std::int64_t delivered = 0;
  int helpersRunning = 0;
  int nextWorker = 1;
  bool exhausted = false;  // Describe answered false
  bool stopping = false;
};
