/*
 * Builds picture files as byte strings, partly through encoder libraries and partly by writing the
 * container bytes by hand. The hand-written formats rest on small helpers that frame data:
 * sub-blocks for GIF, checksummed chunks for PNG, padded chunks for WebP. withProfile and
 * withTextChunks take a finished file and splice new pieces in at fixed offsets, so they depend on
 * the exact layout of the file's start. Library results are not checked along the way, so a failed
 * encode shows up only as a bad or empty file. No state is kept between calls.
 */
#include "tests/support/PictureFixtures.h"

#include "common/ByteOrder.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <lcms2.h>
#include <libheif/heif.h>
#include <stb/stb_image_write.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <fstream>
#include <sstream>

namespace vd::test {

namespace {

// GIF image data: the codes in sub-blocks of at most 255 bytes, then the empty block.
void appendSubBlocks(std::string& out, const std::string& codes) {
  for (size_t i = 0; i < codes.size(); i += 255) {
    std::string block = codes.substr(i, 255);
    // The length must fit one byte, hence the step of 255: 600 bytes of codes become blocks of
    // 255, 255 and 90.
    out += char(block.size());
    out += block;
  }
  out += '\0';
}

// The stb writers may hand over a file in several pieces, so each call appends to the string
// behind `context` rather than replacing it.
void collect(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// A PNG chunk: big-endian length, type, data, and the checksum of type and data.
std::string pngChunk(const std::string& type, const std::string& data) {
  std::string out;
  // The length counts the data alone, while the checksum below also covers the four type bytes. A
  // 13-byte header chunk therefore says 13 but sums 17 bytes.
  appendBigEndian(out, uint32_t(data.size()), 4);
  std::string body = type + data;
  out += body;
  appendBigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))), 4);
  return out;
}

std::string deflated(const std::string& data) {
  // compressBound gives the worst case, so the buffer is large enough for input that does not
  // shrink. compress2 then overwrites `size` with the length really used, and the string is cut to
  // it.
  uLongf size = compressBound(uLong(data.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            uLong(data.size()), Z_BEST_COMPRESSION);
  packed.resize(size);
  return packed;
}

// A RIFF chunk: tag, little-endian size, data, padded to an even length.
std::string chunk(const std::string& tag, const std::string& data) {
  std::string out = tag;
  // The size field holds the length without padding: 5 bytes of data are announced as 5 but take
  // up 6. A reader skips the padding by itself, so the size must not include it.
  appendLittleEndian(out, uint32_t(data.size()), 4);
  out += data;
  if (data.size() % 2) out += '\0';
  return out;
}

}  // namespace

std::vector<uint8_t> solidRGBA(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Widening before the multiplication keeps large sizes from wrapping in 32 bits.
  std::vector<uint8_t> px(size_t(width) * height * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

std::string pngFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  std::string out;
  stbi_write_png_to_func(collect, &out, int(width), int(height), 4, rgba.data(), int(width * 4));
  return out;
}

std::string jpegFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  std::string out;
  // Quality 90 is lossy and JPEG has no alpha, so decoded pixels come close to the input's colours
  // but are not equal to them.
  stbi_write_jpg_to_func(collect, &out, int(width), int(height), 4, rgba.data(), 90);
  return out;
}

std::string libjpegFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& samples, JpegStored stored,
                        bool progressive) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error manager must be in place before the compressor is created, since creation can
  // already report errors. The standard one ends the process on a fatal error, so no error path is
  // needed here.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 4;
  // The input colour space has to be known before jpeg_set_defaults, which derives the stored
  // colour space from it: RGBA input gives YCbCr, with the alpha byte ignored.
  info.in_color_space = stored == JpegStored::ycc ? JCS_EXT_RGBA : JCS_CMYK;
  jpeg_set_defaults(&info);
  // This must follow the defaults, which would otherwise overwrite the choice. For both ink forms
  // it also makes libjpeg write the Adobe marker.
  if (stored != JpegStored::ycc) jpeg_set_colorspace(&info, stored == JpegStored::cmyk ? JCS_CMYK : JCS_YCCK);
  jpeg_set_quality(&info, 95, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * 4);
  while (info.next_scanline < height) {
    const uint8_t* in = samples.data() + size_t(info.next_scanline) * width * 4;
    // Inks are inverted on the way in: no ink (0) is stored as 255 and full ink (255) as 0. RGBA
    // samples pass through unchanged.
    for (size_t i = 0; i < row.size(); ++i) row[i] = stored == JpegStored::ycc ? in[i] : uint8_t(255 - in[i]);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Buffer and size are final only after jpeg_finish_compress. The memory comes from malloc inside
  // libjpeg and is not released with the compressor, so it is copied and then freed here.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string bmpFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  std::string out;
  stbi_write_bmp_to_func(collect, &out, int(width), int(height), 4, rgba.data());
  return out;
}

