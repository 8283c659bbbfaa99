/*
 * Flips y about the primary monitor's bottom edge; the two frame functions undo each other.
 */
#include "platform/ui/ScreenFrames.h"

namespace vd::platform {

Rect bottomLeftFrame(const Rect& r, const Rect& primary) {
  // With primary.maxY() 1080, y 100 and height 200 give 1080 - 300 = 780.
  return {r.x - primary.x, primary.maxY() - r.maxY(), r.width, r.height};
}

Rect xFrame(const Rect& r, const Rect& primary) {
  return {r.x + primary.x, primary.maxY() - r.y - r.height, r.width, r.height};
}

Point bottomLeftPoint(const Point& p, const Rect& primary) { return {p.x - primary.x, primary.maxY() - p.y}; }

}  // namespace vd::platform
