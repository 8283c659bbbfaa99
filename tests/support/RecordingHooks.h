// Delegate hooks that record what the delegate asked for ("showDrawWindow", "showSidePanel",
// "showStatus", "idleCheck") and the web folder of the server it asked for (no
// server is started), with a settable drawing-layer state; they keep the session buttons' actions.
#pragma once

#include "companion/DelegateHooks.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vd::test {

class RecordingHooks final : public companion::DelegateHooks {
 public:
  std::atomic<bool> layerIsOpen{false};
  std::optional<std::filesystem::path> serverWeb;
  std::function<void()> drawNow;
  std::function<void()> editNow;

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::unique_ptr<companion::Server> startServer(const std::filesystem::path& web) override {
    serverWeb = web;
    return nullptr;
  }
  void showStatus() override { record("showStatus"); }
  void sessionButtons(std::function<void()> draw, std::function<void()> edit) override {
    drawNow = std::move(draw);
    editNow = std::move(edit);
  }
  void showDrawWindow() override { record("showDrawWindow"); }
  void showSidePanel() override { record("showSidePanel"); }
  void idleCheck() override { record("idleCheck"); }
  bool layerOpen() override { return layerIsOpen; }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace vd::test