std::string webpFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  uint8_t* encoded = nullptr;
  // Lossless, so opaque pixels survive exactly. With the library's default settings the colour
  // beneath fully transparent pixels may change, so only their alpha can be relied on.
  size_t size = WebPEncodeLosslessRGBA(rgba.data(), int(width), int(height), int(width * 4), &encoded);
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return out;
}

namespace {

// Frames of frameWidth x frameHeight at the top left of a canvas.
std::string animatedWebp(uint32_t width, uint32_t height, uint32_t frameWidth, uint32_t frameHeight,
                         const std::vector<std::vector<uint8_t>>& frames) {
  std::string vp8x(1, char(0x12));  // animation and alpha
  vp8x += std::string(3, '\0');
  // WebP stores sizes less one in 24 bits: a canvas 100 wide is written as 99.
  appendLittleEndian(vp8x, width - 1, 3);
  appendLittleEndian(vp8x, height - 1, 3);
  // Four bytes of background colour, followed by the loop count.
  std::string anim(4, '\0');
  appendLittleEndian(anim, 0, 2);  // loop for ever
  std::string body = "WEBP" + chunk("VP8X", vp8x) + chunk("ANIM", anim);
  for (const auto& rgba : frames) {
    std::string still = webpFile(frameWidth, frameHeight, rgba);
    std::string frame;
    appendLittleEndian(frame, 0, 3);  // x / 2
    appendLittleEndian(frame, 0, 3);  // y / 2
    appendLittleEndian(frame, frameWidth - 1, 3);
    appendLittleEndian(frame, frameHeight - 1, 3);
    appendLittleEndian(frame, 100, 3);  // duration in ms
    // Flags of zero mean that the frame is blended over the canvas and left there afterwards, so
    // transparent pixels let earlier frames show through.
    frame += '\0';
    // The 12 bytes skipped are "RIFF", the size and "WEBP"; a frame holds bare image chunks
    // without a file header.
    frame += still.substr(12);  // the still picture's image chunk
    body += chunk("ANMF", frame);
  }
  std::string out = "RIFF";
  // The RIFF size counts everything after itself, so it includes the four letters "WEBP" that open
  // `body`.
  appendLittleEndian(out, uint32_t(body.size()), 4);
  return out + body;
}

}  // namespace

std::string animatedWebpFile(uint32_t width, uint32_t height, const std::vector<std::vector<uint8_t>>& frames) {
  return animatedWebp(width, height, width, height, frames);
}

std::string webpDotOnCanvas(uint32_t width, uint32_t height) {
  // Only the canvas fields depend on the size asked for, so the file stays tiny however large the
  // canvas is.
  return animatedWebp(width, height, 1, 1, {solidRGBA(1, 1, 255, 0, 0, 255)});
}

