// The companion's rule for ending itself: once nothing is open or working and it has heard from
// nobody for a minute, it quits; the add-in's links start it again when it is needed.
//
// The test runs on the main thread; stamps and the requests in flight are taken from any thread,
// because a placing can keep a request open for minutes and the companion must not quit
// under it.
#pragma once

#include "common/Clock.h"

#include <atomic>
#include <chrono>
#include <functional>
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

  static constexpr auto kQuiet = std::chrono::seconds(60);

  // Main thread.
  static void install(Probes probes);
  // Sends the test to the main queue; callable from any thread.
  static void check();
  // The test itself (main thread): true when the companion keeps running; otherwise it has
  // called `quit`.
  static bool test();
  // The same test without the quit: true when something holds the companion.
  static bool holds();

  // A request was framed: counted until its answer leaves; both moments stamp lastRequest.
  static void requestBegan();
  static void requestEnded();
  // A link was handled, or another sign of life: stamps lastRequest (from any thread).
  static void heard();
  // The side panel's ping: stamps lastPane (from any thread).
  static void paneHeard();
  // A drawing session starts or ends preparing (main thread).
  static void workBegan();
  static void workEnded();

  // Main-thread values, readable for tests; reset() brings back the start values.
  static std::optional<Clock::TimePoint> started();
  static std::optional<Clock::TimePoint> lastRequest();
  static std::optional<Clock::TimePoint> lastPane();
  static int working();
  static int inFlight();
  static void reset();
};

}  // namespace vd::companion
