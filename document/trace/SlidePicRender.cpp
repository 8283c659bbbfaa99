#include "document/trace/SlidePic.h"

#include "document/trace/PageDrawing.h"
#include "platform/Modules.h"

#include <algorithm>
#include <cmath>

namespace vd::files::SlidePic {

namespace {

constexpr double kLongerSide = 2000;

// Loads the drawing module once; null when it cannot be loaded.
PageDrawer drawer() {
  static const PageDrawer loaded = [] {
    auto module = platform::loadModule(kPageDrawingModule, kPageDrawer);
    return reinterpret_cast<PageDrawer>(module.entry);
  }();
  return loaded;
}

// The page as premultiplied RGBA over transparency, from the page drawn on black and on white
// paper (poppler's own paper is always opaque): over black a pixel is its premultiplied colour,
// and how much lighter it is over white is what shows through, 1 - alpha.
std::optional<Picture> overTransparency(const DrawnPage& drawn) {
  const int width = drawn.width, height = drawn.height;
  Picture picture;
  picture.width = uint32_t(width);
  picture.height = uint32_t(height);
  picture.premultiplied = true;
  picture.rgba = Pixels::zeroed(size_t(width) * height * 4);
  if (picture.rgba.empty()) return std::nullopt;
  for (int y = 0; y < height; ++y) {
    uint8_t* out = picture.rgba.data() + size_t(y) * width * 4;
    for (int x = 0; x < width; ++x, out += 4) {
      const size_t at = size_t(y) * width + x;
      uint32_t b = drawn.overBlack[at], w = drawn.overWhite[at];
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
  auto draw = drawer();
  DrawnPage drawn;
  if (!draw || !draw(pdf.data(), pdf.size(), kLongerSide, &drawn)) return std::nullopt;
  auto picture = overTransparency(drawn);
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
