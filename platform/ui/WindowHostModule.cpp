#include "platform/ui/WindowHostModule.h"

#include "platform/Services.h"

#include <dlfcn.h>

#include <cstdlib>

namespace vd::platform {

namespace fs = std::filesystem;

fs::path windowHostModule(const fs::path& program) {
  return (program.parent_path() / ".." / "lib" / "velkdravo" / "vd_gtkhost.so").lexically_normal();
}

void installWindowHost(WindowHostParts parts) {
  UIHost::install(std::move(parts.host));
  Services s = services();
  s.screens = std::move(parts.screens);
  installServices(std::move(s));
}

WindowHostStart startWindowHost() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  std::error_code ec;
  const fs::path module = windowHostModule(fs::read_symlink("/proc/self/exe", ec));
  if (ec) return {false, "the program's own file cannot be found (/proc/self/exe: " + ec.message() + ")", true};
  // Bound at once, so that a module built for another program fails here and not at its first call.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return {false, "the window module cannot be loaded: " + std::string(dlerror()), true};
  auto make = reinterpret_cast<WindowHostFactory>(dlsym(handle, kWindowHostFactory));
  if (!make) return {false, "the window module " + module.string() + " has no entry point " + kWindowHostFactory, true};
  WindowHostParts parts;
  make(&parts);
  if (!parts.host) return {false, parts.problem, false};
  installWindowHost(std::move(parts));
  return {true, {}, false};
}

}  // namespace vd::platform
