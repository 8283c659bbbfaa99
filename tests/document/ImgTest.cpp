#include "common/ByteOrder.h"
#include "document/services/pictures/Img.h"
#include "tests/support/CaseName.h"
#include "tests/support/HeifFixtures.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PictureFixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <thread>
#include <unistd.h>

namespace vd::files {
namespace {

using namespace vd::test;

std::pair<uint32_t, uint32_t> sizeOf(const std::optional<std::string>& bytes) {
  if (!bytes) return {0, 0};
  auto p = Img::cg(*bytes);
  return p ? std::pair{p->width, p->height} : std::pair<uint32_t, uint32_t>{0, 0};
}

std::vector<uint8_t> bytes(const Pixels& p) { return {p.begin(), p.end()}; }

// 35 bytes: a canvas of the given size with one red pixel drawn on it.
std::string dotOnCanvas(uint16_t width, uint16_t height) {
  std::string gif("GIF89a", 6);
  for (uint16_t v : {width, height}) appendLittleEndian(gif, v, 2);
  gif += std::string("\x80\0\0" "\xff\0\0" "\0\0\xff", 9);  // two colours: red, blue
  gif += std::string(",\0\0\0\0\1\0\1\0\0", 10);          // a 1 x 1 frame at 0, 0
  gif += std::string("\2\2\x44\1\0;", 6);                     // clear, 0, end; trailer
  return gif;
}

uint32_t big32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

bool isPNG(const std::optional<std::string>& bytes) { return bytes && bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

TEST(Img, DecodesEveryFormatAsStraightSamples) {
  auto px = solidRGBA(3, 2, 200, 100, 50, 255);
  auto inks = solidRGBA(3, 2, 55, 155, 205, 0);  // cyan, magenta, yellow, black
  struct Case { const char* what; std::string bytes; };
  const Case cases[] = {
      {"png", pngFile(3, 2, px)},   {"jpeg", jpegFile(3, 2, px)}, {"bmp", bmpFile(3, 2, px)},
      {"webp", webpFile(3, 2, px)}, {"tiff", tiffFile(3, 2, px)}, {"gif", gifFile(3, 2)},
      {"animated webp (first frame)", animatedWebpFile(3, 2, {px, solidRGBA(3, 2, 0, 0, 255, 255)})},
      {"heic", heicFile(3, 2, px)},
      {"progressive jpeg", libjpegFile(3, 2, px, JpegStored::ycc, true)},
      {"cmyk jpeg", libjpegFile(3, 2, inks, JpegStored::cmyk)},
      {"ycck jpeg", libjpegFile(3, 2, inks, JpegStored::ycck)},
  };
  for (const auto& c : cases) {
    auto p = Img::cg(c.bytes);
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(p->width, 3u) << c.what;
    EXPECT_EQ(p->height, 2u) << c.what;
    EXPECT_NEAR(p->rgba[0], 200, 4) << c.what;
    EXPECT_NEAR(p->rgba[1], 100, 4) << c.what;
    EXPECT_NEAR(p->rgba[2], 50, 4) << c.what;
    EXPECT_EQ(p->rgba[3], 255) << c.what;
  }
  for (std::string nothing : {std::string(), std::string("GIF89a"), std::string("hello"),
                              pngHeadClaiming(60000, 60000), gifHeadClaiming(65535, 65535)})
    EXPECT_FALSE(Img::cg(nothing));
}

TEST(Img, DamagedJpegsAreRefusedOrDrawnWithinTheirBuffers) {
  const std::string good = libjpegFile(16, 16, solidRGBA(16, 16, 200, 100, 50, 255), JpegStored::ycc);
  const size_t table = good.find("\xFF\xC4");
  const size_t scan = good.find("\xFF\xDA");
  ASSERT_NE(table, std::string::npos);
  ASSERT_NE(scan, std::string::npos);
  // A Huffman table whose 16 code counts add up to 1024, where a table holds 256.
  std::string overfull = good;
  overfull.replace(table + 5, 16, std::string(16, '\x40'));
  struct Case { const char* what; std::string bytes; bool decodes; };
  const Case cases[] = {
      {"over-full Huffman table", overfull, false},
      {"over-full table behind stray bytes", overfull.substr(0, table) + "\x00\x17" + overfull.substr(table), false},
      {"over-full table behind a fill byte before the start", "\xFF" + overfull, false},
      {"cut inside the headers", good.substr(0, table + 10), false},
      {"cut after the scan header", good.substr(0, scan + 14), true},
      {"cut halfway through the data", good.substr(0, (scan + good.size()) / 2), true},
      {"data scrambled", good.substr(0, scan + 14) + std::string(200, '\x5A') + "\xFF\xD9", true},
  };
  for (const auto& c : cases) {
    auto p = Img::cg(c.bytes);
    EXPECT_EQ(bool(p), c.decodes) << c.what;
    if (p) {
      EXPECT_EQ(p->rgba.size(), 16u * 16 * 4) << c.what;
    }
  }
}

TEST(Img, ForPageKeepsSmallPngAndJpegAndRedrawsTheRest) {
  std::string wide = pngFile(6000, 4, solidRGBA(6000, 4, 1, 2, 3, 255));
  std::string tooWide = pngFile(6001, 10, solidRGBA(6001, 10, 1, 2, 3, 255));
  std::string jpeg = jpegFile(40, 30, solidRGBA(40, 30, 1, 2, 3, 255));
  std::string tall = jpegFile(5, 6400, solidRGBA(5, 6400, 1, 2, 3, 255));
  std::string gif = gifFile(100, 50);
  std::string webp = webpFile(7, 3, solidRGBA(7, 3, 1, 2, 3, 128));
  EXPECT_EQ(Img::forPage(wide, "png"), wide);
  EXPECT_EQ(Img::forPage(jpeg, "jpg"), jpeg);
  EXPECT_EQ(Img::forPage(jpeg, "jpeg"), jpeg);
  EXPECT_EQ(Img::forPage(jpeg, "png"), jpeg);  // the extension decides, not the content
  struct Redrawn { const char* what; std::string bytes; const char* ext; uint32_t w, h; };
  const Redrawn cases[] = {
      {"6001 wide", tooWide, "png", 6000, 10},
      {"6400 high jpeg", tall, "jpg", 5, 6000},
      {"gif", gif, "gif", 100, 50},
      {"webp", webp, "webp", 7, 3},
      {"png named gif", wide, "gif", 6000, 4},
  };
  for (const auto& c : cases) {
    auto out = Img::forPage(c.bytes, c.ext);
    EXPECT_TRUE(isPNG(out)) << c.what;
    EXPECT_EQ(sizeOf(out), std::pair(c.w, c.h)) << c.what;
  }
  EXPECT_FALSE(Img::forPage("not a picture", "png"));
  EXPECT_FALSE(Img::forPage(pngHeadClaiming(60000, 60000), "png"));
}

TEST(Img, KeptPngsAreCheckedFromTheirChunks) {
  // Grain that does not compress, so the picture data is far longer than what its first row needs.
  std::vector<uint8_t> grain = solidRGBA(200, 150, 0, 0, 0, 255);
  uint32_t seed = 1;
  for (size_t i = 0; i < grain.size(); ++i)
    if (i % 4 != 3) grain[i] = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
  const std::string good = pngFile(200, 150, grain);
  const size_t data = good.find("IDAT");
  ASSERT_NE(data, std::string::npos);
  const size_t end = good.size() - 12;  // the end chunk
  std::string badStream = good;
  badStream[data + 4] = '\xFF';  // the stream's first byte names no method
  struct Case { const char* what; std::string bytes; bool kept; };
  const Case cases[] = {
      {"whole", good, true},
      {"without its end chunk", good.substr(0, end), true},
      {"cut inside the picture data", good.substr(0, (data + end) / 2), false},
      {"a stream that does not start", badStream, false},
      {"no picture data", good.substr(0, data - 4) + good.substr(end), false},
      {"header only", pngHeadClaiming(200, 150), false},
  };
  for (const auto& c : cases) {
    auto out = Img::forPage(c.bytes, "png");
    EXPECT_EQ(bool(out), c.kept) << c.what;
    if (out) {
      EXPECT_EQ(*out, c.bytes) << c.what;
    }
  }
}

TEST(Img, ScaledSidesRoundHalfAwayFromZero) {
  struct Case { uint32_t w, h; int maxSide; uint32_t wantW, wantH; };
  const Case cases[] = {
      {12000, 3, 6000, 6000, 2},  // 1.5 rounds up
      {12000, 1, 6000, 6000, 1},  // 0.5 rounds up, and never below 1
      {7000, 7, 6000, 6000, 6},
      {3, 7000, 6000, 3, 6000},
      {500, 400, 6000, 500, 400},  // never enlarged
      {10, 10, 0, 1, 1},
  };
  for (const auto& c : cases) {
    Picture p;
    p.width = c.w;
    p.height = c.h;
    p.rgba = Pixels(solidRGBA(c.w, c.h, 9, 9, 9, 255));
    auto s = Img::scaled(p, c.maxSide);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(s->height, c.wantH) << c.w << "x" << c.h;
    EXPECT_TRUE(s->premultiplied);
  }
  EXPECT_FALSE(Img::scaled(Picture{}, 10));
}

TEST(Img, ScalingBlendsInPremultipliedSpace) {
  // Opaque red beside fully transparent green: the blend is half-transparent red, not brown.
  Picture p;
  p.width = 2;
  p.height = 1;
  p.rgba = Pixels({255, 0, 0, 255, 0, 255, 0, 0});
  auto s = Img::scaled(p, 1);
  ASSERT_TRUE(s);
  auto back = Img::cg(*Img::png(*s));
  ASSERT_TRUE(back);
  EXPECT_EQ(bytes(back->rgba), (std::vector<uint8_t>{255, 0, 0, 128}));

  // Black and white stripes shrink to grey (away from the edges); a same-size redraw keeps
  // every pixel.
  Picture stripes;
  stripes.width = 16;
  stripes.height = 1;
  std::vector<uint8_t> lines;
  for (uint32_t x = 0; x < 16; ++x) {
    uint8_t v = x % 2 ? 255 : 0;
    lines.insert(lines.end(), {v, v, v, 255});
  }
  stripes.rgba = Pixels(lines);
  auto half = Img::scaled(stripes, 8);
  ASSERT_EQ(half->width, 8u);
  for (int i = 1; i < 7; ++i) EXPECT_NEAR(half->rgba[i * 4], 128, 1) << i;
  EXPECT_EQ(bytes(Img::scaled(stripes, 16)->rgba), lines);
}

TEST(Img, PngKeepsStraightColourUnderAlpha) {
  // A TIFF with unassociated alpha comes premultiplied from the decoder; the PNG must not
  // darken it a second time.
  auto out = Img::forPage(tiffFile(4, 4, solidRGBA(4, 4, 200, 100, 50, 128)), "tif");
  auto back = Img::cg(*out);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->rgba[0], 200, 2);
  EXPECT_NEAR(back->rgba[1], 100, 2);
  EXPECT_NEAR(back->rgba[2], 50, 2);
  EXPECT_EQ(back->rgba[3], 128);
}

TEST(Img, ReadsLongPanoramasAndLzwGifs) {
  const std::string panorama = pngFile(70000, 50, solidRGBA(70000, 50, 10, 20, 30, 255));
  EXPECT_EQ(sizeOf(panorama), std::pair(70000u, 50u));
  EXPECT_EQ(sizeOf(Img::forPage(panorama, "png")), std::pair(6000u, 4u));

  // Rows of stripes whose runs fill the LZW dictionary, stored plain and interlaced.
  const std::string palette("\0\0\0" "\xff\0\0" "\0\xff\0" "\0\0\xff", 12);
  std::vector<uint8_t> indices(40 * 23);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i / 40 + i / 3) % 4);
  for (bool interlaced : {false, true}) {
    auto p = Img::cg(lzwGif(40, 23, palette, indices, interlaced));
    ASSERT_TRUE(p) << interlaced;
    for (size_t i = 0; i < indices.size(); ++i) {
      ASSERT_EQ(p->rgba[i * 4], uint8_t(palette[indices[i] * 3])) << interlaced << " pixel " << i;
      ASSERT_EQ(p->rgba[i * 4 + 1], uint8_t(palette[indices[i] * 3 + 1])) << interlaced << " pixel " << i;
      ASSERT_EQ(p->rgba[i * 4 + 3], 255);
    }
  }
}

