#include "document/services/Img.h"
#include "tests/support/PictureFixtures.h"

#include <gtest/gtest.h>

namespace vd::files {
namespace {

using namespace vd::test;

std::pair<uint32_t, uint32_t> sizeOf(const std::optional<std::string>& bytes) {
  if (!bytes) return {0, 0};
  auto p = Img::cg(*bytes);
  return p ? std::pair{p->width, p->height} : std::pair<uint32_t, uint32_t>{0, 0};
}

std::vector<uint8_t> bytes(const Pixels& p) { return {p.begin(), p.end()}; }

bool isPNG(const std::optional<std::string>& bytes) { return bytes && bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

TEST(Img, DecodesEveryFormatAsStraightSamples) {
  auto px = solidRGBA(3, 2, 200, 100, 50, 255);
  struct Case { const char* what; std::string bytes; };
  const Case cases[] = {
      {"png", pngFile(3, 2, px)},   {"jpeg", jpegFile(3, 2, px)}, {"bmp", bmpFile(3, 2, px)},
      {"webp", webpFile(3, 2, px)}, {"tiff", tiffFile(3, 2, px)}, {"gif", gifFile(3, 2)},
      {"animated webp (first frame)", animatedWebpFile(3, 2, {px, solidRGBA(3, 2, 0, 0, 255, 255)})},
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

}  // namespace
}  // namespace vd::files
