#include "platform/ui/FrameAutosave.h"

#include <cmath>

namespace vd::platform {

namespace {

std::string key(const std::string& name) { return "frame " + name; }

}  // namespace

std::optional<Rect> savedFrame(const Defaults& store, const std::string& name) {
  auto saved = store.get(key(name));
  if (!saved || !saved->is_array() || saved->size() != 4) return std::nullopt;
  double v[4];
  for (size_t i = 0; i < 4; ++i) {
    const auto& item = (*saved)[i];
    if (!item.is_number()) return std::nullopt;
    v[i] = item.get<double>();
    if (!std::isfinite(v[i])) return std::nullopt;
  }
  if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
  return Rect{v[0], v[1], v[2], v[3]};
}

void saveFrame(Defaults& store, const std::string& name, const Rect& frame) {
  store.set(key(name), Json::array({frame.x, frame.y, frame.width, frame.height}));
}

}  // namespace vd::platform