TEST(Img, ColourProfilesAreAppliedBeforeReEncoding) {
  // Pure red in a profile whose red is sRGB blue must come out blue.
  const std::string profile = swappedPrimariesProfile();
  auto red = solidRGBA(16, 16, 255, 0, 0, 255);
  struct Case { const char* what; std::string bytes; };
  const Case cases[] = {
      {"png", withProfile(pngFile(16, 16, red), profile)},
      {"jpeg", withProfile(jpegFile(16, 16, red), profile)},
      {"webp", withProfile(webpFile(16, 16, red), profile)},
      {"tiff", tiffFile(16, 16, red, profile)},
      {"heic", heicFile(16, 16, red, profile)},
  };
  for (const auto& c : cases) {
    auto p = Img::cg(c.bytes);
    ASSERT_TRUE(p) << c.what;
    EXPECT_LT(p->rgba[0], 40) << c.what;
    EXPECT_LT(p->rgba[1], 40) << c.what;
    EXPECT_GT(p->rgba[2], 215) << c.what;
  }
  auto page = Img::cg(*Img::forPage(cases[0].bytes, "tif"));
  EXPECT_GT(page->rgba[2], 215);
  // Without a profile the samples stay as they are.
  EXPECT_EQ(Img::cg(heicFile(16, 16, red))->rgba[2], 0);
}

