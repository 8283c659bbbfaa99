// PNG through libpng, a row at a time: every form (palette, grey, 16-bit, with or without alpha)
// comes out as 8-bit RGBA. An interlaced file needs its whole picture before the first row is
// final, so it is read whole, within kMaxPixels. Damaged checksums are let pass, as most readers
// do; data that ends early is an error.
//
// When only the decoding is checked, the header and the first row are read and the chunks are
// walked to the end without inflating the rest: inflating a large photograph costs several times
// what a reader of its size spends, and a file cut short or with a chunk that overruns it is still
// found.
#include "document/services/pictures/ImgDecoders.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace vd::files::Img::detail {

namespace {

struct Input {
  std::string_view data;
  size_t pos = 0;
};

void readInput(png_structp png, png_bytep out, size_t size) {
  auto* in = static_cast<Input*>(png_get_io_ptr(png));
  if (size > in->data.size() - in->pos) png_error(png, "truncated");
  std::memcpy(out, in->data.data() + in->pos, size);
  in->pos += size;
}

[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet(png_structp, png_const_charp) {}

struct Header {
  Size size;
  bool interlaced = false;
  std::string_view profile;
};

// The functions below may be left by longjmp from libpng: their frames hold no object with a
// destructor.
bool readHeader(png_structp png, png_infop info, Header& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
  header.size = {width, height};
  header.interlaced = interlace != PNG_INTERLACE_NONE;
  // libpng allocates its row buffers for the width below: the size is checked first.
  if (!readable(header.size)) return false;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileSize = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) && profile)
    header.profile = {reinterpret_cast<const char*>(profile), profileSize};
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == size_t(width) * 4;
}

bool readRows(png_structp png, Rows& rows, uint8_t* line, uint32_t height) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (uint32_t y = 0; y < height; ++y) {
    png_read_row(png, line, nullptr);
    if (!rows.row(line)) return false;
  }
  return true;
}

// Every chunk after the signature lies within the data, at least one holds picture data, and
// the chunks end with the end chunk or at the end of the data.
bool chunksIntact(std::string_view data) {
  size_t pos = 8;
  bool picture = false;
  auto big32 = [&](size_t at) {
    return uint32_t(uint8_t(data[at])) << 24 | uint32_t(uint8_t(data[at + 1])) << 16 |
           uint32_t(uint8_t(data[at + 2])) << 8 | uint8_t(data[at + 3]);
  };
  while (data.size() - pos >= 12) {
    const uint32_t length = big32(pos);
    if (length > data.size() - pos - 12) return false;
    const std::string_view type = data.substr(pos + 4, 4);
    if (type == "IDAT") picture = true;
    if (type == "IEND") return picture;
    pos += 12 + size_t(length);
  }
  return picture && pos == data.size();
}

bool readWhole(png_structp png, uint8_t* pixels, Size size) {
  if (setjmp(png_jmpbuf(png))) return false;
  const size_t stride = size_t(size.width) * 4;
  int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < size.height; ++y) png_read_row(png, pixels + y * stride, nullptr);
  return true;
}

}  // namespace

bool decodePng(std::string_view data, Rows& rows) {
  Input input{data, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (info) {
    png_set_read_fn(png, &input, readInput);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, kMaxProfileBytes);
    // Only the chunks the picture is drawn from are read: besides the critical ones and the
    // transparency, the colour profile. Text and every other ancillary chunk are passed over
    // without inflating or keeping them, however many a file holds.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    static const png_byte kProfile[] = "iCCP";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kProfile, 1);
    Header header;
    if (readHeader(png, info, header) && readable(header.size)) {
      Size want = rows.want(header.size);
      if (want.area() > 0 && !rows.needsPixels()) {
        std::vector<uint8_t> line(size_t(header.size.width) * 4);
        ok = rows.start(header.size, false, header.profile) && readRows(png, rows, line.data(), 1) &&
             chunksIntact(data) && rows.skipRest();
      } else if (want.area() > 0 && !header.interlaced) {
        std::vector<uint8_t> line(size_t(header.size.width) * 4);
        ok = rows.start(header.size, false, header.profile) && readRows(png, rows, line.data(), header.size.height);
      } else if (want.area() > 0 && header.size.area() <= kMaxPixels) {
        Pixels pixels = Pixels::zeroed(size_t(header.size.area()) * 4);
        ok = !pixels.empty() && readWhole(png, pixels.data(), header.size) &&
             rows.whole(std::move(pixels), header.size, false, header.profile);
      }
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return ok;
}

}  // namespace vd::files::Img::detail
