// Where new document windows go: the cascade within the screen's visible area.
#include "document/windows/Cascade.h"
#include "tests/support/FakeScreens.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace vd::files {
namespace {

using platform::Screen;
using test::FakeScreens;

// The size a window would like to have and the smallest it may shrink to; both go into every
// cascadeFrame call here.
constexpr Size kSize{1180, 780};
constexpr Size kMin{560, 420};
const Rect kWide{0, 0, 1920, 1080};
const Rect kSmall{0, 0, 1280, 800};

TEST(CascadeTest, PlacesEachWindowOnTheCascadeWithinTheArea) {
  struct Case {
    const char* name;
    Rect area;
    std::optional<Rect> reference;
    std::vector<Rect> open;
    Rect frame;
  };
  // The y axis points up, so a step adds 24 to x and takes 24 from y. The first window is centred:
  // (1920 - 1180) / 2 = 370 and (1080 - 780) / 2 = 150. On the small screen 168 points, seven
  // steps of 24, are taken off: 1280 - 168 = 1112 wide and 800 - 168 = 632 high. A step that would
  // leave the area starts over at the top left, as with 10 - 24 = -14, and y is then 1080 - 780 =
  // 300. On the tiny screen 600 - 168 = 432 is below the minimum, so 560 stays.
  const Case cases[] = {
      {"first: centred", kWide, std::nullopt, {}, {370, 150, 1180, 780}},
      {"first on a small screen: smaller, room for the cascade", kSmall, std::nullopt, {}, {84, 84, 1112, 632}},
      {"next: a step right and down", kWide, Rect{370, 150, 1180, 780}, {{370, 150, 1180, 780}}, {394, 126, 1180, 780}},
      {"past the bottom: top left", kWide, Rect{500, 10, 1180, 780}, {{500, 10, 1180, 780}}, {0, 300, 1180, 780}},
      {"past the right: top left", kWide, Rect{730, 200, 1180, 780}, {{730, 200, 1180, 780}}, {0, 300, 1180, 780}},
      {"top left of an area off the origin", {100, 50, 1920, 1000}, Rect{500, 60, 1180, 780}, {},
       {100, 270, 1180, 780}},
      {"a taken place is skipped", kWide, Rect{0, 300, 1180, 780}, {{0, 300, 1180, 780}, {24, 276, 1180, 780}},
       {48, 252, 1180, 780}},
      {"a window a point off takes the place", kWide, Rect{0, 300, 1180, 780},
       {{0, 300, 1180, 780}, {25, 275, 1180, 780}}, {48, 252, 1180, 780}},
      {"a taken top left is skipped too", kWide, Rect{500, 10, 1180, 780},
       {{500, 10, 1180, 780}, {0, 300, 1180, 780}}, {24, 276, 1180, 780}},
      {"no minimum lost on a tiny screen, every place taken: the first", {0, 0, 600, 440}, Rect{20, 10, 560, 420},
       {{20, 10, 560, 420}, {0, 20, 560, 420}}, {0, 20, 560, 420}},
  };
  for (const auto& c : cases) EXPECT_EQ(cascadeFrame(c.area, kSize, kMin, c.reference, c.open), c.frame) << c.name;
}

// Each window takes the one before as its reference. The corners run from 84,84 down to 156,12;
// the next step would give y = -12, so the fifth window goes to 0,168 and three more follow from
// there.
TEST(CascadeTest, EightWindowsOnASmallScreenFindEightPlacesOnIt) {
  std::vector<Rect> open;
  std::set<std::pair<double, double>> corners;
  for (int i = 0; i < 8; ++i) {
    const auto reference = open.empty() ? std::nullopt : std::optional<Rect>(open.back());
    const Rect frame = cascadeFrame(kSmall, kSize, kMin, reference, open);
    EXPECT_TRUE(kSmall.contains(frame)) << i;
    // The set drops equal top left corners, so a size of eight proves that no two windows share
    // one.
    corners.insert({frame.x, frame.maxY()});
    open.push_back(frame);
  }
  EXPECT_EQ(corners.size(), 8u);
}

// The order of choice is the screen the front window is on, then the screen given last, then the
// first in the list. With no screens at all there is no area.
TEST(CascadeTest, TheAreaIsTheFrontWindowsScreen) {
  const Screen left = FakeScreens::screen({0, 0, 1440, 900});
  const Screen right = FakeScreens::screen({1440, -124, 1280, 1024});
  EXPECT_EQ(cascadeArea(Rect{1500, 0, 800, 600}, {left, right}, left), right.visibleFrame);
  EXPECT_EQ(cascadeArea(Rect{-3000, 0, 800, 600}, {left, right}, right), right.visibleFrame) << "off every screen";
  EXPECT_EQ(cascadeArea(std::nullopt, {left, right}, right), right.visibleFrame);
  EXPECT_EQ(cascadeArea(std::nullopt, {left, right}, std::nullopt), left.visibleFrame);
  EXPECT_EQ(cascadeArea(std::nullopt, {}, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vd::files
