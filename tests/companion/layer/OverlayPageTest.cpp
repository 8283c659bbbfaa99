// The drawing page's protocol: its script messages on "dravo" and the commands the companion
// runs in it.
#include "tests/companion/layer/OverlayFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <future>

namespace vd::companion {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The whole script is compared as text, so the order of the keys and the form of the numbers count
// as well: 240 must be written as 240.0.
constexpr const char* kGeom =
    R"(VDR.command({"fit":true,"h":270.0,"host":false,"op":"geom","pz":50.0,"w":480.0,"x":240.0,"y":180.0}))";

// Covers when the geometry goes out: not before the page says "ready", then only when its text
// differs from the last one sent.
TEST_F(OverlayTest, ReadySendsTheGeometryOnceAndOnlyChangesAfter) {
  layer->open(slide(), std::nullopt, false, "", "", false);
  layer->push();
  // A message told too early is dropped, not kept for later: after "ready" the list holds the
  // geometry and no note.
  layer->tell({{"op", "note"}, {"text", "early"}});
  EXPECT_THAT(view().scripts, IsEmpty()) << "nothing reaches a page that is not ready";
  page("ready");
  // The second "ready" comes from the same page with nothing changed, so it adds no script.
  page("ready");
  EXPECT_THAT(view().scripts, ElementsAre(kGeom));
  layer->push();
  // The comparison is made on the rounded text: 240.001 is still written as 240.0, so the push
  // below sends nothing.
  layer->geom->rect.x += 0.001;  // rounds to the same text
  layer->push();
  EXPECT_EQ(view().scripts.size(), 1u);
  layer->geom->rect.x = 300;
  layer->push();
  ASSERT_EQ(view().scripts.size(), 2u);
  EXPECT_THAT(view().scripts.back(), ::testing::HasSubstr(R"("x":300.0)"));

  // A reloaded page gets the geometry again.
  view().fireProcessTerminated();
  // The rectangle is still at x 300, so a third script appears only if the end of the page's
  // process also clears what was remembered as sent.
  page("ready");
  EXPECT_EQ(view().scripts.size(), 3u);
}

TEST_F(OverlayTest, GeometryWithThePaneInLayerCoordinates) {
  PaneState pane;
  // Pane and content get the same rectangle. Its 100.004 must reach the page as 100.0.
  pane.pane = pane.content = {100.004, 50, 1200, 700};
  openReady(pane);
  ASSERT_EQ(view().scripts.size(), 1u);
  // The slide keeps its 480 x 270 size and sits in the middle of the pane: x is 100 + (1200 - 480)
  // / 2 = 460 and y is 50 + (700 - 270) / 2 = 265.
  EXPECT_EQ(view().scripts[0],
            R"(VDR.command({"fit":true,"h":270.0,"host":true,"op":"geom","pane":[100.0,50.0,1200.0,700.0],)"
            R"("pz":50.0,"w":480.0,"x":460.0,"y":265.0}))");

  // A geometry that is not finite is not sent at all (the writer would make it null).
  layer->geom->rect.width = NAN;
  layer->push();
  // The same rule holds for messages passed to tell, not just for the geometry.
  layer->tell({{"op", "note"}, {"n", INFINITY}});
  EXPECT_EQ(view().scripts.size(), 1u);
  layer->tell({{"op", "slide"}, {"other", true}});
  EXPECT_EQ(view().scripts.back(), R"(VDR.command({"op":"slide","other":true}))");
}

// Follows the page's rectangles through checking, clipping to the 1440 x 900 panel and rounding,
// up to the input shape set on the panel.
TEST_F(OverlayTest, RegionsBecomeTheInputShape) {
  openReady();
  // In shape, nullopt means no restriction, so the whole panel takes input, while an empty list
  // means that no part of it does.
  struct Case {
    Json rects;
    Json all;
    std::optional<std::vector<Rect>> shape;
  };
  const double big = 1e300;
  // A row needs four finite numbers with a positive width and height. Entries that are not numbers
  // are skipped, so [0, 0, "a", 5, 5] still counts as 0, 0, 5, 5. Rounding works on the edges, not
  // on the size: x 10.6 with width 20.7 ends at 31.3, so it covers 10 to 32, a width of 22. Only a
  // true "all" lifts the shape; "yes" does not.
  const std::vector<Case> cases = {
      {Json::array({Json::array({10, 10, 50, 50}), Json::array({1, 2, 3}), Json::array({0, 0, "a", 5, 5})}), nullptr,
       std::vector<Rect>{{10, 10, 50, 50}, {0, 0, 5, 5}}},
      {Json::array({Json::array({1, 1, 5, 5, NAN}), Json::array({1, 1, INFINITY, 5}), Json::array({4, 4, 0, 9}),
                    Json::array({4, 4, 9, -1}), "x", Json::array({-big, -10, 2 * big, big})}),
       false, std::vector<Rect>{{0, 0, 1440, 900}}},
      {Json::array({Json::array({1400, 880, 100, 100}), Json::array({2000, 10, 5, 5})}), nullptr,
       std::vector<Rect>{{1400, 880, 40, 20}}},
      // Fractional edges round outward to whole pixels.
      {Json::array({Json::array({10.6, 20.2, 20.7, 5.5}), Json::array({3, 4.5, 0.2, 0.2})}), nullptr,
       std::vector<Rect>{{10, 20, 22, 6}, {3, 4, 1, 1}}},
      {Json::array({Json::array({1439.5, 899.25, 3, 3})}), nullptr, std::vector<Rect>{{1439, 899, 1, 1}}},
      {Json::array(), nullptr, std::vector<Rect>{}},
      {Json::array(), true, std::nullopt},
      {"not a list", "yes", std::vector<Rect>{}},
  };
  // The cases share one layer, so each message must replace the regions of the one before.
  for (const auto& c : cases) {
    page("regions", {{"rects", c.rects}, {"all", c.all}});
    EXPECT_TRUE(layer->gotRegions);
    EXPECT_EQ(panel().inputShape, c.shape) << c.rects.dump();
    EXPECT_EQ(panel().shape, std::nullopt) << "a composited display shows the whole clear panel";
  }

  // A page cannot make the layer read an unbounded list.
  Json many = Json::array();
  // Every rectangle lies inside the panel, with x at most 999, so it is the limit and not the
  // clipping that shortens the list.
  for (int i = 0; i < 5000; ++i) many.push_back(Json::array({i % 1000, 0, 1, 1}));
  page("regions", {{"rects", many}});
  EXPECT_EQ(layer->regions.size(), Overlay::kMaxRegions);
}

TEST_F(OverlayTest, WithoutCompositingOnlyTheRegionsAreDrawn) {
  layer->open(slide(), std::nullopt, false, "", "", false);
  panel().composited = false;
  // The panel lost compositing after it was opened, so the regions are applied again by hand to
  // bring its shape up to date.
  layer->applyRegions();
  // An empty shape, not a missing one: until the page names its regions, nothing of the opaque
  // panel may show.
  EXPECT_EQ(panel().shape, std::vector<Rect>{});
  page("ready");
  page("regions", {{"rects", Json::array({Json::array({10, 10, 50, 50})})}});
  EXPECT_EQ(panel().shape, (std::vector<Rect>{{10, 10, 50, 50}}));
  page("regions", {{"rects", Json::array()}, {"all", true}});
  EXPECT_EQ(panel().shape, std::nullopt);

  // The log says so once, at the first opening that cannot be clear.
  platform::WebWindowOptions options;
  auto opaque = [&](const platform::WebWindowOptions& o) {
    auto p = std::make_shared<platform::HeadlessWebWindow>(o);
    p->composited = false;
    panels.push_back(p);
    return p;
  };
  // A new layer whose panels are without compositing from the moment they are made, which is what
  // opening looks at.
  layer = std::make_shared<Overlay>(Overlay::Seams{opaque, events, [this]() -> PaneReader& { return *reader; }});
  layer->open(slide(), std::nullopt, false, "", "", false);
  layer->open(slide(), std::nullopt, false, "", "", false);
  auto lines = logged();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("The drawing layer cannot be transparent"); }),
            1);
}

