// The font routes' work against the bare fontconfig and HarfBuzz calls on the same input:
//   /fonts    the kept family list written as JSON   vs  one FcFontList of every face
//   /shape    Fonts::shape of one line               vs  hb_shape plus every glyph's outline
//   /outline  Fonts::outline of a two-line block     vs  the same bare calls per line
//   marks     a letter under n marks laid out          vs  hb_shape of the same (time against n)
// Both sides use faces that are already open (the services keep theirs in the face cache).
//
//   bench_fonts [--benchmark_filter=...]
#include "common/Json.h"
#include "document/services/fonts/Fonts.h"
#include "document/services/fonts/GlyphPath.h"
#include "document/services/fonts/LineLayout.h"

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <string>

namespace {

using vd::Json;
namespace Fonts = vd::files::Fonts;

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
const std::string kLatin = "Sphinx of black quartz, judge my vow. The five boxing wizards jump quickly.";
const std::string kArabic =
    "\u0628\u0650\u0633\u0652\u0645\u0650 \u0671\u0644\u0644\u0651\u064E\u0647\u0650 "
    "\u0671\u0644\u0631\u0651\u064E\u062D\u0652\u0645\u064E\u0640\u0670\u0646\u0650 2024";

void BM_FontsRoute(benchmark::State& state) {
  Fonts::list();
  for (auto _ : state) {
    std::string body = vd::dumpJson({{"ok", true}, {"families", Fonts::list()}});
    benchmark::DoNotOptimize(body);
  }
}

void BM_FontsBare(benchmark::State& state) {
  FcInit();
  for (auto _ : state) {
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_WEIGHT,
                                            FC_SLANT, FC_FONTFORMAT, nullptr);
    FcFontSet* set = FcFontList(nullptr, all, objects);
    benchmark::DoNotOptimize(set->nfont);
    FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
  }
}

// The bare calls: a font opened once, the text shaped, every glyph's outline walked.
struct Bare {
  hb_face_t* face;
  hb_font_t* font;
  hb_draw_funcs_t* draw;
  explicit Bare(const char* file) {
    hb_blob_t* blob = hb_blob_create_from_file(file);
    face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    font = hb_font_create(face);
    draw = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(draw, [](hb_draw_funcs_t*, void* n, hb_draw_state_t*, float, float, void*) { ++*static_cast<int*>(n); }, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(draw, [](hb_draw_funcs_t*, void* n, hb_draw_state_t*, float, float, void*) { ++*static_cast<int*>(n); }, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(draw, [](hb_draw_funcs_t*, void* n, hb_draw_state_t*, float, float, float, float, void*) { ++*static_cast<int*>(n); }, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(draw, [](hb_draw_funcs_t*, void* n, hb_draw_state_t*, float, float, float, float, float, float, void*) { ++*static_cast<int*>(n); }, nullptr, nullptr);
  }
  int run(const std::string& text) const {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    int elements = 0;
    for (unsigned i = 0; i < count; ++i) hb_font_get_glyph_shape(font, info[i].codepoint, draw, &elements);
    hb_buffer_destroy(buffer);
    return elements;
  }
};

void BM_ShapeRoute(benchmark::State& state, const char* ps, const std::string* text) {
  Json request = {{"s", *text}, {"ps", ps}, {"size", 24}};
  for (auto _ : state) benchmark::DoNotOptimize(Fonts::shape(request, false));
}

// The services' own share of /shape: face lookup, line layout and outlines, without the text
// of the answer.
void BM_ShapeLayout(benchmark::State& state, const char* ps, const std::string* text) {
  for (auto _ : state) {
    auto font = Fonts::ctFont(std::string(ps), std::nullopt, 400, false, 24);
    auto line = Fonts::layOut({Fonts::TextPiece{Fonts::utf16(*text), Fonts::TextStyle{*font, std::nullopt, 0}}},
                              Fonts::rtl(*text, "auto"));
    size_t elements = 0;
    for (const auto& g : line.glyphs) {
      Fonts::Path path;
      path.addGlyph(*g.face, g.glyph, Fonts::Affine{});
      elements += path.size();
    }
    benchmark::DoNotOptimize(elements);
  }
}

void BM_ShapeBare(benchmark::State& state, const char* file, const std::string* text) {
  Bare bare(file);
  for (auto _ : state) benchmark::DoNotOptimize(bare.run(*text));
}

void BM_OutlineRoute(benchmark::State& state, const char* ps, const std::string* text) {
  Json item = {{"lines", {*text, *text}}, {"ps", ps}, {"size", 24}};
  for (auto _ : state) {
    Json items = Json::array();
    items.push_back(Fonts::outline(item));
    benchmark::DoNotOptimize(vd::dumpJson({{"ok", true}, {"items", std::move(items)}}));
  }
}

void BM_OutlineBare(benchmark::State& state, const char* file, const std::string* text) {
  Bare bare(file);
  for (auto _ : state) benchmark::DoNotOptimize(bare.run(*text) + bare.run(*text));
}

// A letter under n combining acutes: the layout breaks the run up every 30 marks, so its time
// grows with n; HarfBuzz on its own looks back over the whole run for every mark.
std::string underMarks(int64_t n) {
  std::string text = "a";
  for (int64_t i = 0; i < n; ++i) text += "\u0301";
  return text;
}

void BM_MarksLayout(benchmark::State& state) {
  const std::u16string text = Fonts::utf16(underMarks(state.range(0)));
  auto font = Fonts::ctFont(std::string("DejaVuSans"), std::nullopt, 400, false, 24);
  for (auto _ : state) benchmark::DoNotOptimize(Fonts::layOut({Fonts::TextPiece{text, {*font, std::nullopt, 0}}}, false));
  state.SetComplexityN(state.range(0));
}

void BM_MarksBare(benchmark::State& state) {
  const std::string text = underMarks(state.range(0));
  Bare bare(kDejaVu);
  for (auto _ : state) benchmark::DoNotOptimize(bare.run(text));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_FontsRoute);
BENCHMARK(BM_FontsBare);
BENCHMARK_CAPTURE(BM_ShapeRoute, latin, "DejaVuSans", &kLatin);
BENCHMARK_CAPTURE(BM_ShapeLayout, latin, "DejaVuSans", &kLatin);
BENCHMARK_CAPTURE(BM_ShapeBare, latin, kDejaVu, &kLatin);
BENCHMARK_CAPTURE(BM_ShapeRoute, arabic, "Amiri-Regular", &kArabic);
BENCHMARK_CAPTURE(BM_ShapeLayout, arabic, "Amiri-Regular", &kArabic);
BENCHMARK_CAPTURE(BM_ShapeBare, arabic, kAmiri, &kArabic);
BENCHMARK_CAPTURE(BM_OutlineRoute, latin, "DejaVuSans", &kLatin);
BENCHMARK_CAPTURE(BM_OutlineBare, latin, kDejaVu, &kLatin);
BENCHMARK_CAPTURE(BM_OutlineRoute, arabic, "Amiri-Regular", &kArabic);
BENCHMARK_CAPTURE(BM_OutlineBare, arabic, kAmiri, &kArabic);
BENCHMARK(BM_MarksLayout)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MarksBare)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
