// What the application delegate hands over to the rest of the companion: the drawing session,
// the status and side windows, the idle check and the drawing layer's state. The delegate only
// decides when; these do the work.
//
// LinuxHooks is what this build can do: the status window and the side windows show on the
// installed window host (without a display they are only recorded, and the request is logged).
#pragma once

#include "companion/StatusWindow.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vd::companion {

class Server;

class DelegateHooks {
 public:
  virtual ~DelegateHooks() = default;
  // Creates the side-panel server on the web folder; it starts listening by itself.
  virtual std::unique_ptr<Server> startServer(const std::filesystem::path& web) = 0;
  // Shows the status window in front, building it the first time: a companion at rest builds no
  // window, so it never loads the window module.
  virtual void showStatus() = 0;
  // The delegate's two session actions, for the status window's buttons (at launch).
  virtual void sessionButtons(std::function<void()> drawNow, std::function<void()> editNow) = 0;
  virtual void showDrawWindow() = 0;
  virtual void showSidePanel() = 0;
  // The idle test (every 20 s); may end the companion.
  virtual void idleCheck() = 0;
  // Whether the drawing layer is open (main thread).
  virtual bool layerOpen() = 0;
  // Whether a side window (the drawing window, or the side panel) exists, and whether the status
  // window shows (main thread); each keeps the companion from quitting while idle. A window that
  // could not be shown (no display) counts as neither.
  virtual bool sideWindowOpen(bool /*panel*/) { return false; }
  virtual bool statusVisible() { return false; }
};

class LinuxHooks final : public DelegateHooks {
 public:
  // `end` ends the program (from any thread) when its server gives up: without the server the
  // companion is of no use, and the user is told why on standard error.
  explicit LinuxHooks(std::function<void()> end = nullptr);
  std::unique_ptr<Server> startServer(const std::filesystem::path& web) override;
  void showStatus() override;
  void sessionButtons(std::function<void()> drawNow, std::function<void()> editNow) override;
  void showDrawWindow() override;
  void showSidePanel() override;
  void idleCheck() override;
  bool layerOpen() override;
  bool sideWindowOpen(bool panel) override;
  bool statusVisible() override;

  const StatusWindow& status() const { return status_; }

 private:
  std::function<void()> drawNow_;
  std::function<void()> editNow_;
  std::function<void()> end_;
  StatusWindow status_;
};

}  // namespace vd::companion
