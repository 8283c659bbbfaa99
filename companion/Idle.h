// The companion's rule for ending itself: once nothing is open or working and it has heard from
// nobody for a minute, it quits; the add-in's links start it again when it is needed.
//
// The test runs on the main thread; stamps and the answers in flight are taken from any thread,
// because a placing can keep a request open for minutes, and a slow client can take minutes to
// read a large page, and the companion must not quit under either.
#pragma once

#include "common/Clock.h"
#include "common/InFlight.h"

#include <functional>
#include <memory>
#include <optional>

namespace vd::companion {

class Idle {
 public:
  // What the test asks of the rest of the program; a probe left empty answers false. `quit`
  // runs the program's terminate path.
  struct Probes {
    std::function<bool()> layerOpen;
    std::function<bool()> drawWindow;
    std::function<bool()> sidePanel;
    std::function<bool()> statusVisible;
    std::function<void()> quit;
  };

  // Main thread.
  static void install(Probes probes);
  // Sends the test to the main queue; callable from any thread.
  static void check();
  // The test itself (main thread): true when the companion keeps running; otherwise it has
  // called `quit`.
  static bool test();
  // The same test without the quit: true when something holds the companion.
  static bool holds();

  // The server's answers: each counts from its request's framing until its last byte has left
  // or its client is gone, and the end of the last one counts as lastRequest.
  static std::shared_ptr<InFlight> answers();
  // A link was handled, or another sign of life: stamps lastRequest (from any thread).
  static void heard();
  // The side panel's ping: stamps lastPane (from any thread).
  static void paneHeard();
  // A drawing session starts or ends preparing (main thread).
  static void workBegan();
  static void workEnded();

  // Main-thread values, readable for tests; reset() brings back the start values (and a new
  // answers() for the next server).
  static std::optional<Clock::TimePoint> started();
  static std::optional<Clock::TimePoint> lastRequest();
  static std::optional<Clock::TimePoint> lastPane();
  static int working();
  static void reset();
};

}  // namespace vd::companion
