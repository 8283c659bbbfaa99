#include "tests/support/PictureFixtures.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vd::test {

namespace {

void collect(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

void putBig32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}

void putLittle16(std::string& out, uint16_t v) {
  out += char(v & 0xff);
  out += char(v >> 8);
}

void putLittle(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
}

// A RIFF chunk: tag, little-endian size, data, padded to an even length.
std::string chunk(const std::string& tag, const std::string& data) {
  std::string out = tag;
  putLittle(out, uint32_t(data.size()), 4);
  out += data;
  if (data.size() % 2) out += '\0';
  return out;
}

}  // namespace

std::vector<uint8_t> solidRGBA(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px(size_t(width) * height * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

std::string pngFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  std::string out;
  stbi_write_png_to_func(collect, &out, int(width), int(height), 4, rgba.data(), int(width * 4));
  return out;
}

std::string jpegFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  std::string out;
  stbi_write_jpg_to_func(collect, &out, int(width), int(height), 4, rgba.data(), 90);
  return out;
}

std::string bmpFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  std::string out;
  stbi_write_bmp_to_func(collect, &out, int(width), int(height), 4, rgba.data());
  return out;
}

std::string webpFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  uint8_t* encoded = nullptr;
  size_t size = WebPEncodeLosslessRGBA(rgba.data(), int(width), int(height), int(width * 4), &encoded);
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return out;
}

std::string animatedWebpFile(uint32_t width, uint32_t height, const std::vector<std::vector<uint8_t>>& frames) {
  std::string vp8x(1, char(0x12));  // animation and alpha
  vp8x += std::string(3, '\0');
  putLittle(vp8x, width - 1, 3);
  putLittle(vp8x, height - 1, 3);
  std::string anim(4, '\0');
  putLittle(anim, 0, 2);  // loop for ever
  std::string body = "WEBP" + chunk("VP8X", vp8x) + chunk("ANIM", anim);
  for (const auto& rgba : frames) {
    std::string still = webpFile(width, height, rgba);
    std::string frame;
    putLittle(frame, 0, 3);  // x / 2
    putLittle(frame, 0, 3);  // y / 2
    putLittle(frame, width - 1, 3);
    putLittle(frame, height - 1, 3);
    putLittle(frame, 100, 3);  // duration in ms
    frame += '\0';
    frame += still.substr(12);  // the still picture's image chunk
    body += chunk("ANMF", frame);
  }
  std::string out = "RIFF";
  putLittle(out, uint32_t(body.size()), 4);
  return out + body;
}

std::string tiffFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  char name[] = "/tmp/vd-tiff-XXXXXX";
  int fd = mkstemp(name);
  ::close(fd);
  TIFF* tif = TIFFOpen(name, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  for (uint32_t y = 0; y < height; ++y)
    TIFFWriteScanline(tif, const_cast<uint8_t*>(&rgba[size_t(y) * width * 4]), y, 0);
  TIFFClose(tif);
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ::unlink(name);
  return bytes.str();
}

std::string gifHeadClaiming(uint16_t width, uint16_t height) {
  std::string out = "GIF89a";
  putLittle16(out, width);
  putLittle16(out, height);
  out += char(0xF6);  // a global colour table of 128 entries
  out += '\0';
  out += '\0';
  for (int i = 0; i < 128; ++i) out += i == 1 ? std::string("\xC8\x64\x32", 3) : std::string(3, '\0');
  return out;
}

std::string gifFile(uint16_t width, uint16_t height) {
  std::string out = gifHeadClaiming(width, height);
  out += ',';
  putLittle16(out, 0);
  putLittle16(out, 0);
  putLittle16(out, width);
  putLittle16(out, height);
  out += '\0';
  // LZW with 8-bit codes: a clear code before every 100 pixels keeps the code width from growing.
  constexpr uint8_t kMinCodeSize = 7, kClear = 128, kEnd = 129;
  out += char(kMinCodeSize);
  std::string codes;
  for (uint32_t i = 0; i < uint32_t(width) * height; ++i) {
    if (i % 100 == 0) codes += char(kClear);
    codes += char(1);
  }
  codes += char(kEnd);
  for (size_t i = 0; i < codes.size(); i += 255) {
    std::string block = codes.substr(i, 255);
    out += char(block.size());
    out += block;
  }
  out += '\0';
  out += ';';
  return out;
}

std::string pngHeadClaiming(uint32_t width, uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string chunk = "IHDR";
  putBig32(chunk, width);
  putBig32(chunk, height);
  chunk += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  putBig32(out, 13);
  out += chunk;
  putBig32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()))));
  return out;
}

}  // namespace vd::test
