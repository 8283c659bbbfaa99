// Axial and radial shadings as SVG gradients, and the sh operator that fills the clip with one.
#include <cmath>
#include <string>
#include <vector>

#include "document/pdf/GradientStops.h"
#include "document/pdf/PDFToSVG.h"

namespace vd::files {

namespace {

std::string attr(std::string_view key, const std::string& value) {
  return " " + std::string(key) + "=\"" + value + "\"";
}

std::string stopsText(const std::vector<GradStop>& stops) {
  std::string text;
  for (const GradStop& s : stops) {
    std::string colour = rgbText(s.rgb[0] / 255.0, s.rgb[1] / 255.0, s.rgb[2] / 255.0);
    text += "<stop" + attr("offset", PDFToSVG::num(s.offset)) + attr("stop-color", colour) + "/>";
  }
  return text;
}

}  // namespace

std::optional<std::string> PDFToSVG::gradient(const PdfObject& shading, PdfScanner& scanner,
                                              const Affine& space) {
  int64_t type = shading.get("ShadingType").integer().value_or(0);
  if (type != 2 && type != 3) return std::nullopt;
  std::vector<double> coords = shading.get("Coords").numbers();
  if (coords.size() < (type == 2 ? 4u : 6u)) return std::nullopt;

  PdfObject spaceObject = shading.get("ColorSpace");
  CSpace cs = spaceObject.isNull() ? CSpace::rgb() : spaceFrom(spaceObject, scanner, 0);
  PdfObject fnObject = shading.get("Function");
  std::optional<PDFFunc> fn = fnObject.isNull() ? std::nullopt : PDFFunc::from(fnObject, scanner.budget());
  if (!fn) return std::nullopt;
  PdfObject domain = shading.get("Domain");
  double t0 = domain.at(0).number().value_or(0), t1 = domain.at(1).number().value_or(1);

  // Every sample runs the function and the space's tint transforms.
  scanner.budget().operations -= 33 * (fn->weight() + cs.weight());
  std::vector<GradStop> stops = sampleStops(*fn, cs, t0, t1, colorCache);
  thinStops(stops);

  const Affine m = space.then(flip);
  std::string id = "g" + std::to_string(++gradN);
  std::string element;
  if (type == 2) {
    Point p1 = m.apply({coords[0], coords[1]}), p2 = m.apply({coords[2], coords[3]});
    element = "<linearGradient" + attr("id", id) + attr("gradientUnits", "userSpaceOnUse") + attr("x1", num(p1.x)) +
              attr("y1", num(p1.y)) + attr("x2", num(p2.x)) + attr("y2", num(p2.y)) + ">" + stopsText(stops) +
              "</linearGradient>";
  } else {
    // Only the end circle is kept.
    Point centre = m.apply({coords[3], coords[4]});
    double r = coords[5] * std::sqrt(std::fabs(m.determinant()));
    element = "<radialGradient" + attr("id", id) + attr("gradientUnits", "userSpaceOnUse") +
              attr("cx", num(centre.x)) + attr("cy", num(centre.y)) + attr("r", num(r)) + ">" +
              stopsText(stops) + "</radialGradient>";
  }
  if (!append(defs, std::move(element))) return std::nullopt;
  return id;
}

void PDFToSVG::shade(PdfScanner& scanner) {
  std::optional<std::string> shadingName = scanner.popName();
  if (!shadingName || hiddenDepth > 0) return;
  std::optional<PdfObject> shading = resource(scanner, "Shading", *shadingName);
  PdfObject dict = shading ? shading->dictionary() : PdfObject();
  if (dict.isNull()) return;
  // A shading is drawn only inside a clip, whose path becomes the filled shape.
  if (!gs.clip || gs.clip->empty()) return;
  std::optional<std::string> id = gradient(dict, scanner, gs.ctm);
  if (!id) return;
  std::string element = "<path" + attr("d", gs.clip->data()) + attr("fill", "url(#" + *id + ")");
  if (gs.ca < 1) element += attr("fill-opacity", num(gs.ca));
  if (append(out, element + "/>")) ++paths;
}

}  // namespace vd::files
