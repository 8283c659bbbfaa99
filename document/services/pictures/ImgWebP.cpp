// WebP through libwebp. Still pictures and animations alike: the first frame, which is what an
// animation shows first. A frame that fills the canvas is decoded straight at the wanted size by
// libwebp's own scaler; one placed on a larger canvas is decoded at its own size (at most
// kMaxPixels) and handed over row by row on a transparent canvas.
#include "document/services/pictures/ImgDecoders.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <vector>

namespace vd::files::Img::detail {

namespace {

// The frame decoded into `out` (rows of `stride` bytes), at `size` when that is not its own.
bool decodeFrame(const WebPIterator& frame, uint8_t* out, size_t stride, Size size) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (size.width != uint32_t(frame.width) || size.height != uint32_t(frame.height)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = int(size.width);
    config.options.scaled_height = int(size.height);
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out;
  config.output.u.RGBA.stride = int(stride);
  config.output.u.RGBA.size = stride * size_t(size.height - 1) + size_t(size.width) * 4;
  bool ok = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return ok;
}

// The canvas, one row at a time, with the frame's rows in their place.
bool placed(Rows& rows, Size canvas, const Pixels& frame, Size size, int x, int y, std::string_view profile) {
  if (!rows.start(canvas, false, profile)) return false;
  std::vector<uint8_t> line(size_t(canvas.width) * 4);
  const size_t stride = size_t(size.width) * 4;
  for (uint32_t row = 0; row < canvas.height; ++row) {
    std::fill(line.begin(), line.end(), 0);
    if (row >= uint32_t(y) && row - uint32_t(y) < size.height)
      std::copy_n(frame.data() + (row - uint32_t(y)) * stride, stride, line.begin() + size_t(x) * 4);
    if (!rows.row(line.data())) return false;
  }
  return true;
}

bool decodeFirst(WebPDemuxer* demux, Rows& rows) {
  Size canvas{WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH), WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)};
  if (!readable(canvas)) return false;
  std::string_view profile;
  WebPChunkIterator icc;
  bool hasProfile =
      (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &icc);
  if (hasProfile) profile = {reinterpret_cast<const char*>(icc.chunk.bytes), icc.chunk.size};
  bool ok = false;
  WebPIterator frame;
  if (WebPDemuxGetFrame(demux, 1, &frame)) {
    bool inside = frame.x_offset >= 0 && frame.y_offset >= 0 && frame.width > 0 && frame.height > 0 &&
                  uint64_t(frame.x_offset) + uint64_t(frame.width) <= canvas.width &&
                  uint64_t(frame.y_offset) + uint64_t(frame.height) <= canvas.height;
    bool fills = inside && uint32_t(frame.width) == canvas.width && uint32_t(frame.height) == canvas.height;
    Size want = inside ? rows.want(canvas) : Size{};
    // Filling the canvas, the frame is scaled as it decodes; otherwise it comes at its own size.
    Size size = fills ? want : Size{uint32_t(std::max(frame.width, 0)), uint32_t(std::max(frame.height, 0))};
    // libwebp holds a lossless frame whole at its own size (a word a pixel), and a lossy frame's
    // alpha plane (a byte a pixel), whatever size it is scaled to.
    WebPBitstreamFeatures features;
    uint64_t area = uint64_t(std::max(frame.width, 0)) * uint64_t(std::max(frame.height, 0));
    bool known = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) == VP8_STATUS_OK;
    uint64_t work = !known ? 0 : features.format == 2 ? area * 4 : features.has_alpha ? area : 0;
    if (known && work <= kMaxWorkBytes && want.area() > 0 && size.area() <= kMaxPixels) {
      Pixels pixels = Pixels::zeroed(size_t(size.area()) * 4);
      if (!pixels.empty() && decodeFrame(frame, pixels.data(), size_t(size.width) * 4, size))
        ok = fills ? rows.whole(std::move(pixels), size, false, profile)
                   : placed(rows, canvas, pixels, size, frame.x_offset, frame.y_offset, profile);
    }
    WebPDemuxReleaseIterator(&frame);
  }
  if (hasProfile) WebPDemuxReleaseChunkIterator(&icc);
  return ok;
}

}  // namespace

bool decodeWebP(std::string_view data, Rows& rows) {
  WebPData input{reinterpret_cast<const uint8_t*>(data.data()), data.size()};
  WebPDemuxer* demux = WebPDemux(&input);
  if (!demux) return false;
  bool ok = decodeFirst(demux, rows);
  WebPDemuxDelete(demux);
  return ok;
}

}  // namespace vd::files::Img::detail
