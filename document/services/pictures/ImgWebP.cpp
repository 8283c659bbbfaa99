#include "document/services/pictures/ImgDecoders.h"

#include <webp/decode.h>
#include <webp/demux.h>

namespace vd::files::Img::detail {

// Still pictures and animations alike: the first frame decoded straight into its place on a
// transparent canvas, which is what an animation shows first.
std::optional<Decoded> decodeWebP(std::string_view data) {
  WebPData input{reinterpret_cast<const uint8_t*>(data.data()), data.size()};
  WebPDemuxer* demux = WebPDemux(&input);
  if (!demux) return std::nullopt;
  std::optional<Decoded> result;
  uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  uint32_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  WebPIterator frame;
  // The canvas, and a lossless frame's own buffer of the same size at most.
  if (withinBudget(width, height, 8) && WebPDemuxGetFrame(demux, 1, &frame)) {
    bool inside = frame.x_offset >= 0 && frame.y_offset >= 0 && frame.width > 0 && frame.height > 0 &&
                  uint64_t(frame.x_offset) + uint64_t(frame.width) <= width &&
                  uint64_t(frame.y_offset) + uint64_t(frame.height) <= height;
    Decoded d;
    d.picture.width = width;
    d.picture.height = height;
    d.picture.rgba = inside ? Pixels::zeroed(size_t(width) * height * 4) : Pixels();
    WebPDecoderConfig config;
    if (!d.picture.rgba.empty() && WebPInitDecoderConfig(&config)) {
      size_t stride = size_t(width) * 4;
      config.output.colorspace = MODE_RGBA;
      config.output.is_external_memory = 1;
      config.output.u.RGBA.rgba = d.picture.rgba.data() + size_t(frame.y_offset) * stride + size_t(frame.x_offset) * 4;
      config.output.u.RGBA.stride = int(stride);
      config.output.u.RGBA.size = stride * size_t(frame.height - 1) + size_t(frame.width) * 4;
      if (WebPDecode(frame.fragment.bytes, frame.fragment.size, &config) == VP8_STATUS_OK) {
        WebPChunkIterator icc;
        if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &icc)) {
          d.profile.assign(reinterpret_cast<const char*>(icc.chunk.bytes), icc.chunk.size);
          WebPDemuxReleaseChunkIterator(&icc);
        }
        result = std::move(d);
      }
      WebPFreeDecBuffer(&config.output);
    }
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demux);
  return result;
}

}  // namespace vd::files::Img::detail
