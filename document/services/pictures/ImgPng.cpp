#include "document/services/pictures/Img.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <new>

namespace vd::files::Img {

namespace {

// Where libpng's output goes. An allocation failure is noted here and raised as a libpng error
// once the handler has returned, so no exception crosses libpng's C frames.
struct Sink {
  std::string bytes;
  bool failed = false;
};

void append(png_structp png, png_bytep data, size_t size) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->bytes.append(reinterpret_cast<const char*>(data), size);
  } catch (const std::bad_alloc&) {
    sink->failed = true;
  }
  if (sink->failed) png_error(png, "out of memory");
}

void flush(png_structp) {}

// PNG keeps colour and alpha apart: premultiplied samples are divided out, one row at a time.
void straighten(const uint8_t* in, uint8_t* out, uint32_t width) {
  for (size_t i = 0; i < size_t(width) * 4; i += 4) {
    unsigned a = in[i + 3];
    for (int c = 0; c < 3; ++c) out[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (in[i + c] * 255u + a / 2) / a));
    out[i + 3] = uint8_t(a);
  }
}

// Everything that libpng may leave by longjmp lives outside this function's frame: it holds no
// object with a destructor.
bool encode(const Picture& picture, Sink& sink, uint8_t* straight) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, append, flush);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  const size_t stride = size_t(picture.width) * 4;
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.rgba.data() + y * stride;
    if (straight) {
      straighten(row, straight, picture.width);
      row = straight;
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::string> png(const Picture& picture) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != size_t(picture.width) * picture.height * 4)
    return std::nullopt;
  try {
    Sink sink;
    std::vector<uint8_t> straight(picture.premultiplied ? size_t(picture.width) * 4 : 0);
    if (!encode(picture, sink, picture.premultiplied ? straight.data() : nullptr) || sink.failed)
      return std::nullopt;
    return std::move(sink.bytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace vd::files::Img
