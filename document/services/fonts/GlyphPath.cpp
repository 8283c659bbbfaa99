/*
 * Collects glyph outlines as mapped path elements and writes them as SVG path data. addGlyph sets
 * the transform and hands the path to the face as its sink; the drawing calls then go through
 * push, which maps points before storing them, so svgD needs no transform.
 */
#include "document/services/fonts/GlyphPath.h"

#include "document/pdf/PDFToSVG.h"

namespace vd::files::Fonts {

void Path::addGlyph(const FontFace& face, uint32_t glyph, const Affine& m) {
  m_ = m;
  face.draw(glyph, *this);
  m_ = Affine{};
}

// Takes whole x, y pairs, three at most: an odd count would step past the end, and an element has
// six slots.
void Path::push(Kind kind, std::initializer_list<double> xy) {
  Element e{kind, {}};
  size_t i = 0;
  for (auto it = xy.begin(); it != xy.end(); it += 2, i += 2) {
    double x = it[0], y = it[1];
    e.p[i] = m_.a * x + m_.c * y + m_.e;
    e.p[i + 1] = m_.b * x + m_.d * y + m_.f;
  }
  elements_.push_back(e);
}

void Path::moveTo(double x, double y) { push(Kind::move, {x, y}); }
void Path::lineTo(double x, double y) { push(Kind::line, {x, y}); }
void Path::quadTo(double cx, double cy, double x, double y) { push(Kind::quad, {cx, cy, x, y}); }
void Path::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  push(Kind::cubic, {c1x, c1y, c2x, c2y, x, y});
}
void Path::close() { elements_.push_back(Element{Kind::close, {}}); }

std::string svgD(const Path& path) {
  std::string out;
  out.reserve(path.size() * 32);
  auto numbers = [&out](char command, const double* p, int count) {
    out += command;
    for (int i = 0; i < count; ++i) {
      if (i) out += ' ';
      PDFToSVG::appendNum(out, p[i]);
    }
  };
  double x = 0, y = 0;  // the current point
  for (const auto& e : path.elements()) {
    switch (e.kind) {
      case Path::Kind::move:
      case Path::Kind::line:
        numbers(e.kind == Path::Kind::move ? 'M' : 'L', e.p, 2);
        x = e.p[0], y = e.p[1];
        break;
      case Path::Kind::quad: {
        // Each cubic control point lies two thirds of the way from an end point to the quadratic
        // one. From (0, 0) by (3, 6) to (6, 0), they are (2, 4) and (4, 4).
        double qx = e.p[0], qy = e.p[1], ex = e.p[2], ey = e.p[3];
        const double c[6] = {x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), ex + 2.0 / 3 * (qx - ex),
                             ey + 2.0 / 3 * (qy - ey), ex, ey};
        numbers('C', c, 6);
        x = ex, y = ey;
        break;
      }
      case Path::Kind::cubic:
        numbers('C', e.p, 6);
        x = e.p[4], y = e.p[5];
        break;
      case Path::Kind::close:
        // The current point isn't set back to the contour's start, so a following quadratic
        // segment relies on a move coming first.
        out += 'Z';
        break;
    }
  }
  return out;
}

}  // namespace vd::files::Fonts
