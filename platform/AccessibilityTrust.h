// Whether the system lets this program read and steer other applications through
// Accessibility, and the system's prompt that asks the user to allow it.
//
// On Linux there is no such permission for PowerPoint's windows: AbsentAccessibilityTrust is
// never trusted and its prompt shows nothing.
#pragma once

namespace vd::platform {

class AccessibilityTrust {
 public:
  virtual ~AccessibilityTrust() = default;
  // Asks the system every time (the user may change it at any moment).
  virtual bool isTrusted() = 0;
  // The same check with the system's prompt: when not trusted, the system asks the user.
  virtual bool checkWithPrompt() = 0;
};

class AbsentAccessibilityTrust final : public AccessibilityTrust {
 public:
  bool isTrusted() override { return false; }
  bool checkWithPrompt() override { return false; }
};

}  // namespace vd::platform
