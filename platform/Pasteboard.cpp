#include "platform/Pasteboard.h"

#include <algorithm>

namespace vd::platform {

std::optional<std::string> Pasteboard::data(const std::string& type) {
  for (size_t i = 0, n = itemCount(); i < n; ++i) {
    auto offered = types(i);
    if (std::find(offered.begin(), offered.end(), type) != offered.end()) return data(i, type);
  }
  return std::nullopt;
}

}  // namespace vd::platform
