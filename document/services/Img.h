// Picture helpers: decode image bytes, scale a picture down to a longest side, encode PNG, and
// prepare a picture for the document page (at most 6000 pixels on its longer side).
//
// Decoding takes the first image of a file (the first frame of an animation, the first page of
// a TIFF) as 8-bit samples: PNG, JPEG, GIF and BMP through stb_image, TIFF through libtiff, WebP
// through libwebp. Colour profiles are not applied; samples count as sRGB. A picture whose size
// passes the pixel budget is refused before its pixels are allocated, exactly like bytes that
// do not decode. Every helper is synchronous, keeps no state and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

// A picture in memory: four 8-bit samples per pixel (red, green, blue, alpha) in sRGB, rows from
// top to bottom without padding.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  // The colour samples are already multiplied by alpha.
  bool premultiplied = false;
  std::vector<uint8_t> rgba;
};

namespace Img {

// The largest picture decoded: 2^27 pixels (512 MiB of samples) and 65535 pixels a side (the
// most JPEG and GIF can hold; it also bounds the scaler's row buffer). Files may declare any
// size in a few bytes, so the declared size is checked before anything is allocated.
inline constexpr uint64_t kMaxPixels = uint64_t(1) << 27;
inline constexpr uint64_t kMaxSide = 65535;

// The longer side of pictures sent to the document page.
inline constexpr int kPageMaxSide = 6000;

// Decodes the first picture in the bytes; nothing when they are no picture we read or the
// picture is larger than kMaxPixels.
std::optional<Picture> cg(std::string_view data);

// A new premultiplied picture whose longer side is at most `maxSide` (never enlarged); each side
// is rounded to the nearest pixel (halves away from zero) and at least 1. Nothing for an empty
// picture.
std::optional<Picture> scaled(const Picture& picture, int maxSide);

// PNG file bytes of the picture; nothing when encoding fails.
std::optional<std::string> png(const Picture& picture);

// Bytes for the document page: the given bytes unchanged when `ext` (lower case) is "png", "jpg"
// or "jpeg" and the longer side is at most 6000 pixels; otherwise the picture scaled down to
// 6000 pixels at most and encoded as PNG. Nothing when the bytes do not decode.
std::optional<std::string> forPage(std::string_view data, std::string_view ext);

}  // namespace Img

}  // namespace vd::files
