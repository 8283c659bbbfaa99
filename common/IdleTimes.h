// The times of the programs' idle rules: a check every `tick`, and an end once nothing has
// happened for `quiet`. The test switch QIV_TEST_IDLE_SECONDS (read once at start) shortens them,
// so that a test of a whole program sees an idle quit, or its absence, within seconds.
#pragma once

#include "common/Clock.h"

#include <chrono>
#include <optional>
#include <string>

namespace vd {

inline constexpr const char* kIdleSwitch = "QIV_TEST_IDLE_SECONDS";

struct IdleTimes {
  Clock::Duration tick = std::chrono::seconds(20);
  Clock::Duration quiet = std::chrono::seconds(60);

  // The times for the switch's value: a whole number of seconds from 1 to a day makes that the quiet
  // time, checked three times as often; anything else (or no switch) leaves the usual times.
  static IdleTimes fromSwitch(const std::optional<std::string>& seconds);
};

}  // namespace vd
