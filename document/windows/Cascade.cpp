/*
 * Works out first the area and then the frame for a new window, from plain rectangles. The size is
 * cut to leave room for the cascade, then places are tried step by step until a free one turns up.
 * Steps are measured from the top edge, so windows of different heights still line up by their
 * title bars.
 */
#include "document/windows/Cascade.h"

#include <algorithm>
#include <cmath>

namespace vd::files {

namespace {

// The right and top edges are excluded, so a point on the border of two adjoining screens belongs
// to just one.
bool holds(const Rect& frame, Point p) {
  return p.x >= frame.minX() && p.x < frame.maxX() && p.y >= frame.minY() && p.y < frame.maxY();
}

}  // namespace

std::optional<Rect> cascadeArea(const std::optional<Rect>& reference, const std::vector<platform::Screen>& screens,
                                const std::optional<platform::Screen>& main) {
  if (reference)
    for (const auto& screen : screens)
      if (holds(screen.frame, Point{reference->midX(), reference->midY()})) return screen.visibleFrame;
  if (main) return main->visibleFrame;
  if (!screens.empty()) return screens.front().visibleFrame;
  return std::nullopt;
}

Rect cascadeFrame(const Rect& area, Size size, Size minSize, const std::optional<Rect>& reference,
                  const std::vector<Rect>& open) {
  constexpr double kRoom = (kCascadePlaces - 1) * kCascadeStep;
  // The room is 7 * 24 = 168: a 1180 x 780 window in a 1440 x 900 area keeps its width (limit
  // 1272) but is cut to a height of 732. The minimum wins even when it exceeds the area.
  const double w = std::max(minSize.width, std::min(size.width, area.width - kRoom));
  const double h = std::max(minSize.height, std::min(size.height, area.height - kRoom));
  auto at = [&](double x, double top) { return Rect{x, top - h, w, h}; };
  auto after = [&](const Rect& r) { return at(r.x + kCascadeStep, r.maxY() - kCascadeStep); };
  const Rect topLeft = at(area.x, area.maxY());
  auto inside = [&](const Rect& r) { return area.contains(r); };
  auto taken = [&](const Rect& r) {
    return std::any_of(open.begin(), open.end(), [&](const Rect& o) {
      return std::abs(o.x - r.x) < kCascadeStep / 2 && std::abs(o.maxY() - r.maxY()) < kCascadeStep / 2;
    });
  };

  Rect first = reference ? after(*reference)
                         : at(std::floor(area.x + (area.width - w) / 2), std::floor(area.maxY() - (area.height - h) / 2));
  // When even the minimum size does not fit the area, no place is inside and the window stays at
  // the top left.
  if (!inside(first)) first = topLeft;
  // An open window blocks at most two of the places tried (one before the cascade first comes
  // back to the top left, one after), so this many tries meet a free place when there is one.
  Rect place = first;
  for (size_t tried = 0; tried <= 2 * open.size() + kCascadePlaces; ++tried) {
    if (!taken(place)) return place;
    const Rect next = after(place);
    place = inside(next) ? next : topLeft;
  }
  return first;
}

}  // namespace vd::files
