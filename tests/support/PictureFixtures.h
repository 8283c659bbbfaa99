// Picture files made in memory for tests, with encoders independent of the program's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct heif_image;

namespace vd::test {

// Straight (not premultiplied) RGBA samples of one colour.
std::vector<uint8_t> solidRGBA(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

std::string pngFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
std::string jpegFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
// A JPEG written by libjpeg. For `ycc` the samples are RGBA; for `cmyk` and `ycck` they are inks,
// four per pixel with 0 for none, stored as Adobe programs store them (inverted, with an Adobe
// marker).
enum class JpegStored { ycc, cmyk, ycck };
std::string libjpegFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& samples, JpegStored stored,
                        bool progressive = false);
std::string bmpFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
std::string webpFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
// An animated WebP whose frames each show one of the pictures (all of that size).
std::string animatedWebpFile(uint32_t width, uint32_t height, const std::vector<std::vector<uint8_t>>& frames);
// An animated WebP whose first frame is one red pixel at the top left of the canvas.
std::string webpDotOnCanvas(uint32_t width, uint32_t height);
// A TIFF with unassociated (straight) alpha, and the ICC profile when one is given.
std::string tiffFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                     const std::string& profile = {});
// One tag of a TIFF directory: its number, value type, count and value (or the offset of its
// values).
struct TiffTag {
  uint16_t id, type;
  uint32_t count, value;
};
// The head of a little-endian TIFF whose one directory, right after the header, lists `tags`
// (in the order given); what the offsets name follows it.
std::string tiffHead(const std::vector<TiffTag>& tags);
// A TIFF of one grey pixel whose directory lists `tags` tags of its own besides, each naming the
// same `bytes` of the file as its values.
std::string tiffOfRepeatedValues(uint16_t tags, uint32_t bytes);
// The HEIC file libheif writes of `image` (HEVC, nearly lossless, coded on this thread); the image
// is released.
std::string heicOf(heif_image* image);
// An HEIC picture (HEVC through libheif, nearly lossless), with the ICC profile when one is given.
std::string heicFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                     const std::string& profile = {});
// The PNG, JPEG or still WebP file with an ICC profile added in that format's own place.
std::string withProfile(const std::string& file, const std::string& profile);
// The PNG with `count` compressed text chunks of `type` ("zTXt" or "iTXt") after its header chunk,
// each inflating to `inflated` bytes: a small file that holds gigabytes of text.
std::string withTextChunks(const std::string& png, const std::string& type, size_t count, size_t inflated);
// The bytes of an RGB ICC profile whose red and blue primaries are swapped (sRGB's curves):
// pure red in it is pure sRGB blue.
std::string swappedPrimariesProfile();
// A GIF of one colour (palette index 1).
std::string gifFile(uint16_t width, uint16_t height);
// A GIF of the palette indices (one per pixel, rows top to bottom), LZW-compressed with a
// growing dictionary; the palette holds three bytes per colour.
std::string lzwGif(uint16_t width, uint16_t height, const std::string& palette, const std::vector<uint8_t>& indices,
                   bool interlaced);

// Only the head of a picture that claims a size: a PNG signature and header chunk, a GIF screen
// descriptor. Enough for a decoder to learn the size, nothing more.
std::string pngHeadClaiming(uint32_t width, uint32_t height);
std::string gifHeadClaiming(uint16_t width, uint16_t height);
// A whole PNG of transparent pixels, made without holding them: large sizes in a small file.
std::string blankPng(uint32_t width, uint32_t height);

}  // namespace vd::test