TEST_F(OverlayTest, PageLogLinesAreCutAndKeptOnOneLine) {
  openReady();
  page("log", {{"msg", std::string(800, 'a')}});
  // The line break, U+2028 and the control character each become a space, so page text cannot pass
  // for a log line of its own. The accented letter stays.
  page("log", {{"msg", "line\n2024-01-01 00:00:00  Drawing layer closed.\u2028é\x01"}});
  // From here on the messages are malformed: a text that is a number, no text, an unknown name and
  // a body that is not an object. None may add a line.
  page("log", {{"msg", 5}});
  page("log");
  page("unknown", {{"msg", "x"}});
  view().fireScriptMessage("dravo", Json::array({"log"}));
  auto lines = logged();
  // This local hides the fixture's page(), hence the this-> further down.
  std::vector<std::string> page;
  for (const auto& l : lines)
    if (l.starts_with("Drawing layer: ")) page.push_back(l);
  EXPECT_THAT(page, ElementsAre("Drawing layer: " + std::string(500, 'a'),
                                "Drawing layer: line 2024-01-01 00:00:00  Drawing layer closed. é "));
  page.clear();
  std::string accents;
  // Each letter takes two bytes in UTF-8, so 500 characters are 1000 bytes. A cut counted in bytes
  // would keep only 250 of them.
  for (int i = 0; i < 600; ++i) accents += "é";
  this->page("log", {{"msg", accents}});
  EXPECT_EQ(logged().back(), "Drawing layer: " + accents.substr(0, 1000)) << "cut at 500 characters, none split";
}

