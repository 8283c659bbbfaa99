#include "document/services/pictures/Img.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PictureFixtures.h"

#include <gtest/gtest.h>

#include <thread>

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
  for (uint16_t v : {width, height}) gif += {char(v & 0xff), char(v >> 8)};
  gif += std::string("\x80\0\0" "\xff\0\0" "\0\0\xff", 9);  // two colours: red, blue
  gif += std::string(",\0\0\0\0\1\0\1\0\0", 10);          // a 1 x 1 frame at 0, 0
  gif += std::string("\2\2\x44\1\0;", 6);                     // clear, 0, end; trailer
  return gif;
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

TEST(Img, HostileCanvasesStayCheap) {
  // 35 bytes that declare almost the whole pixel budget: the picture is still read, but only
  // the page it draws on costs memory (the decoders once held 1.2 GB for it).
  const std::string dot = dotOnCanvas(11585, 11585);
  ASSERT_EQ(dot.size(), 35u);
  EXPECT_LT(peakGrowthMiB([&] {
              auto p = Img::cg(dot);
              ASSERT_TRUE(p);
              EXPECT_EQ(p->width, 11585u);
              EXPECT_EQ(std::vector<uint8_t>(p->rgba.begin(), p->rgba.begin() + 8),
                        (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 0}));
            }),
            150u);
  // JPEG and BMP decoders fill in what a file lacks: a few hundred bytes that declare the same
  // area are refused, not drawn grey at 700 MB.
  std::string jpeg = jpegFile(8, 8, solidRGBA(8, 8, 1, 2, 3, 255));
  size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  jpeg.replace(frame + 5, 4, "\x2D\x41\x2D\x41");  // 11585 x 11585
  std::string bmp = bmpFile(8, 8, solidRGBA(8, 8, 1, 2, 3, 255));
  bmp.replace(18, 8, "\x41\x2D\0\0\x41\x2D\0\0");
  EXPECT_LT(peakGrowthMiB([&] {
              EXPECT_FALSE(Img::cg(jpeg));
              EXPECT_FALSE(Img::cg(bmp));
            }),
            50u);
  // Its page copy (here 6000 x 94) is all that preparing the page adds.
  EXPECT_LT(peakGrowthMiB([&] { EXPECT_EQ(sizeOf(Img::forPage(dotOnCanvas(65535, 1024), "gif")), std::pair(6000u, 94u)); }),
            150u);
}

TEST(Img, DecodedPicturesAreNotCopiedAndTakeTurns) {
  // A decoded picture is the decoder's own buffer: a 64 MiB picture costs 64 MiB, not twice.
  std::string bmp = bmpFile(4096, 4096, solidRGBA(4096, 4096, 1, 2, 3, 255));
  EXPECT_LT(peakGrowthMiB([&] { EXPECT_TRUE(Img::cg(bmp)); }), 100u);

  // Eight pages prepared at once hold two pictures at a time, not eight.
  const std::string square = dotOnCanvas(2400, 2400);
  EXPECT_LT(peakGrowthMiB([&] {
              std::vector<std::thread> threads;
              for (int i = 0; i < 8; ++i) threads.emplace_back([&] { Img::forPage(square, "gif"); });
              for (auto& t : threads) t.join();
            }),
            120u);
}

}  // namespace
}  // namespace vd::files
