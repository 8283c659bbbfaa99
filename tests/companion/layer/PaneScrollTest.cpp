/*
 * Checks how the reader moves PowerPoint's editing pane by writing values from 0 to 1 to its
 * scroll bars. A scroll divides the wanted distance by an assumed range, writes the result, waits,
 * and looks at where the content landed to correct the range for the next pass. Scrolling,
 * restoring and refreshing all work on the elements cached by an earlier read, so a read must come
 * first, and every call runs on the reader's queue. The fake tree moves its content as the bars
 * are written and records each write.
 */
#include "tests/companion/layer/PaneReaderFixture.h"

#include <cmath>

namespace vd::companion {
namespace {

class PaneScrollTest : public PaneReaderTest {
 protected:
  void SetUp() override {
    PaneReaderTest::SetUp();
    // Fills the cache that scroll depends on. The counts are cleared afterwards so that the tests
    // see only their own calls.
    ASSERT_TRUE(read());
    ax->resetCounts();
  }
  // The target is where the content's top left corner should land, in the same coordinates as the
  // pane, so scrolling further right means a smaller x.
  bool scroll(Point to, std::optional<Size> doc = std::nullopt) {
    return onQueue([&] { return reader->scroll(to, doc); });
  }
  std::vector<double> written(const Fake::NodePtr& bar) { return ax->numbersWritten(bar); }
  Rect content() { return *pane.layout->frame; }
};

// The horizontal bar's real range is the content minus the pane's visible width (1956 - 785),
// while the reader starts from content minus pane (1956 - 800).
TEST_F(PaneScrollTest, HorizontalPasses) {
  struct Case {
    const char* what;
    double targetX;
    std::function<void(const Fake::NodePtr& bar)> setUp;
    size_t writes;
    std::optional<double> endsAt;  // the content's left edge afterwards
  };
  // For -700 the content must move 300 + 700 = 1000 points. The first write, 1000 / 1156 = 0.865,
  // moves it 1013 points on the real range of 1171. That gives the range away, and 1000 / 1171
  // then hits the target. Content that lands at the pane's edge has travelled 0 points and tells
  // nothing about the range.
  const Case cases[] = {
      {"the second pass uses the range PowerPoint showed", -700, nullptr, 2, -700},
      {"the assumed range was right: one pass", -700, [](auto& bar) { Fake::setRange(bar, 1156); }, 1, -700},
      {"the third pass is the last whatever it reaches", -700,
       [](auto& bar) { bar->travel = [](double v) { return 1171 * v * v; }; }, 3, std::nullopt},
      {"beyond the end: 1, once", -3000, nullptr, 1, 300 - 1171},
      {"before the start: 0, once", 600, nullptr, 1, 300},
      {"the content lands at the pane's edge: no correction", -700,
       [](auto& bar) { bar->travel = [](double) { return 0.0; }; }, 1, 300},
  };
  for (const Case& c : cases) {
    PowerPointTree t;
    if (c.setUp) c.setUp(t.pane.horizontal);
    auto r = readerOn(t.ax);
    bool wrote = r->queue().syncResult([&] {
      r->read(std::nullopt);
      return r->scroll({c.targetX, -50}, std::nullopt);
    });
    EXPECT_TRUE(wrote) << c.what;
    EXPECT_EQ(t.ax->numbersWritten(t.pane.horizontal).size(), c.writes) << c.what;
    if (c.endsAt) {
      EXPECT_NEAR(t.pane.layout->frame->x, *c.endsAt, 0.75) << c.what;
    }
  }
}

TEST_F(PaneScrollTest, BothBarsReachTheTarget) {
  EXPECT_TRUE(scroll({-700, -250}));
  EXPECT_NEAR(content().x, -700, 0.75);
  EXPECT_NEAR(content().y, -250, 0.75);
  const std::vector<double> vertical = written(pane.vertical);
  ASSERT_EQ(vertical.size(), 2u);
  // The pane's top is at 150, so y -250 means 400 points of travel. The ranges are 1116 - 600 =
  // 516 and then 1116 - 585 = 531.
  EXPECT_NEAR(vertical[0], 400.0 / 516, 1e-9);  // content minus pane
  EXPECT_NEAR(vertical[1], 400.0 / 531, 1e-9);  // the range PowerPoint showed
  EXPECT_EQ(clock->elapsed(), secs(0.025) * 4);  // 25 ms after every write
}

TEST_F(PaneScrollTest, AGivenContentSizeSetsTheRange) {
  // 1971 - 800 = 1171 and 1131 - 600 = 531 are the bars' real ranges, so the first write is exact
  // and no second pass follows.
  EXPECT_TRUE(scroll({-700, -250}, Size{1971, 1131}));
  EXPECT_EQ(written(pane.horizontal).size(), 1u);
  EXPECT_EQ(written(pane.vertical).size(), 1u);
  EXPECT_NEAR(content().x, -700, 1e-9);
}

TEST_F(PaneScrollTest, BarsWithoutRangeOrThatRefuseAreLeftAlone) {
  // Leaves a range of half a point, too little to scroll. The result is still true because the
  // other bar was written.
  pane.layout->frame->width = kPane.width + 0.5;
  EXPECT_TRUE(scroll({300, -250}));
  EXPECT_TRUE(written(pane.horizontal).empty());
  EXPECT_FALSE(written(pane.vertical).empty());

  ax->resetCounts();
  pane.layout->frame->height = kPane.height + 0.5;
  EXPECT_FALSE(scroll({300, 150}));
  EXPECT_TRUE(ax->writes.empty());
}

TEST_F(PaneScrollTest, AFailedWriteStopsOnlyThatBar) {
  ax->failSet(pane.vertical, "AXValue");
  // One bar that took a value is enough for true; only when both refuse is the result false.
  EXPECT_TRUE(scroll({-700, -250}));
  EXPECT_TRUE(written(pane.vertical).empty());
  EXPECT_EQ(written(pane.horizontal).size(), 2u);

  ax->failSet(pane.horizontal, "AXValue");
  EXPECT_FALSE(scroll({-200, -50}));
}

TEST_F(PaneScrollTest, NothingWithoutAPane) {
  onQueue([&] { reader->forget(); });
  // Scroll does not search for a pane itself; with an empty cache it gives up.
  EXPECT_FALSE(scroll({-700, -250}));
  EXPECT_TRUE(ax->writes.empty());
}

TEST_F(PaneScrollTest, RestoreOnlyWhenTheViewIsOtherwiseUnchanged) {
  struct Case {
    const char* what;
    std::function<void(PowerPointTree&)> change;
    bool scrollsBack;
  };
  // The content must be more than 0.5 point out of place, the pane where it was, and the content's
  // size less than 1 point different. Otherwise the saved position no longer fits the view and
  // nothing is written.
  const Case cases[] = {
      {"scrolled away", [](PowerPointTree& t) { t.pane.layout->frame->x = -700; }, true},
      {"moved by 0.5 only", [](PowerPointTree& t) { t.pane.layout->frame->y += 0.5; }, false},
      {"moved by 0.6", [](PowerPointTree& t) { t.pane.layout->frame->y += 0.6; }, true},
      {"pane moved a point",
       [](PowerPointTree& t) {
         t.pane.layout->frame->x = -700;
         t.pane.scroll->frame->x += 1;
       },
       false},
      {"zoomed: content 1 point wider",
       [](PowerPointTree& t) {
         t.pane.layout->frame->x = -700;
         t.pane.layout->frame->width += 1;
       },
       false},
      {"content 0.9 point taller",
       [](PowerPointTree& t) {
         t.pane.layout->frame->x = -700;
         t.pane.layout->frame->height += 0.9;
       },
       true},
  };
  for (const Case& c : cases) {
    PowerPointTree t;
    auto r = readerOn(t.ax);
    auto saved = r->queue().syncResult([&] { return r->read(std::nullopt); });
    ASSERT_TRUE(saved) << c.what;
    c.change(t);
    r->queue().sync([&] { r->restore(*saved); });
    EXPECT_EQ(!t.ax->writes.empty(), c.scrollsBack) << c.what;
    if (c.scrollsBack) {
      // The first pass takes its range from the saved content, not from the current one.
      const std::vector<double> vertical = t.ax->numbersWritten(t.pane.vertical);
      // Both bars are written even where only x had changed.
      ASSERT_FALSE(vertical.empty()) << c.what;
      // That is 200 / 516. In the case with taller content, the current size would give 200 /
      // 516.9 instead.
      EXPECT_DOUBLE_EQ(vertical.front(), (kPane.y - kContent.y) / (kContent.height - kPane.height)) << c.what;
      EXPECT_NEAR(t.pane.layout->frame->x, kContent.x, 0.75) << c.what;
      EXPECT_NEAR(t.pane.layout->frame->y, kContent.y, 0.75) << c.what;
    }
  }
}

TEST_F(PaneScrollTest, RefreshNudgesEveryBarAndPutsItBack) {
  pane.vertical->value = 0.7;
  pane.horizontal->value = 0.2;
  onQueue([&] { reader->refresh(); });
  const std::vector<double> vertical = written(pane.vertical), horizontal = written(pane.horizontal);
  ASSERT_EQ(vertical.size(), 2u);
  ASSERT_EQ(horizontal.size(), 2u);
  // The nudge is 0.00001, downward from 0.7 and upward from 0.2, and the second write restores the
  // exact old value.
  EXPECT_DOUBLE_EQ(vertical[0], 0.69999);
  EXPECT_DOUBLE_EQ(vertical[1], 0.7);
  EXPECT_DOUBLE_EQ(horizontal[0], 0.20001);
  EXPECT_DOUBLE_EQ(horizontal[1], 0.2);
  // One wait serves both bars; it is not repeated for each.
  EXPECT_EQ(clock->elapsed(), secs(0.030));

  ax->resetCounts();
  // A bar whose value cannot be read could not be put back, so it is not nudged at all, while the
  // other still is.
  ax->failCopy(pane.vertical, "AXValue");
  onQueue([&] { reader->refresh(); });
  EXPECT_TRUE(written(pane.vertical).empty());
  EXPECT_EQ(written(pane.horizontal).size(), 2u);

  // Without cached bars there is nothing to nudge and nothing to wait for.
  onQueue([&] { reader->forget(); });
  ax->resetCounts();
  const auto before = clock->elapsed();
  onQueue([&] { reader->refresh(); });
  EXPECT_TRUE(ax->writes.empty());
  EXPECT_EQ(clock->elapsed(), before);
}

}  // namespace
}  // namespace vd::companion
