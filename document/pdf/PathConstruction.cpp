#include "document/pdf/PDFToSVG.h"

namespace vd::files {

Point PDFToSVG::dev(double x, double y) const { return flip.apply(gs.ctm.apply({x, y})); }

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
bool PDFToSVG::startSubpath() {
  if (!path.needsStart()) return true;
  if (!holdPath(path.growth())) return false;
  path.moveTo(dev(cur.x, cur.y));
  return holdPath(path.growth());
}

void PDFToSVG::moveTo(PdfScanner& scanner) {
  auto v = nums<2>(scanner);
  cur = {v[0], v[1]};
  if (!holdPath(path.growth())) return;
  path.moveTo(dev(v[0], v[1]));
}

void PDFToSVG::lineTo(PdfScanner& scanner) {
  auto v = nums<2>(scanner);
  if (startSubpath()) path.lineTo(dev(v[0], v[1]));
  cur = {v[0], v[1]};
}

void PDFToSVG::curveTo(PdfScanner& scanner) {
  auto v = nums<6>(scanner);
  if (startSubpath()) path.curveTo(dev(v[0], v[1]), dev(v[2], v[3]), dev(v[4], v[5]));
  cur = {v[4], v[5]};
}

void PDFToSVG::curveFromCurrent(PdfScanner& scanner) {
  auto v = nums<4>(scanner);
  if (startSubpath()) path.curveTo(dev(cur.x, cur.y), dev(v[0], v[1]), dev(v[2], v[3]));
  cur = {v[2], v[3]};
}

void PDFToSVG::curveToEnd(PdfScanner& scanner) {
  auto v = nums<4>(scanner);
  if (startSubpath()) path.curveTo(dev(v[0], v[1]), dev(v[2], v[3]), dev(v[2], v[3]));
  cur = {v[2], v[3]};
}

void PDFToSVG::rectangle(PdfScanner& scanner) {
  auto v = nums<4>(scanner);
  double x = v[0], y = v[1], w = v[2], h = v[3];
  cur = {x, y};
  if (!holdPath(path.growth())) return;
  path.rectangle(dev(x, y), dev(x + w, y), dev(x + w, y + h), dev(x, y + h));
}

void PDFToSVG::closeSub() {
  if (path.empty()) return;
  path.close();
  // The current point goes back to the subpath's start, in user space.
  cur = gs.ctm.inverted().value_or(gs.ctm).apply(flip.inverted().value_or(flip).apply(path.start()));
}

}  // namespace vd::files
