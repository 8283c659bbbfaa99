#include "companion/layer/PaneState.h"

#include <algorithm>

namespace vd::companion {

Rect PaneState::visible() const {
  Rect v = pane;
  for (const Rect& bar : bars) {
    if (!bar.intersects(pane)) continue;
    if (bar.height > bar.width) {
      if (bar.minX() > pane.midX()) v.width = std::min(bar.minX() - pane.minX(), v.width);
    } else if (bar.minY() > pane.midY()) {
      v.height = std::min(bar.minY() - pane.minY(), v.height);
    }
  }
  return v;
}

Rect PaneState::slideRect(double slideW, double slideH, double scale) const {
  const Size size{slideW * scale, slideH * scale};
  return Rect::of({content.midX() - size.width / 2, content.midY() - size.height / 2}, size);
}

std::optional<double> PaneState::scaleFromContent(double slideW, double slideH) const {
  constexpr double margin = 36;
  if (content.width > pane.width + 1 && slideW > 0) return (content.width - margin) / slideW;
  if (content.height > pane.height + 1 && slideH > 0) return (content.height - margin) / slideH;
  return std::nullopt;
}

}  // namespace vd::companion
