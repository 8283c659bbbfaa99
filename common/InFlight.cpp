#include "common/InFlight.h"

namespace vd {

void InFlight::began() {
  std::lock_guard guard(lock_);
  ++count_;
}

void InFlight::ended() {
  const Clock::TimePoint now = Clock::current().now();
  std::lock_guard guard(lock_);
  --count_;
  if (!lastEnded_ || *lastEnded_ < now) lastEnded_ = now;
}

int InFlight::count() const {
  std::lock_guard guard(lock_);
  return count_;
}

std::optional<Clock::TimePoint> InFlight::lastEnded() const {
  std::lock_guard guard(lock_);
  return lastEnded_;
}

}  // namespace vd
