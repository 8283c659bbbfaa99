#include "document/services/pictures/ImgDecoders.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vd::files::Img::detail {

namespace {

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

}  // namespace

std::optional<Decoded> decodeTiff(std::string_view data) {
  // Damaged files are normal input here; libtiff's messages would only fill standard error.
  static const bool quiet = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)quiet;
  MemoryFile file{data, 0};
  TIFF* tif = TIFFClientOpen("memory", "rm", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                             tiffMap, tiffUnmap);
  if (!tif) return std::nullopt;
  uint32_t width = 0, height = 0;
  std::optional<Decoded> result;
  // The raster, and the one strip or tile libtiff reads at a time.
  uint64_t chunk = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) &&
      withinBudget(width, height, 4, chunk)) {
    // libtiff fills whole 32-bit words (ABGR); they are turned into RGBA bytes in place.
    size_t count = size_t(width) * height;
    auto* raster = static_cast<uint32_t*>(std::malloc(count * 4));
    if (raster && TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 1)) {
      auto* bytes = reinterpret_cast<uint8_t*>(raster);
      // The RGBA interface multiplies unassociated alpha in, so the samples come premultiplied.
      for (size_t i = 0; i < count; ++i) {
        uint32_t px = raster[i];
        const uint8_t out[4] = {uint8_t(TIFFGetR(px)), uint8_t(TIFFGetG(px)), uint8_t(TIFFGetB(px)),
                                uint8_t(TIFFGetA(px))};
        std::memcpy(bytes + i * 4, out, 4);
      }
      Decoded d;
      d.picture.width = width;
      d.picture.height = height;
      d.picture.premultiplied = true;
      d.picture.rgba = Pixels::adopt(bytes, count * 4, std::free, raster);
      raster = nullptr;
      uint32_t profileSize = 0;
      void* profile = nullptr;
      if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile)
        d.profile.assign(static_cast<const char*>(profile), profileSize);
      result = std::move(d);
    }
    std::free(raster);
  }
  TIFFClose(tif);
  return result;
}

}  // namespace vd::files::Img::detail
