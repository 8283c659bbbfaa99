// The colour operators g, G, rg, RG, k, K, cs, CS, sc, scn, SC and SCN. Each sets the fill
// (lower case) or the stroke (upper case) and leaves the other paint alone.
#include "document/pdf/Color.h"
#include "document/pdf/PDFToSVG.h"

namespace vd::files {

namespace {

struct Paint {
  CSpace& space;
  std::optional<std::string>& colour;
  std::optional<std::string>& grad;
};

Paint paintOf(PDFToSVG::GS& gs, bool stroke) {
  if (stroke) return {gs.strokeCS, gs.stroke, gs.strokeGrad};
  return {gs.fillCS, gs.fill, gs.fillGrad};
}

// g, G, rg, RG, k and K: a device space and the colour of as many operands as it has components.
void setDevice(PDFToSVG& converter, PdfScanner& scanner, bool stroke, const CSpace& space) {
  Paint p = paintOf(converter.gs, stroke);
  p.space = space;
  p.grad.reset();
  p.colour = converter.hex(space, PDFToSVG::nums(scanner, int(space.n())));
}

}  // namespace

std::optional<std::string> PDFToSVG::hex(const CSpace& space, const std::vector<double>& comps) {
  return colorText(space, comps, colorCache);
}

void PDFToSVG::setGray(PdfScanner& scanner, bool stroke) { setDevice(*this, scanner, stroke, CSpace::gray()); }

void PDFToSVG::setRGB(PdfScanner& scanner, bool stroke) { setDevice(*this, scanner, stroke, CSpace::rgb()); }

void PDFToSVG::setCMYK(PdfScanner& scanner, bool stroke) { setDevice(*this, scanner, stroke, CSpace::cmyk()); }

void PDFToSVG::setColourSpace(PdfScanner& scanner, bool stroke) {
  std::optional<std::string> spaceName = scanner.popName();
  if (!spaceName) return;
  Paint p = paintOf(gs, stroke);
  p.space = spaceNamed(*spaceName, scanner, 0);
  scanner.budget().operations -= p.space.weight();
  p.grad.reset();
  p.colour = hex(p.space, p.space.initial());
}

void PDFToSVG::setColour(PdfScanner& scanner, bool stroke) {
  std::vector<PdfObject> operands = popAll(scanner);
  Paint p = paintOf(gs, stroke);
  if (p.space.kind() != CSpace::Kind::pattern) {
    std::vector<double> comps;
    for (const PdfObject& operand : operands)
      if (auto v = number(operand)) comps.push_back(*v);
    scanner.budget().operations -= p.space.weight();
    p.colour = hex(p.space, comps);
    p.grad.reset();
    return;
  }

  // Only shading patterns paint; every pattern also leaves a mid grey for what cannot show it.
  p.colour = "#808080";
  p.grad.reset();
  std::optional<std::string> patternName = operands.empty() ? std::nullopt : name(operands.back());
  std::optional<PdfObject> pattern = patternName ? resource(scanner, "Pattern", *patternName) : std::nullopt;
  PdfObject dict = pattern ? pattern->dictionary() : PdfObject();
  if (dict.isNull() || dict.get("PatternType").integer() != 2) return;
  PdfObject shading = dict.get("Shading").dictionary();
  if (shading.isNull()) return;
  Affine space = matrix(dict.get("Matrix")).value_or(Affine::identity());
  p.grad = gradient(shading, scanner, space.then(gs.base));
}

}  // namespace vd::files
