#include "document/pdf/PDFToSVG.h"

// Colour operators until colour spaces are read: every colour keeps the state's default.
namespace vd::files {

void PDFToSVG::setGray(PdfScanner&, bool) {}
void PDFToSVG::setRGB(PdfScanner&, bool) {}
void PDFToSVG::setCMYK(PdfScanner&, bool) {}
void PDFToSVG::setColourSpace(PdfScanner&, bool) {}
void PDFToSVG::setColour(PdfScanner&, bool) {}
void PDFToSVG::shade(PdfScanner&) {}

}  // namespace vd::files
