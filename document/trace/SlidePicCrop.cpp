#include "document/trace/SlidePic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vd::files::SlidePic {

namespace {

// An inset as a share of its side: a non-finite one cuts nothing, a negative one too, and none
// cuts more than the whole side.
double share(double inset) {
  double s = inset / 100000;
  if (!std::isfinite(s)) return 0;
  return std::clamp(s, 0.0, 1.0);
}

}  // namespace

Picture cropped(Picture image, const std::array<double, 4>& crop) {
  if (crop[0] == 0 && crop[1] == 0 && crop[2] == 0 && crop[3] == 0) return image;
  if (image.rgba.size() < size_t(image.width) * image.height * 4) return image;
  const double l = share(crop[0]), t = share(crop[1]), r = share(crop[2]), b = share(crop[3]);
  const double W = image.width, H = image.height;
  const double x = l * W, y = t * H;
  const double w = std::max(1.0, (1 - l - r) * W), h = std::max(1.0, (1 - t - b) * H);
  // The smallest whole-pixel rectangle that holds it, kept inside the picture. Edges within
  // rounding noise of a whole pixel stay on it: 1 - 0.1 - 0.2 of 100 pixels is 70, not 71.
  constexpr double noise = 1e-6;
  const double x0 = std::clamp(std::floor(x + noise), 0.0, W), y0 = std::clamp(std::floor(y + noise), 0.0, H);
  const double x1 = std::clamp(std::ceil(x + w - noise), 0.0, W), y1 = std::clamp(std::ceil(y + h - noise), 0.0, H);
  if (x1 <= x0 || y1 <= y0) return image;
  const auto left = size_t(x0), top = size_t(y0), width = size_t(x1 - x0), height = size_t(y1 - y0);
  if (width == image.width && height == image.height) return image;

  Picture out;
  out.width = uint32_t(width);
  out.height = uint32_t(height);
  out.premultiplied = image.premultiplied;
  out.rgba = Pixels::zeroed(width * height * 4);
  if (out.rgba.empty()) return image;
  for (size_t row = 0; row < height; ++row)
    std::memcpy(out.rgba.data() + row * width * 4, image.rgba.data() + ((top + row) * image.width + left) * 4,
                width * 4);
  return out;
}

}  // namespace vd::files::SlidePic
