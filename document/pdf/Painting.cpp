#include "document/pdf/PDFToSVG.h"

#include <algorithm>
#include <cmath>

namespace vd::files {
namespace {

constexpr size_t kShortElement = 1 << 20;

}  // namespace

double PDFToSVG::ctmScale() const { return std::sqrt(std::fabs(gs.ctm.determinant())); }

void PDFToSVG::paint(bool fill, bool stroke, bool evenOdd) {
  std::optional<std::string> fillPaint, strokePaint;
  if (fill) fillPaint = gs.fillGrad ? "url(#" + *gs.fillGrad + ")" : gs.fill;
  if (stroke) strokePaint = gs.strokeGrad ? "url(#" + *gs.strokeGrad + ")" : gs.stroke;
  bool drawn = (fill || stroke) && !path.empty() && hiddenDepth == 0 && (fillPaint || strokePaint);
  Rect bounds = drawn ? path.box() : Rect::nullRect();
  // Points beyond the range of a double (a hostile matrix) have no place in the path data.
  if (drawn && !bounds.finite()) drawn = false;
  if (drawn && gs.clipBox && !bounds.null && !gs.clipBox->grown(1).meets(bounds.grown(gs.lw))) drawn = false;
  if (drawn) {
    if (gs.clip && gs.clipBox && !gs.clipBox->grown(2).contains(pageBox) && !gs.clipBox->contains(bounds)) {
      masked.insert(gs.clipID);
    }
    // The element is written around the path's own text, which may be megabytes: no copy of it,
    // unless the path lives on as the clip.
    std::string element = pendingClip ? path.data() : path.takeData();
    element.insert(0, "<path d=\"");
    element += "\" fill=\"";
    element += fillPaint.value_or("none");
    element += '"';
    if (fillPaint) {
      if (evenOdd) element += " fill-rule=\"evenodd\"";
      if (gs.ca < 1) element += " fill-opacity=\"" + num(gs.ca) + "\"";
    }
    if (strokePaint) {
      element += " stroke=\"" + *strokePaint + "\" stroke-width=\"" + num(std::max(0.25, ctmScale() * gs.lw)) + "\"";
      if (gs.CA < 1) element += " stroke-opacity=\"" + num(gs.CA) + "\"";
    }
    element += "/>";
    // A short element keeps none of the room the path's text grew with, so a page of many small
    // paths holds their text alone; a long one is not copied again.
    if (element.size() < kShortElement) element.shrink_to_fit();
    if (append(out, std::move(element))) ++paths;
  }
  finishPath();
}

void PDFToSVG::finishPath() {
  if (pendingClip) {
    Rect bounds = path.box();
    // A clip lives on with the states that save it: what its path takes is spent, not held.
    budget.bytes -= std::min(budget.bytes, pathHeld);
    gs.clip = std::make_shared<const Path>(std::move(path));
    gs.clipID = ++clipN;
    Rect cut = gs.clipBox ? gs.clipBox->intersection(bounds) : bounds;
    gs.clipBox = cut.null ? Rect{0, 0, 0, 0, false} : cut;
    pendingClip = false;
  }
  releasePath();
  path = Path();
}

void PDFToSVG::clipNext() { pendingClip = true; }

}  // namespace vd::files
