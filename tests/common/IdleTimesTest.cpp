#include "common/IdleTimes.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

using namespace std::chrono_literals;

// Each switch shortens its own times or nothing; the stall switch is read as the idle switch is.
TEST(IdleTimes, TheSwitchesShortenTheirTimesOrNothing) {
  struct Case {
    std::optional<std::string> value;
    Clock::Duration quiet;
    Clock::Duration tick;
    Clock::Duration stall;  // with the value given to the stall switch
  };
  const Case cases[] = {
      {std::nullopt, 60s, 20s, 60s},
      {"3", 3s, 1s, 3s},
      {"2", 2s, Clock::Duration(2s) / 3, 2s},
      // Not a whole number of seconds from 1 to a day: the usual times.
      {"0", 60s, 20s, 60s},
      {"-5", 60s, 20s, 60s},
      {"1.5", 60s, 20s, 60s},
      {"", 60s, 20s, 60s},
      {"86401", 60s, 20s, 60s},
  };
  for (const auto& c : cases) {
    const std::string name = c.value.value_or("(none)");
    const IdleTimes idle = IdleTimes::fromSwitches(c.value, std::nullopt);
    EXPECT_EQ(idle.quiet, c.quiet) << name;
    EXPECT_EQ(idle.tick, c.tick) << name;
    EXPECT_EQ(idle.stall, kSendStall) << name << ": the idle switch leaves the stall";
    const IdleTimes stall = IdleTimes::fromSwitches(std::nullopt, c.value);
    EXPECT_EQ(stall.stall, c.stall) << name;
    EXPECT_EQ(stall.quiet, 60s) << name << ": the stall switch leaves the idle rule";
  }
}

}  // namespace
}  // namespace vd
