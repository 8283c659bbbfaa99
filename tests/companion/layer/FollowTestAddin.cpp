// Following PowerPoint through the add-in's measurements: when Qiv_Where runs, what a
// measurement changes and tells the page, the switch to Accessibility once it is allowed, hiding
// while another application is in front, and measurements that come back for an earlier opening.
#include "tests/companion/layer/FollowTestFixture.h"

#include <gmock/gmock.h>

#include <future>

namespace vd::companion {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr Rect kMeasured{200, 150, 480, 270};
const platform::RunningApp kPowerPoint{"com.microsoft.powerpoint", test::FakeWorkspace::kPowerPointPID};
const platform::RunningApp kOther{"org.example.editor", 77};

class FollowAddinTest : public FollowTest {
 protected:
  void SetUp() override {
    FollowTest::SetUp();
    ppt->answer("Qiv_Where", where(kMeasured));
    openReady();
  }
};

TEST_F(FollowAddinTest, MeasuresShortlyAfterOpeningAndSendsTheMeasuredSlide) {
  ASSERT_FALSE(layer->host);
  run(0.3);
  EXPECT_EQ(ppt->count("Qiv_Where"), 0u);
  run(0.1);
  ASSERT_EQ(ppt->count("Qiv_Where"), 1u);
  EXPECT_EQ(ppt->calls().front().timeout, 5);
  EXPECT_EQ(layer->geom->rect, kMeasured);
  EXPECT_EQ(layer->geom->note, Geom::reported);
  EXPECT_EQ(lastSent(), kMeasured);
  EXPECT_EQ(commands("geom").back()["host"], false);

  run(2);
  EXPECT_EQ(ppt->count("Qiv_Where"), 1u) << "without a change nothing is measured again";
}

TEST_F(FollowAddinTest, AnUnusableAnswerIsDroppedAndRepeatedOnlyOnTheNextTrigger) {
  const std::vector<std::string> answers{"ERR|no presentation", "OK|not,a,geometry", "OK|0,540,1,2,3,4", "OK"};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer);
    ppt->answer("Qiv_Where", answer);
    const size_t before = ppt->count("Qiv_Where");
    layer->realign("");  // asks for a measurement now
    run(1);
    EXPECT_EQ(ppt->count("Qiv_Where"), before + 1);
    EXPECT_EQ(layer->geom->rect, slide().rect);
    EXPECT_TRUE(layer->isOpen());
  }
  EXPECT_THAT(logged(), Not(Contains(HasSubstr("Qiv_Where"))));
}

TEST_F(FollowAddinTest, AMovedWindowIsMeasuredAfterItWasSeen) {
  run(1);
  ASSERT_EQ(ppt->count("Qiv_Where"), 1u);
  ppt->answer("Qiv_Where", where({260, 190, 480, 270}));
  workspace->setWindows({{test::FakeWorkspace::kPowerPointPID, 0, {160, 90, 1400, 900}}});
  run(0.5);  // looked at within this half second
  run(0.35);
  EXPECT_EQ(ppt->count("Qiv_Where"), 2u);
  EXPECT_EQ(layer->geom->rect, (Rect{260, 190, 480, 270}));
  run(1);
  EXPECT_EQ(ppt->count("Qiv_Where"), 2u);

  workspace->setWindows({});  // the window went away: a change too
  run(1);
  EXPECT_EQ(ppt->count("Qiv_Where"), 3u);
}

