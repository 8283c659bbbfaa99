// The main thread's queue: the one place where user-interface work, links and timers run.
//
// MainQueue is a facade over one implementation installed per process: GLibMainQueue runs the
// GLib main loop for the programs; ManualMainQueue runs tasks and timers in virtual time for
// tests (nothing runs until the test pumps it). A GTK host later installs its own the same way.
//
// Not for: long or blocking work (use a DispatchQueue); timers here are not precise.
#pragma once

#include "common/Clock.h"
#include "common/Queues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace vd {

using TimerId = uint64_t;

class MainQueueImpl {
 public:
  virtual ~MainQueueImpl() = default;
  // Queues a task for the main thread; callable from any thread.
  virtual void post(Task task) = 0;
  // Runs `task` after `delay`, then every `repeat` when repeat is non-zero.
  virtual TimerId schedule(Clock::Duration delay, Clock::Duration repeat, Task task) = 0;
  virtual void cancel(TimerId id) = 0;
  virtual bool isMainThread() const = 0;
  // Runs the loop on the calling (main) thread until quit().
  virtual void run() = 0;
  virtual void quit() = 0;
};

class MainQueue {
 public:
  // Installs the process's implementation; the previous one is dropped.
  static void install(std::shared_ptr<MainQueueImpl> impl);
  static MainQueueImpl& impl();

  // Queues a task for the main thread; dropped when no implementation is installed.
  static void async(Task task);
  // Runs on the main thread and waits; inline when called there.
  static void sync(const Task& task);
  template <class F>
  static auto syncResult(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
      sync(Task(std::forward<F>(f)));
    } else {
      std::optional<R> result;
      sync([&] { result.emplace(f()); });
      return std::move(*result);
    }
  }
  // Whether every task handed to async() or sync() has run (or was dropped). State that only
  // the main thread's tasks change can then be read from any thread (through an atomic) with
  // the value a task queued now would read: nothing queued before it could still change it.
  static bool caughtUp();
  static TimerId after(Clock::Duration delay, Task task);
  static TimerId every(Clock::Duration interval, Task task);
  static void cancel(TimerId id);
  static bool isMain();
  static void run();
  static void quit();
};

// The GLib main loop of the default main context. Construct it on the main thread.
class GLibMainQueue final : public MainQueueImpl {
 public:
  GLibMainQueue();
  ~GLibMainQueue() override;
  void post(Task task) override;
  TimerId schedule(Clock::Duration delay, Clock::Duration repeat, Task task) override;
  void cancel(TimerId id) override;
  bool isMainThread() const override;
  void run() override;
  void quit() override;

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
  std::thread::id mainThread_;
};

// Virtual-time main queue for tests. The thread that creates it counts as the main thread.
class ManualMainQueue final : public MainQueueImpl {
 public:
  explicit ManualMainQueue(std::shared_ptr<ManualClock> clock);

  void post(Task task) override;
  TimerId schedule(Clock::Duration delay, Clock::Duration repeat, Task task) override;
  void cancel(TimerId id) override;
  bool isMainThread() const override;
  // A manual queue is pumped by the test; run() pumps until quit() is called.
  void run() override;
  void quit() override;

  // Runs posted tasks (and tasks they post) until none is left; returns how many ran.
  size_t runPending();
  // Moves virtual time forward by `d`, firing due timers in time order.
  void advance(Clock::Duration d);
  // Pumps until `done()` or until `realTimeout` of real time has passed (for work that other
  // threads post back); answers done().
  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds realTimeout = std::chrono::seconds(10));
  bool quitRequested() const;

 private:
  struct Timer {
    Clock::TimePoint due;
    Clock::Duration repeat;
    Task task;
  };
  std::optional<Task> nextPosted();

  std::shared_ptr<ManualClock> clock_;
  std::thread::id mainThread_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
  bool quit_ = false;
};

}  // namespace vd
