#include "common/IdleTimes.h"

#include "common/Numbers.h"

namespace vd {

namespace {

// A longer quiet time is no shortening: the switch is taken for a mistake.
constexpr uint64_t kLongestQuiet = 86400;

}  // namespace

IdleTimes IdleTimes::fromSwitch(const std::optional<std::string>& seconds) {
  IdleTimes times;
  auto value = seconds ? parseUnsigned(*seconds) : std::nullopt;
  if (!value || *value == 0 || *value > kLongestQuiet) return times;
  times.quiet = std::chrono::seconds(*value);
  times.tick = times.quiet / 3;
  return times;
}

}  // namespace vd
