#include "document/pdf/PDFToSVG.h"

#include <algorithm>
#include <cmath>

namespace vd::files {
namespace {

constexpr size_t kShortElement = 1 << 20;

// What a clip path takes besides its text: the path itself and its shared owner.
constexpr uint64_t kClipOverhead = sizeof(Path) + 64;

// Gives a clip path's bytes back to the page's budget when the last state that has it is gone.
struct ClipRelease {
  ScanBudget* budget;
  uint64_t size;
  void operator()(const Path* clip) const {
    budget->release(size);
    delete clip;
  }
};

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
  releasePath();
  if (pendingClip) {
    pendingClip = false;
    Rect bounds = path.box();
    // A clip lives on with the states that save it, holding no more room than its text needs.
    path.trim();
    uint64_t size = kClipOverhead + path.capacity();
    if (!budget.hold(size)) {
      stopDrawing();
    } else {
      gs.clip = std::shared_ptr<const Path>(new Path(std::move(path)), ClipRelease{&budget, size});
      gs.clipID = ++clipN;
      Rect cut = gs.clipBox ? gs.clipBox->intersection(bounds) : bounds;
      gs.clipBox = cut.null ? Rect{0, 0, 0, 0, false} : cut;
    }
  }
  path = Path();
}

void PDFToSVG::clipNext() { pendingClip = true; }

}  // namespace vd::files
