#include "document/services/pictures/ImgDecoders.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// libtiff's words (ABGR) turned into RGBA bytes in place. The RGBA interface multiplies
// unassociated alpha in, so the samples come premultiplied.
void toBytes(uint32_t* words, size_t count) {
  auto* bytes = reinterpret_cast<uint8_t*>(words);
  for (size_t i = 0; i < count; ++i) {
    uint32_t px = words[i];
    const uint8_t out[4] = {uint8_t(TIFFGetR(px)), uint8_t(TIFFGetG(px)), uint8_t(TIFFGetB(px)),
                            uint8_t(TIFFGetA(px))};
    std::memcpy(bytes + i * 4, out, 4);
  }
}

// The common layout (8-bit grey or RGB, alpha or not, in strips of interleaved samples) read a
// row at a time into one buffer: no allocation per row.
bool readScanlines(TIFF* tif, Size size, Rows& rows, std::string_view profile) {
  uint16_t samples = 1, photometric = 0, extra = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  const bool rgb = photometric == PHOTOMETRIC_RGB;
  const unsigned colours = rgb ? 3 : 1;
  const bool alpha = samples == colours + 1;
  const bool associated = alpha && extra == 1 && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  if (uint64_t(size.width) * samples != uint64_t(TIFFScanlineSize64(tif))) return false;
  std::vector<uint8_t> in(size_t(size.width) * samples), out(size_t(size.width) * 4);
  if (!rows.start(size, associated, profile)) return false;
  for (uint32_t y = 0; y < size.height; ++y) {
    if (TIFFReadScanline(tif, in.data(), y, 0) < 0) return false;
    for (size_t x = 0; x < size.width; ++x) {
      const uint8_t* p = in.data() + x * samples;
      uint8_t* q = out.data() + x * 4;
      q[0] = p[0];
      q[1] = p[rgb ? 1 : 0];
      q[2] = p[rgb ? 2 : 0];
      q[3] = alpha ? p[colours] : 255;
    }
    if (!rows.row(out.data())) return false;
  }
  return true;
}

// Whether the picture has the common layout of readScanlines.
bool plainLayout(TIFF* tif) {
  uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || TIFFIsTiled(tif) || bits != 8 ||
      planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT)
    return false;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  // JPEG-in-TIFF may store YCbCr behind an RGB tag; libtiff's RGBA reader handles it.
  if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) return false;
  return (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4)) ||
         (photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2));
}

// Rows stored top down go out a band (a strip or a row of tiles) at a time; others are read
// whole, within kMaxPixels, and turned as the file asks.
bool readPicture(TIFF* tif, Size size, Rows& rows, std::string_view profile) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  uint32_t band = 0;
  if (TIFFIsTiled(tif) ? !TIFFGetField(tif, TIFFTAG_TILELENGTH, &band)
                       : !TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band))
    return false;
  band = std::clamp<uint32_t>(band, 1, size.height);
  // What libtiff reads at a time: a strip or a tile.
  uint64_t chunk = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  if (plainLayout(tif) && chunk <= kMaxWorkBytes) return readScanlines(tif, size, rows, profile);
  if (orientation != ORIENTATION_TOPLEFT) {
    if (size.area() > kMaxPixels || chunk > kMaxWorkBytes) return false;
    Pixels pixels = Pixels::zeroed(size_t(size.area()) * 4);
    auto* words = reinterpret_cast<uint32_t*>(pixels.data());
    if (!words || !TIFFReadRGBAImageOriented(tif, size.width, size.height, words, ORIENTATION_TOPLEFT, 1)) return false;
    toBytes(words, size_t(size.area()));
    return rows.whole(std::move(pixels), size, true, profile);
  }
  if (uint64_t(band) * size.width * 4 + chunk > kMaxWorkBytes) return false;
  char message[1024] = "";
  TIFFRGBAImage image;
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&image, tif, 1, message)) return false;
  image.req_orientation = ORIENTATION_TOPLEFT;
  std::vector<uint32_t> words(size_t(band) * size.width);
  bool ok = rows.start(size, true, profile);
  for (uint32_t y = 0; ok && y < size.height; y += band) {
    uint32_t count = std::min(band, size.height - y);
    image.row_offset = int(y);
    image.col_offset = 0;
    ok = TIFFRGBAImageGet(&image, words.data(), size.width, count);
    toBytes(words.data(), size_t(count) * size.width);
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
    for (uint32_t r = 0; ok && r < count; ++r) ok = rows.row(bytes + size_t(r) * size.width * 4);
  }
  TIFFRGBAImageEnd(&image);
  return ok;
}

}  // namespace

bool decodeTiff(std::string_view data, Rows& rows) {
  // Damaged files are normal input here; libtiff's messages would only fill standard error.
  static const bool quiet = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)quiet;
  // libtiff keeps every tag's values from the start, however often they name the same bytes.
  if (auto values = tiffValueBytes(data); values && *values > data.size() + kMaxRereadBytes) return false;
  MemoryFile file{data, 0};
  TIFF* tif = TIFFClientOpen("memory", "rm", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                             tiffMap, tiffUnmap);
  if (!tif) return false;
  uint32_t width = 0, height = 0;
  bool ok = false;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) &&
      readable({width, height}) && rows.want({width, height}).area() > 0) {
    uint32_t profileSize = 0;
    void* profile = nullptr;
    std::string_view icc;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile)
      icc = {static_cast<const char*>(profile), profileSize};
    ok = readPicture(tif, {width, height}, rows, icc);
  }
  TIFFClose(tif);
  return ok;
}

}  // namespace vd::files::Img::detail
