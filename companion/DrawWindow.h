// The two side windows that host the side-panel page: the large drawing window and the narrow
// side panel docked at the right edge of PowerPoint's screen. Each is built by its first show()
// and dropped when the user closes it; the next show() builds it anew. Main thread only.
#pragma once

#include "platform/ui/WebWindow.h"

#include <functional>
#include <memory>
#include <string>

namespace vd::companion {

class DrawWindow {
 public:
  static DrawWindow& shared();  // the drawing window
  static DrawWindow& side();    // the side panel

  explicit DrawWindow(bool side) : isSide(side) {}

  // Raises the window when it exists; otherwise builds it, places it, loads the page and shows it.
  void show();
  // The window is closing: forget it and its view, and run `afterClose` 1 s later.
  void windowWillClose();
  // The page's web process ended: reload it, at most kMaxReloads times in one window's life.
  void webContentProcessDidTerminate();

  bool hasWindow() const { return win_ != nullptr; }
  const std::shared_ptr<platform::WebWindow>& win() const { return win_; }

  // The address of the page for this window at `unixSeconds` (a cache breaker).
  std::string pageURL(long long unixSeconds) const;

  // What runs 1 s after a side window closed (the idle check; set at launch).
  static inline std::function<void()> afterClose;

  static constexpr int kMaxReloads = 3;
  const bool isSide;

 private:
  void place(platform::WebWindow& window);

  std::shared_ptr<platform::WebWindow> win_;
  int reloads_ = 0;
};

}  // namespace vd::companion
