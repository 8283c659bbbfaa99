// A small native window of fixed make: a wrapping text at the top, a row of buttons under it
// and a read-only log view filling the rest. The companion's status window is one.
//
// Closing it only hides it; present() shows it again unchanged. Main thread only.
#pragma once

#include "common/Rect.h"
#include "platform/LogView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vd::platform {

struct StatusButton {
  std::string title;
  std::string toolTip;
  bool isDefault = false;  // Return presses it
  std::function<void()> action;
};

struct StatusWindowSpec {
  std::string title;
  Size size;
  Size minSize;
  std::string text;
  std::vector<StatusButton> buttons;
};

class StatusWindow {
 public:
  virtual ~StatusWindow() = default;
  // Shows it in front with the keyboard focus.
  virtual void present() = 0;
  virtual bool isVisible() const = 0;
  virtual void setButtonTitle(size_t index, const std::string& title) = 0;
  // The log view inside it; it lives as long as the window.
  virtual std::shared_ptr<LogView> logView() = 0;
};

}  // namespace vd::platform
