#include "platform/Accessibility.h"

#include "common/Installed.h"

namespace vd::platform {

namespace {

// Linux has no Accessibility tree of PowerPoint to read: no process has an application element.
class NoAccessibility final : public Accessibility {
 public:
  AXElementRef application(int32_t) override { return nullptr; }
  std::optional<AXValue> copyAttribute(const AXElement&, std::string_view) override { return std::nullopt; }
  bool setAttribute(const AXElement&, std::string_view, const AXValue&) override { return false; }
  void setMessagingTimeout(const AXElement&, double) override {}
};

Installed<Accessibility>& slot() {
  static auto* s = new Installed<Accessibility>(
      []() -> std::shared_ptr<Accessibility> { return std::make_shared<NoAccessibility>(); });
  return *s;
}

}  // namespace

std::shared_ptr<Accessibility> Accessibility::current() { return slot().get(); }

void Accessibility::install(std::shared_ptr<Accessibility> impl) { slot().install(std::move(impl)); }

}  // namespace vd::platform
