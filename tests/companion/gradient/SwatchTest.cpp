/*
 * Checks how a drawn gradient (a kind letter, a vector and stops) and the frame of its box become
 * a swatch, or none. Most tests call item and look at one side of the result: path, focus and
 * tile, stops or angle; linearItem, remap and at are also called directly. Points are given on the
 * page with y downwards, while the expected results are relative to the box after its rotation and
 * mirroring are undone. Stop lists are compared as the text that show makes of them, so a failure
 * prints both lists in readable form.
 */
#include "companion/gradient/Format.h"
#include "companion/gradient/Swatch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vd::companion::GradTemplate {
namespace {

// Stops as "pos:colour:alpha" words, positions and alphas to four decimals.
std::string show(const std::vector<Stop>& stops) {
  // The stop {0.5, "00FF00", 1} becomes "0.5:00FF00:1". Colours are shown as stored, so the
  // expected texts also pin the six upper-case digits without a leading #.
  std::string out;
  for (const Stop& s : stops) out += (out.empty() ? "" : " ") + fmt(s.pos) + ":" + s.rgb + ":" + fmt(s.alpha);
  return out;
}

// Written in the short form with # on purpose: results must show FF0000 and 0000FF.
const std::vector<Stop> kRedBlue = {{0, "#f00", 1}, {1, "#00f", 1}};

TEST(GradSwatch, KindLetters) {
  struct Case { const char* type; const char* path; };
  const Case cases[] = {
      {"L", "linear"}, {"l", "linear"}, {"R", "circle"}, {"x", "rect"}, {"P", "shape"},
      {"Q", nullptr}, {"", nullptr}, {"RR", nullptr},
  };
  // The vector used below crosses this box through its middle, so a missing swatch can only come
  // from the letter.
  const Frame frame{0, 0, 100, 50};
  for (const auto& c : cases) {
    auto swatch = item(3, Grad{c.type, 0, 25, 100, 25, kRedBlue}, frame);
    if (!c.path) {
      EXPECT_FALSE(swatch) << c.type;
      continue;
    }
    ASSERT_TRUE(swatch) << c.type;
    EXPECT_EQ(swatch->path, c.path);
    EXPECT_EQ(swatch->name, "k3");
  }
  // A valid kind without stops gives no swatch, for radial and linear alike.
  EXPECT_FALSE(item(1, Grad{"R", 0, 0, 10, 0, {}}, frame));
  EXPECT_FALSE(item(1, Grad{"L", 0, 0, 10, 0, {}}, frame));
}

TEST(GradSwatch, RadialFocusAndTile) {
  struct Case { double ax, ay; Frame frame; double fx, fy; Tile tile; };
  const Case cases[] = {
      {50, 25, {0, 0, 100, 50}, 0.5, 0.5, {0, 0, 0, 0}},
      {0, 25, {0, 0, 100, 50}, 0, 0.5, {-1, 0, 0, 0}},
      {-50, 25, {0, 0, 100, 50}, 0, 0.5, {-1, 0, 0, 0}},
      {500, 100, {0, 0, 100, 50}, 1, 1, {0, 0, -1, -1}},
      {60, 35, {10, 10, 100, 50}, 0.5, 0.5, {0, 0, 0, 0}},
      // 20 pt below the centre of a box turned a quarter clockwise: 20 pt right in the box.
      {50, 45, {0, 0, 100, 50, 90}, 0.7, 0.5, {0, 0, -0.4, 0}},
      {50, 45, {0, 0, 100, 50, 90, true}, 0.3, 0.5, {-0.4, 0, 0, 0}},
      {50, 45, {0, 0, 100, 50, 0, false, true}, 0.5, 0.1, {0, -0.8, 0, 0}},
  };
  for (const auto& c : cases) {
    auto swatch = item(1, Grad{"R", c.ax, c.ay, c.ax, c.ay, kRedBlue}, c.frame);
    ASSERT_TRUE(swatch);
    SCOPED_TRACE(testing::Message() << "centre " << c.ax << "," << c.ay << " rot " << c.frame.rot);
    EXPECT_NEAR(swatch->fx, c.fx, 1e-9);
    EXPECT_NEAR(swatch->fy, c.fy, 1e-9);
    EXPECT_NEAR(swatch->tile.l, c.tile.l, 1e-9);
    EXPECT_NEAR(swatch->tile.t, c.tile.t, 1e-9);
    EXPECT_NEAR(swatch->tile.r, c.tile.r, 1e-9);
    EXPECT_NEAR(swatch->tile.b, c.tile.b, 1e-9);
    EXPECT_EQ(swatch->angle, 0);
  }
}

// Positions are multiplied by the drawn radius over the distance to the farthest corner. An end at
// y 55 means radius 25, so 25 / 50 halves them. At 130 the factor is 2: green lands on 1, blue
// would land on 2 and is cut, and the colour at the edge is added, giving green twice. The last
// case shows stops being clamped and sorted, with equal positions left in their given order.
TEST(GradSwatch, RadialRadiusRescalesStops) {
  // Focus in the middle of an 80 × 60 box: the farthest corner is 50 pt away.
  const Frame frame{0, 0, 80, 60};
  const std::vector<Stop> three = {{0, "FF0000", 1}, {0.5, "00FF00", 1}, {1, "0000FF", 1}};
  struct Case { double by; std::vector<Stop> stops; const char* want; };
  const Case cases[] = {
      {80, three, "0:FF0000:1 0.5:00FF00:1 1:0000FF:1"},
      {55, three, "0:FF0000:1 0.25:00FF00:1 0.5:0000FF:1"},
      {130, three, "0:FF0000:1 1:00FF00:1 1:00FF00:1"},
      {30, three, "0:FF0000:1 0.5:00FF00:1 1:0000FF:1"},   // no drawn radius: nothing rescaled
      {80, {{0.4, "#abc", 0.5}}, "0:AABBCC:0.5 1:AABBCC:0.5"},
      {80, {{0.5, "111111", 1}, {0.5, "222222", 1}, {-3, "333333", 7}}, "0:333333:1 0.5:111111:1 0.5:222222:1"},
  };
  for (const auto& c : cases) {
    auto swatch = item(1, Grad{"P", 40, 30, 40, c.by, c.stops}, frame);
    ASSERT_TRUE(swatch);
    EXPECT_EQ(show(swatch->stops), c.want) << "radius end " << c.by;
  }
}

// With k 4 the white stop would land at 4, so the list is cut at 1 with the colour found at 1 / 4:
// 255 * 0.25 rounds to 64, hex 40, and alpha falls to 0.75. With k 1.25 the cut samples 0.8, which
// is 6/7 of the way from 0.2 to 0.9 and gives DB.
TEST(GradSwatch, Remap) {
  struct Case { std::vector<Stop> stops; double k; const char* want; };
  const Case cases[] = {
      {{}, 2, ""},
      {{{0, "000000", 1}, {1, "FFFFFF", 1}}, 0.5, "0:000000:1 0.5:FFFFFF:1"},
      {{{0, "000000", 1}, {1, "FFFFFF", 0}}, 4, "0:000000:1 1:404040:0.75"},
      {{{0.2, "000000", 1}, {0.9, "FFFFFF", 1}}, 1.25, "0.25:000000:1 1:DBDBDB:1"},
      {{{0, "000000", 1}, {1, "FFFFFF", 1}}, 1.000000001, "0:000000:1 1:FFFFFF:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(remap(c.stops, c.k)), c.want) << "k " << c.k;
}

// Outside the stops the nearest end colour holds, and an empty list gives opaque black. Halfway
// between black and white is 127.5, which rounds up to hex 80.
TEST(GradSwatch, ColourAt) {
  const std::vector<Stop> s = {{0.2, "000000", 1}, {0.6, "FFFFFF", 0}};
  struct Case { std::vector<Stop> stops; double t; const char* want; };
  const Case cases[] = {
      {s, 0, "0:000000:1"}, {s, 0.4, "0.4:808080:0.5"}, {s, 0.9, "0.9:FFFFFF:0"}, {{}, 0.3, "0.3:000000:1"},
      {{{0.5, "123456", 0.5}}, 0.9, "0.9:123456:0.5"},
      // Equal positions: the colour of the first segment that reaches t.
      {{{0, "FF0000", 1}, {0.5, "00FF00", 1}, {0.5, "0000FF", 1}, {1, "FFFFFF", 1}}, 0.5, "0.5:00FF00:1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show({at(c.stops, c.t)}), c.want) << c.t;
    // The three-argument form gives the same colour wherever it is placed.
    std::string placed = show({at(c.stops, c.t, 0.75)});
    // Compares from the first colon on, which leaves out the position, the one part meant to
    // differ.
    EXPECT_EQ(placed.substr(placed.find(':')), std::string(c.want).substr(std::string(c.want).find(':'))) << c.t;
    EXPECT_EQ(placed.substr(0, placed.find(':')), "0.75");
  }
}

// Angles run clockwise from the box's own x axis. A vector pointing down the page is 90; in a box
// turned by 90 it is 0, and mirroring that box left to right makes it 180. Results below zero gain
// a full turn, so 0 - 45 is expected as 315.
TEST(GradSwatch, LinearAngles) {
  struct Case { Frame frame; double ax, ay, bx, by; double angle; };
  const Case cases[] = {
      {{0, 0, 100, 100}, 0, 0, 100, 100, 45},
      {{0, 0, 100, 50}, 50, 50, 50, 0, 270},
      {{0, 0, 100, 50}, 100, 25, 0, 25, 180},
      {{0, 0, 100, 50, 90}, 50, 0, 50, 50, 0},
      {{0, 0, 100, 50, 90, true}, 50, 0, 50, 50, 180},
      {{0, 0, 100, 50, 0, false, true}, 50, 0, 50, 50, 270},
      {{0, 0, 100, 50, 45}, 0, 25, 100, 25, 315},
      {{0, 0, 100, 50, -90}, 0, 25, 100, 25, 90},
  };
  for (const auto& c : cases) {
    auto swatch = item(1, Grad{"L", c.ax, c.ay, c.bx, c.by, kRedBlue}, c.frame);
    ASSERT_TRUE(swatch);
    EXPECT_NEAR(swatch->angle, c.angle, 1e-9) << c.ax << "," << c.ay << " → " << c.bx << "," << c.by
                                               << " rot " << c.frame.rot;
    EXPECT_GE(swatch->angle, 0);
    EXPECT_LT(swatch->angle, 360);
  }
}

// Position 0 and 1 of the result are the box's edges along the vector, not the vector's ends. In
// the third case the box covers 100 to 200 of a vector 400 long, so its edges take the colours at
// 0.25 and 0.5.
TEST(GradSwatch, LinearStopsAcrossTheBox) {
  const std::vector<Stop> threeStops = {{0, "FF0000", 1}, {0.5, "00FF00", 1}, {1, "0000FF", 1}};
  struct Case { Frame frame; double ax, ay, bx, by; std::vector<Stop> stops; const char* want; };
  const Case cases[] = {
      {{0, 0, 100, 100}, 0, 0, 100, 100, kRedBlue, "0:FF0000:1 1:0000FF:1"},
      {{0, 0, 100, 50}, 0, 25, 100, 25, threeStops, "0:FF0000:1 0.5:00FF00:1 1:0000FF:1"},
      // The gradient runs far beyond the box: only the colours at its edges remain.
      {{0, 0, 100, 100}, 0, -100, 0, 300, kRedBlue, "0:BF0040:1 1:800080:1"},
      // The box reaches beyond both ends: the drawn stops move inwards.
      {{0, 0, 100, 50}, 25, 25, 75, 25, {{0, "000000", 1}, {1, "FFFFFF", 0}},
       "0:000000:1 0.25:000000:1 0.75:FFFFFF:0 1:FFFFFF:0"},
  };
  for (const auto& c : cases) {
    auto swatch = linearItem(2, Grad{"L", c.ax, c.ay, c.bx, c.by, c.stops}, c.frame);
    ASSERT_TRUE(swatch);
    EXPECT_EQ(show(swatch->stops), c.want);
    EXPECT_EQ(swatch->path, "linear");
    EXPECT_EQ(swatch->fx, 0);
    EXPECT_EQ(swatch->tile.l, 0);
  }
}

TEST(GradSwatch, NoSwatchForDegenerateOrNonFiniteValues) {
  const double nan = std::nan(""), inf = INFINITY;
  struct Case { const char* why; Grad grad; Frame frame; };
  const Case cases[] = {
      {"vector too short", {"L", 10, 10, 10.005, 10, kRedBlue}, {0, 0, 100, 100}},
      {"box too thin along the vector", {"L", 0, 0, 100, 0, kRedBlue}, {0, 0, 0, 0}},
      {"frame width not a number", {"L", 0, 0, 100, 0, kRedBlue}, {0, 0, nan, 100}},
      {"frame left infinite", {"R", 0, 0, 100, 0, kRedBlue}, {inf, 0, 100, 100}},
      {"rotation not a number", {"X", 0, 0, 100, 0, kRedBlue}, {0, 0, 100, 100, nan}},
      {"gradient start infinite", {"R", inf, 0, 100, 0, kRedBlue}, {0, 0, 100, 100}},
      {"gradient end not a number", {"L", 0, 0, 100, nan, kRedBlue}, {0, 0, 100, 100}},
  };
  for (const auto& c : cases) EXPECT_FALSE(item(1, c.grad, c.frame)) << c.why;

  // Finite values whose arithmetic overflows still never give a swatch with such numbers.
  for (const char* kind : {"L", "R"}) {
    // The vector's width would be 2e308, more than a double can hold. Both outcomes are accepted,
    // no swatch or one with finite numbers, hence the continue.
    auto swatch = item(1, Grad{kind, -1e308, -1e308, 1e308, 1e308, kRedBlue}, Frame{-1e308, 0, 1e308, 1e308, 30});
    if (!swatch) continue;
    for (double v : {swatch->fx, swatch->fy, swatch->angle, swatch->tile.l, swatch->tile.t, swatch->tile.r,
                     swatch->tile.b})
      EXPECT_TRUE(std::isfinite(v)) << kind;
  }
}

}  // namespace
}  // namespace vd::companion::GradTemplate
