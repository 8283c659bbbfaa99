// Colour profiles, applied with lcms2 a row at a time as the rows come from the decoder.
#include "document/services/pictures/ImgDecoders.h"

#include <lcms2.h>

namespace vd::files::Img::detail {

ToSRGB::ToSRGB(std::string_view profile, bool premultiplied) {
  if (profile.empty() || profile.size() > kMaxProfileBytes) return;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  if (!source) return;
  if (cmsGetColorSpace(source) == cmsSigRgbData) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number format = premultiplied ? TYPE_RGBA_8_PREMUL : TYPE_RGBA_8;
    if (srgb) {
      transform_ = cmsCreateTransform(source, format, srgb, format, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
      cmsCloseProfile(srgb);
    }
  }
  cmsCloseProfile(source);
}

ToSRGB::~ToSRGB() {
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void ToSRGB::apply(uint8_t* rgba, uint32_t width) const {
  // The formats match, so lcms2 may write where it reads.
  if (transform_) cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), rgba, rgba, width);
}

}  // namespace vd::files::Img::detail
