/*
 * Lays out one line of text and answers with JSON giving the font's ascent and descent, the line
 * width and each kept glyph's advance, position and outline. The request picks the font and
 * direction, the text becomes styled pieces, and the laid-out glyphs become records sorted by x.
 * Outlines are gathered before any writing, so that the writer's initial size can be estimated
 * from them.
 */
#include "common/JsonWriter.h"
#include "common/Text.h"
#include "document/korvel/KorvelShape.h"
#include "document/services/fonts/FontRequest.h"
#include "document/services/fonts/Fonts.h"
#include "document/services/fonts/GlyphOutlines.h"
#include "document/services/fonts/LineLayout.h"

#include <algorithm>

namespace vd::files::Fonts {

namespace {

// Tab, space and no-break space.
bool spaceAt(const std::u16string& text, uint32_t index) {
  // An index past the end of the text counts as no space.
  if (index >= text.size()) return false;
  char16_t c = text[index];
  return c == u'\t' || c == u' ' || c == u'\u00A0';
}

}  // namespace

std::string shape(const Json& request, bool korvel) {
  FontRequest r = FontRequest::read(request);
  std::string s = replaceAll(jsonString(request, "s").value_or(""), "\n", " ");
  auto font = ctFont(r.ps, r.family, r.weight, r.italic, r.size);
  if (!font) return R"({"asc":0,"desc":0,"glyphs":[],"ok":true,"w":0})";
  // Tracking is in thousandths of the size: 50 at size 12 adds 0.6.
  double amount = r.size * r.track / 1000;
  // Direction is judged on the whole string, before cutLine changes the UTF-16 copy.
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

  // Sharing ownership of the outline keeps its path text alive until it is written.
  struct Record {
    double x, y, advance;
    std::shared_ptr<const GlyphOutline> outline;  // none for a blank
    bool space;
  };
  std::vector<Record> records;
  records.reserve(line.glyphs.size());
  size_t pathBytes = 0;
  OutlineBudget budget;
  for (const auto& g : line.glyphs) {
    auto outline = g.blank ? nullptr : glyphOutline(*g.face, g.size, g.glyph);
    const size_t elements = outline ? outline->elements : 0;
    // The first glyph that does not fit ends the list, in layout order and before the sort; the
    // reported width is still that of the whole line.
    if (elements > budget.elements) break;
    budget.elements -= elements;
    pathBytes += outline ? outline->d.size() : 0;
    // Down is positive; an unshifted glyph gets 0 rather than -0.
    records.push_back(Record{g.x, g.y == 0 ? 0.0 : -g.y, g.advance, std::move(outline),
                             korvel && spaceAt(line.text, g.index)});
  }
  // Glyphs at the same x keep their layout order because the sort is stable.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.x < b.x; });

  // Keys in the order of their names, as every other answer writes them.
  JsonWriter out(128 + pathBytes + records.size() * 96);
  out.beginObject().key("asc").number(font->ascent()).key("desc").number(font->descent()).key("glyphs").beginArray();
  for (const auto& record : records) {
    out.beginObject().key("a").number(record.advance).key("d");
    if (record.outline) {
      out.raw(record.outline->d);
    } else {
      out.string("");
    }
    // This key is written only for korvel requests, between "d" and "x" to keep the order of
    // names.
    if (korvel) out.key("sp").boolean(record.space);
    out.key("x").number(record.x).key("y").number(record.y).endObject();
  }
  out.endArray().key("ok").boolean(true).key("w").number(line.width).endObject();
  return out.take();
}

}  // namespace vd::files::Fonts
