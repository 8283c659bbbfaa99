// Points, sizes and rectangles in points, in whichever coordinate space their owner names
// (the companion's screen rectangles use top-left coordinates: see companion/layer/Geom.h).
// A rectangle is an origin plus a size.
#pragma once

namespace vd {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static Rect of(Point origin, Size size) { return {origin.x, origin.y, size.width, size.height}; }
  // The rectangle spanned by two corners, in either order.
  static Rect spanning(Point a, Point b);

  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }

  // Grown by `d` on every side (shrunk when d is negative).
  Rect outset(double d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
  // Every edge divided by `factor` (pixels to points).
  Rect scaledDown(double factor) const { return {x / factor, y / factor, width / factor, height / factor}; }

  // The smallest rectangle on whole units that covers this one: origin floored, far edges
  // ceiled, so a fractional edge never loses its last pixel.
  Rect roundedOut() const;

  // `other` lies wholly inside this rectangle (shared edges count as inside).
  bool contains(const Rect& other) const;
  // The two share an area larger than nothing (touching edges do not count).
  bool intersects(const Rect& other) const;

  bool operator==(const Rect&) const = default;
};

}  // namespace vd