class OverlayCommand : public OverlayTest {};

TEST_F(OverlayCommand, AnswersFromThePage) {
  openReady();
  struct Case {
    platform::ScriptAnswer answer;
    std::optional<std::string> text;
  };
  // A string comes back bare, without quotes, and an object or array as JSON text. Other values
  // and failed scripts give no answer.
  const std::vector<Case> cases = {
      {{true, "done", ""}, "done"},
      {{true, Json{{"ok", true}}, ""}, R"({"ok":true})"},
      {{true, Json::array({1, 2}), ""}, "[1,2]"},
      {{true, 5, ""}, std::nullopt},
      {{true, nullptr, ""}, std::nullopt},
      {{false, nullptr, "ReferenceError: VDR is not defined"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The answer is queued first, because command does not return until it has one or its time is
    // up.
    view().answers.push_back(c.answer);
    EXPECT_EQ(offMain([&] { return layer->command(R"({"op":"tool","tool":"pen"})", 3); }), c.text) << c.answer.value;
  }
  EXPECT_EQ(view().scripts.back(), R"(VDR.command({"op":"tool","tool":"pen"}))");
  EXPECT_THAT(logged(), Contains("Drawing layer command failed: ReferenceError: VDR is not defined"));
}

TEST_F(OverlayCommand, OnlyACommandObjectIsRunAndOnlyOffTheMainThread) {
  openReady();
  const size_t before = view().scripts.size();
  // The script is evaluated on the main thread, so waiting there would block the very thread that
  // has to produce the answer.
  EXPECT_EQ(layer->command(R"({"op":"tool"})", 3), std::nullopt);
  EXPECT_THAT(logged(), Contains("Overlay.command was called on the main thread - refused"));
  // The second text begins with a valid object but carries script after it, and 1e999 is too large
  // for a double.
  for (const std::string text : {"alert(1)", R"({"op":"x"}); alert(1); ({)", "[1]", "", R"({"op":1e999})"})
    EXPECT_EQ(offMain([&] { return layer->command(text, 3); }), std::nullopt) << text;
  EXPECT_EQ(view().scripts.size(), before) << "no text but a command object reaches the page";
  // Written out again, so the page sees the object and nothing around it.
  view().answers.push_back({true, "ok", ""});
  EXPECT_EQ(offMain([&] { return layer->command(" {\"op\" : \"a\\u0041\"} ", 3); }), "ok");
  EXPECT_EQ(view().scripts.back(), R"(VDR.command({"op":"aA"}))");
}

TEST_F(OverlayCommand, WaitsAtMostItsClampedTimeOut) {
  // No web view: no answer at once.
  EXPECT_EQ(offMain([&] { return layer->command(R"({"op":"x"})", 3); }), std::nullopt);
  EXPECT_EQ(clock->elapsed(), Clock::Duration::zero());

  // A page that never answers: the waiter gives up after its time-out, clamped to 0...60 s.
  layer->open(slide(), std::nullopt, false, "", "", false);
  for (double timeout : {10.0, -5.0, double(NAN), double(INFINITY)}) {
    const auto start = clock->now();
    // Runs on its own thread so that this one stays free to move the clock.
    auto result = std::async(std::launch::async, [&] { return layer->command(R"({"op":"x"})", timeout); });
    // The evaluation is queued for the main thread, which the test holds: nothing answers.
    const double expected = timeout == 10 ? 10 : std::isinf(timeout) ? 60 : 0;
    // Virtual time moves only when the test moves it, so without this step get() would never
    // return. A time-out of 0 has no deadline to move to.
    if (expected > 0) clock->advanceToEarliestDeadline();
    EXPECT_EQ(result.get(), std::nullopt);
    EXPECT_EQ(toSeconds(clock->now() - start), expected) << timeout;
  }
}

}  // namespace
}  // namespace vd::companion
