// Which application has the user's attention, and handing it over.
//
// The document program brings itself to the front while it shows a panel and afterwards hands
// the focus back to the application the user came from (PowerPoint or the companion). On Linux
// there is no system-wide list of applications by bundle identifier: the headless host knows no
// frontmost or running application (unless a test scripts one) and records what it is asked to
// activate; activation is a window host's job once one exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vd::platform {

struct RunningApp {
  int64_t pid = 0;
  std::optional<std::string> bundleID;
};

// Regular: in the Dock with a menu bar; accessory: neither, but windows may show; prohibited:
// no windows at all (test runs).
enum class ActivationPolicy { regular, accessory, prohibited };

class AppFocus {
 public:
  virtual ~AppFocus() = default;
  virtual void setActivationPolicy(ActivationPolicy policy) = 0;
  virtual std::optional<RunningApp> frontmostApp() = 0;
  virtual std::optional<RunningApp> firstRunningApp(const std::string& bundleID) = 0;
  // Brings this program to the front, whatever else is active.
  virtual void activateSelf() = 0;
  // Hands the front to another application, yielding this program's activation to it first.
  virtual void activate(const RunningApp& app) = 0;
};

}  // namespace vd::platform
