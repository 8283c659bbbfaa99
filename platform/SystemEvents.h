// What the system tells a program about the other applications and the user's hands: that an
// application came to the front or ended, and the mouse buttons, scroll wheel and magnify
// gestures anywhere on screen (observed, never changed).
//
// On Linux under X11 no application carries a bundle identifier, there is no notion of the
// front application, and a program cannot watch another program's mouse events without taking
// them away: QuietSystemEvents keeps every handler and never calls one. Tests install a fake
// that fires them. Handlers are called on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vd::platform {

class SystemEvents {
 public:
  using Token = uint64_t;

  virtual ~SystemEvents() = default;
  // An application became the front one.
  virtual Token observeActivations(std::function<void()> activated) = 0;
  // An application ended; the handler gets its bundle identifier (empty when it has none).
  virtual Token observeTerminations(std::function<void(const std::string& bundleID)> terminated) = 0;
  // The left mouse button was released, the wheel scrolled or a magnify gesture made, anywhere.
  virtual Token monitorMouse(std::function<void()> acted) = 0;
  // Drops a handler; an unknown token is ignored.
  virtual void remove(Token token) = 0;
};

class QuietSystemEvents final : public SystemEvents {
 public:
  Token observeActivations(std::function<void()>) override { return ++last_; }
  Token observeTerminations(std::function<void(const std::string&)>) override { return ++last_; }
  Token monitorMouse(std::function<void()>) override { return ++last_; }
  void remove(Token) override {}

 private:
  Token last_ = 0;
};

}  // namespace vd::platform
