// Between the X server's coordinates (origin at the top-left corner of the whole screen area,
// y growing downward) and the programs' bottom-left screen coordinates (origin at the bottom-left
// corner of the primary monitor, y growing upward). `primary` is the primary monitor's
// rectangle in X coordinates.
#pragma once

#include "common/Rect.h"

namespace vd::platform {

Rect bottomLeftFrame(const Rect& xRect, const Rect& primary);
Rect xFrame(const Rect& bottomLeft, const Rect& primary);
Point bottomLeftPoint(const Point& xPoint, const Rect& primary);

}  // namespace vd::platform
