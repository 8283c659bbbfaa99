#include "platform/AppleEvents.h"

namespace vd::platform {

std::optional<std::string> AppleEventReply::text(uint32_t key) const {
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::optional<int32_t> AppleEventReply::integer(uint32_t key) const {
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  if (const auto* n = std::get_if<int32_t>(&it->second)) return *n;
  return std::nullopt;
}

AppleEventResult AbsentAppleEvents::send(const AppleEvent&) {
  return AppleEventError{-600, "The application is not running."};
}

}  // namespace vd::platform
