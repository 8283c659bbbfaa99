#include "document/pdf/PDFToSVG.h"

namespace vd::files {

void PDFToSVG::registerOperators(OperatorTable& t) {
  // Graphics state, XObjects, inline images and marked content.
  t.set("q", [](PdfScanner&, void* i) { me(i)->saveState(); });
  t.set("Q", [](PdfScanner&, void* i) { me(i)->restoreState(); });
  t.set("cm", [](PdfScanner& s, void* i) { me(i)->concat(s); });
  t.set("w", [](PdfScanner& s, void* i) { me(i)->lineWidth(s); });
  t.set("gs", [](PdfScanner& s, void* i) { me(i)->extGState(s); });
  t.set("Do", [](PdfScanner& s, void* i) { me(i)->drawXObject(s); });
  t.set("BI", [](PdfScanner&, void* i) { me(i)->inlineImage(); });
  t.set("BDC", [](PdfScanner& s, void* i) { me(i)->beginMarked(s); });
  t.set("BMC", [](PdfScanner&, void* i) { me(i)->beginMarkedPlain(); });
  t.set("EMC", [](PdfScanner&, void* i) { me(i)->endMarked(); });

  // Path construction, painting and clipping.
  t.set("m", [](PdfScanner& s, void* i) { me(i)->moveTo(s); });
  t.set("l", [](PdfScanner& s, void* i) { me(i)->lineTo(s); });
  t.set("c", [](PdfScanner& s, void* i) { me(i)->curveTo(s); });
  t.set("v", [](PdfScanner& s, void* i) { me(i)->curveFromCurrent(s); });
  t.set("y", [](PdfScanner& s, void* i) { me(i)->curveToEnd(s); });
  t.set("h", [](PdfScanner&, void* i) { me(i)->closeSub(); });
  t.set("re", [](PdfScanner& s, void* i) { me(i)->rectangle(s); });
  t.set("f", [](PdfScanner&, void* i) { me(i)->paint(true, false, false); });
  t.set("F", [](PdfScanner&, void* i) { me(i)->paint(true, false, false); });
  t.set("f*", [](PdfScanner&, void* i) { me(i)->paint(true, false, true); });
  t.set("S", [](PdfScanner&, void* i) { me(i)->paint(false, true, false); });
  t.set("s", [](PdfScanner&, void* i) {
    me(i)->closeSub();
    me(i)->paint(false, true, false);
  });
  t.set("B", [](PdfScanner&, void* i) { me(i)->paint(true, true, false); });
  t.set("B*", [](PdfScanner&, void* i) { me(i)->paint(true, true, true); });
  t.set("b", [](PdfScanner&, void* i) {
    me(i)->closeSub();
    me(i)->paint(true, true, false);
  });
  t.set("b*", [](PdfScanner&, void* i) {
    me(i)->closeSub();
    me(i)->paint(true, true, true);
  });
  t.set("n", [](PdfScanner&, void* i) { me(i)->finishPath(); });
  t.set("W", [](PdfScanner&, void* i) { me(i)->clipNext(); });
  t.set("W*", [](PdfScanner&, void* i) { me(i)->clipNext(); });

  // Colours and shadings.
  t.set("g", [](PdfScanner& s, void* i) { me(i)->setGray(s, false); });
  t.set("G", [](PdfScanner& s, void* i) { me(i)->setGray(s, true); });
  t.set("rg", [](PdfScanner& s, void* i) { me(i)->setRGB(s, false); });
  t.set("RG", [](PdfScanner& s, void* i) { me(i)->setRGB(s, true); });
  t.set("k", [](PdfScanner& s, void* i) { me(i)->setCMYK(s, false); });
  t.set("K", [](PdfScanner& s, void* i) { me(i)->setCMYK(s, true); });
  t.set("cs", [](PdfScanner& s, void* i) { me(i)->setColourSpace(s, false); });
  t.set("CS", [](PdfScanner& s, void* i) { me(i)->setColourSpace(s, true); });
  t.set("sc", [](PdfScanner& s, void* i) { me(i)->setColour(s, false); });
  t.set("scn", [](PdfScanner& s, void* i) { me(i)->setColour(s, false); });
  t.set("SC", [](PdfScanner& s, void* i) { me(i)->setColour(s, true); });
  t.set("SCN", [](PdfScanner& s, void* i) { me(i)->setColour(s, true); });
  t.set("sh", [](PdfScanner& s, void* i) { me(i)->shade(s); });

  registerTextOperators(t);
}

}  // namespace vd::files
