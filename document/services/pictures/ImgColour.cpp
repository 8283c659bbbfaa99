// Colour profiles: read from the file's own markers where the decoder does not hand them over,
// and applied with lcms2.
#include "document/services/pictures/ImgDecoders.h"

#include <lcms2.h>
#include <zlib.h>


namespace vd::files::Img::detail {

namespace {

// Profiles are a few kilobytes; anything near this is not one.
constexpr size_t kMaxProfile = size_t(16) << 20;

uint32_t big32(std::string_view s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint32_t(uint8_t(s[at + 3]));
}

std::string inflateCapped(std::string_view compressed) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::string out;
  char buffer[16384];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = uInt(compressed.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (out.size() > kMaxProfile) rc = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace

std::string pngProfile(std::string_view data) {
  if (data.size() < 8 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
  // The profile comes before the image data; later chunks are not looked at.
  for (size_t at = 8; at + 12 <= data.size();) {
    uint32_t length = big32(data, at);
    std::string_view type = data.substr(at + 4, 4);
    if (type == "IDAT" || length > data.size() - at - 12) return {};
    if (type == "iCCP") {
      std::string_view body = data.substr(at + 8, length);
      size_t nul = body.find('\0');
      if (nul == std::string_view::npos || nul + 2 > body.size() || body[nul + 1] != 0) return {};
      return inflateCapped(body.substr(nul + 2));
    }
    at += 12 + size_t(length);
  }
  return {};
}

void toSRGB(Picture& picture, std::string_view profile) {
  if (picture.rgba.empty()) return;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  if (!source) return;
  if (cmsGetColorSpace(source) == cmsSigRgbData) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number format = picture.premultiplied ? TYPE_RGBA_8_PREMUL : TYPE_RGBA_8;
    cmsHTRANSFORM transform =
        srgb ? cmsCreateTransform(source, format, srgb, format, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA) : nullptr;
    if (transform) {
      // Row by row, in place: the formats match, so lcms2 may write where it reads.
      size_t row = size_t(picture.width) * 4;
      for (uint32_t y = 0; y < picture.height; ++y) {
        uint8_t* line = picture.rgba.data() + y * row;
        cmsDoTransform(transform, line, line, picture.width);
      }
      cmsDeleteTransform(transform);
    }
    if (srgb) cmsCloseProfile(srgb);
  }
  cmsCloseProfile(source);
}

}  // namespace vd::files::Img::detail
