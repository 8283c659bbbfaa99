// The HEIF decoder's module (document/services/pictures/HeifModule.h): libheif behind the calls
// the picture code makes.
#include "document/services/pictures/HeifModule.h"

#include <libheif/heif.h>

#include <cstring>

namespace vd::files::Img::detail {

namespace {

// Fills `file` only after each step has succeeded; on failure it stays as it was and the context
// is freed here. libheif reads the bytes in place, so `data` must stay alive and unchanged until
// close().
bool open(const char* data, size_t size, HeifFile* file) {
  // Runs once for the process, on the first open; if it fails, every later open fails too.
  static const bool ready = heif_init(nullptr).code == heif_error_Ok;
  if (!ready) return false;
  heif_context* context = heif_context_alloc();
  if (!context) return false;
  // libheif's own size limit stays at its default: it bounds each side, not the area (the
  // caller's reading of the items bounds that), and a higher one lets derived pictures claim
  // gigabytes.
  heif_item_id primary = 0;
  heif_image_handle* handle = nullptr;
  if (heif_context_read_from_memory_without_copy(context, data, size, nullptr).code != heif_error_Ok ||
      heif_context_get_primary_image_ID(context, &primary).code != heif_error_Ok ||
      heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok) {
    heif_context_free(context);
    return false;
  }
  file->context = context;
  file->handle = handle;
  file->primary = primary;
  file->width = heif_image_handle_get_width(handle);
  file->height = heif_image_handle_get_height(handle);
  file->depth = heif_image_handle_get_luma_bits_per_pixel(handle);
  return true;
}

// The embedded ICC profile, of either ICC type. Any other colour description, an empty profile or
// a failed read gives an empty string.
std::string profileOf(const heif_image_handle* handle) {
  auto type = heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
  std::string profile(heif_image_handle_get_raw_color_profile_size(handle), '\0');
  if (profile.empty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
    return {};
  return profile;
}

void release(void* image) { heif_image_release(static_cast<heif_image*>(image)); }

// On success the picture borrows its pixels from the libheif image, so they last until release()
// is called on picture->image. On failure nothing is left to release.
bool decode(const HeifFile* file, uint64_t maxPixels, HeifPicture* picture) {
  auto* handle = static_cast<heif_image_handle*>(file->handle);
  heif_decoding_options* options = heif_decoding_options_alloc();
  if (!options) return false;
  // Deeper pictures are brought down to 8 bits a channel, which the four-byte pixels below rely
  // on.
  options->convert_hdr_to_8bit = 1;
  heif_image* image = nullptr;
  if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options).code !=
      heif_error_Ok)
    image = nullptr;
  heif_decoding_options_free(options);
  if (!image) return false;
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  int w = heif_image_get_width(image, heif_channel_interleaved);
  int h = heif_image_get_height(image, heif_channel_interleaved);
  // These checks use the decoded image's own size, not the one open() stored. The width is widened
  // before multiplying so that the area cannot overflow an int.
  if (!plane || w <= 0 || h <= 0 || heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) != 8 ||
      stride < w * 4 || uint64_t(w) * uint64_t(h) > maxPixels) {
    heif_image_release(image);
    return false;
  }
  // Rows move up over the decoder's padding, so the plane becomes the picture as it stands.
  size_t row = size_t(w) * 4;
  // With w = 3 and stride 16, row 1 moves from byte 16 to byte 12. The two ranges overlap, hence
  // memmove, and going from the top down keeps each row from overwriting one not yet moved.
  for (int y = 1; stride != int(row) && y < h; ++y) std::memmove(plane + y * row, plane + size_t(y) * stride, row);
  picture->pixels = plane;
  picture->width = w;
  picture->height = h;
  picture->image = image;
  picture->premultiplied = heif_image_handle_is_premultiplied_alpha(handle);
  picture->profile = profileOf(handle);
  return true;
}

// Either pointer may be null, and the cleared struct makes a second close harmless.
void close(HeifFile* file) {
  if (file->handle) heif_image_handle_release(static_cast<heif_image_handle*>(file->handle));
  if (file->context) heif_context_free(static_cast<heif_context*>(file->context));
  *file = {};
}

constexpr HeifCalls kCalls{open, decode, release, close};

}  // namespace

}  // namespace vd::files::Img::detail

// C linkage keeps the exported name unmangled, so it can be looked up by name. The table is static
// and must not be freed.
extern "C" __attribute__((visibility("default"))) const vd::files::Img::detail::HeifCalls* vd_heif_calls() {
  return &vd::files::Img::detail::kCalls;
}
