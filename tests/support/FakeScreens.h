// A fixed list of screens for tests; install it with the other platform services (platform::installServices).
#pragma once

#include "platform/Screens.h"

#include <optional>
#include <vector>

namespace vd::test {

class FakeScreens final : public platform::Screens {
 public:
  FakeScreens() = default;
  explicit FakeScreens(std::vector<platform::Screen> screens, std::optional<size_t> mainIndex = 0)
      : screens_(std::move(screens)), main_(mainIndex) {}

  std::vector<platform::Screen> list() const override { return screens_; }
  std::optional<platform::Screen> main() const override {
    if (!main_ || *main_ >= screens_.size()) return std::nullopt;
    return screens_[*main_];
  }

  // A screen of that frame whose visible part leaves out a 25-point menu bar.
  static platform::Screen screen(Rect frame, double backingScale = 1) {
    return {frame, Rect{frame.x, frame.y, frame.width, frame.height - 25}, backingScale};
  }

 private:
  std::vector<platform::Screen> screens_;
  std::optional<size_t> main_;
};

}  // namespace vd::test
