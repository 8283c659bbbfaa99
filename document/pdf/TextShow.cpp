#include "document/pdf/PDFFont.h"
#include "document/pdf/PDFToSVG.h"
#include "document/pdf/TextSVG.h"

#include <cmath>

namespace vd::files {
namespace {

// Gaps along the baseline wider than this share of the size read as a space between words. TeX
// shrinks the spaces of justified lines to about 0.2 em and sets dot leaders 0.17 em apart: at
// 0.22, 6 % of the words of fontconfig's manual and half of those of libtasn1's contents pages
// run together where pdftotext splits them; at 0.15 none do.
constexpr double kWordGap = 0.15;
// A glyph farther than this share of its size from the run's end starts a new run.
constexpr double kJoinDistance = 0.9;
constexpr double kSameAngle = 0.01;
constexpr double kSameSize = 0.01;
// How far a glyph drawn leftward may reach past the run's left edge (kerning), and how far left
// of that edge a number or word inside right-to-left text may begin, as shares of the size.
constexpr double kOverlap = 0.2;
constexpr double kForwardReach = 8;
// A glyph whose advance is below this share of the size is a mark set over its base.
constexpr double kMarkAdvance = 0.01;

// T(tx, 0) x m: the matrix moved along its own x axis.
void advance(Affine& m, double tx) {
  m.e += tx * m.a;
  m.f += tx * m.b;
}

bool endsWithSpace(const std::vector<std::string>& items) {
  return !items.empty() && !items.back().empty() && items.back().back() == ' ';
}

// One glyph about to join a run: its page-space origin and end, size and baseline direction.
struct Glyph {
  Point start;
  Point end;
  double size;
  double cos;
  double sin;
  const std::string& text;

  // Distance from `from` to `to` along the baseline.
  double along(Point from, Point to) const { return (to.x - from.x) * cos + (to.y - from.y) * sin; }
  // Whether the glyph ends at `edge` or a word gap before it, drawn leftward.
  bool endsAt(Point edge) const {
    return along(end, edge) > -kOverlap * size && std::hypot(edge.x - end.x, edge.y - end.y) < kJoinDistance * size;
  }
  bool isMark() const { return std::hypot(end.x - start.x, end.y - start.y) < kMarkAdvance * size; }
};

// Appends the glyph to the run, with a " " item first when the gap before it is a word gap.
void append(TextRun& r, const Glyph& g, double gap) {
  if (gap > kWordGap * g.size && !endsWithSpace(r.items) && g.text != " ") r.items.emplace_back(" ");
  r.items.push_back(g.text);
  r.end = g.end;
  ++r.glyphs;
}

// Joins the glyph to a run drawn leftward; false when it belongs to another run.
bool joinLeftward(TextRun& r, const Glyph& g) {
  // A number or a Latin word inside the right-to-left text goes on left to right from its first
  // glyph, which joined the run leftward or as below.
  bool continues = g.along(r.end, g.start) > -kOverlap * g.size &&
                   std::hypot(g.start.x - r.end.x, g.start.y - r.end.y) < kJoinDistance * g.size;
  if (continues && (r.forward || (isLeftToRightItem(r.items.back()) && isLeftToRightItem(g.text)))) {
    append(r, g, g.along(r.end, g.start));
    r.forward = true;
    return true;
  }
  if (g.endsAt(r.head)) {
    append(r, g, g.along(g.end, r.head));
    r.head = g.start;
    r.forward = false;
    return true;
  }
  if (g.isMark() && std::hypot(g.start.x - r.head.x, g.start.y - r.head.y) < kJoinDistance * g.size) {
    r.items.push_back(g.text);
    ++r.glyphs;
    return true;
  }
  // The first glyph of a number or a Latin word too long to end at the run's edge: it begins to
  // the left of the run, on its baseline, and the run goes on leftward from where it begins.
  double reach = g.along(g.start, r.head);
  double across = (g.start.y - r.head.y) * g.cos - (g.start.x - r.head.x) * g.sin;
  if (!r.forward && isLeftToRightItem(g.text) && reach > 0 && reach < kForwardReach * g.size &&
      std::fabs(across) < kOverlap * g.size) {
    append(r, g, 0);
    r.head = g.start;
    r.forward = true;
    return true;
  }
  return false;
}

// Joins the glyph to a run drawn left to right; a second glyph drawn leftward of the first makes
// the run leftward. False when the glyph belongs to another run.
bool joinRun(TextRun& r, const Glyph& g) {
  if (r.leftward) return joinLeftward(r, g);
  if (r.glyphs == 1 && g.along(r.start, g.start) < -kOverlap * g.size && g.endsAt(r.start)) {
    r.leftward = true;
    r.head = r.start;
    r.right = r.end;
    return joinLeftward(r, g);
  }
  if (std::hypot(g.start.x - r.end.x, g.start.y - r.end.y) >= kJoinDistance * g.size) return false;
  append(r, g, g.along(r.end, g.start));
  return true;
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

    std::string glyph = f->codeText(code);

    if (pendingRun) {
      TextRun& r = *pendingRun;
      bool sameSize = size <= 1 ? std::fabs(r.size - size) < kSameSize : std::fabs(r.size - size) < kSameSize * size;
      bool sameStyle = r.font == f && sameSize && r.fill == colour && std::fabs(r.angle - angle) < kSameAngle;
      if (sameStyle && joinRun(r, Glyph{start, end, size, cosAngle, sinAngle, glyph})) continue;
      flushText();
    }
    TextRun r;
    r.items.push_back(std::move(glyph));
    r.glyphs = 1;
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
