// The window host on GTK 3 and WebKitGTK 4.1 under X11.
//
// The programs load it as a module (platform/ui/WindowHostModule.h) whose entry point calls
// makeGtkHost(); the window tests link it and call startGtkHost() instead. Either runs once on the
// main thread, before the main loop runs or from one of its tasks. It forces GDK's X11 backend
// (on a Wayland desktop GTK 3 could neither place windows nor read the pointer; XWayland serves
// instead) and opens the display named by DISPLAY. When that works the GTK host
// (platform/ui/UIHost.h) and the X server's screens (platform/Screens.h) are installed; GTK's
// events are then dispatched by the GLib main loop that MainQueue already runs. When there is no
// display nothing changes, and the headless host keeps serving.
//
// What it cannot do here: windows are placed by the window manager, which may move them;
// transparency of floating panels and the notices' rounded corners need a compositing manager;
// there is no application activation on X11 (presenting a window raises and focuses it).
#pragma once

#include "platform/Screens.h"
#include "platform/ui/WindowHostModule.h"

#include <memory>
#include <string>

namespace vd::platform {

// The host and the X server's screens on the display named by DISPLAY; neither, and the
// problem, when it cannot be opened.
WindowHostParts makeGtkHost();

// Answers whether the GTK host was installed. When DISPLAY names a display that cannot be
// opened, `why` says so; without DISPLAY it stays empty (nothing went wrong).
bool startGtkHost(std::string* why = nullptr);

// The X server's monitors, as startGtkHost installs them (for code that installs its own set of
// services after the host started). Only after startGtkHost answered true.
std::shared_ptr<Screens> gtkScreens();

}  // namespace vd::platform
