// Points, rectangles and PDF affine matrices for the PDF import.
//
// Matrices are PDF matrices [a b c d e f]: (x, y) maps to (a x + c y + e, b x + d y + f), and
// `A.then(B)` is the product A x B, which applies A first. Rectangles have a null value, the empty
// set, which the union and intersection treat as such.
#pragma once

#include <optional>

namespace vd::files {

struct Point {
  double x = 0;
  double y = 0;
};

struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Affine identity() { return {}; }
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // This matrix, then `next`.
  Affine then(const Affine& next) const;
  // The inverse; nothing when the determinant is 0 or not finite.
  std::optional<Affine> inverted() const;
  double determinant() const { return a * d - b * c; }
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool null = false;

  static Rect nullRect() { return {0, 0, 0, 0, true}; }
  // The smallest rectangle holding both points, whatever their order.
  static Rect spanning(Point p, Point q);

  double maxX() const { return x + w; }
  double maxY() const { return y + h; }
  Rect unionWith(const Rect& other) const;
  Rect intersection(const Rect& other) const;
  // Grown by `by` on every side (shrunk when negative); null stays null, and so does a rectangle
  // shrunk past nothing.
  Rect grown(double by) const;
  bool contains(const Rect& other) const;
  // True when the two share interior area or touch along an edge or at a corner.
  bool meets(const Rect& other) const;
  bool finite() const;
};

}  // namespace vd::files
