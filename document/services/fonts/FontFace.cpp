/*
 * Opens installed faces with HarfBuzz and shares them through two process-wide maps, one keyed by
 * file and index, the other by PostScript name. A name is first resolved to facts by the catalog
 * and the facts then to an open face, so both routes end at the same object. Both lookups search
 * under the lock, do the slow work without it, then lock again to store the result and return
 * whatever the map holds. HarfBuzz objects are made immutable before they are shared; only the
 * fallback list is filled in later, under its once flag.
 */
#include "document/services/fonts/FontFace.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace vd::files::Fonts {

namespace {

std::mutex cacheLock;  // guards the two maps below, never held while a file is opened

// Callers must hold cacheLock while they use the returned map. It is allocated once and not
// deleted, so threads still running at exit do not meet a destroyed map.
std::map<std::pair<std::string, unsigned>, std::shared_ptr<const FontFace>>& openFaces() {
  static auto* faces = new std::map<std::pair<std::string, unsigned>, std::shared_ptr<const FontFace>>;
  return *faces;
}

// The transparent comparison lets a string_view be searched without building a std::string first.
// The same locking rule applies as for openFaces().
std::map<std::string, std::shared_ptr<const FontFace>, std::less<>>& foundNames() {
  static auto* names = new std::map<std::string, std::shared_ptr<const FontFace>, std::less<>>;
  return *names;
}

// hb-draw callbacks forwarding to an OutlineSink.
void moveTo(hb_draw_funcs_t*, void* sink, hb_draw_state_t*, float x, float y, void*) {
  static_cast<OutlineSink*>(sink)->moveTo(x, y);
}
void lineTo(hb_draw_funcs_t*, void* sink, hb_draw_state_t*, float x, float y, void*) {
  static_cast<OutlineSink*>(sink)->lineTo(x, y);
}
void quadTo(hb_draw_funcs_t*, void* sink, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
  static_cast<OutlineSink*>(sink)->quadTo(cx, cy, x, y);
}
void cubicTo(hb_draw_funcs_t*, void* sink, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
             float y, void*) {
  static_cast<OutlineSink*>(sink)->cubicTo(c1x, c1y, c2x, c2y, x, y);
}
void closePath(hb_draw_funcs_t*, void* sink, hb_draw_state_t*, void*) { static_cast<OutlineSink*>(sink)->close(); }

// Built on first use, which the function-local static makes thread-safe, and frozen because all
// drawing threads share the one table.
hb_draw_funcs_t* drawFuncs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, moveTo, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, lineTo, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quadTo, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubicTo, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, closePath, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

// Takes over the caller's references to both objects, which the destructor releases. The font
// keeps HarfBuzz's default scale, the units per em, so the extents arrive in design units.
FontFace::FontFace(FaceFacts facts, hb_face_t* face, hb_font_t* font)
    : facts_(std::move(facts)), face_(face), font_(font), upem_(hb_face_get_upem(face)) {
  hb_font_extents_t extents{};
  hb_font_get_h_extents(font_, &extents);
  ascender_ = extents.ascender;
  // HarfBuzz gives the descender as a negative number below the baseline, so -200 is stored as
  // 200.
  descender_ = -double(extents.descender);
}

FontFace::~FontFace() {
  hb_font_destroy(font_);
  hb_face_destroy(face_);
}

std::shared_ptr<const FontFace> FontFace::open(const FaceFacts& facts) {
  auto key = std::make_pair(facts.file, facts.index);
  {
    std::lock_guard lock(cacheLock);
    auto found = openFaces().find(key);
    if (found != openFaces().end()) return found->second;
  }
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(facts.file.c_str());
  if (!blob) return nullptr;
  // The low 16 bits select the face in a collection and the high bits a named instance: 0x00020001
  // means face 1, instance 2.
  hb_face_t* face = hb_face_create(blob, facts.index & 0xFFFF);
  // The face holds its own reference to the blob, so this one can be dropped at once.
  hb_blob_destroy(blob);
  // HarfBuzz returns an empty face rather than null for data it cannot parse, so a glyph count of
  // zero is the sign of failure.
  if (hb_face_get_glyph_count(face) == 0) {
    hb_face_destroy(face);
    return nullptr;
  }
  hb_face_make_immutable(face);
  hb_font_t* font = hb_font_create(face);
  // Instances count from 1 in the facts, with 0 for none, but from 0 in HarfBuzz.
  if (unsigned instance = facts.index >> 16) hb_font_set_var_named_instance(font, instance - 1);
  hb_font_make_immutable(font);
  std::shared_ptr<const FontFace> opened(new FontFace(facts, face, font));
  std::lock_guard lock(cacheLock);
  // Two threads may open the same face at once; the first one stored is the one everybody keeps.
  return openFaces().emplace(key, opened).first->second;
}

std::shared_ptr<const FontFace> FontFace::byPostScriptName(std::string_view name) {
  {
    std::lock_guard lock(cacheLock);
    auto found = foundNames().find(name);
    if (found != foundNames().end()) return found->second;
  }
  auto facts = faceByPostScriptName(name);
  if (!facts) return nullptr;
  // open() takes cacheLock itself and std::mutex is not recursive, so the lock must not be held
  // here.
  auto face = open(*facts);
  if (!face) return nullptr;
  std::lock_guard lock(cacheLock);
  return foundNames().emplace(std::string(name), face).first->second;
}

bool FontFace::covers(char32_t scalar) const {
  hb_codepoint_t glyph = 0;
  // Glyph 0 is the missing-glyph shape, so a character mapped to it counts as not covered.
  return hb_font_get_nominal_glyph(font_, scalar, &glyph) && glyph != 0;
}

void FontFace::draw(uint32_t glyph, OutlineSink& sink) const {
  // HarfBuzz 6 names the drawing call hb_font_get_glyph_shape; later versions hb_font_draw_glyph.
  hb_font_get_glyph_shape(font_, glyph, drawFuncs(), &sink);
}

const std::vector<std::shared_ptr<const FontFace>>& FontFace::fallbacks() const {
  // Opening a fallback does not compute that face's own fallbacks, so two faces that list each
  // other cannot recurse or wait on each other here.
  std::call_once(fallbacksOnce_, [this] {
    for (const auto& facts : fallbackOrder(facts_)) {
      // The order may contain this face itself, which would be a useless second try.
      if (facts.file == facts_.file && facts.index == facts_.index) continue;
      if (auto face = open(facts)) fallbacks_.push_back(std::move(face));
    }
  });
  return fallbacks_;
}

int FontFace::weight() const {
  // Rounds to the nearest hundred, halves upward, then clamps: 350 becomes 400, 20 becomes 100 and
  // 1000 becomes 900.
  double rounded = std::round(facts_.weightClass / 100) * 100;
  return int(std::clamp(rounded, 100.0, 900.0));
}

uint32_t FontFace::glyphFor(char32_t scalar) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(font_, scalar, &glyph) ? glyph : 0;
}

std::string FontFace::glyphName(uint32_t glyph) const {
  char name[128];
  if (!hb_font_get_glyph_name(font_, glyph, name, sizeof name)) return {};
  return name;
}

namespace {

class Lookup final : public InstalledFonts {
 public:
  std::shared_ptr<const InstalledFace> byPostScriptName(std::string_view name) const override {
    return FontFace::byPostScriptName(name);
  }
};

}  // namespace

const InstalledFonts& installedFonts() {
  static const Lookup* lookup = new Lookup;
  return *lookup;
}

}  // namespace vd::files::Fonts
