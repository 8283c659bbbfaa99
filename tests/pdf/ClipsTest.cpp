#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

TEST(Clips, CountingAndCulling) {
  struct Case {
    const char* content;
    int paths;
    int clips;
  } cases[] = {
      // A clip that covers the page never counts.
      {"0 0 612 792 re W n 0 0 m 200 200 l S 0 0 m 300 300 l S", 2, 0},
      {"-1 -1 613 793 re W n 0 0 m 200 200 l S", 1, 0},
      // A clip that cuts a path counts once, however many paths it cuts.
      {"100 100 50 50 re W n 0 0 m 200 200 l S 0 0 m 200 200 l S", 2, 1},
      // A path wholly inside the clip box is not cut.
      {"100 100 50 50 re W n 110 110 m 120 120 l S", 1, 0},
      // Outside the clip box (grown by 1) and the line width: not written, not counted.
      {"100 100 50 50 re W n 300 300 m 310 310 l S", 0, 0},
      {"100 100 50 50 re W n 5 w 300 300 m 310 310 l S", 0, 0},
      {"100 100 50 50 re W n 50 w 160 160 m 170 170 l S", 1, 1},
      // Boxes of nested clips intersect; the path that makes a clip is painted under the old one.
      {"0 0 50 50 re W n 100 100 50 50 re W f 120 120 m 130 130 l S", 0, 0},
      // W n on an empty path: the clip box is the page-space origin.
      {"W n 0 0 m 10 10 l S", 0, 0},
      {"W n 0 792 m 10 792 l S", 1, 1},
      // Clips follow q and Q; a pending clip survives a Q.
      {"q 100 100 50 50 re W n Q 0 0 m 200 200 l S", 1, 0},
      {"q 100 100 50 50 re W Q n 300 300 m 310 310 l S", 0, 0},
      // Each clip that cuts a path counts.
      {"q 0 0 10 10 re W n Q q 0 0 20 20 re W n 0 0 m 30 30 l S Q", 1, 1},
  };
  for (const auto& c : cases) {
    Json page = convertOne(c.content);
    EXPECT_EQ(page["paths"], c.paths) << c.content;
    EXPECT_EQ(page["clips"], c.clips) << c.content;
  }
}

// Ids keep rising after Q: both clips below count on their own.
TEST(Clips, IdsNeverRepeatOnAPage) {
  Json page = convertOne("q 0 0 10 10 re W n 0 0 m 30 30 l S Q q 0 0 20 20 re W n 0 0 m 30 30 l S Q");
  EXPECT_EQ(page["clips"], 2);
}

TEST(Clips, PaintWithoutColourWritesOnlyWhatItHas) {
  files::PDFToSVG converter;
  converter.flip = {1, 0, 0, -1, 0, 792};
  converter.pageBox = {0, 0, 612, 792, false};
  converter.gs.fill.reset();
  converter.path.moveTo({0, 0});
  converter.path.lineTo({1, 1});
  converter.paint(true, false, false);
  EXPECT_TRUE(converter.out.empty());
  EXPECT_TRUE(converter.path.empty());
  converter.path.moveTo({0, 0});
  converter.paint(true, true, true);
  ASSERT_EQ(converter.out.count(), 1u);
  std::string written;
  converter.out.moveInto(written);
  EXPECT_EQ(written, R"(<path d="M0 0" fill="none" stroke="#000000" stroke-width="1"/>)");
}

}  // namespace
}  // namespace vd::test
