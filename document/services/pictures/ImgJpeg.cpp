// JPEG through libjpeg-turbo, which checks the file's tables itself. Any error it raises makes
// the file one that does not decode; its warnings (damaged or missing data) are silenced, and
// what a damaged file lacks is drawn grey, as libjpeg fills it.
#include "document/services/pictures/ImgDecoders.h"

#include <cstdio>
#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>

namespace vd::files::Img::detail {

namespace {

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }
void noMessage(j_common_ptr, int) {}
void noOutput(j_common_ptr) {}

// What the header says, and the profile libjpeg hands out (malloc'd; the caller frees it).
struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  bool cmyk = false;
  JOCTET* profile = nullptr;
  unsigned profileSize = 0;
};

// The functions below may be left by longjmp from libjpeg: their frames hold no object with a
// destructor.
bool readHeader(jpeg_decompress_struct& info, ErrorJump& error, Header& header) {
  if (setjmp(error.jump)) return false;
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  header.width = info.image_width;
  header.height = info.image_height;
  // CMYK and YCCK come out as CMYK, which has no RGBA form in libjpeg; it is turned into RGB below.
  header.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = header.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  if (!jpeg_read_icc_profile(&info, &header.profile, &header.profileSize)) header.profile = nullptr;
  return true;
}

bool readRows(jpeg_decompress_struct& info, ErrorJump& error, uint8_t* out) {
  if (setjmp(error.jump)) return false;
  jpeg_start_decompress(&info);
  if (info.output_width != info.image_width || info.output_height != info.image_height ||
      info.output_components != 4)
    return false;
  size_t stride = size_t(info.output_width) * 4;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out + size_t(info.output_scanline) * stride;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&info);
  return true;
}

// libjpeg gives the inks as Adobe files store them, inverted (255 is no ink): each colour is its
// inverted ink times the inverted black.
void cmykToRGBA(uint8_t* px, size_t count) {
  auto times = [](unsigned x, unsigned y) {
    unsigned t = x * y + 128;
    return uint8_t((t + (t >> 8)) >> 8);
  };
  for (size_t i = 0; i < count; ++i, px += 4) {
    unsigned k = px[3];
    px[0] = times(px[0], k);
    px[1] = times(px[1], k);
    px[2] = times(px[2], k);
    px[3] = 255;
  }
}

}  // namespace

std::optional<Decoded> decodeJpeg(std::string_view data) {
  jpeg_decompress_struct info{};
  ErrorJump error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jumpOut;
  error.manager.emit_message = noMessage;
  error.manager.output_message = noOutput;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  Header header;
  std::optional<Decoded> result;
  if (readHeader(info, error, header)) {
    uint64_t area = uint64_t(header.width) * header.height;
    // A real JPEG holds at least a bit for each 8 x 8 block: a few bytes that declare a huge
    // picture would otherwise be drawn grey at full cost.
    if (withinBudget(header.width, header.height, 4) && data.size() >= area / 512) {
      // The picture is charged first; libjpeg's whole-image buffers (progressive files) get the rest.
      info.mem->max_memory_to_use = long(kMaxDecodeBytes - area * 4);
      Decoded d;
      d.picture.width = header.width;
      d.picture.height = header.height;
      d.picture.rgba = Pixels::zeroed(size_t(area) * 4);
      if (!d.picture.rgba.empty() && readRows(info, error, d.picture.rgba.data())) {
        if (header.cmyk) cmykToRGBA(d.picture.rgba.data(), size_t(area));
        if (header.profile) d.profile.assign(reinterpret_cast<const char*>(header.profile), header.profileSize);
        result = std::move(d);
      }
    }
  }
  std::free(header.profile);
  jpeg_destroy_decompress(&info);
  return result;
}

}  // namespace vd::files::Img::detail
