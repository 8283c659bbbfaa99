// A rectangle in points: origin and size, in whichever coordinate space its owner names.
#pragma once

namespace vd {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const Rect&) const = default;
};

}  // namespace vd
