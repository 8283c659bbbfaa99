// Reading and setting attributes of another application's user-interface elements through the
// system's Accessibility interface: the companion uses it to find PowerPoint's slide editor and
// to move its scroll bars.
//
// Every call crosses into the other process and may wait for it, up to the element's messaging
// time-out. A failed read (no such attribute, no value, a time-out, an element that is gone)
// gives nothing and a failed write gives false; no error text is kept.
//
// Whether the system lets this process use Accessibility at all is asked elsewhere
// (platform/AccessibilityTrust.h).
//
// On Linux there is no PowerPoint and no such tree: AbsentAccessibility has no application
// element for any process, so every search finds nothing. Tests install a fake tree with the
// other platform services (platform/Services.h).
#pragma once

#include "common/Rect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vd::platform {

// The attribute names and role values the companion uses, spelled as the interface spells them.
namespace ax {
inline constexpr std::string_view windows = "AXWindows";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
inline constexpr std::string_view children = "AXChildren";
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view description = "AXDescription";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view value = "AXValue";

inline constexpr std::string_view scrollArea = "AXScrollArea";
inline constexpr std::string_view layoutArea = "AXLayoutArea";
inline constexpr std::string_view scrollBar = "AXScrollBar";
}  // namespace ax

// A handle on one element of another process's tree. Two handles may name the same element.
class AXElement {
 public:
  virtual ~AXElement() = default;
  virtual bool sameAs(const AXElement& other) const = 0;
};

using AXElementRef = std::shared_ptr<const AXElement>;
using AXElementList = std::vector<AXElementRef>;

// An attribute value of the kinds the companion reads and writes: a text, a number, a point (a
// position), a size, one element or a list of elements.
using AXValue = std::variant<std::string, double, Point, Size, AXElementRef, AXElementList>;

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // The application element of the process with that id; null when there is none to talk to.
  virtual AXElementRef application(int32_t pid) = 0;

  // The attribute's current value, or nothing when it does not read.
  virtual std::optional<AXValue> copyAttribute(const AXElement& element, std::string_view name) = 0;

  // Sets the attribute; false when the element refused or the call failed.
  virtual bool setAttribute(const AXElement& element, std::string_view name, const AXValue& value) = 0;

  // How long each later call on this element may wait for its application to answer.
  virtual void setMessagingTimeout(const AXElement& element, double seconds) = 0;
};

class AbsentAccessibility final : public Accessibility {
 public:
  AXElementRef application(int32_t) override { return nullptr; }
  std::optional<AXValue> copyAttribute(const AXElement&, std::string_view) override { return std::nullopt; }
  bool setAttribute(const AXElement&, std::string_view, const AXValue&) override { return false; }
  void setMessagingTimeout(const AXElement&, double) override {}
};

}  // namespace vd::platform
