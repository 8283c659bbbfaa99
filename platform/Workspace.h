// The running applications as the system lists them: finding one by bundle identifier,
// bringing it to the front, and the system's list of on-screen windows.
//
// On Linux no application carries a bundle identifier and there is no PowerPoint:
// AbsentWorkspace lists no application and no window, and activating does nothing.
#pragma once

#include "common/Rect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vd::platform {

struct RunningApp {
  std::string bundleID;
  int32_t pid = 0;
};

// One entry of the window list: the owning process, the window layer (0 for normal windows)
// and the bounds in points, origin at the top left of the main display.
struct WindowEntry {
  int32_t ownerPID = 0;
  int32_t layer = 0;
  Rect bounds;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // Every running application, in the system's order.
  virtual std::vector<RunningApp> runningApplications() = 0;
  // The application the user works in now, when the system knows one.
  virtual std::optional<RunningApp> frontmostApplication() = 0;
  // Brings the application to the front (no options).
  virtual void activate(const RunningApp& app) = 0;
  // Hands this program's activation over to `app`, so that app may take the front next.
  virtual void yieldActivation(const RunningApp& app) = 0;
  // On-screen windows without desktop elements, in the system's (front to back) order.
  virtual std::vector<WindowEntry> onScreenWindows() = 0;
};

class AbsentWorkspace final : public Workspace {
 public:
  std::vector<RunningApp> runningApplications() override { return {}; }
  std::optional<RunningApp> frontmostApplication() override { return std::nullopt; }
  void activate(const RunningApp&) override {}
  void yieldActivation(const RunningApp&) override {}
  std::vector<WindowEntry> onScreenWindows() override { return {}; }
};

}  // namespace vd::platform
