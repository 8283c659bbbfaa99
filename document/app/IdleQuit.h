// The standard edition's rule for ending itself: the companion's links start the program when a
// page needs it, so once nothing is open or under way, the quiet time (a minute) has passed since
// launch and since the last dialog, request, answer or window close, and this user's companion is
// not running, it quits. The program's timer asks the rule every third of the quiet time; the
// Korvel edition never asks it.
//
// The rule reads the program through probes, so tests run it on virtual time. programProbes()
// are the program's own; they must be read on the main thread.
#pragma once

#include "common/Clock.h"
#include "common/InFlight.h"

#include <functional>

namespace vd::files {

struct IdleProbes {
  std::function<bool()> dialogShowing;  // a file chooser, an alert or a sheet
  std::function<bool()> windowOpen;
  // An open whose window is not made yet: a file still loading, or the wait for the companion.
  std::function<bool()> opening;
  std::function<bool()> drawing;      // an AI Vector job
  std::function<bool()> downloading;  // a model download
  std::function<bool()> answering;    // an answer of the server not yet sent whole
  // The last dialog, request, answer sent or window close.
  std::function<Clock::TimePoint()> lastUse;
  std::function<bool()> companionRunning;
};

// True when the program keeps running at `now` (the quiet time is the settings' idle.quiet); a
// probe left empty answers false (and an empty lastUse counts as `started`).
bool keepRunning(const IdleProbes& probes, Clock::TimePoint started, Clock::TimePoint now);

// The probes of this program, whose server counts its answers in `answers`.
IdleProbes programProbes(const InFlight& answers);

}  // namespace vd::files
