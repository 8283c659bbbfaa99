#include "document/pdf/PDFToSVG.h"

#include <utility>

namespace vd::files {
namespace {

// Forms drawn inside forms; a Do met this deep is dropped, which also ends a form that draws itself.
constexpr int kMaxFormDepth = 12;

}  // namespace

void PDFToSVG::drawXObject(PdfScanner& scanner) {
  auto objectName = scanner.popName();
  if (!objectName) return;
  auto object = resource(scanner, "XObject", *objectName);
  if (!object || !object->isStream()) return;
  auto subtype = object->get("Subtype").name();
  if (subtype == "Image") {
    if (hiddenDepth == 0) ++images;
    return;
  }
  if (subtype != "Form" || depth >= kMaxFormDepth) return;

  if (!saveState()) {
    restoreState();
    return;
  }
  if (auto m = matrix(object->get("Matrix"))) gs.ctm = m->then(gs.ctm);
  gs.base = gs.ctm;

  // Without resources of its own, every lookup of the form falls through to the invoking content.
  PdfObject resources = object->get("Resources");
  if (!resources.isDictionary()) resources = object->dictionary();
  ContentStream form({*object}, resources, &scanner.content());
  PdfScanner inner(table, form, this, scanner.budget(), true);

  Path invoking = std::exchange(path, Path());
  uint64_t invokingHeld = std::exchange(pathHeld, 0);
  ++depth;
  inner.scan();
  --depth;
  releasePath();
  path = std::move(invoking);
  pathHeld = invokingHeld;
  restoreState();
}

void PDFToSVG::inlineImage() {
  if (hiddenDepth == 0) ++images;
}

}  // namespace vd::files
