// The window host (GTK and WebKitGTK, platform/ui/gtk) is a module (platform/Modules.h) that a
// program loads only when it is about to show a window: `--help`, `--version`, `--convert` and
// runs without a display never load GTK or WebKit.
//
// Its one entry point is the factory below. It is built against the program that loads it: its
// calls into our own code (the main queue, frame helpers) reach the program's copy, which the
// programs export for it.
#pragma once

#include "platform/Screens.h"
#include "platform/ui/UIHost.h"

#include <memory>
#include <string>

namespace vd::platform {

// What the factory makes: the host and the display's screens, or neither and why not.
struct WindowHostParts {
  std::shared_ptr<UIHost> host;
  std::shared_ptr<Screens> screens;
  std::string problem;  // set when the display could not be opened
};

// The module's one entry point: extern "C" void vd_make_window_host(WindowHostParts*), called
// once on the main thread with the display named by DISPLAY.
using WindowHostFactory = void (*)(WindowHostParts*);
inline constexpr const char* kWindowHostFactory = "vd_make_window_host";

inline constexpr const char* kWindowHostModule = "vd_gtkhost.so";

struct WindowHostStart {
  bool started = false;  // the host and the screens are installed
  // Set when a display is named but no window can be shown. `fatal`: the module itself is
  // missing or broken, which a program that should show windows cannot go on without.
  std::string problem;
  bool fatal = false;
};

// Installs the host and its screens (platform/Services.h) for the whole process.
void installWindowHost(WindowHostParts parts);

// Without DISPLAY changes nothing (the headless host keeps serving). Otherwise loads the running
// program's module, opens the display and installs the host and its screens. Main thread, once.
WindowHostStart startWindowHost();

}  // namespace vd::platform
