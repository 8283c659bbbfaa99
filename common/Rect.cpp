#include "common/Rect.h"

#include <algorithm>
#include <cmath>

namespace vd {

Rect Rect::spanning(Point a, Point b) {
  double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  return {left, top, std::max(a.x, b.x) - left, std::max(a.y, b.y) - top};
}

Rect Rect::roundedOut() const {
  const double left = std::floor(minX()), top = std::floor(minY());
  return {left, top, std::ceil(maxX()) - left, std::ceil(maxY()) - top};
}

bool Rect::contains(const Rect& other) const {
  return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
         other.maxY() <= maxY();
}

bool Rect::intersects(const Rect& other) const {
  return other.minX() < maxX() && minX() < other.maxX() && other.minY() < maxY() &&
         minY() < other.maxY();
}

}  // namespace vd