std::string tiffFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, const std::string& profile) {
  // libtiff is given a file name here, so the picture goes through a temporary file. mkstemp makes
  // the name unique, and its descriptor is closed because TIFFOpen opens the file again by name.
  char name[] = "/tmp/vd-tiff-XXXXXX";
  int fd = mkstemp(name);
  ::close(fd);
  TIFF* tif = TIFFOpen(name, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Declares the fourth sample as straight alpha; without this tag a reader would not know what
  // the extra sample means.
  uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  // All rows go into a single strip.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  if (!profile.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
  for (uint32_t y = 0; y < height; ++y)
    TIFFWriteScanline(tif, const_cast<uint8_t*>(&rgba[size_t(y) * width * 4]), y, 0);
  // Closing flushes the strip and writes the directory, so the file must not be read back before
  // this.
  TIFFClose(tif);
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ::unlink(name);
  return bytes.str();
}

std::string tiffHead(const std::vector<TiffTag>& tags) {
  // The explicit length keeps the zero byte, which would otherwise end the literal.
  std::string out("II*\0", 4);
  // The directory starts at offset 8, right behind this header.
  appendLittleEndian(out, 8, 4);
  appendLittleEndian(out, uint32_t(tags.size()), 2);
  for (const TiffTag& t : tags) {
    appendLittleEndian(out, t.id, 2);
    appendLittleEndian(out, t.type, 2);
    appendLittleEndian(out, t.count, 4);
    // A single 16-bit value belongs in the first two bytes of the field. Little-endian order puts
    // it there, so short and long values can be written alike.
    appendLittleEndian(out, t.value, 4);
  }
  // No further directory follows.
  appendLittleEndian(out, 0, 4);
  return out;
}

std::string tiffOfRepeatedValues(uint16_t tags, uint32_t bytes) {
  // Width, height, bits, no compression, black is zero, the strip, one sample, rows in the strip
  // and the strip's size; then the tags, numbered upwards from 40000 as entries must be.
  std::vector<TiffTag> entries = {{256, 4, 1, 1}, {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                                  {273, 4, 1, 0},   {277, 3, 1, 1}, {278, 4, 1, 1}, {279, 4, 1, 1}};
  const uint32_t count = uint32_t(entries.size()) + tags;
  // Offsets follow from the layout: 8 bytes of header, a 2-byte entry count, 12 bytes an entry and
  // the 4-byte link. With 3 extra tags there are 12 entries, so the pixel lies at 158 and the
  // values at 160.
  const uint32_t pixel = 8 + 2 + count * 12 + 4, values = pixel + 2;
  // Entry 5 is tag 273, the strip's offset, known only once the entries are counted. Inserting an
  // entry before it would break this index.
  entries[5].value = pixel;
  // Type 7 has one byte per value, so the count equals the length. Above 4 bytes the last field is
  // an offset, and all these tags point at the same place: 1000 tags of 1,000,000 bytes claim 1 GB
  // in a file of about 1 MB. Tag numbers are 16 bits wide, which leaves room for 25536 of them.
  for (uint32_t i = 0; i < tags; ++i) entries.push_back({uint16_t(40000 + i), 7, bytes, values});
  // The first of the two bytes is the pixel, the second keeps the values at an even offset.
  return tiffHead(entries) + std::string(2, '\x7f') + std::string(bytes, 'x');
}

std::string gifHeadClaiming(uint16_t width, uint16_t height) {
  std::string out = "GIF89a";
  appendLittleEndian(out, width, 2);
  appendLittleEndian(out, height, 2);
  out += char(0xF6);  // a global colour table of 128 entries
  // The two zero bytes are the background index and the pixel aspect ratio.
  out += '\0';
  out += '\0';
  // Index 1 is the colour (200, 100, 50), the rest are black. gifFile paints with index 1.
  for (int i = 0; i < 128; ++i) out += i == 1 ? std::string("\xC8\x64\x32", 3) : std::string(3, '\0');
  return out;
}

std::string gifFile(uint16_t width, uint16_t height) {
  std::string out = gifHeadClaiming(width, height);
  out += ',';
  appendLittleEndian(out, 0, 2);
  appendLittleEndian(out, 0, 2);
  appendLittleEndian(out, width, 2);
  appendLittleEndian(out, height, 2);
  // No local colour table and no interlacing.
  out += '\0';
  // LZW with 8-bit codes: a clear code before every 100 pixels keeps the code width from growing.
  constexpr uint8_t kMinCodeSize = 7, kClear = 128, kEnd = 129;
  // A minimum size of 7 makes the first codes 8 bits wide, so each code is exactly one byte and
  // needs no bit packing.
  out += char(kMinCodeSize);
  std::string codes;
  for (uint32_t i = 0; i < uint32_t(width) * height; ++i) {
    // The first pixel after a clear adds no dictionary entry, so 100 pixels fill codes 130 to 228
    // at most, short of the 256 that would need 9 bits. A picture of 250 pixels gets three clears.
    if (i % 100 == 0) codes += char(kClear);
    codes += char(1);
  }
  codes += char(kEnd);
  appendSubBlocks(out, codes);
  out += ';';
  return out;
}

std::string lzwGif(uint16_t width, uint16_t height, const std::string& palette, const std::vector<uint8_t>& indices,
                   bool interlaced) {
  // Finds the smallest power of two that holds the palette, at least 2 colours. Five colours are
  // 15 bytes, so `bits` ends at 3 and the table is padded to 8 entries, 24 bytes. The size field
  // has three bits, so 256 colours are the limit.
  int bits = 1;
  while ((3u << bits) < palette.size()) ++bits;
  std::string out = "GIF89a";
  appendLittleEndian(out, width, 2);
  appendLittleEndian(out, height, 2);
  out += char(0x80 | (bits - 1));
  out += std::string(2, '\0');
  out += palette + std::string((size_t(3) << bits) - palette.size(), '\0');
  out += ',';
  appendLittleEndian(out, 0, 2);
  appendLittleEndian(out, 0, 2);
  appendLittleEndian(out, width, 2);
  appendLittleEndian(out, height, 2);
  out += char(interlaced ? 0x40 : 0);
  // Rows in the order an interlaced file stores them.
  std::vector<uint8_t> stored;
  std::vector<uint32_t> rows;
  if (!interlaced) {
    for (uint32_t y = 0; y < height; ++y) rows.push_back(y);
  } else {
    // The four interlace passes: with 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5,
    // 7, 9.
    for (auto [start, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
      for (uint32_t y = start; y < height; y += step) rows.push_back(y);
  }
  for (uint32_t y : rows) stored.insert(stored.end(), &indices[size_t(y) * width], &indices[size_t(y + 1) * width]);
  // A plain LZW encoder with a growing dictionary.
  int minBits = std::max(bits, 2);
  // GIF demands a minimum code size of at least 2, even for a palette of two colours.
  out += char(minBits);
  const uint32_t clear = 1u << minBits, end = clear + 1;
  std::string codes;
  uint32_t acc = 0;
  int count = 0, width_ = minBits + 1;
  // Packs codes lowest bit first. At most 7 bits wait in `acc` between calls, so a 12-bit code
  // always fits. The width in force at the call is used, so a change of width must come after the
  // emit it follows.
  auto emit = [&](uint32_t code) {
    acc |= code << count;
    count += width_;
    while (count >= 8) {
      codes += char(acc & 0xff);
      acc >>= 8;
      count -= 8;
    }
  };
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
  uint32_t next = end + 1;
  // The stream opens with a clear code so that the decoder starts from an empty dictionary.
  emit(clear);
  // Needs at least one pixel.
  uint32_t current = stored[0];
  for (size_t i = 1; i < stored.size(); ++i) {
    // The key is the code of the run so far plus the next index; a hit lengthens the run without
    // writing anything.
    auto found = table.find({current, stored[i]});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    emit(current);
    // Codes end at 4095. Once the dictionary is full it is frozen, and the remaining pixels are
    // coded with what it holds.
    if (next < 4096) {
      table[{current, stored[i]}] = next++;
      // The width grows when the code just assigned is the first that needs another bit. The
      // decoder runs one entry behind: with 3-bit codes it fills entry 7 as the encoder assigns 8,
      // and both go on with 4 bits. Growing a step earlier or later would garble the rest.
      if (next - 1 == (1u << width_) && width_ < 12) ++width_;
    }
    current = stored[i];
  }
  // The last run is still pending when the pixels run out.
  emit(current);
  emit(end);
  // Leftover bits go out as a final byte filled up with zeros.
  if (count > 0) codes += char(acc & 0xff);
  appendSubBlocks(out, codes);
  out += ';';
  return out;
}

std::string pngHeadClaiming(uint32_t width, uint32_t height) {
  std::string header;
  appendBigEndian(header, width, 4);
  appendBigEndian(header, height, 4);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  // Signature and header chunk make exactly 33 bytes: 8, then 4 + 4 + 13 + 4. withProfile and
  // withTextChunks cut PNG files at that offset.
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
}

std::string blankPng(uint32_t width, uint32_t height) {
  std::string out = pngHeadClaiming(width, height);
  // Transparent rows, deflated as they are made: the file is small, the picture never exists.
  z_stream z{};
  // Run-length matching suits rows of nothing but zeros and is fast.
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE);
  // One row as PNG stores it: a filter byte (0, none) and four bytes a pixel, so 401 bytes for a
  // width of 100. The same row is fed again each time, and only the compressed output grows.
  std::vector<uint8_t> row(size_t(width) * 4 + 1, 0);
  std::string data;
  std::vector<uint8_t> buffer(1 << 16);
  // One pass more than there are rows: the last brings no input and finishes the stream.
  for (uint32_t y = 0; y <= height; ++y) {
    bool last = y == height;
    z.next_in = row.data();
    z.avail_in = last ? 0 : uInt(row.size());
    // A full output buffer may mean that more is waiting, so deflate is called again until it
    // leaves room.
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      data.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out + pngChunk("IDAT", data) + pngChunk("IEND", "");
}

std::string heicOf(heif_image* image) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, 95);
  // Everything on this thread: no worker pool outlives the encode.
  heif_encoder_set_parameter(encoder, "x265:pools", "none");
  heif_encoder_set_parameter(encoder, "x265:frame-threads", "1");
  {
#if defined(__SANITIZE_ADDRESS__)
    // The HEVC encoder (x265) keeps a few small blocks of its own for good; they are not ours.
    __lsan::ScopedDisabler encoderBlocks;
#endif
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
  }
  heif_encoder_release(encoder);
  heif_writer writer{};
  writer.writer_api_version = 1;
  // libheif hands the finished file to this callback; `out` is the string passed to
  // heif_context_write.
  writer.write = [](heif_context*, const void* data, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
  };
  std::string out;
  heif_context_write(context, &writer, &out);
  heif_context_free(context);
  // The image belongs to this function from the call on, so callers must not use or release it
  // afterwards.
  heif_image_release(image);
  return out;
}

std::string heicFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, const std::string& profile) {
  heif_init(nullptr);
  heif_image* image = nullptr;
  heif_image_create(int(width), int(height), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
  heif_image_add_plane(image, heif_channel_interleaved, int(width), int(height), 8);
  // The plane's rows may be longer than the pixels need, so rows are copied one at a time at the
  // stride libheif reports.
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (uint32_t y = 0; y < height; ++y)
    std::copy_n(&rgba[size_t(y) * width * 4], size_t(width) * 4, plane + size_t(y) * stride);
  if (!profile.empty()) heif_image_set_raw_color_profile(image, "prof", profile.data(), profile.size());
  return heicOf(image);
}

// The format is told by the leading bytes. Whatever is neither PNG nor JPEG is treated as a still
// WebP.
std::string withProfile(const std::string& file, const std::string& profile) {
  if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    // iCCP: a name, compression method 0, the deflated profile; placed right after IHDR.
    std::string iccp = pngChunk("iCCP", "swapped" + std::string(2, '\0') + deflated(profile));
    // Offset 33 is the end of the header chunk; a profile has to come before the palette and the
    // image data.
    return file.substr(0, 33) + iccp + file.substr(33);
  }
  if (file.compare(0, 2, "\xFF\xD8") == 0) {
    // One APP2 segment, part 1 of 1, right after the start marker.
    std::string body = std::string("ICC_PROFILE\0", 12) + char(1) + char(1) + profile;
    std::string app2("\xFF\xE2", 2);
    // The segment length counts its own two bytes: a 500-byte profile gives 500 + 14 + 2 = 516. It
    // has 16 bits, so one segment takes a profile of at most 65519 bytes.
    appendBigEndian(app2, uint16_t(body.size() + 2), 2);
    return file.substr(0, 2) + app2 + body + file.substr(2);
  }
  // A still WebP becomes an extended one: VP8X with the profile flag, ICCP, then the image.
  int width = 0, height = 0;
  // The extended header repeats the canvas size, which has to be read from the image itself.
  WebPGetInfo(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &width, &height);
  std::string vp8x(1, char(0x20));
  vp8x += std::string(3, '\0');
  appendLittleEndian(vp8x, uint32_t(width - 1), 3);
  appendLittleEndian(vp8x, uint32_t(height - 1), 3);
  std::string body = "WEBP" + chunk("VP8X", vp8x) + chunk("ICCP", profile) + file.substr(12);
  std::string out = "RIFF";
  appendLittleEndian(out, uint32_t(body.size()), 4);
  return out + body;
}

std::string withTextChunks(const std::string& png, const std::string& type, size_t count, size_t inflated) {
  // zTXt: keyword, method 0, the text; iTXt: keyword, compressed, method 0, no language or
  // translated keyword, the text.
  const std::string head = type == "iTXt" ? std::string("Comment\0\1\0\0\0", 12) : std::string("Comment\0\0", 9);
  // The chunk is built once and then repeated, so no more than one inflated text is held in
  // memory, whatever `count` is.
  const std::string text = pngChunk(type, head + deflated(std::string(inflated, 'a')));
  std::string out = png.substr(0, 33);
  for (size_t i = 0; i < count; ++i) out += text;
  return out + png.substr(33);
}

std::string swappedPrimariesProfile() {
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  // The order is red, green, blue. Red is given sRGB's blue point and blue its red point, which
  // makes the swap visible in any picture converted correctly.
  cmsCIExyYTRIPLE primaries{{0.15, 0.06, 1.0}, {0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  // All three channels share one curve, so it is freed once, after the profile is done with it.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  // With no buffer this call only reports the size; the second one fills the string.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string out(size, '\0');
  cmsSaveProfileToMem(profile, out.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
  return out;
}

}  // namespace vd::test
