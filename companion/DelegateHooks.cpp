#include "companion/DelegateHooks.h"

#include "companion/Log.h"
#include "companion/server/Server.h"
#include "companion/layer/Overlay.h"

namespace vd::companion {

std::unique_ptr<Server> LinuxHooks::startServer(const std::filesystem::path& web) {
  return std::make_unique<Server>(web);
}

void LinuxHooks::showStatus() { log("The status window was asked for; this build has no windows."); }

void LinuxHooks::startDrawing(bool edit, const std::string&, const std::string& tool) {
  log(std::string("A link asked to ") + (edit ? "edit" : "draw") + (tool.empty() ? "" : " with the tool " + tool) +
      "; this build has no drawing layer.");
}

void LinuxHooks::showDrawWindow() { log("A link asked for the drawing window; this build has no windows."); }

void LinuxHooks::showSidePanel() { log("A link asked for the side panel window; this build has no windows."); }

bool LinuxHooks::layerOpen() { return Overlay::shared().isOpen(); }

}  // namespace vd::companion
