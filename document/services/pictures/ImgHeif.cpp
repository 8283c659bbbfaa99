#include "document/services/pictures/HeifItems.h"
#include "document/services/pictures/ImgDecoders.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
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

// The primary picture, turned as the file asks, as 8-bit RGBA. libheif decodes whole pictures
// only, so the RGBA picture is held to kMaxPixels and the decoder's planes to kMaxWorkBytes, and
// so is every picture the primary one is made from, as the file's items say.
bool decodePrimary(heif_context* context, const HeifItems& items, Rows& rows) {
  heif_item_id primary = 0;
  if (heif_context_get_primary_image_ID(context, &primary).code != heif_error_Ok || primary != items.primary)
    return false;
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok) return false;
  bool ok = false;
  int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
  int depth = heif_image_handle_get_luma_bits_per_pixel(handle);
  // The decoder's planes: three full ones and alpha, of one or two bytes.
  uint64_t planes = 4 * (depth > 8 ? 2 : 1);
  Size size{uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0))};
  heif_image* image = nullptr;
  if (readable(size) && size.area() <= kMaxPixels && size.area() * planes <= kMaxWorkBytes &&
      heifWithinBudget(items, planes) && rows.want(size).area() > 0) {
    heif_decoding_options* options = heif_decoding_options_alloc();
    if (options) {
      options->convert_hdr_to_8bit = 1;
      if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options).code !=
          heif_error_Ok)
        image = nullptr;
      heif_decoding_options_free(options);
    }
  }
  int stride = 0;
  uint8_t* plane = image ? heif_image_get_plane(image, heif_channel_interleaved, &stride) : nullptr;
  int w = image ? heif_image_get_width(image, heif_channel_interleaved) : 0;
  int h = image ? heif_image_get_height(image, heif_channel_interleaved) : 0;
  if (plane && w > 0 && h > 0 && heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) == 8 &&
      stride >= w * 4 && uint64_t(w) * uint64_t(h) <= kMaxPixels) {
    // Rows move up over the decoder's padding, so the plane becomes the picture as it stands.
    size_t row = size_t(w) * 4;
    for (int y = 1; stride != int(row) && y < h; ++y) std::memmove(plane + y * row, plane + size_t(y) * stride, row);
    Pixels pixels = Pixels::adopt(plane, row * size_t(h), releaseImage, image);
    image = nullptr;
    std::string profile = profileOf(handle);
    ok = rows.whole(std::move(pixels), {uint32_t(w), uint32_t(h)}, heif_image_handle_is_premultiplied_alpha(handle),
                    profile);
  }
  if (image) heif_image_release(image);
  heif_image_handle_release(handle);
  return ok;
}

}  // namespace

bool decodeHeif(std::string_view data, Rows& rows) {
  static const bool ready = heif_init(nullptr).code == heif_error_Ok;
  if (!ready) return false;
  auto items = readHeifItems(data);
  if (!items) return false;
  heif_context* context = heif_context_alloc();
  if (!context) return false;
  // libheif's own size limit stays at its default: it bounds each side, not the area (the
  // items above bound that), and a higher one lets derived pictures claim gigabytes.
  bool ok = false;
  if (heif_context_read_from_memory_without_copy(context, data.data(), data.size(), nullptr).code == heif_error_Ok)
    ok = decodePrimary(context, *items, rows);
  heif_context_free(context);
  return ok;
}

}  // namespace vd::files::Img::detail
