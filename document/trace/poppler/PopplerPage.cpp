// The page drawing module (document/trace/PageDrawing.h).
#include "document/trace/PageDrawing.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

namespace vd::files::SlidePic {

namespace {

void quietPoppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// The image's rows as ARGB32 words; empty when it is not the size and form asked for.
std::vector<uint32_t> words(const poppler::image& image, int width, int height) {
  if (!image.is_valid() || image.format() != poppler::image::format_argb32 || image.width() != width ||
      image.height() != height)
    return {};
  std::vector<uint32_t> out(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(out.data() + size_t(y) * width, image.const_data() + size_t(y) * size_t(image.bytes_per_row()),
                size_t(width) * 4);
  return out;
}

bool draw(const char* pdf, size_t size, double longerSide, DrawnPage& drawn) {
  if (size > size_t(INT_MAX)) return false;
  quietPoppler();
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(pdf, int(size)));
  if (!document || document->is_locked() || document->pages() < 1) return false;
  std::unique_ptr<poppler::page> page(document->create_page(0));
  if (!page) return false;

  poppler::rectf box = page->page_rect(poppler::media_box);
  const double s = longerSide / std::max(box.width(), box.height());
  // A box without area, or one too small or too large to scale, gives no picture.
  if (!std::isfinite(s) || s <= 0) return false;
  const double w = std::trunc(box.width() * s), h = std::trunc(box.height() * s);
  if (!(w >= 1 && h >= 1 && w <= longerSide && h <= longerSide)) return false;

  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_argb32);
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  // Each drawing is copied out before the next is made, so that two of poppler's images are
  // never held at once.
  auto drawOn = [&](poppler::argb paper) {
    renderer.set_paper_color(paper);
    return words(renderer.render_page(page.get(), 72 * s, 72 * s, 0, 0, int(w), int(h)), int(w), int(h));
  };
  drawn.width = int(w);
  drawn.height = int(h);
  drawn.overBlack = drawOn(0xff000000);
  if (drawn.overBlack.empty()) return false;
  drawn.overWhite = drawOn(0xffffffff);
  return !drawn.overWhite.empty();
}

}  // namespace

}  // namespace vd::files::SlidePic

extern "C" bool vd_draw_first_page(const char* pdf, size_t size, double longerSide,
                                   vd::files::SlidePic::DrawnPage* page) {
  try {
    return vd::files::SlidePic::draw(pdf, size, longerSide, *page);
  } catch (const std::exception&) {
    return false;
  }
}
