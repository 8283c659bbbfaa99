// Following PowerPoint's editing pane through Accessibility: scrolling and zooming, the add-in's
// measurements lined up in the pane, the pane's screen, losing the pane or the permission, one
// read at a time, and reads that come back for an earlier opening.
#include "tests/companion/layer/FollowTestFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <future>
#include <numeric>

namespace vd::companion {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The add-in's slide at `scale`, centred in the fixture's canvas as PowerPoint centres it.
Rect centredInCanvas(const Rect& content, double scale) {
  return {content.midX() - 480 * scale, content.midY() - 270 * scale, 960 * scale, 540 * scale};
}

Rect moved(Rect r, double dx, double dy) { return {r.x + dx, r.y + dy, r.width, r.height}; }

class FollowPaneTest : public FollowTest {
 protected:
  void SetUp() override {
    FollowTest::SetUp();
    trust->trusted = true;
    openReady(paneNow());
    ticks(1);
  }

  int reads() {
    const auto& copies = tree.ax->copies;
    return std::accumulate(copies.begin(), copies.end(), 0,
                           [](int sum, const auto& entry) { return sum + entry.second; });
  }
};

TEST_F(FollowPaneTest, ScrollingMovesTheSlideOnTheNextTickWithoutAMeasurement) {
  ASSERT_TRUE(layer->host);
  const Rect before = layer->geom->rect;
  EXPECT_EQ(before, centredInCanvas(kContent, 0.5)) << "opened at the add-in's scale in the pane's canvas";
  EXPECT_EQ(lastSent(), before);

  tree.pane.layout->frame = moved(kContent, -120, -40);
  ticks(1);
  EXPECT_EQ(layer->geom->rect, moved(before, -120, -40));
  EXPECT_EQ(lastSent(), moved(before, -120, -40));
  EXPECT_EQ(layer->geom->note, Geom::tracked);
  EXPECT_EQ(ppt->count("Qiv_Where"), 0u);
}

TEST_F(FollowPaneTest, AReadWithNonFiniteNumbersChangesNothing) {
  const Rect before = layer->geom->rect;
  const size_t sent = commands("geom").size();
  for (double bad : {std::nan(""), HUGE_VAL}) {
    tree.pane.layout->frame = Rect{kContent.x, kContent.y, bad, kContent.height};
    ticks(2);
    EXPECT_EQ(layer->geom->rect, before);
    EXPECT_EQ(commands("geom").size(), sent);
  }
  tree.pane.layout->frame = moved(kContent, -120, -40);
  ticks(1);
  EXPECT_EQ(lastSent(), moved(before, -120, -40)) << "the next good read is followed at the shown scale";
}

TEST_F(FollowPaneTest, ZoomRescalesFromTheCanvasThenMeasuresAndNudgesTheBarsForANewScale) {
  // PowerPoint zooms to 100 %: the canvas is the slide plus 36 points, scrolled as before.
  const Rect zoomed{kContent.x, kContent.y, 996, 576};
  ppt->answer("Qiv_Where", where(centredInCanvas(zoomed, 1.01)));
  tree.pane.layout->frame = zoomed;
  tree.ax->writes.clear();
  ticks(1);
  EXPECT_EQ(layer->geom->rect, centredInCanvas(zoomed, 1.0)) << "the canvas's scale, before the add-in answers";

  run(0.15);
  EXPECT_EQ(ppt->count("Qiv_Where"), 0u) << "the measurement waits 0.2 s for the zoom to settle";
  run(0.1);
  ASSERT_EQ(ppt->count("Qiv_Where"), 1u);
  EXPECT_NEAR(layer->geom->scale(), 1.01, 1e-9) << "the add-in's zoom, centred in the pane";
  EXPECT_NEAR(layer->geom->rect.midX(), zoomed.midX(), 1e-9);
  EXPECT_FALSE(tree.ax->writes.empty()) << "a measured scale apart from the shown one refreshes the pane";

  tree.ax->writes.clear();
  run(1.2);
  EXPECT_EQ(ppt->count("Qiv_Where"), 2u);
  EXPECT_TRUE(tree.ax->writes.empty()) << "the same scale again refreshes nothing";
}

TEST_F(FollowPaneTest, MeasuresAboutOnceASecondUnlessTheMacroKeepsFailing) {
  ppt->answer("Qiv_Where", where(centredInCanvas(kContent, 0.5)));
  run(3);
  EXPECT_EQ(ppt->count("Qiv_Where"), 3u);
  EXPECT_FALSE(ppt->overlapped());

  // A failing macro moves no measurement time, so the next one starts as soon as it came back.
  ppt->answer("Qiv_Where", test::Reply::appError(1004, "no slide"));
  const size_t before = ppt->count("Qiv_Where");
  run(1);
  EXPECT_GT(ppt->count("Qiv_Where"), before + 30);
  EXPECT_EQ(layer->geom->rect, centredInCanvas(kContent, 0.5)) << "failures leave the geometry";
}

TEST_F(FollowPaneTest, AnotherEditorDescriptionMeasuresAtOnce) {
  tree.pane.layout->description = "Slide Editor: slide 2";
  ticks(2);
  EXPECT_EQ(ppt->count("Qiv_Where"), 1u);
  EXPECT_LT(clock->elapsed(), secs(0.1));
}

TEST_F(FollowPaneTest, ThePanelMovesToTheScreenThatShowsThePane) {
  *screens = test::FakeScreens(
      {test::FakeScreens::screen({0, 0, 1440, 900}), test::FakeScreens::screen({1440, 0, 1440, 900})});
  for (auto* node : {&tree.window, &tree.pane.scroll, &tree.pane.layout, &tree.pane.vertical, &tree.pane.horizontal})
    (*node)->frame = moved(*(*node)->frame, 1440, 0);
  const size_t sent = commands("geom").size();
  run(0.3);  // the reader searches again for the moved window
  EXPECT_EQ(panel().frame(), (Rect{1440, 0, 1440, 900}));
  EXPECT_EQ(layer->origin, (Point{1440, 0}));
  EXPECT_EQ(layer->geom->rect, centredInCanvas(moved(kContent, 1440, 0), 0.5));
  ASSERT_GT(commands("geom").size(), sent);
  EXPECT_EQ(commands("geom").back()["x"], layer->geom->rect.x - 1440) << "relative to the new screen";

  // A pane on no screen leaves the layer where it is.
  for (auto* node : {&tree.window, &tree.pane.scroll, &tree.pane.layout, &tree.pane.vertical, &tree.pane.horizontal})
    (*node)->frame = moved(*(*node)->frame, 5000, 0);
  run(0.3);
  EXPECT_EQ(panel().frame(), (Rect{1440, 0, 1440, 900}));
}

TEST_F(FollowPaneTest, APaneOutOfSightKeepsTheGeometryWhileAccessibilityIsAllowed) {
  const Rect before = layer->geom->rect;
  tree.ax->unresponsive = true;
  run(0.5);
  EXPECT_TRUE(layer->host);
  EXPECT_TRUE(layer->pane.has_value());
  EXPECT_EQ(layer->geom->rect, before);
  EXPECT_TRUE(layer->lostSince.has_value());
  EXPECT_TRUE(commands("host").empty());

  tree.ax->unresponsive = false;
  run(0.3);
  EXPECT_FALSE(layer->lostSince.has_value()) << "a read that finds the pane clears the miss";
}

TEST_F(FollowPaneTest, WithdrawnAccessibilityFallsBackToTheAddinAndMeasuresAtOnce) {
  ppt->answer("Qiv_Where", where({200, 150, 480, 270}));
  trust->trusted = false;
  ticks(1);
  EXPECT_FALSE(layer->host);
  EXPECT_FALSE(layer->pane.has_value());
  EXPECT_THAT(logged(),
              Contains("Accessibility is no longer allowed - the layer is measured by the add-in from now on."));
  ASSERT_EQ(commands("host").size(), 1u);
  EXPECT_EQ(commands("host").front()["on"], false);

  ticks(1);
  EXPECT_EQ(ppt->count("Qiv_Where"), 1u);
  EXPECT_EQ(layer->geom->rect, (Rect{200, 150, 480, 270})) << "the add-in's rectangle, no longer lined up";
}

TEST_F(FollowPaneTest, TicksWhileAReadIsQueuedStartNoSecondRead) {
  // One read as the reader makes it when its elements are cached.
  tree.ax->resetCounts();
  ticks(1);
  const int one = reads();
  ASSERT_GT(one, 0);

  tree.ax->resetCounts();
  std::promise<void> gate;
  reader->queue().async([f = gate.get_future().share()] { f.wait(); });
  for (int i = 0; i < 5; ++i) mainQueue->advance(secs(Overlay::kTickSeconds));
  EXPECT_TRUE(layer->axBusy);
  gate.set_value();
  settle();
  EXPECT_EQ(reads(), one);
}

TEST_F(FollowPaneTest, AtMostOneMeasurementIsInFlight) {
  std::promise<void> gate;
  ppt->answer(
      "Qiv_Where",
      test::Reply::text(where(centredInCanvas(kContent, 0.5))).holding([f = gate.get_future().share()] { f.wait(); }));
  const long idle = layer.use_count();
  tree.pane.layout->description = "Slide Editor: slide 2";  // asks at once, on every changed read
  for (int i = 0; i < 90; ++i) {
    mainQueue->advance(secs(Overlay::kTickSeconds));
    reader->queue().sync([] {});
    mainQueue->runPending();
    if (i == 30) tree.pane.layout->description = "Slide Editor: slide 3";
  }
  EXPECT_TRUE(layer->measuring);
  // The one measurement reaches PowerPoint from a worker: wait until it has.
  EXPECT_TRUE(mainQueue->pumpUntil([&] { return ppt->count("Qiv_Where") > 0; }));
  EXPECT_EQ(ppt->count("Qiv_Where"), 1u);
  // Each measurement started holds the layer, also one that waits behind another for PowerPoint.
  EXPECT_EQ(layer.use_count(), idle + 1);
  gate.set_value();
  settle();
}

TEST_F(FollowPaneTest, AReadStartedForAnEarlierOpeningIsDropped) {
  // The late read finds the pane, or finds nothing with the permission gone: either would change
  // an add-in layer opened meanwhile.
  for (bool trustedLater : {true, false}) {
    SCOPED_TRACE(trustedLater ? "pane found" : "permission gone");
    trust->trusted = true;
    openReady(paneNow());
    std::promise<void> gate;
    reader->queue().async([f = gate.get_future().share()] { f.wait(); });
    mainQueue->advance(secs(Overlay::kTickSeconds));
    ASSERT_TRUE(layer->axBusy);

    layer->close(false);
    openReady();
    ASSERT_FALSE(layer->axBusy);
    trust->trusted = trustedLater;
    gate.set_value();
    reader->queue().sync([] {});
    mainQueue->runPending();

    EXPECT_FALSE(layer->host);
    EXPECT_FALSE(layer->pane.has_value());
    EXPECT_EQ(layer->geom->rect, slide().rect);
    EXPECT_FALSE(layer->lostSince.has_value());
    EXPECT_TRUE(commands("host").empty());
    EXPECT_THAT(logged(), Not(Contains(HasSubstr("Accessibility is no longer allowed"))));
  }
}

}  // namespace
}  // namespace vd::companion
