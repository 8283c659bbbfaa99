// Runs the GLib main context (GTK's events, MainQueue's tasks) until `done()` or until `limit`
// of real time has passed; answers done(). The limit is only a bound on waiting for the X server
// and WebKit's processes, never a measure of speed.
#pragma once

#include "tests/support/Patience.h"

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vd::test {

inline bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = kPatience) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vd::test
