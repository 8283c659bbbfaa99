// The application delegate: finishes the start that main began. It owns the program's HTTP
// server, sets the activation policy and starts the server once the main loop runs.
#pragma once

#include "common/Clock.h"
#include "document/Settings.h"
#include "document/server/Server.h"
#include "platform/ui/Activation.h"

namespace vd::files {

class AppDelegate {
 public:
  AppDelegate();

  // Main thread, once the main loop runs: activation policy, then the server. When the server
  // cannot start, the failure is logged and the program ends.
  void applicationDidFinishLaunching();

  Server& server() { return server_; }
  Clock::TimePoint started() const { return started_; }

 private:
  Server server_;
  Clock::TimePoint started_;
};

// The activation policy at start, before any document window is open: none at all in test runs
// without windows, in the Dock for the Korvel edition, out of it for the standard edition.
platform::ActivationPolicy launchPolicy(const Settings& s);

// Ends the program through the application's terminate path, later on the main thread.
void terminateApplication();

}  // namespace vd::files
