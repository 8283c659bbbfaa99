// The times of the programs' idle rules: a check every `tick`, and an end once nothing has
// happened for `quiet`; and how long a client may leave an answer unread before it counts as
// gone (`stall`), so that a client that stops reading never holds the idle rule off for ever.
// Two test switches, each read once at start, shorten them: QIV_TEST_IDLE_SECONDS the idle
// rule's times, QIV_TEST_STALL_SECONDS the stall, so that a test of a whole program sees an idle
// quit, or a client that stopped reading dropped, within seconds.
#pragma once

#include "common/Clock.h"

#include <chrono>
#include <optional>
#include <string>

namespace vd {

inline constexpr const char* kIdleSwitch = "QIV_TEST_IDLE_SECONDS";
inline constexpr const char* kStallSwitch = "QIV_TEST_STALL_SECONDS";

// The longest a send may make no progress (no byte taken by the client's socket) before its
// connection ends, as web servers do.
inline constexpr Clock::Duration kSendStall = std::chrono::seconds(60);

struct IdleTimes {
  Clock::Duration tick = std::chrono::seconds(20);
  Clock::Duration quiet = std::chrono::seconds(60);
  Clock::Duration stall = kSendStall;

  // The times for the switches' values: a whole number of seconds from 1 to a day as the idle
  // switch makes that the quiet time, checked three times as often, and as the stall switch the
  // stall; anything else (or no switch) leaves the usual time.
  static IdleTimes fromSwitches(const std::optional<std::string>& idleSeconds,
                                const std::optional<std::string>& stallSeconds);
};

}  // namespace vd
