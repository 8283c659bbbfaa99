#include "common/IdleTimes.h"

#include "common/Numbers.h"

namespace vd {

namespace {

// A longer time is no shortening: the switch is taken for a mistake.
constexpr uint64_t kLongestSwitch = 86400;

// A switch's whole number of seconds from 1 to a day; nothing for anything else.
std::optional<Clock::Duration> switchSeconds(const std::optional<std::string>& seconds) {
  auto value = seconds ? parseUnsigned(*seconds) : std::nullopt;
  if (!value || *value == 0 || *value > kLongestSwitch) return std::nullopt;
  return std::chrono::seconds(*value);
}

}  // namespace

IdleTimes IdleTimes::fromSwitches(const std::optional<std::string>& idleSeconds,
                                  const std::optional<std::string>& stallSeconds) {
  IdleTimes times;
  if (auto quiet = switchSeconds(idleSeconds)) {
    times.quiet = *quiet;
    times.tick = times.quiet / 3;
  }
  if (auto stall = switchSeconds(stallSeconds)) times.stall = *stall;
  return times;
}

}  // namespace vd
