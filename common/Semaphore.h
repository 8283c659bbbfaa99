// Waiting for another thread with a time-out.
//
// The state lives behind a shared_ptr that every copy holds, so a waiter that gives up on its
// time-out may simply return: the late signaller (holding its own copy) still finds valid state.
// Time-outs are measured on the injectable Clock.
#pragma once

#include "common/Clock.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace vd {

class Semaphore {
 public:
  explicit Semaphore(int initial = 0) : state_(std::make_shared<State>(initial)) {}

  void signal() const {
    {
      std::lock_guard lock(state_->mutex);
      ++state_->count;
    }
    state_->cv.notify_all();
  }

  // True when a signal was taken; false when the time-out passed first.
  bool wait(std::optional<Clock::Duration> timeout = std::nullopt) const {
    std::unique_lock lock(state_->mutex);
    auto ready = [this] { return state_->count > 0; };
    if (!timeout) {
      state_->cv.wait(lock, ready);
    } else if (!Clock::current().waitUntil(lock, state_->cv, Clock::current().now() + *timeout, ready)) {
      return false;
    }
    --state_->count;
    return true;
  }

 private:
  struct State {
    explicit State(int n) : count(n) {}
    std::mutex mutex;
    std::condition_variable cv;
    int count;
  };
  std::shared_ptr<State> state_;
};

// One value handed from a worker to a waiter that may stop waiting. Copies share the slot.
template <class T>
class Handoff {
 public:
  Handoff() : state_(std::make_shared<State>()) {}

  // Stores the value (the first put wins) and wakes the waiter.
  void put(T value) const {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->value) return;
      state_->value = std::move(value);
    }
    state_->cv.notify_all();
  }

  // The value, or nothing when the time-out passed first.
  std::optional<T> take(std::optional<Clock::Duration> timeout = std::nullopt) const {
    std::unique_lock lock(state_->mutex);
    auto ready = [this] { return state_->value.has_value(); };
    if (!timeout) state_->cv.wait(lock, ready);
    else if (!Clock::current().waitUntil(lock, state_->cv, Clock::current().now() + *timeout, ready))
      return std::nullopt;
    return state_->value;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<T> value;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vd
