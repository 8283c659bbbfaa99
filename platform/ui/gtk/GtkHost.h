// The window host on GTK 3 and WebKitGTK 4.1 under X11.
//
// startGtkHost() is called once on the main thread before the main loop runs. It forces GDK's
// X11 backend (on a Wayland desktop GTK 3 could neither place windows nor read the pointer;
// XWayland serves instead) and opens the display named by DISPLAY. When that works it installs
// the GTK host (platform/ui/UIHost.h) and the X server's screens (platform/Screens.h); GTK's
// events are then dispatched by the GLib main loop that MainQueue already runs. When there is no
// display it changes nothing, and the headless host keeps serving.
//
// What it cannot do here: windows are placed by the window manager, which may move them;
// transparency of floating panels and the notices' rounded corners need a compositing manager;
// there is no application activation on X11 (presenting a window raises and focuses it).
#pragma once

#include "platform/Screens.h"

#include <memory>
#include <string>

namespace vd::platform {

// Answers whether the GTK host was installed. When DISPLAY names a display that cannot be
// opened, `why` says so; without DISPLAY it stays empty (nothing went wrong).
bool startGtkHost(std::string* why = nullptr);

// The X server's monitors, as startGtkHost installs them (for code that installs its own set of
// services after the host started). Only after startGtkHost answered true.
std::shared_ptr<Screens> gtkScreens();

}  // namespace vd::platform
