// Picture helpers: decode image bytes, scale a picture down to a longest side, encode PNG, and
// prepare a picture for the document page (at most 6000 pixels on its longer side).
//
// Decoding takes the first image of a file (the first frame of an animation, the first page of
// a TIFF) as 8-bit samples: PNG and BMP through stb_image, JPEG through libjpeg-turbo, GIF
// through our own reader, TIFF through libtiff, WebP through libwebp, HEIC and HEIF through
// libheif. A colour profile in the file (PNG, JPEG, TIFF, WebP, HEIF) is applied through lcms2,
// so the samples are sRGB. An EXIF orientation is not applied.
//
// Files may declare any size in a few bytes, so the declared size is checked before anything
// is allocated: a picture above kMaxPixels, or one whose decoder would need more than
// kMaxDecodeBytes, is refused exactly like bytes that do not decode. At most kDecodesAtOnce
// pictures are decoded (and, in forPage, prepared) at the same time; further callers wait.
// Every helper is synchronous, keeps no state and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

// The samples of a picture. A decoder's own buffer is taken over as it stands (never copied)
// and given back the way that decoder frees it. Move-only.
class Pixels {
 public:
  Pixels() = default;
  // A copy of the bytes (for pictures built by hand).
  explicit Pixels(const std::vector<uint8_t>& bytes);
  // `size` bytes set to zero; pages never written cost no memory. Empty when out of memory.
  static Pixels zeroed(size_t size);
  // Takes over `data` (`size` bytes); `release(owner)` frees it.
  static Pixels adopt(uint8_t* data, size_t size, void (*release)(void*), void* owner);

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }
  uint8_t* begin() { return data_; }
  uint8_t* end() { return data_ + size_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }

 private:
  static void keep(void*) {}
  std::unique_ptr<void, void (*)(void*)> owner_{nullptr, keep};
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A picture in memory: four 8-bit samples per pixel (red, green, blue, alpha) in sRGB, rows from
// top to bottom without padding.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  // The colour samples are already multiplied by alpha.
  bool premultiplied = false;
  Pixels rgba;
};

namespace Img {

// The largest picture decoded: 2^27 pixels (512 MiB of samples), in any shape (a long panorama
// is as cheap as a square of the same area).
inline constexpr uint64_t kMaxPixels = uint64_t(1) << 27;
// The most memory one decode may hold: the picture and the decoder's own buffers.
inline constexpr uint64_t kMaxDecodeBytes = uint64_t(1) << 30;
// Pictures decoded at the same time; each may hold up to kMaxDecodeBytes.
inline constexpr int kDecodesAtOnce = 2;

// The longer side of pictures sent to the document page.
inline constexpr int kPageMaxSide = 6000;

// Decodes the first picture in the bytes; nothing when they are no picture we read or the
// picture is over the budgets above.
std::optional<Picture> cg(std::string_view data);

// A new premultiplied picture whose longer side is at most `maxSide` (never enlarged); each side
// is rounded to the nearest pixel (halves away from zero) and at least 1. Nothing for an empty
// picture. Besides the new picture it holds a few of its rows, whatever the source's shape.
std::optional<Picture> scaled(const Picture& picture, int maxSide);

// PNG file bytes of the picture; nothing when encoding fails.
std::optional<std::string> png(const Picture& picture);

// Bytes for the document page: the given bytes unchanged when `ext` (lower case) is "png", "jpg"
// or "jpeg" and the longer side is at most 6000 pixels; otherwise the picture scaled down to
// 6000 pixels at most and encoded as PNG. Nothing when the bytes do not decode.
std::optional<std::string> forPage(std::string_view data, std::string_view ext);

}  // namespace Img

}  // namespace vd::files
