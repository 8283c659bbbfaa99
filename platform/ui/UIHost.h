// The window system as the programs see it: panels and this program's activation (more seams
// join as windows and web views arrive). One host is installed per process; until a program installs
// another, the headless host serves (it shows nothing and records every call).
//
// Call the host's operations on the main thread only.
#pragma once

#include "platform/ui/Activation.h"
#include "platform/ui/Panels.h"

#include <memory>

namespace vd::platform {

class UIHost : public Panels, public Activation {
 public:
  // The installed host, or the process's headless host when none was installed.
  static std::shared_ptr<UIHost> current();
  // Installs `host` for the whole process; null puts the headless host back.
  static void install(std::shared_ptr<UIHost> host);
};

}  // namespace vd::platform
