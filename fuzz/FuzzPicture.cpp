// One picture loader, chosen at build time (VD_FUZZ_LOADER), fed arbitrary bytes. Each input goes
// one of the three ways a picture is read: kept whole (Img::cg), shrunk for the page into a PNG,
// or only checked to decode. Run with the process limits that pictures are held to, e.g.
//   build-fuzz/bin/fuzz_picture_jpeg -rss_limit_mb=400 -timeout=20 -max_len=1048576 corpus/ fuzz/corpus/picture_jpeg
#include "document/services/pictures/ImgDecoders.h"

#include <cstddef>
#include <cstdint>

using namespace vd::files::Img;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  switch (size % 3) {
    case 0: {
      detail::PictureSink sink;
      detail::Fit fit(UINT32_MAX, &sink);
      if (detail::VD_FUZZ_LOADER(bytes, fit) && fit.finished()) (void)sink.take();
      break;
    }
    case 1: {
      detail::PngSink sink;
      detail::Fit fit(kPageMaxSide, &sink);
      if (detail::VD_FUZZ_LOADER(bytes, fit) && fit.finished()) (void)sink.take();
      break;
    }
    default: {
      detail::Fit check(kPageMaxSide, nullptr);
      detail::VD_FUZZ_LOADER(bytes, check);
    }
  }
  return 0;
}
