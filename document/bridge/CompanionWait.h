// Waiting for the companion on behalf of everyone who needs it: document windows about to load
// their page from its server, pages whose server has gone, placing requests to forward. However
// many ask at once, one wait runs on one thread: it pings, starts the companion when it does not
// answer (CompanionStart.h), and polls up to 30 times, every 0.5 s, until it answers or the
// started program has ended without success. Everyone who asked meanwhile gets that wait's
// outcome; nobody holds a thread of their own while waiting.
#pragma once

#include "common/Queues.h"
#include "document/bridge/CompanionStart.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vd::files {

struct CompanionReadiness {
  bool answers = false;  // the companion answers now
  bool wasDown = false;  // it did not answer when the wait began
  std::string problem;   // when it does not answer: why, and what to run
};

class CompanionWait {
 public:
  // How the wait asks and starts; tests script them.
  struct Steps {
    std::function<bool()> answers;
    std::function<CompanionStart()> start;
  };
  using Then = std::function<void(const CompanionReadiness&)>;

  explicit CompanionWait(Steps steps);

  // The program's wait: the ping of MainApp::answers and startCompanion with the settings of the
  // moment. Made on first use and kept for the whole run.
  static CompanionWait& shared();

  // `then` gets the outcome of the wait under way, or of one that starts now; it runs on the
  // wait's thread, never inside this call.
  void whenReady(Then then);
  // The same for a caller that blocks until then (never the main thread: a start may need it).
  CompanionReadiness ready();

  // Replaces the steps (the program's own when empty); for tests.
  void setSteps(Steps steps);

 private:
  void run();
  CompanionReadiness once();

  std::mutex mutex_;
  Steps steps_;
  std::vector<Then> waiting_;
  bool running_ = false;
  SerialQueue queue_{"dravo.files.companion"};
};

}  // namespace vd::files
