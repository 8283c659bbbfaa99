// The Accessibility permission the drawing layer needs to follow PowerPoint's zoom and scrolling.
#pragma once

namespace vd::companion {

class AXAccess {
 public:
  // Whether the system allows it right now (asked each time, never cached).
  static bool trusted();
  // Main thread. Prompts the user at most once per companion version: false without prompting
  // when already allowed, when testing, or when this version has asked before; otherwise
  // remembers the version under "axAskedFor", shows the system's prompt and answers true.
  static bool askOnce();
  // Opens the Accessibility page of the system settings.
  static void openSettings();
};

}  // namespace vd::companion
