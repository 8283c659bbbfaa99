// The window host of a program that may run for long without showing anything (the companion):
// in place of the module it installs stand-ins for the host and the screens, and the first call
// that needs either loads the module (startWindowHost) and hands on to what that installed. So
// the window toolkit and the web engine, with the processes the engine starts, cost nothing
// until a window shows.
//
// Only whether a display is named answers without loading (hasDisplay: true until a load
// failed). A display that cannot be opened, or a module that does not load, leaves the headless
// host and no screens serving: the program goes on without windows.
#pragma once

#include "platform/ui/WindowHostModule.h"

#include <functional>
#include <string>

namespace vd::platform {

// Without DISPLAY changes nothing. With one, checks that the module is there (a missing one is
// fatal, as for startWindowHost) and installs the stand-ins; `unavailable` hears once, on the
// main thread, why no window can be shown when the load fails. Main thread, once.
WindowHostStart deferWindowHost(std::function<void(const std::string& problem)> unavailable);

}  // namespace vd::platform
