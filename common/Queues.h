// Work queues standing in for the platform's dispatch queues.
//
// SerialQueue runs its tasks one at a time, in order, on one worker thread. ConcurrentQueue runs
// tasks at once on as many threads as the work needs: route handlers may block for minutes, so
// a fixed pool would starve. Both tell a task which queue it runs on (DispatchQueue::current).
// The global queues are process-wide concurrent queues, one per quality of service.
//
// Not for: the main thread (see MainQueue) or timing-critical work; nothing here is realtime.
#pragma once

#include "common/Clock.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace vd {

using Task = std::function<void()>;

class DispatchQueue {
 public:
  explicit DispatchQueue(std::string label) : label_(std::move(label)) {}
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;
  virtual ~DispatchQueue() = default;

  // Queues the task and returns at once.
  virtual void async(Task task) = 0;

  // Runs the task on this queue and waits for it. A serial queue called from its own worker
  // runs the task inline instead of waiting for itself.
  virtual void sync(const Task& task);

  // Runs `f` on this queue after `delay` (measured on the injectable Clock).
  void asyncAfter(Clock::Duration delay, Task task);

  // sync() that hands back the task's result.
  template <class F>
  auto syncResult(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
      sync(Task(std::forward<F>(f)));
    } else {
      std::optional<R> result;
      sync([&] { result.emplace(f()); });
      return std::move(*result);
    }
  }

  const std::string& label() const { return label_; }
  bool isCurrent() const { return current() == this; }

  // The queue whose task is running on this thread, or null.
  static DispatchQueue* current();

 protected:
  // Marks the calling thread as working for `queue` while the guard lives.
  class CurrentGuard {
   public:
    explicit CurrentGuard(DispatchQueue* queue);
    ~CurrentGuard();

   private:
    DispatchQueue* previous_;
  };

 private:
  std::string label_;
};

class SerialQueue final : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label);
  // Finishes the queued tasks, then stops the worker.
  ~SerialQueue() override;

  void async(Task task) override;
  void sync(const Task& task) override;

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::thread worker_;
};

class ConcurrentQueue final : public DispatchQueue {
 public:
  explicit ConcurrentQueue(std::string label);
  // Stops taking work, lets queued tasks finish and waits for the workers to end.
  ~ConcurrentQueue() override;

  void async(Task task) override;

  // Threads that exist now (idle or busy); for tests and diagnostics.
  size_t threadCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

enum class QoS { userInteractive, userInitiated, defaultQoS, utility, background };

// The process-wide concurrent queue of that quality (created at first use, never destroyed).
DispatchQueue& globalQueue(QoS qos = QoS::defaultQoS);

}  // namespace vd
