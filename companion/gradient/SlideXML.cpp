#include "companion/gradient/SlideXML.h"

#include "common/Numbers.h"
#include "companion/gradient/Format.h"

#include <cmath>
#include <optional>

namespace vd::companion::GradTemplate {

namespace {

constexpr double kPercent = 100000;        // DrawingML's 100%
constexpr double kAngleUnits = 60000;      // per degree
constexpr double kFullTurn = 21600000;
constexpr double kOpaque = 0.99999;        // at or above: no alpha element
constexpr long long kMargin = 127000, kColumnPitch = 736600, kRowPitch = 812800;   // EMU
constexpr int kColumns = 12, kRows = 6;

// The integer nearest to x (halves away from zero) as plain decimal text.
std::string integer(double x) { return formatTrimmed(std::round(x), 0); }

std::string escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + std::string(value) + "\"";
}

// The numbers a swatch writes besides its stops (whose values are limited to 0…1), or none when
// the swatch holds a value that is not finite.
struct Written {
  double angle = 0;
  double fillLeft = 0, fillTop = 0;
  double tile[4] = {};
};

std::optional<Written> writable(const Item& item) {
  const double own[] = {item.fx, item.fy, item.angle * kAngleUnits, item.tile.l * kPercent,
                        item.tile.t * kPercent, item.tile.r * kPercent, item.tile.b * kPercent};
  for (double v : own)
    if (!std::isfinite(v)) return std::nullopt;
  Written w;
  w.angle = std::fmod(std::round(item.angle * kAngleUnits), kFullTurn);
  if (w.angle < 0) w.angle += kFullTurn;
  w.fillLeft = std::round(clamp(item.fx) * kPercent);
  w.fillTop = std::round(clamp(item.fy) * kPercent);
  const double insets[4] = {item.tile.l, item.tile.t, item.tile.r, item.tile.b};
  for (int k = 0; k < 4; ++k) w.tile[k] = std::round(insets[k] * kPercent);
  return w;
}

void writeStops(std::string& out, const std::vector<Stop>& stops) {
  out += "<a:gsLst>";
  for (const Stop& stop : pad(stops)) {
    out += "<a:gs" + attr("pos", integer(clamp(stop.pos) * kPercent)) + ">";
    out += "<a:srgbClr" + attr("val", hex(stop.rgb)) + ">";
    if (double alpha = clamp(stop.alpha); alpha < kOpaque)
      out += "<a:alpha" + attr("val", integer(alpha * kPercent)) + "/>";
    out += "</a:srgbClr></a:gs>";
  }
  out += "</a:gsLst>";
}

void writeShape(std::string& out, const Item& item, const Written& w, long long m) {
  out += "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", formatInt(m + 2)) + attr("name", escaped(item.name)) +
         "/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>";
  out += "<a:off" + attr("x", formatInt(kMargin + (m % kColumns) * kColumnPitch)) +
         attr("y", formatInt(kMargin + ((m / kColumns) % kRows) * kRowPitch)) + "/>";
  out += "<a:ext cx=\"635000\" cy=\"635000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
  out += "<a:gradFill rotWithShape=\"1\">";
  writeStops(out, item.stops);
  if (item.path == "linear") {
    out += "<a:lin" + attr("ang", integer(w.angle)) + attr("scaled", "0") + "/>";
  } else {
    bool known = item.path == "circle" || item.path == "rect" || item.path == "shape";
    out += "<a:path" + attr("path", known ? item.path : "circle") + ">";
    out += "<a:fillToRect" + attr("l", integer(w.fillLeft)) + attr("t", integer(w.fillTop)) +
           attr("r", integer(kPercent - w.fillLeft)) + attr("b", integer(kPercent - w.fillTop)) + "/></a:path>";
  }
  out += "<a:tileRect";
  const char* sides[4] = {"l", "t", "r", "b"};
  for (int k = 0; k < 4; ++k)
    if (w.tile[k] != 0) out += attr(sides[k], integer(w.tile[k]));
  out += "/></a:gradFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
}

}  // namespace

std::string slideXML(const std::vector<Item>& items) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
      " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
      "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr/>";
  long long m = 0;
  for (const Item& item : items) {
    if (auto w = writable(item)) writeShape(out, item, *w, m++);
  }
  out += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  return out;
}

}  // namespace vd::companion::GradTemplate
