#include "platform/Screens.h"

#include "common/Installed.h"

namespace vd::platform {

namespace {

// Without a window host there is no display to ask.
class NoScreens final : public Screens {
 public:
  std::vector<Screen> list() const override { return {}; }
  std::optional<Screen> main() const override { return std::nullopt; }
};

Installed<Screens>& slot() {
  static auto* s = new Installed<Screens>([]() -> std::shared_ptr<Screens> { return std::make_shared<NoScreens>(); });
  return *s;
}

}  // namespace

std::shared_ptr<Screens> Screens::current() { return slot().get(); }

void Screens::install(std::shared_ptr<Screens> screens) { slot().install(std::move(screens)); }

}  // namespace vd::platform
