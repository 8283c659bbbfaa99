// Drawing sessions from a link to the layer, against the scripted PowerPoint, in virtual time.
#include "companion/AppDelegate.h"
#include "companion/Idle.h"
#include "tests/companion/layer/OverlayFixture.h"
#include "tests/support/FakeOverlay.h"
#include "tests/support/RecordingHooks.h"

#include <gmock/gmock.h>

namespace vd::companion {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class DrawingSession : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    Idle::reset();
    delegate = std::make_shared<AppDelegate>(std::make_shared<test::RecordingHooks>(), Bundle{});
  }
  void TearDown() override {
    delegate->drawQueue().sync([] {});
    mainQueue->runPending();
    delegate.reset();
    OverlayTest::TearDown();
  }

  void powerPointRuns() {
    workspace->withPowerPoint();
    workspace->setWindows({{test::FakeWorkspace::kPowerPointPID, 0, {0, 0, 1440, 900}}});
    ppt->answer("Qiv_Version", "OK|dev");
  }

  // Starts a session as a link does and waits until it was handed on.
  void session(bool edit, const std::string& geom, const std::string& tool) {
    delegate->startDrawing(edit, geom, tool);
    EXPECT_EQ(Idle::working(), 1);
    ASSERT_TRUE(mainQueue->pumpUntil([] { return Idle::working() == 0; }));
  }

  std::vector<std::string> notices() {
    std::vector<std::string> found;
    for (const auto& line : logged())
      if (line.starts_with("Could not open the drawing layer: ")) found.push_back(line);
    return found;
  }

  std::shared_ptr<AppDelegate> delegate;
};

// 960 x 540 points shown at 50 % at (240, 180).
constexpr const char* kMeasured = "OK|960,540,240,180,720,450,50";

TEST_F(DrawingSession, WithoutPowerPointNothingOpens) {
  session(false, "", "");
  EXPECT_THAT(notices(), ElementsAre("Could not open the drawing layer: PowerPoint is not running. Open your "
                                     "presentation in PowerPoint, then try again."));
  EXPECT_FALSE(layer->isOpen());
  EXPECT_TRUE(panels.empty());
}

TEST_F(DrawingSession, WithoutAccessibilityPowerPointFitsAndTwoEqualMeasurementsCount) {
  powerPointRuns();
  ppt->answer("Qiv_Geom", kMeasured);
  ppt->answer("Qiv_Zoom", "OK|");
  ppt->answer("Qiv_Where", {test::Reply::text("OK|960,540,0,0,480,270,50"), test::Reply::text("OK|960,540,100,90,580,360,50"),
                            test::Reply::text("OK|960,540,100,90,580,360,50")});
  const auto start = clock->now();
  session(false, "", "pen");
  EXPECT_THAT(ppt->macros(), Contains("Qiv_Zoom"));
  EXPECT_EQ(ppt->count("Qiv_Where"), 3u);
  EXPECT_GE(clock->now() - start, secs(0.36));
  ASSERT_TRUE(layer->isOpen());
  EXPECT_EQ(layer->geom->rect, (Rect{100, 90, 480, 270}));
  const std::string url = view().loads.back();
  EXPECT_THAT(url, HasSubstr("?sw=960&sh=540&x=100&y=90&w=480&h=270&"));
  EXPECT_THAT(url, HasSubstr("&tool=pen&host=0&ax=0&pz=50&fitted=1&"));
  EXPECT_THAT(logged(), Contains("Slide 960x540 pt at 100,90 (480x270) on screen (PowerPoint set to Fit)."));
  EXPECT_THAT(logged(), Contains("Asked for Accessibility, so the layer can follow PowerPoint's zoom and scrolling."));
}

TEST_F(DrawingSession, MeasurementsThatNeverAgreeKeepTheFirstGeometry) {
  powerPointRuns();
  auto n = std::make_shared<int>(0);
  ppt->answerWith("Qiv_Where", [n](const test::FakePowerPoint::Call&) {
    return test::Reply::text("OK|960,540," + std::to_string(++*n) + ",0,480,270,50");
  });
  ppt->answer("Qiv_Zoom", "OK|");
  session(false, "960,540,240,180,720,450,50", "");
  EXPECT_EQ(ppt->count("Qiv_Geom"), 0u) << "the link's geometry serves";
  EXPECT_EQ(ppt->count("Qiv_Where"), 10u);
  ASSERT_TRUE(layer->isOpen());
  EXPECT_EQ(layer->geom->rect, (Rect{240, 180, 480, 270}));
  EXPECT_THAT(view().loads.back(), HasSubstr("&fitted=1&"));
}

TEST_F(DrawingSession, FailuresEndInANotice) {
  struct Case {
    bool edit;
    std::function<void(test::FakePowerPoint&)> script;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {true, [](auto& p) { p.answer("Qiv_TakeRead", "ERR|Select a shape first."); }, "Select a shape first."},
      {true, [](auto& p) { p.answer("Qiv_TakeRead", "OK|header"); }, "Nothing in the selection could be read for editing."},
      {false, [](auto& p) { p.answer("Qiv_Geom", "ERR|No slide is shown."); }, "No slide is shown."},
      {false, [](auto& p) { p.answer("Qiv_Geom", "OK|not,a,geometry"); },
       "Could not find the slide on the screen. Switch PowerPoint to Normal view, then try again."},
  };
  powerPointRuns();
  for (const auto& c : cases) {
    c.script(*ppt);
    session(c.edit, "", "");
    EXPECT_EQ(notices().back(), "Could not open the drawing layer: " + c.notice);
    EXPECT_FALSE(layer->isOpen());
  }
  EXPECT_EQ(ppt->count("Qiv_Zoom"), 0u) << "nothing in PowerPoint changed for a session that did not start";
}

TEST_F(DrawingSession, AnOpenLayerIsSteeredNotOpenedAgain) {
  powerPointRuns();
  auto fake = std::make_shared<test::FakeOverlay>();
  fake->open = true;
  Overlay::install(fake);
  session(false, "", "");
  session(false, "", "pen");
  ppt->answer("Qiv_TakeRead", "OK|header\nr1\tRect 1\tM0 0L1 1Z");
  fake->answerCommands("ok");
  session(true, "", "direct");
  EXPECT_THAT(fake->calls(), ElementsAre(R"(command {"op":"tool","tool":"pen"} timeout=3)",
                                         R"(command {"items":[{"info":{},"name":"Rect 1","path":"M0 0L1 1Z","ref":"r1"}],)"
                                         R"("op":"load","tool":"direct"} timeout=10)"));
  EXPECT_THAT(logged(), Contains("The drawing layer did not switch to pen."));
  EXPECT_THAT(logged(), Not(Contains("The drawing layer did not take the selected shapes.")));
  EXPECT_EQ(ppt->count("Qiv_Geom"), 0u);
}

}  // namespace
}  // namespace vd::companion
