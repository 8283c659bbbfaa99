// The standard edition's rule for ending itself: the companion's links start the program when a
// page needs it, so once nothing is open or under way, a minute has passed since launch and since
// the last dialog, request or window close, and the companion is not running, it quits. The
// program's 20-second timer asks the rule; the Korvel edition never asks it.
//
// The rule reads the program through probes, so tests run it on virtual time. programProbes()
// are the program's own; they must be read on the main thread.
#pragma once

#include "common/Clock.h"

#include <chrono>
#include <functional>
#include <string_view>

namespace vd::files {

struct IdleProbes {
  std::function<bool()> dialogShowing;  // a file chooser, an alert or a sheet
  std::function<bool()> windowOpen;
  // An open whose window is not made yet: a file still loading, or the wait for the companion.
  std::function<bool()> opening;
  std::function<bool()> drawing;      // an AI Vector job
  std::function<bool()> downloading;  // a model download
  std::function<Clock::TimePoint()> lastUse;
  std::function<bool()> companionRunning;
};

inline constexpr auto kIdleTick = std::chrono::seconds(20);
inline constexpr auto kIdleQuiet = std::chrono::seconds(60);

// True when the program keeps running at `now`; a probe left empty answers false (and an empty
// lastUse counts as `started`).
bool keepRunning(const IdleProbes& probes, Clock::TimePoint started, Clock::TimePoint now);

// The probes of this program.
IdleProbes programProbes();

// True when a process of this user runs the program named `name` (the last part of its
// executable's path), found through /proc.
bool programRunning(std::string_view name);

}  // namespace vd::files
