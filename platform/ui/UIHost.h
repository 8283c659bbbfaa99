// The window system as the programs see it: panels and application focus (more seams join as
// windows and web views arrive). One host is installed per process; until a program installs
// another, the headless host serves (it shows nothing and records every call).
//
// Call the host's panel and focus operations on the main thread only.
#pragma once

#include "platform/ui/AppFocus.h"
#include "platform/ui/Panels.h"

#include <memory>

namespace vd::platform {

class UIHost : public Panels, public AppFocus {
 public:
  // The installed host, or the process's headless host when none was installed.
  static std::shared_ptr<UIHost> current();
  // Installs `host` for the whole process; null puts the headless host back.
  static void install(std::shared_ptr<UIHost> host);
};

}  // namespace vd::platform