// Hostile pictures made here: each declares a picture of nearly 2^27 pixels (537 MB of samples)
// in a small file.
constexpr uint16_t kHuge = 11585;

// The JPEG with its frame header claiming `side` x `side` (and, when `progressive`, marked so),
// padded with a comment to pass as a file that size unless `bare`.
std::string jpegClaiming(uint16_t side, bool progressive, bool bare = false) {
  std::string jpeg = jpegFile(8, 8, solidRGBA(8, 8, 1, 2, 3, 255));
  size_t frame = jpeg.find("\xFF\xC0");
  if (progressive) jpeg[frame + 1] = '\xC2';
  jpeg.replace(frame + 5, 4, {char(side >> 8), char(side & 0xff), char(side >> 8), char(side & 0xff)});
  if (bare) return jpeg;
  std::string comment;
  for (int i = 0; i < 6; ++i) comment += "\xFF\xFE\xFF\xFF" + std::string(0xFFFD, ' ');
  return jpeg.substr(0, 2) + comment + jpeg.substr(2);
}

// A small progressive JPEG whose first scan comes again and again.
std::string jpegWithScans(int scans) {
  std::string jpeg = libjpegFile(16, 16, solidRGBA(16, 16, 200, 100, 50, 255), JpegStored::ycc, true);
  size_t first = jpeg.find("\xFF\xDA");
  size_t next = jpeg.find("\xFF\xDA", first + 2);
  // Tables that the later scans need may sit between them; only the scan itself repeats.
  std::string scan = jpeg.substr(first, next - first);
  std::string out = jpeg.substr(0, next);
  for (int i = 1; i < scans; ++i) out += scan;
  return out + jpeg.substr(next);
}

