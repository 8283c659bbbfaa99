// PNG writing, row by row as the rows come, so a picture on its way to the page is never held
// whole. Pictures written here go to a window, so speed wins over size: zlib's fastest level on
// rows filtered against the row above (the one filter that is both cheap and good on photographs
// and drawings alike; choosing a filter per row costs more than it saves at this level).
#include "document/services/pictures/ImgDecoders.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <vector>

namespace vd::files::Img {

namespace detail {

namespace {

// Where libpng's output goes. An allocation failure is noted here and raised as a libpng error
// once the handler has returned, so no exception crosses libpng's C frames.
struct Output {
  std::string bytes;
  bool failed = false;
};

void append(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  try {
    out->bytes.append(reinterpret_cast<const char*>(data), size);
  } catch (const std::bad_alloc&) {
    out->failed = true;
  }
  if (out->failed) png_error(png, "out of memory");
}

void flush(png_structp) {}

// PNG keeps colour and alpha apart: premultiplied samples are divided out, one row at a time.
void straighten(const uint8_t* in, uint8_t* out, uint32_t width) {
  for (size_t i = 0; i < size_t(width) * 4; i += 4) {
    unsigned a = in[i + 3];
    if (a == 255) {
      std::copy(in + i, in + i + 4, out + i);
      continue;
    }
    for (int c = 0; c < 3; ++c) out[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (in[i + c] * 255u + a / 2) / a));
    out[i + 3] = uint8_t(a);
  }
}

}  // namespace

struct PngSink::Encoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Output out;
  Size size;
  bool premultiplied = false;
  std::vector<uint8_t> straight;
  uint32_t rows = 0;
  bool broken = false;
};

namespace {

// Each call into libpng sits in a function of its own whose frame holds no object with a
// destructor, since libpng leaves by longjmp.
bool writeHeader(PngSink::Encoder& e) {
  if (setjmp(png_jmpbuf(e.png))) return false;
  png_set_write_fn(e.png, &e.out, append, flush);
  png_set_IHDR(e.png, e.info, e.size.width, e.size.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(e.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(e.png, 1);
  png_set_sRGB(e.png, e.info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(e.png, e.info);
  return true;
}

bool writeRow(PngSink::Encoder& e, const uint8_t* row) {
  if (setjmp(png_jmpbuf(e.png))) return false;
  png_write_row(e.png, row);
  return true;
}

bool writeEnd(PngSink::Encoder& e) {
  if (setjmp(png_jmpbuf(e.png))) return false;
  png_write_end(e.png, e.info);
  return true;
}

}  // namespace

PngSink::PngSink() = default;

PngSink::~PngSink() {
  if (encoder_) png_destroy_write_struct(&encoder_->png, &encoder_->info);
}

bool PngSink::start(Size size, bool premultiplied) {
  if (encoder_ || size.width == 0 || size.height == 0) return false;
  encoder_ = std::make_unique<Encoder>();
  Encoder& e = *encoder_;
  e.size = size;
  e.premultiplied = premultiplied;
  e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (e.png) e.info = png_create_info_struct(e.png);
  if (premultiplied) e.straight.resize(size_t(size.width) * 4);
  e.broken = !e.info || !writeHeader(e) || e.out.failed;
  return !e.broken;
}

bool PngSink::row(const uint8_t* rgba) {
  if (!encoder_ || encoder_->broken || encoder_->rows >= encoder_->size.height) return false;
  Encoder& e = *encoder_;
  if (e.premultiplied) {
    straighten(rgba, e.straight.data(), e.size.width);
    rgba = e.straight.data();
  }
  ++e.rows;
  e.broken = !writeRow(e, rgba) || e.out.failed;
  return !e.broken;
}

std::optional<std::string> PngSink::take() {
  if (!encoder_ || encoder_->broken || encoder_->rows != encoder_->size.height) return std::nullopt;
  if (!writeEnd(*encoder_) || encoder_->out.failed) return std::nullopt;
  return std::move(encoder_->out.bytes);
}

}  // namespace detail

std::optional<std::string> png(const Picture& picture) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != size_t(picture.width) * picture.height * 4)
    return std::nullopt;
  try {
    detail::PngSink sink;
    if (!sink.start({picture.width, picture.height}, picture.premultiplied)) return std::nullopt;
    const size_t stride = size_t(picture.width) * 4;
    for (uint32_t y = 0; y < picture.height; ++y)
      if (!sink.row(picture.rgba.data() + y * stride)) return std::nullopt;
    return sink.take();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace vd::files::Img
