/*
 * Turns a block of text lines into the data of one SVG path. Each line is laid out on its own,
 * aligned within the block's width and added glyph by glyph to a shared path. The budget is
 * charged along the way, so items drawn with the same budget are limited together.
 */
#include "document/services/fonts/FontRequest.h"
#include "document/services/fonts/Fonts.h"
#include "document/services/fonts/GlyphPath.h"
#include "document/services/fonts/LineLayout.h"

namespace vd::files::Fonts {

namespace {

// The array is used only if all its entries are strings; otherwise the single string under "s" is
// the one line. An empty array gives no lines at all.
std::vector<std::string> blockLines(const Json& item) {
  if (const Json* lines = jsonArray(item, "lines")) {
    std::vector<std::string> out;
    bool allText = true;
    for (const auto& line : *lines) {
      if (!line.is_string()) {
        allText = false;
        break;
      }
      out.push_back(line.get<std::string>());
    }
    if (allText) return out;
  }
  return {jsonString(item, "s").value_or("")};
}

}  // namespace

std::string outline(const Json& item, OutlineBudget& budget) {
  FontRequest r = FontRequest::read(item);
  double lead = finiteNumber(item, "lead", 1.2);
  double w0 = finiteNumber(item, "w0", 0);
  double hs = finiteNumber(item, "hs", 1);
  std::string align = jsonString(item, "align").value_or("auto");
  auto font = ctFont(r.ps, r.family, r.weight, r.italic, r.size);
  if (!font) return "";

  double asc = font->ascent(), desc = font->descent();
  double kern = r.track * r.size / 1000;
  double lineH = lead * r.size;
  // Half the spare line height goes above the text: with line height 12, ascent 8 and descent 2,
  // top is 1 and the baselines fall at 9, 21 and so on. It turns negative when the font is taller
  // than the line.
  double top = (lineH - (asc + desc)) / 2;
  Path path;
  auto lines = blockLines(item);
  for (size_t i = 0; i < lines.size(); ++i) {
    // An empty line draws nothing but still counts in i, so the lines below keep their place.
    if (lines[i].empty()) continue;
    std::u16string text = utf16(lines[i]);
    cutLine(text);
    if (text.size() > budget.units || path.size() >= budget.elements) break;
    budget.units -= text.size();
    bool toLeft = rtl(lines[i], r.dir);
    TextStyle style{*font, kern != 0 ? std::optional<double>(kern) : std::nullopt, 0};
    LaidLine line = layOut({TextPiece{std::move(text), style}}, toLeft);

    std::string lineAlign = align == "auto" ? (toLeft ? "right" : "left") : align;
    double width = line.width * hs;
    // Uses the width after horizontal scaling: a width of 60 in a w0 of 100 starts at 40 for right
    // and 20 for center.
    double xoff = lineAlign == "right" ? w0 - width : lineAlign == "center" ? (w0 - width) / 2 : 0;
    double baseline = double(i) * lineH + top + asc;
    for (const auto& g : line.glyphs) {
      if (g.blank) continue;
      if (path.size() >= budget.elements) break;
      double scale = g.size / g.face->unitsPerEm();
      // The negative vertical scale flips the font's upward y axis to SVG's downward one; hs
      // stretches only horizontally.
      path.addGlyph(*g.face, g.glyph, Affine{hs * scale, 0, 0, -scale, g.x * hs + xoff, baseline - g.y});
    }
  }
  // The last glyph may overshoot the limit, so the charge is capped at what is left.
  budget.elements -= std::min(budget.elements, path.size());
  return svgD(path);
}

std::string outline(const Json& item) {
  OutlineBudget budget;
  return outline(item, budget);
}

}  // namespace vd::files::Fonts
