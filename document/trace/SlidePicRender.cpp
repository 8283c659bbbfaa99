#include "document/trace/SlidePic.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace vd::files::SlidePic {

namespace {

constexpr double kLongerSide = 2000;

void quietPoppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// One pixel of poppler's ARGB32 rows: a native-endian 32-bit word.
uint32_t pixel(const poppler::image& image, int x, int y) {
  uint32_t argb;
  std::memcpy(&argb, image.const_data() + size_t(y) * size_t(image.bytes_per_row()) + size_t(x) * 4, 4);
  return argb;
}

bool fits(const poppler::image& image, int width, int height) {
  return image.is_valid() && image.format() == poppler::image::format_argb32 && image.width() == width &&
         image.height() == height;
}

// The page as premultiplied RGBA over transparency, from the page drawn on black and on white
// paper (poppler's own paper is always opaque): over black a pixel is its premultiplied colour,
// and how much lighter it is over white is what shows through, 1 - alpha.
std::optional<Picture> overTransparency(const poppler::image& black, const poppler::image& white, int width,
                                        int height) {
  if (!fits(black, width, height) || !fits(white, width, height)) return std::nullopt;
  Picture picture;
  picture.width = uint32_t(width);
  picture.height = uint32_t(height);
  picture.premultiplied = true;
  picture.rgba = Pixels::zeroed(size_t(width) * height * 4);
  if (picture.rgba.empty()) return std::nullopt;
  for (int y = 0; y < height; ++y) {
    uint8_t* out = picture.rgba.data() + size_t(y) * width * 4;
    for (int x = 0; x < width; ++x, out += 4) {
      uint32_t b = pixel(black, x, y), w = pixel(white, x, y);
      int shown = 0;
      for (int shift : {16, 8, 0}) shown = std::max(shown, int((w >> shift) & 0xFF) - int((b >> shift) & 0xFF));
      const int alpha = 255 - shown;
      out[0] = uint8_t(std::min<int>((b >> 16) & 0xFF, alpha));
      out[1] = uint8_t(std::min<int>((b >> 8) & 0xFF, alpha));
      out[2] = uint8_t(std::min<int>(b & 0xFF, alpha));
      out[3] = uint8_t(alpha);
    }
  }
  return picture;
}

std::optional<std::string> render(std::string_view pdf) {
  if (pdf.size() > size_t(INT_MAX)) return std::nullopt;
  quietPoppler();
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(pdf.data(), int(pdf.size())));
  if (!document || document->is_locked() || document->pages() < 1) return std::nullopt;
  std::unique_ptr<poppler::page> page(document->create_page(0));
  if (!page) return std::nullopt;

  poppler::rectf box = page->page_rect(poppler::media_box);
  const double s = kLongerSide / std::max(box.width(), box.height());
  // A box without area, or one too small or too large to scale, gives no picture.
  if (!std::isfinite(s) || s <= 0) return std::nullopt;
  const double w = std::trunc(box.width() * s), h = std::trunc(box.height() * s);
  if (!(w >= 1 && h >= 1 && w <= kLongerSide && h <= kLongerSide)) return std::nullopt;

  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_argb32);
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  auto draw = [&](poppler::argb paper) {
    renderer.set_paper_color(paper);
    return renderer.render_page(page.get(), 72 * s, 72 * s, 0, 0, int(w), int(h));
  };
  poppler::image black = draw(0xff000000);
  poppler::image white = draw(0xffffffff);
  auto picture = overTransparency(black, white, int(w), int(h));
  if (!picture) return std::nullopt;
  return Img::png(*picture);
}

}  // namespace

std::optional<std::string> renderPDF(std::string_view pdf) {
  try {
    return render(pdf);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vd::files::SlidePic
