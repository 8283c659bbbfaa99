// PNG writing, row by row as the rows come, so a picture on its way to the page is never held
// whole. Pictures written here go to a window, so speed wins over size: rows filtered against the
// row above (the one filter that is both cheap and good on photographs and drawings alike) and
// deflated by our fast coder; an opaque picture is written without its alpha, a quarter less
// to code.
#include "common/ByteOrder.h"
#include "document/services/pictures/ImgDecoders.h"
#include "document/services/pictures/ImgDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

namespace vd::files::Img {

namespace detail {

namespace {

// Picture data is cut into chunks of about this many bytes, as PNG writers usually do.
constexpr size_t kChunkBytes = size_t(1) << 18;

void chunk(std::string& out, const char type[4], std::string_view data) {
  appendBigEndian(out, uint32_t(data.size()), 4);
  const size_t start = out.size();
  out.append(type, 4);
  out += data;
  appendBigEndian(out, uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(out.data() + start), out.size() - start)), 4);
}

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
  Size size;
  bool premultiplied = false;
  unsigned channels = 4;
  std::string file;
  std::string coded;  // deflated picture data not yet in a chunk
  Deflate deflate;
  std::vector<uint8_t> straight;
  std::vector<uint8_t> above;     // the row before, as written
  std::vector<uint8_t> filtered;  // the filter's type, then the row less the row above
  uint32_t rows = 0;
  bool broken = false;

  void row(const uint8_t* rgba) {
    if (premultiplied && channels == 4) {
      straighten(rgba, straight.data(), size.width);
      rgba = straight.data();
    }
    uint8_t* out = filtered.data() + 1;
    uint8_t* prev = above.data();
    if (channels == 4) {
      for (size_t i = 0; i < above.size(); ++i) {
        out[i] = uint8_t(rgba[i] - prev[i]);
        prev[i] = rgba[i];
      }
    } else {
      for (size_t x = 0, i = 0; x < size.width; ++x, rgba += 4, i += 3)
        for (int c = 0; c < 3; ++c) {
          out[i + c] = uint8_t(rgba[c] - prev[i + c]);
          prev[i + c] = rgba[c];
        }
    }
    deflate.add(filtered.data(), filtered.size(), coded);
    if (coded.size() >= kChunkBytes) {
      chunk(file, "IDAT", coded);
      coded.clear();
    }
  }
};

PngSink::PngSink() = default;

PngSink::~PngSink() = default;

void PngSink::opaque() { opaque_ = true; }

bool PngSink::start(Size size, bool premultiplied) {
  if (encoder_ || size.width == 0 || size.height == 0 || size.width > 0x7fffffff || size.height > 0x7fffffff)
    return false;
  try {
    encoder_ = std::make_unique<Encoder>();
    Encoder& e = *encoder_;
    e.size = size;
    e.premultiplied = premultiplied;
    e.channels = opaque_ ? 3 : 4;
    const size_t stride = size_t(size.width) * e.channels;
    if (premultiplied) e.straight.resize(size_t(size.width) * 4);
    e.above.assign(stride, 0);
    e.filtered.assign(stride + 1, 0);
    e.filtered[0] = 2;  // up
    e.file.assign("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, size.width, 4);
    appendBigEndian(header, size.height, 4);
    header += char(8);                        // bits per sample
    header += char(opaque_ ? 2 : 6);          // RGB or RGBA
    header += std::string_view("\0\0\0", 3);  // deflate, adaptive filters, not interlaced
    chunk(e.file, "IHDR", header);
    chunk(e.file, "sRGB", std::string_view("\0", 1));  // perceptual
    return true;
  } catch (const std::bad_alloc&) {
    encoder_.reset();
    return false;
  }
}

bool PngSink::row(const uint8_t* rgba) {
  if (!encoder_ || encoder_->broken || encoder_->rows >= encoder_->size.height) return false;
  Encoder& e = *encoder_;
  try {
    e.row(rgba);
    ++e.rows;
  } catch (const std::bad_alloc&) {
    e.broken = true;
  }
  return !e.broken;
}

std::optional<std::string> PngSink::take() {
  if (!encoder_ || encoder_->broken || encoder_->rows != encoder_->size.height) return std::nullopt;
  Encoder& e = *encoder_;
  try {
    e.deflate.finish(e.coded);
    chunk(e.file, "IDAT", e.coded);
    chunk(e.file, "IEND", {});
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  e.broken = true;  // taken
  return std::move(e.file);
}

}  // namespace detail

std::optional<std::string> png(const Picture& picture) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != size_t(picture.width) * picture.height * 4)
    return std::nullopt;
  detail::PngSink sink;
  if (!sink.start({picture.width, picture.height}, picture.premultiplied)) return std::nullopt;
  const size_t stride = size_t(picture.width) * 4;
  for (uint32_t y = 0; y < picture.height; ++y)
    if (!sink.row(picture.rgba.data() + y * stride)) return std::nullopt;
  return sink.take();
}

}  // namespace vd::files::Img