TEST_F(FollowAddinTest, MouseActionsMeasureOnlyInPowerPoint) {
  run(1);
  struct Case {
    const char* name;
    std::optional<platform::RunningApp> front;
    size_t measured;
  } cases[] = {
      {"in PowerPoint", kPowerPoint, 1},
      {"in another application", kOther, 0},
      {"no front application", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    workspace->setFrontmost(c.front);
    const size_t before = ppt->count("Qiv_Where");
    events->mouse();
    run(0.25);
    EXPECT_EQ(ppt->count("Qiv_Where"), before) << "not before 0.3 s";
    run(0.1);
    EXPECT_EQ(ppt->count("Qiv_Where"), before + c.measured);
  }
}

TEST_F(FollowAddinTest, AllowedAccessibilitySwitchesToThePaneWithinTwoSeconds) {
  run(1);
  const size_t sent = commands("geom").size();
  trust->trusted = true;
  run(1.1);
  ASSERT_TRUE(layer->host);
  ASSERT_TRUE(layer->pane.has_value());
  EXPECT_EQ(layer->geom->note, Geom::tracked);
  EXPECT_THAT(logged(), Contains("Accessibility allowed - the layer follows PowerPoint's view now."));
  ASSERT_EQ(commands("host").size(), 1u);
  EXPECT_EQ(commands("host").front()["on"], true);
  ASSERT_EQ(commands("note").size(), 1u);
  EXPECT_EQ(commands("note").front()["text"],
            "Accessibility is on: the layer now follows PowerPoint's zoom and scrolling, and zooms with it.");
  ASSERT_GT(commands("geom").size(), sent);
  EXPECT_EQ(commands("geom").back()["host"], true);
  EXPECT_EQ(lastSent(), layer->geom->rect);
}

TEST_F(FollowAddinTest, AllowedAccessibilityWithoutAPaneKeepsTheAddinAndAsksAgainLater) {
  trust->trusted = true;
  tree.ax->unresponsive = true;
  run(2.1);
  EXPECT_FALSE(layer->host);
  tree.ax->resetCounts();
  tree.ax->unresponsive = false;
  run(1.9);
  EXPECT_EQ(tree.ax->applicationCalls, 0) << "the permission is tested every 2 s";
  run(0.3);
  EXPECT_TRUE(layer->host);
}

TEST_F(FollowAddinTest, SlideAndZoomNotesFollowTheMeasurements) {
  struct Step {
    int64_t slideID;
    std::optional<bool> fit;
  };
  struct Case {
    const char* name;
    int64_t layerSlide;
    std::vector<Step> steps;
    std::vector<bool> slideOther;  // the "slide" commands sent
    int zoomNotes;
    std::vector<std::string> logs;
  } cases[] = {
      {"another slide and back", 256, {{256, true}, {300, true}, {300, true}, {256, true}}, {true, false}, 0,
       {"PowerPoint shows another slide now - Place puts the drawing back on its own slide.",
        "Back on the drawing's slide."}},
      {"slide id 0 keeps the slide", 256, {{300, true}, {0, true}}, {true}, 0,
       {"PowerPoint shows another slide now - Place puts the drawing back on its own slide."}},
      {"a layer without a slide id", 0, {{300, true}, {400, true}}, {}, 0, {}},
      {"the zoom note once per change", 256, {{256, false}, {256, false}, {256, true}, {256, false}}, {}, 2, {}},
      {"no fit state resets silently", 256, {{256, false}, {256, std::nullopt}, {256, false}}, {}, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Geom opened = slide();
    opened.slideID = c.layerSlide;
    layer->open(opened, std::nullopt, false, "", "", false);
    page("ready");
    const size_t logs = logged().size();
    for (const auto& step : c.steps) {
      Geom m = slide();
      m.rect = kMeasured;
      m.slideID = step.slideID;
      m.fit = step.fit;
      layer->measured(m);
    }
    std::vector<bool> other;
    for (const auto& command : commands("slide")) other.push_back(command["other"]);
    EXPECT_EQ(other, c.slideOther);
    EXPECT_EQ(int(commands("note").size()), c.zoomNotes);
    for (const auto& note : commands("note"))
      EXPECT_EQ(note["text"],
                "PowerPoint's zoom changed: without Accessibility the layer cannot follow a scrolled slide. Press ⌘0 "
                "on the layer to fit.");
    const auto all = logged();
    EXPECT_THAT(std::vector(all.begin() + long(logs), all.end()), ElementsAreArray(c.logs));
    EXPECT_EQ(layer->geom->rect, kMeasured);
  }
}

TEST_F(FollowAddinTest, AMeasurementMergesIntoTheShownGeometry) {
  Geom m;
  m.slideW = 720;
  m.slideH = 540;
  m.rect = {100, 100, 360, 270};
  m.note = std::string(Geom::estimated);
  m.zoom = 50;
  m.split = 80;
  layer->measured(m);  // no slide id, fit or window of its own
  EXPECT_EQ(layer->geom->slideW, 720);
  EXPECT_EQ(layer->geom->rect, m.rect);
  EXPECT_EQ(layer->geom->note, Geom::estimated);
  EXPECT_EQ(layer->geom->split, 80);
  EXPECT_EQ(layer->geom->slideID, 256);
  EXPECT_EQ(layer->geom->fit, true);

  m.slideW = 0;
  m.rect = {0, 0, 10, 10};
  layer->measured(m);
  EXPECT_EQ(layer->geom->rect, (Rect{100, 100, 360, 270})) << "a measurement without a slide width is no geometry";
}

TEST_F(FollowAddinTest, AnotherApplicationInFrontHidesTheLayerUntilPowerPointComesBack) {
  run(1);
  workspace->setFrontmost(kOther);
  events->activate();
  EXPECT_FALSE(panel().visible);
  workspace->setFrontmost(kPowerPoint);
  events->mouse();
  workspace->setFrontmost(kOther);
  layer->realign("");
  run(1);
  EXPECT_EQ(ppt->count("Qiv_Where"), 1u) << "nothing is followed while hidden";

  workspace->setFrontmost(kPowerPoint);
  events->activate();
  EXPECT_TRUE(panel().visible);
  run(0.25);
  EXPECT_EQ(ppt->count("Qiv_Where"), 2u);

  // Hidden for placing, the layer stays hidden whatever comes to the front.
  layer->suspend(true);
  workspace->setFrontmost(kOther);
  events->activate();
  workspace->setFrontmost(kPowerPoint);
  events->activate();
  EXPECT_FALSE(panel().visible);
  const size_t before = ppt->count("Qiv_Where");
  events->mouse();
  layer->realign("");
  run(1);
  EXPECT_EQ(ppt->count("Qiv_Where"), before) << "nothing is measured while hidden for placing";
}

TEST_F(FollowAddinTest, AMeasurementStartedForAnEarlierOpeningIsDropped) {
  std::promise<void> gate;
  ppt->answer(
      "Qiv_Where",
      test::Reply::text(where({10, 20, 480, 270}, 999, false)).holding([f = gate.get_future().share()] { f.wait(); }));
  const long idle = layer.use_count();
  for (int i = 0; i < 25 && !layer->measuring; ++i) mainQueue->advance(secs(Overlay::kTickSeconds));
  ASSERT_TRUE(layer->measuring);

  layer->close(false);
  openReady();
  ASSERT_FALSE(layer->measuring);
  gate.set_value();
  // The measurement holds the layer until its answer was handled on the main queue.
  EXPECT_TRUE(mainQueue->pumpUntil([&] { return layer.use_count() == idle; }));

  EXPECT_FALSE(layer->measuring);
  EXPECT_EQ(layer->geom->rect, slide().rect);
  EXPECT_TRUE(commands("slide").empty());
  EXPECT_TRUE(commands("note").empty());
}

}  // namespace
}  // namespace vd::companion
