// Cropping a picture by DrawingML insets, and drawing page 1 of a PDF as a PNG.
#include "document/trace/SlidePic.h"
#include "tests/support/PdfFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vd::files {
namespace {

// A 100 x 10 picture whose red sample is the column and green sample the row.
Picture gradient() {
  std::vector<uint8_t> rgba;
  for (uint8_t y = 0; y < 10; ++y)
    for (uint8_t x = 0; x < 100; ++x) rgba.insert(rgba.end(), {x, y, 0, 255});
  Picture p;
  p.width = 100;
  p.height = 10;
  p.rgba = Pixels(rgba);
  return p;
}

TEST(SlidePicCropped, CutsTheInsetsAwayWithinThePicture) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::array<double, 4> crop;
    uint32_t width, height;
    uint8_t left, top;  // the first column and row kept
  };
  const Case cases[] = {
      {"no crop", {0, 0, 0, 0}, 100, 10, 0, 0},
      {"a tenth from the left, a fifth from the right", {10000, 0, 20000, 0}, 70, 10, 10, 0},
      {"negative insets cut nothing", {-10000, -50000, 20000, -1}, 80, 10, 0, 0},
      {"part-pixel edges widen to whole pixels", {10500, 15000, 0, 14000}, 90, 8, 10, 1},
      {"top and bottom meet: one row is left", {0, 60000, 0, 60000}, 100, 1, 0, 6},
      {"huge insets are held at the whole side", {1e300, 0, 0, 0}, 100, 10, 0, 0},
      {"infinite and undefined insets", {inf, nan, -inf, 0}, 100, 10, 0, 0},
      {"the last column alone", {99000, 0, 0, 0}, 1, 10, 99, 0},
  };
  for (const auto& c : cases) {
    Picture out = SlidePic::cropped(gradient(), c.crop);
    ASSERT_EQ(out.width, c.width) << c.what;
    ASSERT_EQ(out.height, c.height) << c.what;
    ASSERT_EQ(out.rgba.size(), size_t(c.width) * c.height * 4) << c.what;
    EXPECT_EQ(out.rgba[0], c.left) << c.what;
    EXPECT_EQ(out.rgba[1], c.top) << c.what;
    // The last pixel is the right one too.
    size_t last = out.rgba.size() - 4;
    EXPECT_EQ(out.rgba[last], c.left + c.width - 1) << c.what;
    EXPECT_EQ(out.rgba[last + 1], c.top + c.height - 1) << c.what;
  }
}

// The sample at (x, y) of a decoded PNG, as straight RGBA.
std::array<uint8_t, 4> at(const Picture& p, uint32_t x, uint32_t y) {
  const uint8_t* s = p.rgba.data() + (size_t(y) * p.width + x) * 4;
  return {s[0], s[1], s[2], s[3]};
}

TEST(SlidePicRenderPDF, DrawsPageOneWithItsLongerSideAt2000Pixels) {
  test::PdfFixture pdf;
  pdf.page("1 0 0 rg 0 0 100 50 re f /Half gs 0 0 1 rg 150 50 50 50 re f",
           "<< /ExtGState << /Half << /ca 0.5 >> >> >>", "/MediaBox [0 0 200 100]");
  pdf.page("0 0 1 rg 0 0 400 400 re f", "<< >>", "/MediaBox [0 0 400 400]");
  auto png = SlidePic::renderPDF(pdf.bytes());
  ASSERT_TRUE(png);
  auto picture = Img::cg(*png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 2000u);
  EXPECT_EQ(picture->height, 1000u);
  // Red fills the bottom-left quarter, half-transparent blue the top-right corner; the rest of
  // the page stays transparent.
  EXPECT_EQ(at(*picture, 10, 990), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  auto blue = at(*picture, 1990, 10);
  EXPECT_EQ(blue[0], 0);
  EXPECT_EQ(blue[2], 255);
  EXPECT_NEAR(blue[3], 128, 2);
  EXPECT_EQ(at(*picture, 1000, 10)[3], 0);
  EXPECT_EQ(at(*picture, 10, 10)[3], 0);
}

TEST(SlidePicRenderPDF, GivesNothingForPagesItCannotScale) {
  // A side that scales below one pixel.
  const std::string boxes[] = {"[0 0 100 0]", "[0 0 100000 1]"};
  for (const auto& box : boxes)
    EXPECT_FALSE(SlidePic::renderPDF(test::onePagePdf("0 0 1 1 re f", "<< >>", "/MediaBox " + box))) << box;
  EXPECT_FALSE(SlidePic::renderPDF("not a PDF"));
  EXPECT_FALSE(SlidePic::renderPDF(""));
  test::PdfFixture locked;
  locked.page("0 0 1 1 re f");
  EXPECT_FALSE(SlidePic::renderPDF(locked.encrypted("user", "owner")));
}

}  // namespace
}  // namespace vd::files
