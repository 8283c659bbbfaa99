#include "document/services/Img.h"

#include <stb/stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <climits>
#include <cstring>

namespace vd::files::Img {

namespace {

bool withinBudget(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

Picture empty(uint32_t width, uint32_t height, bool premultiplied) {
  Picture p;
  p.width = width;
  p.height = height;
  p.premultiplied = premultiplied;
  p.rgba.resize(size_t(width) * height * 4);
  return p;
}

bool startsWith(std::string_view data, std::string_view magic) {
  return data.size() >= magic.size() && data.compare(0, magic.size(), magic) == 0;
}

std::optional<Picture> decodeStb(std::string_view data) {
  if (data.size() > size_t(INT_MAX)) return std::nullopt;
  auto bytes = reinterpret_cast<const stbi_uc*>(data.data());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, int(data.size()), &width, &height, &channels)) return std::nullopt;
  if (!withinBudget(uint64_t(width), uint64_t(height))) return std::nullopt;
  stbi_uc* pixels = stbi_load_from_memory(bytes, int(data.size()), &width, &height, &channels, 4);
  if (!pixels) return std::nullopt;
  Picture p = empty(uint32_t(width), uint32_t(height), false);
  std::memcpy(p.rgba.data(), pixels, p.rgba.size());
  stbi_image_free(pixels);
  return p;
}

// The first frame of an animation, drawn on its canvas.
std::optional<Picture> decodeWebPAnimation(std::string_view data) {
  WebPData input{reinterpret_cast<const uint8_t*>(data.data()), data.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&input, &options);
  if (!decoder) return std::nullopt;
  std::optional<Picture> result;
  WebPAnimInfo info;
  uint8_t* pixels = nullptr;
  int timestamp = 0;
  if (WebPAnimDecoderGetInfo(decoder, &info) && withinBudget(info.canvas_width, info.canvas_height) &&
      WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
    Picture p = empty(info.canvas_width, info.canvas_height, false);
    std::memcpy(p.rgba.data(), pixels, p.rgba.size());
    result = std::move(p);
  }
  WebPAnimDecoderDelete(decoder);
  return result;
}

std::optional<Picture> decodeWebP(std::string_view data) {
  auto bytes = reinterpret_cast<const uint8_t*>(data.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes, data.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  if (!withinBudget(uint64_t(features.width), uint64_t(features.height))) return std::nullopt;
  if (features.has_animation) return decodeWebPAnimation(data);
  int width = 0, height = 0;
  uint8_t* pixels = WebPDecodeRGBA(bytes, data.size(), &width, &height);
  if (!pixels) return std::nullopt;
  Picture p = empty(uint32_t(width), uint32_t(height), false);
  std::memcpy(p.rgba.data(), pixels, p.rgba.size());
  WebPFree(pixels);
  return p;
}

// libtiff reads through callbacks; this serves them from the bytes in memory.
struct MemoryFile {
  std::string_view data;
  uint64_t pos = 0;
};

tsize_t tiffRead(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size <= 0 || file->pos >= file->data.size()) return 0;
  uint64_t n = std::min<uint64_t>(uint64_t(size), file->data.size() - file->pos);
  std::memcpy(buffer, file->data.data() + file->pos, size_t(n));
  file->pos += n;
  return tsize_t(n);
}

tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  uint64_t base = whence == SEEK_CUR ? file->pos : whence == SEEK_END ? file->data.size() : 0;
  file->pos = base + offset;
  return file->pos;
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->data.size(); }
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

std::optional<Picture> decodeTIFF(std::string_view data) {
  // Damaged files are normal input here; libtiff's messages would only fill standard error.
  static const bool quiet = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)quiet;
  MemoryFile file{data, 0};
  TIFF* tif = TIFFClientOpen("memory", "rm", &file, tiffRead, tiffWrite, tiffSeek, tiffClose,
                             tiffSize, tiffMap, tiffUnmap);
  if (!tif) return std::nullopt;
  uint32_t width = 0, height = 0;
  std::optional<Picture> result;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) &&
      withinBudget(width, height)) {
    // libtiff fills whole 32-bit words (ABGR); they are turned into RGBA bytes in place.
    Picture p = empty(width, height, true);
    auto* raster = reinterpret_cast<uint32_t*>(p.rgba.data());
    if (TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 1)) {
      // The RGBA interface multiplies unassociated alpha in, so the samples come premultiplied.
      for (size_t i = 0; i < size_t(width) * height; ++i) {
        uint32_t px;
        std::memcpy(&px, &p.rgba[i * 4], 4);
        const uint8_t out[4] = {uint8_t(TIFFGetR(px)), uint8_t(TIFFGetG(px)), uint8_t(TIFFGetB(px)),
                                uint8_t(TIFFGetA(px))};
        std::memcpy(&p.rgba[i * 4], out, 4);
      }
      result = std::move(p);
    }
  }
  TIFFClose(tif);
  return result;
}

}  // namespace

std::optional<Picture> cg(std::string_view data) {
  if (startsWith(data, std::string_view("II*\0", 4)) || startsWith(data, std::string_view("MM\0*", 4)) ||
      startsWith(data, std::string_view("II+\0", 4)) || startsWith(data, std::string_view("MM\0+", 4)))
    return decodeTIFF(data);
  if (startsWith(data, "RIFF") && data.size() >= 12 && data.substr(8, 4) == "WEBP") return decodeWebP(data);
  return decodeStb(data);
}

}  // namespace vd::files::Img
