#include "document/services/pictures/ImgDecoders.h"

#include <libheif/heif.h>

#include <cstring>

namespace vd::files::Img::detail {

namespace {

void releaseImage(void* image) { heif_image_release(static_cast<heif_image*>(image)); }

std::string profileOf(const heif_image_handle* handle) {
  auto type = heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
  std::string profile(heif_image_handle_get_raw_color_profile_size(handle), '\0');
  if (profile.empty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
    return {};
  return profile;
}

// The primary picture, turned as the file asks, as 8-bit RGBA.
std::optional<Decoded> decodePrimary(heif_context* context) {
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok) return std::nullopt;
  std::optional<Decoded> result;
  int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
  int depth = heif_image_handle_get_luma_bits_per_pixel(handle);
  // The RGBA picture, and the decoder's planes: three full ones and alpha, of one or two bytes.
  uint64_t planes = 4 * (depth > 8 ? 2 : 1);
  heif_decoding_options* options = heif_decoding_options_alloc();
  heif_image* image = nullptr;
  if (width > 0 && height > 0 && options && withinBudget(uint64_t(width), uint64_t(height), 4 + planes)) {
    options->convert_hdr_to_8bit = 1;
    if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options).code !=
        heif_error_Ok)
      image = nullptr;
  }
  heif_decoding_options_free(options);
  int stride = 0;
  uint8_t* plane = image ? heif_image_get_plane(image, heif_channel_interleaved, &stride) : nullptr;
  int w = image ? heif_image_get_width(image, heif_channel_interleaved) : 0;
  int h = image ? heif_image_get_height(image, heif_channel_interleaved) : 0;
  if (plane && w > 0 && h > 0 && heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) == 8 &&
      stride >= w * 4 && withinBudget(uint64_t(w), uint64_t(h), 4)) {
    // Rows move up over the decoder's padding, so the plane becomes the picture as it stands.
    size_t row = size_t(w) * 4;
    for (int y = 1; stride != int(row) && y < h; ++y) std::memmove(plane + y * row, plane + size_t(y) * stride, row);
    Decoded d;
    d.picture.width = uint32_t(w);
    d.picture.height = uint32_t(h);
    d.picture.premultiplied = heif_image_handle_is_premultiplied_alpha(handle);
    d.picture.rgba = Pixels::adopt(plane, row * size_t(h), releaseImage, image);
    image = nullptr;
    d.profile = profileOf(handle);
    result = std::move(d);
  }
  if (image) heif_image_release(image);
  heif_image_handle_release(handle);
  return result;
}

}  // namespace

std::optional<Decoded> decodeHeif(std::string_view data) {
  static const bool ready = heif_init(nullptr).code == heif_error_Ok;
  if (!ready) return std::nullopt;
  heif_context* context = heif_context_alloc();
  if (!context) return std::nullopt;
  std::optional<Decoded> result;
  if (heif_context_read_from_memory_without_copy(context, data.data(), data.size(), nullptr).code == heif_error_Ok)
    result = decodePrimary(context);
  heif_context_free(context);
  return result;
}

}  // namespace vd::files::Img::detail
