// JPEG through libjpeg-turbo, which checks the file's tables itself. Any error it raises makes
// the file one that does not decode; its warnings (damaged or missing data) are silenced, and
// what a damaged file lacks is drawn grey, as libjpeg fills it.
#include "document/services/pictures/ImgDecoders.h"

#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <vector>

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

void cmykToRGBA(uint8_t* px, size_t count);

// The progress hook counts scans: a file of thousands of tiny scans would otherwise take minutes.
void limitScans(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaxJpegScans) jumpOut(common);
}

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
bool readHeader(jpeg_decompress_struct& info, ErrorJump& error, std::string_view data, Header& header) {
  if (setjmp(error.jump)) return false;
  // Empty input is an error already here.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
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

bool startRows(jpeg_decompress_struct& info, ErrorJump& error) {
  if (setjmp(error.jump)) return false;
  jpeg_start_decompress(&info);
  return info.output_components == 4;
}

// CMYK rows are turned into RGBA first, unless only the decoding is checked.
bool readRows(jpeg_decompress_struct& info, ErrorJump& error, Rows& rows, uint8_t* line, bool cmyk) {
  if (setjmp(error.jump)) return false;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = line;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    if (cmyk && rows.needsPixels()) cmykToRGBA(line, info.output_width);
    if (!rows.row(line)) return false;
  }
  jpeg_finish_decompress(&info);
  return true;
}

// The smallest of libjpeg's scalings (1/8 to 8/8, done in its inverse DCT at less cost than a
// full decode) that still gives at least `want`: the scaler then does the last, small step.
unsigned eighths(const Header& header, Size want) {
  for (unsigned m = 1; m < 8; ++m)
    if ((uint64_t(header.width) * m + 7) / 8 >= want.width && (uint64_t(header.height) * m + 7) / 8 >= want.height)
      return m;
  return 8;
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

bool decodeJpeg(std::string_view data, Rows& rows) {
  jpeg_decompress_struct info{};
  ErrorJump error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jumpOut;
  error.manager.emit_message = noMessage;
  error.manager.output_message = noOutput;
  jpeg_create_decompress(&info);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limitScans;
  info.progress = &progress;
  Header header;
  bool ok = false;
  // A real JPEG holds at least a bit for each 8 x 8 block: a few bytes that declare a huge
  // picture would otherwise be drawn grey at full cost.
  if (readHeader(info, error, data, header) && readable({header.width, header.height}) &&
      data.size() >= uint64_t(header.width) * header.height / 512) {
    Size want = rows.want({header.width, header.height});
    if (want.area() > 0) {
      info.scale_num = eighths(header, want);
      info.scale_denom = 8;
      if (!rows.needsPixels()) {
        // Only whether it decodes: the fastest path through, no smoothing.
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
      }
      // Whole-picture buffers (a progressive file's coefficients) stay within the work budget.
      info.mem->max_memory_to_use = long(kMaxWorkBytes);
      std::string_view profile =
          header.profile ? std::string_view(reinterpret_cast<const char*>(header.profile), header.profileSize)
                         : std::string_view();
      if (startRows(info, error)) {
        std::vector<uint8_t> line(size_t(info.output_width) * 4);
        rows.opaque();
        ok = rows.start({info.output_width, info.output_height}, false, profile) &&
             readRows(info, error, rows, line.data(), header.cmyk);
      }
    }
  }
  std::free(header.profile);
  jpeg_destroy_decompress(&info);
  return ok;
}

}  // namespace vd::files::Img::detail
