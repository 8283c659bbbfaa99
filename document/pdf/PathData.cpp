#include "document/pdf/PDFToSVG.h"

#include <cmath>

namespace vd::files {

std::string PDFToSVG::d(const Path& path) {
  size_t points = 0;
  for (const Sub& sub : path)
    for (const Segment& segment : sub.pts) points += size_t(segment.count());
  std::string data;
  data.reserve(points * 14);
  for (const Sub& sub : path) {
    for (const Segment& segment : sub.pts) {
      data += segment.letter;
      for (int i = 0; i < segment.count(); ++i) {
        if (i > 0) data += ' ';
        appendNum(data, segment.points[static_cast<size_t>(i)].x);
        data += ' ';
        appendNum(data, segment.points[static_cast<size_t>(i)].y);
      }
    }
    if (sub.closed) data += 'Z';
  }
  return data;
}

Rect PDFToSVG::box(const Path& path) {
  Rect bounds = Rect::nullRect();
  for (const Sub& sub : path) {
    for (const Segment& segment : sub.pts) {
      for (int i = 0; i < segment.count(); ++i) {
        Point p = segment.points[static_cast<size_t>(i)];
        // A point that is no number spoils the whole box, so that callers see it as not finite.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Rect{NAN, NAN, NAN, NAN, false};
        bounds = bounds.unionWith(Rect{p.x, p.y, 0, 0, false});
      }
    }
  }
  return bounds;
}

}  // namespace vd::files
