// The injectable clock: every "now", sleep and timed wait of the programs goes through it, so
// tests run time-outs, polls and timers in virtual time instead of waiting.
//
// SystemClock is installed by default. ManualClock is for tests: its time moves only when a test
// advances it or when a thread sleeps on it (a sleep jumps virtual time forward at once). A test
// that moves virtual time from another thread than the one that waits must first know that the
// wait has taken its deadline (waiting(), advanceWhenWaiting()): advanced too early, the time
// lands before the deadline is taken and the wait never ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace vd {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;

  // Monotonic time for deadlines and intervals.
  virtual TimePoint now() const = 0;
  // Calendar time for time stamps.
  virtual WallTime wallNow() const = 0;
  virtual void sleepFor(Duration d) = 0;
  // With `lock` held on the mutex that guards `done`, waits on `cv` until `done()` is true or
  // the clock reaches `deadline`; answers done().
  virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         TimePoint deadline, const std::function<bool()>& done) = 0;

  // The process's clock (a SystemClock unless a test installed another).
  static Clock& current();
  static std::shared_ptr<Clock> currentShared();
  // Installs `clock` for the whole process; null puts the system clock back.
  static void install(std::shared_ptr<Clock> clock);
};

// Seconds as a clock duration: secs(0.25).
inline Clock::Duration secs(double s) {
  return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(s));
}
inline double toSeconds(Clock::Duration d) { return std::chrono::duration<double>(d).count(); }

class SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  WallTime wallNow() const override;
  void sleepFor(Duration d) override;
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                 const std::function<bool()>& done) override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(WallTime wallStart = WallTime(std::chrono::hours(24 * 365 * 30)));

  TimePoint now() const override;
  WallTime wallNow() const override;
  // Jumps virtual time forward by `d` and returns at once.
  void sleepFor(Duration d) override;
  // Waits in short real slices until done() or virtual time reaches the deadline; virtual time
  // moves when another thread advances or sleeps.
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                 const std::function<bool()>& done) override;

  void advance(Duration d);
  // Blocks in real time until a thread is inside waitUntil (its deadline is taken), then
  // advances by `d`.
  void advanceWhenWaiting(Duration d);
  // Blocks in real time until a thread is inside waitUntil, then moves virtual time to the
  // earliest deadline of the threads waiting (never backwards).
  void advanceToEarliestDeadline();
  // Threads now inside waitUntil.
  int waiting() const;
  Duration elapsed() const;

 private:
  void waitForWaiter(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable waitersChanged_;
  std::multiset<TimePoint> deadlines_;
  Duration elapsed_{0};
  WallTime wallStart_;
};

}  // namespace vd
