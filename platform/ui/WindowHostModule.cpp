/*
 * Brings up the window host on demand: the module is loaded, its factory fills a parts struct, and
 * those parts become the process's host and screens.
 */
#include "platform/ui/WindowHostModule.h"

#include "platform/Modules.h"
#include "platform/Services.h"

#include <cstdlib>

namespace vd::platform {

void installWindowHost(WindowHostParts parts) {
  UIHost::install(std::move(parts.host));
  // Works on a copy of the current services, so replacing the screens leaves the others as they
  // were.
  Services s = services();
  s.screens = std::move(parts.screens);
  installServices(std::move(s));
}

WindowHostStart startWindowHost() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  auto module = loadModule(kWindowHostModule, kWindowHostFactory);
  if (!module.entry) return {false, "the window module cannot be loaded: " + module.problem, true};
  auto make = reinterpret_cast<WindowHostFactory>(module.entry);
  WindowHostParts parts;
  make(&parts);
  if (!parts.host) return {false, parts.problem, false};
  installWindowHost(std::move(parts));
  return {true, {}, false};
}

}  // namespace vd::platform
