#include "document/pdf/PathData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vd::files {
namespace {

TEST(PathData, WritesSegmentsAsTheyCome) {
  const struct {
    const char* label;
    std::function<void(Path&)> build;
    const char* data;
    Rect box;
  } cases[] = {
      {"polyline", [](Path& p) { p.moveTo({1, 2}); p.lineTo({3.5, -4}); }, "M1 2L3.5 -4", {1, -4, 2.5, 6, false}},
      {"curve", [](Path& p) { p.moveTo({0, 0}); p.curveTo({1, 2}, {3, 4}, {5, 6}); }, "M0 0C1 2 3 4 5 6",
       {0, 0, 5, 6, false}},
      {"closed twice", [](Path& p) { p.moveTo({0, 0}); p.lineTo({1, 0}); p.close(); p.close(); }, "M0 0L1 0Z",
       {0, 0, 1, 0, false}},
      {"rectangle", [](Path& p) { p.rectangle({0, 0}, {2, 0}, {2, 1}, {0, 1}); }, "M0 0L2 0L2 1L0 1Z",
       {0, 0, 2, 1, false}},
      {"hundredths", [](Path& p) { p.moveTo({0.125, 1234567.891}); }, "M0.13 1.23457e+06",
       {0.125, 1234567.891, 0, 0, false}},
      {"nothing", [](Path&) {}, "", Rect::nullRect()},
  };
  for (const auto& c : cases) {
    Path path;
    c.build(path);
    EXPECT_EQ(path.data(), c.data) << c.label;
    Rect box = path.box();
    EXPECT_EQ(box.null, c.box.null) << c.label;
    if (!box.null) {
      EXPECT_DOUBLE_EQ(box.x, c.box.x) << c.label;
      EXPECT_DOUBLE_EQ(box.y, c.box.y) << c.label;
      EXPECT_DOUBLE_EQ(box.w, c.box.w) << c.label;
      EXPECT_DOUBLE_EQ(box.h, c.box.h) << c.label;
    }
  }
}

// A segment after a close starts a new subpath; the start is where the last one began.
TEST(PathData, KnowsItsLastSubpath) {
  Path path;
  EXPECT_TRUE(path.needsStart());
  path.moveTo({1, 1});
  path.lineTo({2, 2});
  EXPECT_FALSE(path.needsStart());
  path.moveTo({5, 6});
  path.close();
  EXPECT_TRUE(path.needsStart());
  EXPECT_DOUBLE_EQ(path.start().x, 5);
  EXPECT_DOUBLE_EQ(path.start().y, 6);
  std::string data = path.takeData();
  EXPECT_EQ(data, "M1 1L2 2M5 6Z");
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(path.box().null);
}

// A point beyond the range of a double spoils the box, so that the path is never drawn.
TEST(PathData, PointThatIsNoNumberSpoilsTheBox) {
  Path path;
  path.moveTo({0, 0});
  path.lineTo({std::numeric_limits<double>::infinity(), 1});
  path.lineTo({2, 2});
  EXPECT_FALSE(path.box().finite());
}

// The budget is charged before the text grows: the growth announced is the capacity each call
// adds, nothing while the text has room, and the longest numbers fit the room.
TEST(PathData, GrowthAnnouncedIsGrowthTaken) {
  Path path;
  for (int i = 0; i < 300'000; ++i) {
    uint64_t announced = path.growth();
    size_t before = path.data().capacity();
    if (i == 0) {
      path.moveTo({0, 0});
    } else if (i % 3 == 0) {
      path.curveTo({-1234.56, 7890.12}, {1e300, -9.3e18}, {-9223372036854775808.0, -9223372036854775808.0});
    } else if (i % 3 == 1) {
      path.rectangle({-9223372036854775808.0, -1e-300}, {1, 2}, {3, 4}, {-9223372036854775808.0, 5});
    } else {
      path.lineTo({i * 0.01, -i * 0.37});
    }
    ASSERT_EQ(path.data().capacity() - before, announced) << i;
  }
}

}  // namespace
}  // namespace vd::files
