// System events a test fires by hand: application activations and terminations and the global
// mouse monitor, delivered to the handlers registered at that moment.
#pragma once

#include "platform/SystemEvents.h"

#include <map>
#include <string>

namespace vd::test {

class FakeSystemEvents final : public platform::SystemEvents {
 public:
  Token observeActivations(std::function<void()> activated) override {
    activations_[++last_] = std::move(activated);
    return last_;
  }
  Token observeTerminations(std::function<void(const std::string&)> terminated) override {
    terminations_[++last_] = std::move(terminated);
    return last_;
  }
  Token monitorMouse(std::function<void()> acted) override {
    mouse_[++last_] = std::move(acted);
    return last_;
  }
  void remove(Token token) override {
    activations_.erase(token);
    terminations_.erase(token);
    mouse_.erase(token);
  }

  void activate() {
    for (auto& [token, handler] : copy(activations_)) handler();
  }
  void terminate(const std::string& bundleID) {
    for (auto& [token, handler] : copy(terminations_)) handler(bundleID);
  }
  void mouse() {
    for (auto& [token, handler] : copy(mouse_)) handler();
  }
  // Handlers registered now.
  size_t handlers() const { return activations_.size() + terminations_.size() + mouse_.size(); }

 private:
  // A handler may remove handlers: fire a copy.
  template <class Map>
  static Map copy(const Map& map) {
    return map;
  }

  Token last_ = 0;
  std::map<Token, std::function<void()>> activations_;
  std::map<Token, std::function<void(const std::string&)>> terminations_;
  std::map<Token, std::function<void()>> mouse_;
};

}  // namespace vd::test
