#include "tests/support/CutoutScenes.h"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

// The score that the cut-out's benchmark rests on: an outlined part of the ground counts neither
// for nor against a cut-out, while the subject inside it still counts.
TEST(CutoutScore, SetsAsideTheOutlinedGroundOnly) {
  const uint32_t w = 10, h = 10;
  Scene scene{w, h, std::vector<uint8_t>(w * h * 4, 255), std::vector<uint8_t>(w * h, 0)};
  for (uint32_t x = 4; x < 8; ++x) scene.truth[4 * w + x] = 1;  // row 4, columns 4-7
  // Pixel centres within x and y 0.2-0.6 (columns and rows 2-5), and a second outline that
  // overlaps the first (row 2, column 3) and does not cancel it.
  setAside(scene, {{{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}, {0.2, 0.6}}, {{0.15, 0.2}, {0.4, 0.2}, {0.4, 0.3}}});
  size_t unscored = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
      const uint8_t t = scene.truth[y * w + x];
      if (y == 4 && x >= 4 && x < 8)
        EXPECT_EQ(t, 1) << x << "," << y;
      else
        EXPECT_EQ(t, inside ? kUnscored : 0) << x << "," << y;
      unscored += t == kUnscored;
    }
  EXPECT_EQ(unscored, 14u);

  // Cut-outs as lists of kept pixels.
  auto cut = [&](std::initializer_list<std::pair<uint32_t, uint32_t>> kept) {
    std::vector<uint8_t> rgba(w * h * 4, 0);
    for (auto [x, y] : kept) rgba[(y * w + x) * 4 + 3] = 255;
    return rgba;
  };
  const auto subject = cut({{4, 4}, {5, 4}, {6, 4}, {7, 4}});
  auto withOutlined = cut({{4, 4}, {5, 4}, {6, 4}, {7, 4}, {2, 2}, {3, 3}});
  auto withGround = cut({{4, 4}, {5, 4}, {6, 4}, {7, 4}, {9, 9}});
  auto halfInside = cut({{4, 4}, {5, 4}});
  EXPECT_DOUBLE_EQ(iou(scene, subject), 1.0);
  EXPECT_DOUBLE_EQ(iou(scene, withOutlined), 1.0);
  EXPECT_DOUBLE_EQ(iou(scene, withGround), 0.8);
  EXPECT_DOUBLE_EQ(iou(scene, halfInside), 0.5);
  EXPECT_DOUBLE_EQ(keptShare(scene, halfInside), 0.5);
}

}  // namespace
}  // namespace vd::test
