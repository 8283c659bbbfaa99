#include "common/Text.h"
#include "document/korvel/KorvelShape.h"
#include "document/services/fonts/FontRequest.h"
#include "document/services/fonts/Fonts.h"
#include "document/services/fonts/GlyphPath.h"
#include "document/services/fonts/LineLayout.h"

#include <algorithm>

namespace vd::files::Fonts {

namespace {

// Tab, space and no-break space.
bool spaceAt(const std::u16string& text, uint32_t index) {
  if (index >= text.size()) return false;
  char16_t c = text[index];
  return c == u'\t' || c == u' ' || c == u'\u00A0';
}

}  // namespace

Json shape(const Json& request, bool korvel) {
  FontRequest r = FontRequest::read(request);
  std::string s = replaceAll(jsonString(request, "s").value_or(""), "\n", " ");
  auto font = ctFont(r.ps, r.family, r.weight, r.italic, r.size);
  if (!font) return {{"ok", true}, {"w", 0}, {"asc", 0}, {"desc", 0}, {"glyphs", Json::array()}};
  double amount = r.size * r.track / 1000;
  bool toLeft = rtl(s, r.dir);

  std::u16string text = utf16(s);
  cutLine(text);
  std::vector<TextPiece> pieces;
  if (korvel) {
    pieces = korvelPieces(request, r, *font, amount, text);
  } else {
    pieces.push_back(TextPiece{std::move(text), TextStyle{*font, amount != 0 ? std::optional<double>(amount) : std::nullopt, 0}});
  }
  LaidLine line = layOut(pieces, toLeft);

  struct Record {
    double x;
    Json json;
  };
  std::vector<Record> records;
  records.reserve(line.glyphs.size());
  OutlineBudget budget;
  for (const auto& g : line.glyphs) {
    Path path;
    if (!g.blank) {
      double scale = g.size / g.face->unitsPerEm();
      path.addGlyph(*g.face, g.glyph, Affine{scale, 0, 0, -scale, 0, 0});
    }
    if (path.size() > budget.elements) break;
    budget.elements -= path.size();
    // Down is positive; an unshifted glyph gets 0 rather than -0.
    Json record = {{"x", g.x}, {"y", g.y == 0 ? 0.0 : -g.y}, {"a", g.advance}, {"d", svgD(path)}};
    if (korvel) record["sp"] = spaceAt(line.text, g.index);
    records.push_back(Record{g.x, std::move(record)});
  }
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.x < b.x; });
  Json glyphs = Json::array();
  for (auto& record : records) glyphs.push_back(std::move(record.json));
  return {{"ok", true}, {"w", line.width}, {"asc", font->ascent()}, {"desc", font->descent()},
          {"glyphs", std::move(glyphs)}};
}

}  // namespace vd::files::Fonts
