#include "document/services/Img.h"

#include <png.h>

#include <algorithm>

namespace vd::files::Img {

std::optional<std::string> png(const Picture& picture) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != size_t(picture.width) * picture.height * 4)
    return std::nullopt;
  // PNG keeps colour and alpha apart: premultiplied samples are divided out first.
  const std::vector<uint8_t>* pixels = &picture.rgba;
  std::vector<uint8_t> straight;
  if (picture.premultiplied) {
    straight = picture.rgba;
    for (size_t i = 0; i < straight.size(); i += 4) {
      unsigned a = straight[i + 3];
      for (int c = 0; c < 3; ++c)
        straight[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
    }
    pixels = &straight;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, pixels->data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::string out(size, '\0');
  bool ok = png_image_write_to_memory(&image, out.data(), &size, 0, pixels->data(), 0, nullptr);
  png_image_free(&image);
  if (!ok) return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace vd::files::Img
