#include "document/pdf/PDFFont.h"
#include "document/pdf/PDFToSVG.h"

#include <cmath>

namespace vd::files {
namespace {

// Gaps along the baseline wider than this share of the size read as a space between words.
constexpr double kWordGap = 0.15;
// A glyph farther than this share of its size from the run's end starts a new run.
constexpr double kJoinDistance = 0.9;
constexpr double kSameAngle = 0.01;
constexpr double kSameSize = 0.01;

// T(tx, 0) x m: the matrix moved along its own x axis.
void advance(Affine& m, double tx) {
  m.e += tx * m.a;
  m.f += tx * m.b;
}

bool endsWithSpace(const std::vector<std::string>& items) {
  return !items.empty() && !items.back().empty() && items.back().back() == ' ';
}

}  // namespace

void PDFToSVG::show(std::string_view bytes) {
  const std::shared_ptr<const PDFFont> f = gs.tFont;
  if (!f || bytes.empty()) return;
  const bool visible = gs.tr != 3 && gs.tr != 7 && hiddenDepth == 0;
  const double hScale = gs.tSize * gs.tz;
  const std::string colour = (gs.tr == 1 ? gs.stroke : gs.fill).value_or("#000000");
  const double opacity = gs.tr == 1 ? gs.CA : gs.ca;

  // The text matrix carried to page space; each glyph moves both by its advance, which changes
  // neither the size nor the direction of the glyphs.
  Affine toPage = tm.then(gs.ctm).then(flip);
  const double size = std::hypot(gs.tSize * toPage.c, gs.tSize * toPage.d);
  const double angle = std::atan2(hScale * toPage.b, hScale * toPage.a);
  const double cosAngle = std::cos(angle), sinAngle = std::sin(angle);
  for (size_t i = 0; i < bytes.size();) {
    uint32_t code = static_cast<unsigned char>(bytes[i]);
    bool two = f->twoByte && i + 1 < bytes.size();
    if (two) code = (code << 8) | static_cast<unsigned char>(bytes[i + 1]);
    i += two ? 2 : 1;

    auto width = f->widths.find(code);
    double w = (width != f->widths.end() ? width->second : f->twoByte ? f->dw : 500) / 1000;
    // The origin of the text rendering matrix [hScale 0 0 tSize 0 rise] x toPage.
    Point start = toPage.apply({0, gs.rise});

    double tx = (w * gs.tSize + gs.tc) * gs.tz;
    if (!two && !f->twoByte && code == 32) tx += gs.tw * gs.tz;
    advance(tm, tx);
    advance(toPage, tx);
    if (!visible) continue;
    Point end = toPage.apply({0, gs.rise});

    auto mapped = f->toUni.find(code);
    std::string glyph;
    if (mapped != f->toUni.end() && !mapped->second.empty() && mapped->second != "\xEF\xBF\xBD") {
      glyph = mapped->second;
    } else {
      glyph = f->recover(code);
    }

    if (pendingRun) {
      TextRun& r = *pendingRun;
      double dx = start.x - r.end.x, dy = start.y - r.end.y;
      bool sameSize = size <= 1 ? std::fabs(r.size - size) < kSameSize : std::fabs(r.size - size) < kSameSize * size;
      bool joins = r.font == f && sameSize && r.fill == colour && std::fabs(r.angle - angle) < kSameAngle &&
                   std::hypot(dx, dy) < kJoinDistance * size;
      if (joins) {
        double along = dx * cosAngle + dy * sinAngle;
        if (along > kWordGap * size && !endsWithSpace(r.items) && glyph != " ") r.items.emplace_back(" ");
        r.items.push_back(std::move(glyph));
        r.end = end;
        continue;
      }
      flushText();
    }
    TextRun r;
    r.items.push_back(std::move(glyph));
    r.start = start;
    r.end = end;
    r.size = size;
    r.angle = angle;
    r.font = f;
    r.fill = colour;
    r.alpha = opacity;
    r.track = gs.tSize == 0 ? 0 : gs.tc / gs.tSize * 1000;
    pendingRun = std::move(r);
  }
}

}  // namespace vd::files
