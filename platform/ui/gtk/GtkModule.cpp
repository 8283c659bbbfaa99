// The entry point of the window module the programs load (platform/ui/WindowHostModule.h).
#include "platform/ui/gtk/GtkHost.h"

extern "C" void vd_make_window_host(vd::platform::WindowHostParts* parts) { *parts = vd::platform::makeGtkHost(); }
