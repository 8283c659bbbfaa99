// This program's own place on the screen: whether it shows in the Dock with a menu bar, and
// bringing itself to the front. Other applications are reached through platform/Workspace.h.
//
// The headless host records both and changes nothing; a window host applies them.
#pragma once

namespace vd::platform {

// Regular: in the Dock with a menu bar; accessory: neither, but windows may show; prohibited:
// no windows at all (test runs).
enum class ActivationPolicy { regular, accessory, prohibited };

class Activation {
 public:
  virtual ~Activation() = default;
  virtual void setActivationPolicy(ActivationPolicy policy) = 0;
  // Brings this program to the front, whatever else is active.
  virtual void activateSelf() = 0;
};

}  // namespace vd::platform
