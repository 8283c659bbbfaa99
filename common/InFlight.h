// Work under way that keeps a program from ending itself while idle (answers being made or
// sent), and when the last of it ended: an idle rule counts its quiet time from the end of the
// work, not from its start, so a request that took most of a minute is not followed by a quit
// moments after its answer left.
//
// Any thread. Not for: deciding anything itself; the idle rules read it.
#pragma once

#include "common/Clock.h"

#include <mutex>
#include <optional>

namespace vd {

class InFlight {
 public:
  // One more piece of work has begun.
  void began();
  // One has ended: stamps the moment on the process's clock. Each began() has one ended().
  void ended();

  // Pieces under way now.
  int count() const;
  // The latest end so far (stamps only move forward); none before the first.
  std::optional<Clock::TimePoint> lastEnded() const;

 private:
  mutable std::mutex lock_;
  int count_ = 0;
  std::optional<Clock::TimePoint> lastEnded_;
};

}  // namespace vd
