#include "document/pdf/Geometry.h"

#include <algorithm>
#include <cmath>

namespace vd::files {

Affine Affine::then(const Affine& n) const {
  return {a * n.a + b * n.c,         a * n.b + b * n.d,         c * n.a + d * n.c,
          c * n.b + d * n.d,         e * n.a + f * n.c + n.e,   e * n.b + f * n.d + n.f};
}

std::optional<Affine> Affine::inverted() const {
  double det = determinant();
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  Affine inv{d / det, -b / det, -c / det, a / det, 0, 0};
  inv.e = -(e * inv.a + f * inv.c);
  inv.f = -(e * inv.b + f * inv.d);
  return inv;
}

Rect Rect::spanning(Point p, Point q) {
  double x0 = std::min(p.x, q.x), y0 = std::min(p.y, q.y);
  return {x0, y0, std::max(p.x, q.x) - x0, std::max(p.y, q.y) - y0, false};
}

Rect Rect::unionWith(const Rect& o) const {
  if (null) return o;
  if (o.null) return *this;
  return spanning({std::min(x, o.x), std::min(y, o.y)}, {std::max(maxX(), o.maxX()), std::max(maxY(), o.maxY())});
}

Rect Rect::intersection(const Rect& o) const {
  if (null || o.null) return nullRect();
  double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
  if (!(x0 <= x1 && y0 <= y1)) return nullRect();
  return {x0, y0, x1 - x0, y1 - y0, false};
}

Rect Rect::grown(double by) const {
  if (null || w + 2 * by < 0 || h + 2 * by < 0) return nullRect();
  return {x - by, y - by, w + 2 * by, h + 2 * by, false};
}

bool Rect::contains(const Rect& o) const {
  if (null || o.null) return false;
  return x <= o.x && y <= o.y && o.maxX() <= maxX() && o.maxY() <= maxY();
}

bool Rect::meets(const Rect& o) const { return !intersection(o).null; }

bool Rect::finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h); }

}  // namespace vd::files
