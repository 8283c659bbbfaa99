#include "document/pdf/PDFFont.h"
#include "document/pdf/PDFToSVG.h"

#include <cmath>
#include <limits>

namespace vd::files {
namespace {

Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

// A rendering mode from any number; values beyond the integers read as mode 0 (fill).
int64_t renderingMode(double n) {
  if (!std::isfinite(n) || std::fabs(n) >= 9.2e18) return 0;
  return static_cast<int64_t>(n);
}

void moveLine(PDFToSVG& c, double tx, double ty) {
  c.tlm = translation(tx, ty).then(c.tlm);
  c.tm = c.tlm;
}

std::optional<std::string> popString(PdfScanner& s) {
  auto top = s.popObject();
  return top ? top->string() : std::nullopt;
}

}  // namespace

std::shared_ptr<const PDFFont> PDFToSVG::font(PdfScanner& scanner, std::string_view fontName) {
  auto dict = resource(scanner, "Font", fontName);
  if (!dict || !dict->isDictionary()) return nullptr;
  // An indirect dictionary is known by its object number; a direct one (written inside the
  // resources) by where the document holds it, so repeated Tf of either reuse one font.
  auto key = dict->identity();
  if (key) {
    auto cached = fontCache.find(*key);
    if (cached != fontCache.end()) return cached->second;
  } else if (const void* address = dict->address()) {
    auto cached = directFontCache.find(address);
    if (cached != directFontCache.end()) return cached->second;
  }
  auto made = PDFFont::make(*dict, budget, programEncodings.get());
  if (key) {
    fontCache.emplace(*key, made);
  } else if (const void* address = dict->address()) {
    directFontCache.emplace(address, made);
  }
  return made;
}

void PDFToSVG::nextLine() { moveLine(*this, 0, -gs.tl); }

void PDFToSVG::registerTextOperators(OperatorTable& t) {
  t.set("BT", [](PdfScanner&, void* i) {
    me(i)->tm = Affine::identity();
    me(i)->tlm = Affine::identity();
  });
  t.set("ET", [](PdfScanner&, void* i) { me(i)->flushText(); });
  t.set("Tf", [](PdfScanner& s, void* i) {
    double size = s.popNumber().value_or(0);
    auto fontName = s.popName();
    if (!fontName) return;
    me(i)->gs.tSize = size;
    me(i)->gs.tFont = me(i)->font(s, *fontName);
  });
  t.set("Tc", [](PdfScanner& s, void* i) { me(i)->gs.tc = nums<1>(s)[0]; });
  t.set("Tw", [](PdfScanner& s, void* i) { me(i)->gs.tw = nums<1>(s)[0]; });
  t.set("Tz", [](PdfScanner& s, void* i) { me(i)->gs.tz = nums<1>(s)[0] / 100; });
  t.set("TL", [](PdfScanner& s, void* i) { me(i)->gs.tl = nums<1>(s)[0]; });
  t.set("Ts", [](PdfScanner& s, void* i) { me(i)->gs.rise = nums<1>(s)[0]; });
  t.set("Tr", [](PdfScanner& s, void* i) { me(i)->gs.tr = renderingMode(nums<1>(s)[0]); });
  t.set("Td", [](PdfScanner& s, void* i) {
    auto [tx, ty] = nums<2>(s);
    moveLine(*me(i), tx, ty);
  });
  t.set("TD", [](PdfScanner& s, void* i) {
    auto [tx, ty] = nums<2>(s);
    me(i)->gs.tl = -ty;
    moveLine(*me(i), tx, ty);
  });
  t.set("Tm", [](PdfScanner& s, void* i) {
    auto m = nums<6>(s);
    me(i)->tlm = me(i)->tm = Affine{m[0], m[1], m[2], m[3], m[4], m[5]};
  });
  t.set("T*", [](PdfScanner&, void* i) { me(i)->nextLine(); });
  t.set("Tj", [](PdfScanner& s, void* i) {
    if (auto bytes = popString(s)) me(i)->show(*bytes);
  });
  t.set("'", [](PdfScanner& s, void* i) {
    auto bytes = popString(s);
    me(i)->nextLine();
    if (bytes) me(i)->show(*bytes);
  });
  t.set("\"", [](PdfScanner& s, void* i) {
    auto bytes = popString(s);
    auto [aw, ac] = nums<2>(s);
    me(i)->gs.tw = aw;
    me(i)->gs.tc = ac;
    me(i)->nextLine();
    if (bytes) me(i)->show(*bytes);
  });
  t.set("TJ", [](PdfScanner& s, void* i) {
    auto array = s.popObject();
    if (!array || !array->isArray()) return;
    PDFToSVG& c = *me(i);
    for (const PdfObject& item : array->elements()) {
      if (auto n = item.number()) {
        c.tm = translation(-*n / 1000 * c.gs.tSize * c.gs.tz, 0).then(c.tm);
      } else if (auto bytes = item.string()) {
        c.show(*bytes);
      }
    }
  });
}

}  // namespace vd::files
