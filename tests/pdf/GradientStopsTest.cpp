#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "document/pdf/GradientStops.h"

namespace vd::files {
namespace {

PDFFunc ramp(std::vector<double> c0, std::vector<double> c1) {
  return PDFFunc(PDFFunc::Exponential{std::move(c0), std::move(c1), 1, {}});
}

std::vector<GradStop> stopsOf(const PDFFunc& fn, const CSpace& space, double t0 = 0,
                              double t1 = 1) {
  ColorCache cache;
  std::vector<GradStop> stops = sampleStops(fn, space, t0, t1, cache);
  thinStops(stops);
  return stops;
}

TEST(GradientStops, LinearRampKeepsOnlyItsEnds) {
  std::vector<GradStop> stops = stopsOf(ramp({1, 0, 0}, {0, 0, 1}), CSpace::rgb());
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].offset, 0);
  EXPECT_EQ(stops[0].rgb, (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(stops[1].offset, 1);
  EXPECT_EQ(stops[1].rgb, (std::array<int, 3>{0, 0, 255}));
}

TEST(GradientStops, SharpStepKeepsTheStopsAroundIt) {
  PDFFunc::Stitching step;
  step.fns = {ramp({0}, {0}), ramp({1}, {1})};
  step.bounds = {0.5};
  step.domain = {0, 1};
  std::vector<GradStop> stops = stopsOf(PDFFunc(step), CSpace::gray());
  // Black up to the sample just before the step, white from the step on.
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[1].offset, 15 * 0.03125);
  EXPECT_EQ(stops[1].rgb[0], 0);
  EXPECT_EQ(stops[2].offset, 0.5);
  EXPECT_EQ(stops[2].rgb[0], 255);
}

TEST(GradientStops, SamplesFollowTheDomainAndMissingColoursAreBlack) {
  // Over the domain [1, 0] the ramp runs backwards.
  std::vector<GradStop> back = stopsOf(ramp({0}, {1}), CSpace::gray(), 1, 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].rgb[0], 255);
  EXPECT_EQ(back[1].rgb[0], 0);
  // A curved ramp keeps inner stops.
  EXPECT_GT(stopsOf(PDFFunc(PDFFunc::Exponential{{0}, {1}, 3, {}}), CSpace::gray()).size(), 2u);
  // The colorant "None" gives no colour: black stops.
  CSpace none(CSpace::Separation{CSpace::gray(), std::nullopt, true});
  for (const GradStop& s : stopsOf(ramp({0}, {1}), none))
    EXPECT_EQ(s.rgb, (std::array<int, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace vd::files
