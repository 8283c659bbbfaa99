// A drawing layer that records what the companion asks of it ("close activate=1", "suspend 1",
// "command {…}") with a settable open state and a scripted page answer.
#pragma once

#include "companion/layer/Overlay.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vd::test {

class FakeOverlay final : public companion::Overlay {
 public:
  std::atomic<bool> open{false};

  void answerCommands(std::optional<std::string> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  bool isOpen() const override { return open; }
  void close(bool activate) override {
    record(std::string("close activate=") + (activate ? "1" : "0"));
    open = false;
  }
  void suspend(bool hidden) override { record(std::string("suspend ") + (hidden ? "1" : "0")); }
  std::optional<std::string> command(const std::string& text, double timeout) override {
    record("command " + text + " timeout=" + std::to_string(int(timeout)));
    std::lock_guard lock(mutex_);
    return answer_;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::optional<std::string> answer_;
  std::vector<std::string> calls_;
};

}  // namespace vd::test
