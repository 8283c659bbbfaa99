#include "document/pdf/PDFToSVG.h"

#include <algorithm>

namespace vd::files {

Point PDFToSVG::dev(double x, double y) const { return flip.apply(gs.ctm.apply({x, y})); }

namespace {

// The bytes a push onto a full vector allocates: the vector doubles, at least to one element.
template <typename T>
uint64_t growth(const std::vector<T>& list) {
  return list.size() < list.capacity() ? 0 : std::max<uint64_t>(1, list.capacity()) * sizeof(T);
}

}  // namespace

bool PDFToSVG::holdPath(uint64_t size) {
  if (!budget.hold(size)) return false;
  pathHeld += size;
  return true;
}

void PDFToSVG::releasePath() {
  budget.release(pathHeld);
  pathHeld = 0;
}

// A segment past the held budget is dropped: a path that is never painted cannot grow without end.
void PDFToSVG::addSegment(char letter, std::array<Point, 3> points) {
  if (path.empty() || path.back().closed) {
    if (!holdPath(growth(path) + sizeof(Segment))) return;
    path.push_back(Sub{{Segment{'M', {dev(cur.x, cur.y)}}}, false});
  }
  if (!holdPath(growth(path.back().pts))) return;
  path.back().pts.push_back(Segment{letter, points});
}

void PDFToSVG::moveTo(PdfScanner& scanner) {
  auto v = nums<2>(scanner);
  cur = {v[0], v[1]};
  if (!holdPath(growth(path) + sizeof(Segment))) return;
  path.push_back(Sub{{Segment{'M', {dev(v[0], v[1])}}}, false});
}

void PDFToSVG::lineTo(PdfScanner& scanner) {
  auto v = nums<2>(scanner);
  addSegment('L', {dev(v[0], v[1])});
  cur = {v[0], v[1]};
}

void PDFToSVG::curveTo(PdfScanner& scanner) {
  auto v = nums<6>(scanner);
  addSegment('C', {dev(v[0], v[1]), dev(v[2], v[3]), dev(v[4], v[5])});
  cur = {v[4], v[5]};
}

void PDFToSVG::curveFromCurrent(PdfScanner& scanner) {
  auto v = nums<4>(scanner);
  addSegment('C', {dev(cur.x, cur.y), dev(v[0], v[1]), dev(v[2], v[3])});
  cur = {v[2], v[3]};
}

void PDFToSVG::curveToEnd(PdfScanner& scanner) {
  auto v = nums<4>(scanner);
  addSegment('C', {dev(v[0], v[1]), dev(v[2], v[3]), dev(v[2], v[3])});
  cur = {v[2], v[3]};
}

void PDFToSVG::rectangle(PdfScanner& scanner) {
  auto v = nums<4>(scanner);
  double x = v[0], y = v[1], w = v[2], h = v[3];
  cur = {x, y};
  if (!holdPath(growth(path) + 4 * sizeof(Segment))) return;
  path.push_back(Sub{{Segment{'M', {dev(x, y)}}, Segment{'L', {dev(x + w, y)}}, Segment{'L', {dev(x + w, y + h)}},
                      Segment{'L', {dev(x, y + h)}}},
                     true});
}

void PDFToSVG::closeSub() {
  if (path.empty()) return;
  Sub& last = path.back();
  last.closed = true;
  // The current point goes back to the subpath's start, in user space.
  Point start = last.pts.front().points[0];
  Point user = gs.ctm.inverted().value_or(gs.ctm).apply(flip.inverted().value_or(flip).apply(start));
  cur = user;
}

}  // namespace vd::files
