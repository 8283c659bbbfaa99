#include "common/IdleTimes.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

using namespace std::chrono_literals;

TEST(IdleTimes, TheSwitchShortensBothTimesOrNothing) {
  struct Case {
    std::optional<std::string> value;
    Clock::Duration quiet;
    Clock::Duration tick;
  };
  const Case cases[] = {
      {std::nullopt, 60s, 20s},
      {"3", 3s, 1s},
      {"2", 2s, Clock::Duration(2s) / 3},
      // Not a whole number of seconds from 1 to a day: the usual times.
      {"0", 60s, 20s},
      {"-5", 60s, 20s},
      {"1.5", 60s, 20s},
      {"", 60s, 20s},
      {"86401", 60s, 20s},
  };
  for (const auto& c : cases) {
    const IdleTimes times = IdleTimes::fromSwitch(c.value);
    EXPECT_EQ(times.quiet, c.quiet) << c.value.value_or("(none)");
    EXPECT_EQ(times.tick, c.tick) << c.value.value_or("(none)");
  }
}

}  // namespace
}  // namespace vd
