// The companion's status window: what the companion is, three buttons (draw, edit, the
// Accessibility permission) and the log. Built when first shown (a companion at rest builds no
// window) and kept for the whole run; closing it only hides it. Main thread only.
#pragma once

#include "platform/ui/StatusWindow.h"

#include <functional>
#include <memory>

namespace vd::companion {

class StatusWindow {
 public:
  // The two session buttons' actions (the delegate's drawNow and editNow).
  StatusWindow(std::function<void()> drawNow, std::function<void()> editNow);

  // Builds the window when there is none, brings the companion and the window to the front.
  void show();
  bool isVisible() const { return window_ && window_->isVisible(); }
  bool built() const { return window_ != nullptr; }

  // The third button: reports the permission when it is on; otherwise asks the system and
  // opens its settings (on Linux there are none to open: only the log line).
  void accessibility();

  // The window's make: texts, sizes and buttons, with the third button's title for `trusted`.
  static platform::StatusWindowSpec spec(bool trusted, std::function<void()> drawNow,
                                         std::function<void()> editNow, std::function<void()> accessibility);

 private:
  // Builds the window (hidden) and makes its log view the log's.
  void buildWindow();

  std::function<void()> drawNow_;
  std::function<void()> editNow_;
  std::shared_ptr<platform::StatusWindow> window_;
};

// Brings the companion to the front.
void activateApp();

}  // namespace vd::companion
