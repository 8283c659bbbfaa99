// Glyph outlines collected into one path, and that path written as SVG path data.
#pragma once

#include "document/services/fonts/FontFace.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vd::files::Fonts {

// (x, y) maps to (a x + c y + e, b x + d y + f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

class Path final : public OutlineSink {
 public:
  enum class Kind { move, line, quad, cubic, close };
  struct Element {
    Kind kind;
    double p[6];  // the element's points in order (control points, then the end point)
  };

  // Appends the outline of one glyph of `face`, each point mapped by `m`.
  void addGlyph(const FontFace& face, uint32_t glyph, const Affine& m);

  const std::vector<Element>& elements() const { return elements_; }
  size_t size() const { return elements_.size(); }

  // Points given here are mapped by the transform of the glyph being added (identity outside).
  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void quadTo(double cx, double cy, double x, double y) override;
  void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override;
  void close() override;

 private:
  void push(Kind kind, std::initializer_list<double> xy);

  std::vector<Element> elements_;
  Affine m_;
};

// Path data: M, L and C commands and Z, numbers through the PDF converter's number format,
// quadratic segments raised to cubic ones. An empty path gives "".
std::string svgD(const Path& path);

}  // namespace vd::files::Fonts
