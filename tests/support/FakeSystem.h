// Small recording stand-ins for the remaining platform services: Accessibility trust and the
// link opener.
#pragma once

#include "platform/AccessibilityTrust.h"
#include "platform/UrlOpener.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vd::test {

class FakeTrust final : public platform::AccessibilityTrust {
 public:
  std::atomic<bool> trusted{false};
  std::atomic<int> prompts{0};

  bool isTrusted() override { return trusted; }
  bool checkWithPrompt() override {
    ++prompts;
    return trusted;
  }
};

class RecordingUrlOpener final : public platform::UrlOpener {
 public:
  bool open(const std::string& url) override {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
    return true;
  }
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
};

}  // namespace vd::test
