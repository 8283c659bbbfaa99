// Picture helpers: decode image bytes, scale a picture down to a longest side, encode PNG, and
// prepare a picture for the document page (at most 6000 pixels on its longer side).
//
// Decoding takes the first image of a file (the first frame of an animation, the first page of
// a TIFF) as 8-bit samples: PNG through libpng, BMP through stb_image, JPEG through libjpeg-turbo, GIF
// through our own reader, TIFF through libtiff, WebP through libwebp, HEIC and HEIF through
// libheif. A colour profile in the file (PNG, JPEG, TIFF, WebP, HEIF) is applied through lcms2,
// so the samples are sRGB. An EXIF orientation is not applied.
//
// Files may declare any size in a few bytes, so every cost is bounded by the limits below,
// checked from the file's header before anything is allocated. Pictures are read a few rows at a
// time where the format allows and shrink as they load (JPEG by its DCT scaling, WebP by its own
// scaler, every other format row by row through our scaler), so a large picture costs the picture
// that comes out, not the one the file declares. What cannot be bounded is refused exactly like
// bytes that do not decode. One picture is decoded (and, in forPage, prepared) at a time;
// further callers wait. Every helper is synchronous, keeps no state and may run on any thread.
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

// The limits of every decode, in one place.
//
// The largest picture held in one piece, the page's largest square: what cg hands out (larger
// pictures are shrunk to it as they load) and what a decoder that cannot read in rows may fill.
inline constexpr uint64_t kMaxPixels = uint64_t(6000) * 6000;
// The largest picture read at all, by its declared size (a file's data bounds the work of
// reading it, except where a decoder draws what the file lacks).
inline constexpr uint64_t kMaxSourcePixels = uint64_t(1) << 28;
// The longest side read: decoders hold rows of it.
inline constexpr uint32_t kMaxSide = uint32_t(1) << 20;
// A decoder's own buffers besides the picture: a progressive JPEG's coefficients, a HEIF's
// planes, a TIFF's strip, a GIF's frame.
inline constexpr uint64_t kMaxWorkBytes = uint64_t(128) << 20;
// Scans read from one JPEG (progressive files have about ten); a file with more ends in error.
inline constexpr int kMaxJpegScans = 500;
// Pictures one HEIF picture is made from (a grid's tiles, an overlay's layers); phones write
// a few dozen tiles, each decoded on its own.
inline constexpr uint32_t kMaxHeifInputs = 1024;
// Items one HEIF file may describe, and pieces (extents) the data of one item may lie in:
// libheif reads no file with more.
inline constexpr uint32_t kMaxHeifItems = 20000;
inline constexpr uint32_t kMaxHeifExtents = 32;
// What the pieces of a file a decoder reads (a HEIF picture's coded data, a TIFF's tag values)
// may add up to beyond the file's own size: a tile placed more than once is read each time, but
// pieces that name the same bytes again and again would make a small file cost gigabytes.
inline constexpr uint64_t kMaxRereadBytes = uint64_t(16) << 20;
// The largest ICC profile read; real ones are a few kilobytes.
inline constexpr size_t kMaxProfileBytes = size_t(16) << 20;
// Pictures decoded at the same time.
inline constexpr int kDecodesAtOnce = 1;

// The longer side of pictures sent to the document page.
inline constexpr int kPageMaxSide = 6000;

// Decodes the first picture in the bytes; nothing when they are no picture we read or the
// picture is over the limits above. A picture of more than kMaxPixels comes out shrunk to fit.
std::optional<Picture> cg(std::string_view data);

// A new premultiplied picture whose longer side is at most `maxSide` (never enlarged); each side
// is rounded to the nearest pixel (halves away from zero) and at least 1. Nothing for an empty
// picture. Besides the new picture it holds a few of its rows, whatever the source's shape.
std::optional<Picture> scaled(const Picture& picture, int maxSide);

// PNG file bytes of the picture, written for speed (a picture goes to a window, not to an
// archive); nothing when encoding fails.
std::optional<std::string> png(const Picture& picture);

// Bytes for the document page: the given bytes unchanged when `ext` (lower case) is "png", "jpg"
// or "jpeg" and the longer side is at most 6000 pixels; otherwise the picture scaled down to
// 6000 pixels at most and encoded as PNG. Nothing when the bytes do not decode. The bytes are
// decoded once: given bytes, measured from their header, are checked to decode at the least cost
// (a JPEG at 1/8 of its size, a PNG's header, first row and chunks); others are read and shrunk
// row by row straight into the PNG.
std::optional<std::string> forPage(std::string_view data, std::string_view ext);

}  // namespace Img

}  // namespace vd::files
