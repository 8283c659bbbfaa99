/*
 * Checks the geometry a PaneState works out from its pane, content and bar rectangles: the visible
 * area, the zoom scale and where the slide lies. Each case builds a fresh state from literal
 * numbers, so the tests share only the 800 by 600 pane.
 */
#include "companion/layer/PaneState.h"

#include <gtest/gtest.h>

namespace vd::companion {
namespace {

const Rect kPane{0, 0, 800, 600};

TEST(PaneState, VisibleLeavesOutRightAndBottomBars) {
  struct Case {
    const char* what;
    std::vector<Rect> bars;
    Rect want;
  };
  const Case cases[] = {
      {"both bars", {{785, 0, 15, 585}, {0, 585, 785, 15}}, {0, 0, 785, 585}},
      {"no bars", {}, kPane},
      {"bar on the left edge", {{0, 0, 15, 600}}, kPane},
      {"bar just left of the centre", {{390, 0, 15, 600}}, kPane},
      {"bar along the top", {{0, 0, 800, 15}}, kPane},
      {"bar outside the pane", {{900, 0, 15, 600}}, kPane},
      {"bar touching the pane's right edge from outside", {{800, 0, 15, 600}}, kPane},
      {"two right bars: the further left one cuts", {{770, 0, 15, 600}, {785, 0, 15, 600}}, {0, 0, 770, 600}},
      {"a square bar counts as horizontal", {{700, 500, 20, 20}}, {0, 0, 800, 500}},
  };
  for (const Case& c : cases) {
    PaneState s{kPane, Rect{0, 0, 1000, 800}, c.bars, "", Rect{}};
    EXPECT_EQ(s.visible(), c.want) << c.what;
  }
}

// The scale leaves 36 points of the content's size out of account: (1956 - 36) / 960 and (1116 -
// 36) / 540 both give 2.0. Content of 801 by 601 gives nullopt, although it is a point larger than
// the pane each way.
TEST(PaneState, ScaleFromContent) {
  struct Case {
    const char* what;
    Size content;
    Size slide;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"wider than the pane", {1956, 1116}, {960, 540}, 2.0},
      {"only taller than the pane", {800, 1116}, {960, 540}, 2.0},
      {"wider, but no slide width: height decides", {1956, 1116}, {0, 540}, 2.0},
      {"smaller than the pane", {760, 440}, {960, 540}, std::nullopt},
      {"1 point larger is not larger", {801, 601}, {960, 540}, std::nullopt},
  };
  for (const Case& c : cases) {
    PaneState s{kPane, Rect::of({-50, -50}, c.content), {}, "", Rect{}};
    EXPECT_EQ(s.scaleFromContent(c.slide.width, c.slide.height), c.want) << c.what;
  }
}

TEST(PaneState, SlideRectIsCentredOnTheContent) {
  // The content's centre is (-100 + 500, -50 + 350) = (400, 300), and the slide, 480 * 1.5 = 720
  // by 270 * 1.5 = 405, extends half its size to each side of it.
  PaneState s{kPane, Rect{-100, -50, 1000, 700}, {}, "", Rect{}};
  EXPECT_EQ(s.slideRect(480, 270, 1.5), (Rect{400 - 360, 300 - 202.5, 720, 405}));
}

}  // namespace
}  // namespace vd::companion