// A TIFF of `side` x `side` RGB pixels in deflated strips of one row, every strip the same few
// bytes.
std::string tiffOfOneStrip(uint32_t side) {
  std::vector<uint8_t> row(size_t(side) * 3, 0);
  uLongf packedSize = compressBound(uLong(row.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, row.data(), uLong(row.size()));
  packed.resize(packedSize);
  const uint32_t tags = 10, offsets = 8 + 2 + tags * 12 + 4, counts = offsets + side * 4, bits = counts + side * 4,
                 strip = bits + 6;
  std::string out = tiffHead({{256, 4, 1, side}, {257, 4, 1, side}, {258, 3, 3, bits}, {259, 3, 1, 8},
                              {262, 3, 1, 2}, {273, 4, side, offsets}, {277, 3, 1, 3}, {278, 4, 1, 1},
                              {279, 4, side, counts}, {284, 3, 1, 1}});
  for (uint32_t i = 0; i < side; ++i) appendLittleEndian(out, strip, 4);
  for (uint32_t i = 0; i < side; ++i) appendLittleEndian(out, uint32_t(packed.size()), 4);
  for (int i = 0; i < 3; ++i) appendLittleEndian(out, 8, 2);
  return out + packed;
}

// The HEIC with its stored size claiming `side` x `side`.
std::string heicClaiming(uint32_t side) {
  std::string heic = heicFile(16, 16, solidRGBA(16, 16, 1, 2, 3, 255));
  for (size_t ispe = heic.find("ispe"); ispe != std::string::npos; ispe = heic.find("ispe", ispe + 4))
    for (size_t at : {ispe + 8, ispe + 12})
      heic.replace(at, 4, {char(side >> 24), char(side >> 16), char(side >> 8), char(side)});
  return heic;
}

// A grid of `columns` HEVC tiles of 64 x 64 (one tile libheif coded, placed again and again)
// cropped to `width` x `height`; or, with a `canvas`, a grid of one overlay of that size holding
// the tile.
std::string heicGrid(uint32_t columns, uint32_t width, uint32_t height, uint32_t canvas = 0) {
  static const HevcTile tile = hevcTile(64, 200, 100, 50);
  const HeifItemSpec coded{100, "hvc1", 64, 64, {}, 0, tile.data, {tile.hvcC}};
  if (canvas)
    return heifFile(1, {{1, "grid", width, height, {2}, 0, heifGridDescriptor(1, 1, width, height), {}},
                        {2, "iovl", canvas, canvas, {100}, 0, heifOverlayDescriptor(canvas, canvas, 1), {}}, coded});
  std::vector<uint32_t> tiles(columns, 100);
  return heifFile(1, {{1, "grid", width, height, tiles, 0, heifGridDescriptor(1, columns, width, height), {}}, coded});
}

TEST(Img, HeicGridsOfTilesOpen) {
  struct Case { uint32_t columns, width, height; };
  for (const Case c : {Case{2, 128, 64}, Case{3, 150, 50}}) {
    auto p = Img::cg(heicGrid(c.columns, c.width, c.height));
    ASSERT_TRUE(p) << c.width;
    EXPECT_EQ(std::pair(p->width, p->height), std::pair(c.width, c.height));
    const size_t last = p->rgba.size() - 4;
    EXPECT_NEAR(p->rgba[last], 200, 4);
    EXPECT_NEAR(p->rgba[last + 1], 100, 4);
    EXPECT_NEAR(p->rgba[last + 2], 50, 4);
  }
}

// What comes out: the picture cg gives (shrunk to the largest picture held), the page's copy, or
// nothing. Budgets are the growth of the process at its peak.
struct HostilePicture {
  const char* what;
  std::string bytes;
  const char* ext;
  uint32_t w, h;
  uint64_t budgetMiB;
};

// One test a case: each decodes a huge picture, which under the sanitizers takes seconds.
std::vector<HostilePicture> makeHostilePictures() {
  std::string interlaced = pngHeadClaiming(kHuge, kHuge);
  interlaced[28] = 1;  // the interlace method of the header chunk
  std::string bmp = bmpFile(8, 8, solidRGBA(8, 8, 1, 2, 3, 255));
  bmp.replace(18, 8, "\x41\x2D\0\0\x41\x2D\0\0");
  const std::string small = pngFile(16, 16, solidRGBA(16, 16, 1, 2, 3, 255));
  const std::string png = blankPng(kHuge, kHuge), jpeg = jpegClaiming(kHuge, false), tiff = tiffOfOneStrip(kHuge);
  return {
      {"gif: one pixel on the canvas", dotOnCanvas(kHuge, kHuge), nullptr, 6000, 6000, 180},
      {"gif page", dotOnCanvas(kHuge, kHuge), "gif", 6000, 6000, 60},
      {"gif: a long canvas", dotOnCanvas(65535, 1024), "gif", 6000, 94, 60},
      {"webp: one pixel on the canvas", webpDotOnCanvas(kHuge, kHuge), nullptr, 6000, 6000, 180},
      {"webp page", webpDotOnCanvas(kHuge, kHuge), "webp", 6000, 6000, 60},
      {"png of transparent rows", png, nullptr, 6000, 6000, 180},
      {"png page", png, "png", 6000, 6000, 60},
      {"tiff of one strip again and again", tiff, nullptr, 6000, 6000, 180},
      {"tiff page", tiff, "tif", 6000, 6000, 60},
      {"jpeg drawn grey where data lacks", jpeg, nullptr, 6000, 6000, 180},
      {"jpeg page", jpeg, "jpg", 6000, 6000, 60},
      {"progressive jpeg: its coefficients are over budget", jpegClaiming(kHuge, true), nullptr, 0, 0, 40},
      {"jpeg of 20,000 scans", jpegWithScans(20000), nullptr, 0, 0, 40},
      {"jpeg of 400 scans, under the limit", jpegWithScans(400), nullptr, 16, 16, 40},
      {"jpeg too short for its size", jpegClaiming(kHuge, false, true), nullptr, 0, 0, 40},
      {"interlaced png: read whole, over the limit", interlaced, nullptr, 0, 0, 40},
      {"bmp drawn black where data lacks", bmp, nullptr, 0, 0, 40},
      {"heic over the limit", heicClaiming(kHuge), nullptr, 0, 0, 40},
      // libheif allocates the overlay's canvas, nowhere in the size it reports for the grid.
      {"heic: a small grid of an overlay claiming gigabytes", heicGrid(1, 16, 12, 30000), nullptr, 0, 0, 40},
      {"png head only", pngHeadClaiming(60000, 60000), "png", 0, 0, 40},
      // 1.8 GB of text in 1.8 MB: a reader that keeps text chunks holds every one.
      {"png of 120 zTXt chunks of 15 MB", withTextChunks(small, "zTXt", 120, 15 << 20), nullptr, 16, 16, 40},
      {"png page of 120 iTXt chunks of 15 MB", withTextChunks(small, "iTXt", 120, 15 << 20), "png", 16, 16, 40},
      // libtiff keeps every tag's values as it opens a file.
      {"tiff of 10 tags naming the same 1 MB", tiffOfRepeatedValues(10, 1 << 20), nullptr, 1, 1, 40},
      {"tiff of 1000 tags naming the same 1 MB", tiffOfRepeatedValues(1000, 1 << 20), nullptr, 0, 0, 40},
  };
}

const std::vector<HostilePicture>& hostilePictures() {
  static const auto* cases = new std::vector<HostilePicture>(makeHostilePictures());
  return *cases;
}

class HostilePictures : public ::testing::TestWithParam<size_t> {};

TEST_P(HostilePictures, AreRefusedOrReadWithinTheirBudget) {
  const auto& cases = hostilePictures();
  ASSERT_LT(GetParam(), cases.size());
  const auto& c = cases[GetParam()];
  {
    uint64_t growth = peakGrowthMiB([&] {
      std::pair<uint32_t, uint32_t> size{0, 0};
      if (!c.ext) {
        if (auto picture = Img::cg(c.bytes)) size = {picture->width, picture->height};
      } else if (auto page = Img::forPage(c.bytes, c.ext); isPNG(page) && page->size() > 24) {
        size = {big32(*page, 16), big32(*page, 20)};  // the PNG's header chunk
      }
      EXPECT_EQ(size, std::pair(c.w, c.h)) << c.what;
      // A wrong picture reaches the parent as a child without an answer.
      if (size != std::pair(c.w, c.h)) _exit(1);
    });
    EXPECT_LT(growth, c.budgetMiB) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Img, HostilePictures, ::testing::Range(size_t(0), hostilePictures().size()),
                         [](const ::testing::TestParamInfo<size_t>& c) {
                           return vd::test::caseName(hostilePictures()[c.param].what);
                         });

TEST(Img, ShrinkingOnLoadKeepsWhatIsDrawn) {
  // The dot at the top left of a huge canvas is still there, blended, once shrunk on load.
  auto gif = Img::cg(dotOnCanvas(kHuge, kHuge));
  ASSERT_TRUE(gif);
  EXPECT_GT(gif->rgba[3], 0);
  EXPECT_EQ(gif->rgba[gif->rgba.size() - 1], 0);
  // A JPEG larger than the page's side comes from its reduced decode at the page's exact size.
  auto photo = jpegFile(12002, 40, solidRGBA(12002, 40, 200, 100, 50, 255));
  auto file = Img::forPage(photo, "jpg");
  ASSERT_TRUE(isPNG(file));
  EXPECT_EQ((*file)[25], 2) << "an opaque picture is written without alpha";
  auto page = Img::cg(*file);
  ASSERT_TRUE(page);
  EXPECT_EQ(std::pair(page->width, page->height), std::pair(6000u, 20u));
  EXPECT_NEAR(page->rgba[4 * 3000], 200, 4);
  EXPECT_NEAR(page->rgba[4 * 3000 + 1], 100, 4);
  EXPECT_NEAR(page->rgba[4 * 3000 + 2], 50, 4);
}

TEST(Img, DecodedPicturesAreNotCopiedAndTakeTurns) {
  // A decoded picture is the decoder's own buffer: a 64 MiB picture costs 64 MiB, not twice.
  std::string bmp = bmpFile(4096, 4096, solidRGBA(4096, 4096, 1, 2, 3, 255));
  EXPECT_LT(peakGrowthMiB([&] { EXPECT_TRUE(Img::cg(bmp)); }), 100u);

  // Eight pages prepared at once hold one picture at a time, not eight.
  const std::string square = bmpFile(2400, 2400, solidRGBA(2400, 2400, 1, 2, 3, 255));
  EXPECT_LT(peakGrowthMiB([&] {
              std::vector<std::thread> threads;
              for (int i = 0; i < 8; ++i) threads.emplace_back([&] { Img::forPage(square, "bmp"); });
              for (auto& t : threads) t.join();
            }),
            80u);
}

}  // namespace
}  // namespace vd::files
