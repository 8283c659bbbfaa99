/*
 * Holds the one clock of the process behind a mutex and implements the real and the virtual clock.
 * The real one passes straight to the standard library. The virtual one counts elapsed time under
 * its own mutex and records the deadline of each thread inside waitUntil, so that another thread
 * can block until a waiter exists and then move time for it.
 */
#include "common/Clock.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace vd {

namespace {

std::shared_ptr<Clock>& slot() {
  static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *clock;
}

std::mutex& slotMutex() {
  static auto* m = new std::mutex;
  return *m;
}

}  // namespace

// The reference owns nothing; code that must keep the clock alive across an install() holds
// currentShared() instead.
Clock& Clock::current() { return *currentShared(); }

std::shared_ptr<Clock> Clock::currentShared() {
  std::lock_guard lock(slotMutex());
  return slot();
}

void Clock::install(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(slotMutex());
  slot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

Clock::TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }
Clock::WallTime SystemClock::wallNow() const { return std::chrono::system_clock::now(); }
void SystemClock::sleepFor(Duration d) { std::this_thread::sleep_for(d); }

bool SystemClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            TimePoint deadline, const std::function<bool()>& done) {
  return cv.wait_until(lock, deadline, done);
}

ManualClock::ManualClock(WallTime wallStart) : wallStart_(wallStart) {}

Clock::TimePoint ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return TimePoint(elapsed_);
}

Clock::WallTime ManualClock::wallNow() const {
  std::lock_guard lock(mutex_);
  // Both times derive from elapsed_, so an advance of 5 s moves now() and wallNow() by the same 5
  // s.
  return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
}

void ManualClock::sleepFor(Duration d) { advance(d); }

void ManualClock::advance(Duration d) {
  std::lock_guard lock(mutex_);
  if (d > Duration::zero()) elapsed_ += d;
}

void ManualClock::waitForWaiter(std::unique_lock<std::mutex>& lock) {
  // The wait gives up mutex_, which lets waitUntil record a deadline; it returns with mutex_ held
  // again, so the caller moves time before that waiter can withdraw its entry.
  waitersChanged_.wait(lock, [&] { return !deadlines_.empty(); });
}

void ManualClock::advanceWhenWaiting(Duration d) {
  std::unique_lock lock(mutex_);
  waitForWaiter(lock);
  if (d > Duration::zero()) elapsed_ += d;
}

void ManualClock::advanceToEarliestDeadline() {
  std::unique_lock lock(mutex_);
  waitForWaiter(lock);
  // A waiter whose deadline has passed may still be on record: with 5 s elapsed and deadlines at 3
  // s and 8 s, time stays at 5 s.
  elapsed_ = std::max(elapsed_, deadlines_.begin()->time_since_epoch());
}

int ManualClock::waiting() const {
  std::lock_guard lock(mutex_);
  return int(deadlines_.size());
}

Clock::Duration ManualClock::elapsed() const {
  std::lock_guard lock(mutex_);
  return elapsed_;
}

bool ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            TimePoint deadline, const std::function<bool()>& done) {
  std::multiset<TimePoint>::iterator mine;
  {
    std::lock_guard own(mutex_);
    mine = deadlines_.insert(deadline);
  }
  waitersChanged_.notify_all();
  bool finished = true;
  while (!done()) {
    // done() is tested before the deadline, so a condition met exactly at the deadline counts as
    // success.
    if (now() >= deadline) {
      finished = false;
      break;
    }
    // Moving virtual time does not notify cv, so the deadline is looked at again after each real
    // millisecond.
    cv.wait_for(lock, std::chrono::milliseconds(1));
  }
  {
    std::lock_guard own(mutex_);
    // Erasing by iterator removes this thread's entry alone, even when others wait for an equal
    // deadline.
    deadlines_.erase(mine);
  }
  return finished;
}

}  // namespace vd
