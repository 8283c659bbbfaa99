// The drawing layer after opening, in virtual time: the start watchdog, crashes of the page's
// process, load failures, navigations, every way it closes, and closes meant for an earlier
// opening.
#include "companion/Idle.h"
#include "companion/powerpoint/PPT.h"
#include "tests/companion/layer/OverlayFixture.h"

#include <gmock/gmock.h>

namespace vd::companion {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Kind = platform::Navigation::Kind;
using Policy = platform::NavigationPolicy;

class OverlayLife : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    workspace->withPowerPoint();
  }
  // Waits until the unhide macro ran `n` times, then runs what it queued on the main queue.
  void awaitUnhides(size_t n) {
    ASSERT_TRUE(mainQueue->pumpUntil([&] { return ppt->count("Qiv_Unhide") >= n; }));
    PPT::queue().sync([] {});
    globalQueue(QoS::userInitiated).sync([] {});
    mainQueue->runPending();
  }
  // A cancel posts its close from a worker after the add-in unhid the shapes: wait for the close.
  void awaitCancelled(size_t unhides) {
    awaitUnhides(unhides);
    ASSERT_TRUE(mainQueue->pumpUntil([&] { return !layer->isOpen(); }));
  }
  size_t closes() {
    auto lines = logged();
    return size_t(std::count(lines.begin(), lines.end(), "Drawing layer closed."));
  }
};

TEST_F(OverlayLife, WatchdogClosesAPageThatNeverGetsReady) {
  layer->open(slide(), std::nullopt, true, "", "", false);
  mainQueue->advance(secs(14.9));
  EXPECT_TRUE(layer->isOpen());
  mainQueue->advance(secs(0.2));
  awaitUnhides(1);
  EXPECT_FALSE(layer->isOpen());
  EXPECT_TRUE(panel().closed);
  auto lines = logged();
  EXPECT_THAT(lines, Contains("The drawing layer did not start within 15 s - closed."));
  EXPECT_EQ(lines.back(), "Drawing layer closed.");
  EXPECT_THAT(workspace->activations(), Contains("activate:com.microsoft.Powerpoint"));

  // A page that reports ready in time stops the watchdog.
  openReady();
  mainQueue->advance(secs(30));
  EXPECT_TRUE(layer->isOpen());
}

TEST_F(OverlayLife, ThreeCrashesReloadTheFourthCloses) {
  openReady();
  page("regions", {{"rects", Json::array({Json::array({1, 2, 3, 4})})}});
  for (int crash = 1; crash <= 3; ++crash) {
    view().fireProcessTerminated();
    EXPECT_EQ(view().reloads, crash);
    EXPECT_FALSE(layer->ready);
    EXPECT_EQ(panel().inputShape, std::nullopt) << "a reloading page takes every click until it tells its regions";
    page("ready");
  }
  auto lines = logged();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "The drawing layer page stopped - reloading it."), 3);
  view().fireProcessTerminated();
  EXPECT_TRUE(layer->isOpen()) << "the view is not destroyed inside its own signal";
  EXPECT_FALSE(panel().closed);
  awaitUnhides(1);
  EXPECT_FALSE(layer->isOpen());
  EXPECT_THAT(logged(), Contains("The drawing layer page keeps crashing - closed."));

  // The count starts again with the next opening; a crash watchdog is armed again.
  openReady();
  view().fireProcessTerminated();
  EXPECT_TRUE(layer->isOpen());
  EXPECT_EQ(layer->reloads, 1);
  mainQueue->advance(secs(15.1));
  awaitUnhides(2);
  EXPECT_FALSE(layer->isOpen()) << "the reloaded page did not get ready in time";
}

TEST_F(OverlayLife, LoadFailuresAndHttpErrorsClose) {
  struct Case {
    std::function<void(platform::HeadlessWebView&)> fail;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[](platform::HeadlessWebView& v) { v.events.loadFailed("http://127.0.0.1:3911/overlay.html", "Connection refused\nforged"); },
       "The drawing layer could not load: Connection refused forged - closed."},
      {[](platform::HeadlessWebView& v) {
         EXPECT_EQ(v.events.decidePolicy({.kind = Kind::response, .url = "http://127.0.0.1:3911/overlay.html",
                                                 .mainFrame = true, .httpStatus = 404}),
                   Policy::ignore);
       },
       "The drawing layer page did not load (HTTP 404) - closed."},
  };
  size_t unhides = 0;
  for (const auto& c : cases) {
    openReady();
    c.fail(view());
    EXPECT_TRUE(layer->isOpen()) << "closed on the next turn";
    awaitUnhides(++unhides);
    EXPECT_FALSE(layer->isOpen()) << c.line;
    EXPECT_THAT(logged(), Contains(c.line));
  }

  // A failed image of the page, and the failures of an old view, leave the layer alone.
  openReady();
  auto old = panels.front();
  EXPECT_EQ(view().events.decidePolicy({.kind = Kind::response, .url = "http://127.0.0.1:3911/a.png",
                                        .mainFrame = false, .httpStatus = 404}),
            Policy::allow);
  layer->failed(&old->view, "gone");
  layer->processTerminated(&old->view);
  mainQueue->runPending();
  EXPECT_TRUE(layer->isOpen());
  EXPECT_EQ(layer->reloads, 0);
}

TEST_F(OverlayLife, NavigationStaysOnTheCompanionsServer) {
  openReady();
  const std::vector<std::pair<platform::Navigation, Policy>> cases = {
      {{.kind = Kind::action, .url = "http://127.0.0.1:3911/overlay.html?x=1"}, Policy::allow},
      {{.kind = Kind::action, .url = "about:blank"}, Policy::allow},
      {{.kind = Kind::action, .url = "http://127.0.0.1:3912/doc.html"}, Policy::ignore},
      {{.kind = Kind::action, .url = "http://localhost:3911/overlay.html"}, Policy::ignore},
      {{.kind = Kind::action, .url = "https://example.com/"}, Policy::ignore},
      {{.kind = Kind::action, .url = "file:///etc/passwd"}, Policy::ignore},
      {{.kind = Kind::newWindow, .url = "http://127.0.0.1:3911/overlay.html"}, Policy::ignore},
      {{.kind = Kind::response, .url = "http://127.0.0.1:3911/overlay.html", .httpStatus = 200}, Policy::allow},
  };
  for (const auto& [navigation, policy] : cases) EXPECT_EQ(view().events.decidePolicy(navigation), policy) << navigation.url;
  mainQueue->runPending();
  EXPECT_TRUE(layer->isOpen());
}

TEST_F(OverlayLife, CancelUnhidesThenClosesOnlyItsOwnOpening) {
  openReady();
  EXPECT_TRUE(panel().pressKey({.characters = "w", .command = true}));
  // WebKit hands the unused key back: the same press arrives again, and the page cancels too.
  EXPECT_TRUE(panel().pressKey({.characters = "w", .command = true}));
  page("cancel");
  awaitCancelled(1);
  EXPECT_EQ(ppt->count("Qiv_Unhide"), 1u);
  EXPECT_EQ(closes(), 1u);

  // A close that arrives after a new opening leaves the new layer alone.
  openReady();
  const uint64_t first = layer->opening;
  page("cancel");
  layer->open(slide(), std::nullopt, false, "", "", false);
  ASSERT_NE(layer->opening, first);
  awaitUnhides(2);
  // The stale close comes from a worker some time after the unhide; give it room to land.
  EXPECT_FALSE(mainQueue->pumpUntil([&] { return !layer->isOpen(); }, std::chrono::milliseconds(300)));
  EXPECT_EQ(closes(), 1u);
}

TEST_F(OverlayLife, KeysThatCancel) {
  struct Case {
    platform::KeyPress key;
    bool cancels;
  };
  const std::vector<Case> cases = {
      {{.characters = "w", .command = true}, true},
      {{.characters = "w", .command = true, .shift = true}, true},
      {{.characters = ".", .command = true}, true},
      {{.characters = "w", .command = true, .control = true}, false},
      {{.characters = "w", .command = true, .option = true}, false},
      {{.characters = "w"}, false},
      {{.characters = "q", .command = true}, false},
  };
  size_t unhides = 0;
  for (const auto& c : cases) {
    openReady();
    EXPECT_EQ(panel().pressKey(c.key), c.cancels) << c.key.characters;
    if (c.cancels) {
      awaitCancelled(++unhides);
    } else {
      mainQueue->runPending();
      EXPECT_TRUE(layer->isOpen()) << c.key.characters;
    }
  }
}

TEST_F(OverlayLife, PowerPointQuittingClosesWithoutUnhideOrActivation) {
  openReady();
  events->terminate("com.apple.Safari");
  EXPECT_TRUE(layer->isOpen());
  events->terminate("COM.microsoft.powerpoint");
  EXPECT_FALSE(layer->isOpen());
  EXPECT_THAT(logged(), ElementsAre(HasSubstr("Drawing layer open"), "PowerPoint quit - drawing layer closed.",
                                    "Drawing layer closed."));
  EXPECT_THAT(workspace->activations(), IsEmpty());
  EXPECT_EQ(ppt->count("Qiv_Unhide"), 0u);
  EXPECT_EQ(events->handlers(), 0u) << "closing removes every observer and monitor";
}

TEST_F(OverlayLife, CloseBringsPowerPointBackOnlyFromTheLayerOrPowerPoint) {
  openReady();
  workspace->setFrontmost(platform::RunningApp{"com.apple.Safari", 77});
  layer->close(true);
  EXPECT_THAT(workspace->activations(), IsEmpty()) << "the user works in a third application";

  workspace->setFrontmost(platform::RunningApp{"com.microsoft.Powerpoint", test::FakeWorkspace::kPowerPointPID});
  openReady();
  layer->close(true);
  EXPECT_THAT(workspace->activations(), Contains("activate:com.microsoft.Powerpoint"));
  layer->close(true);
  EXPECT_EQ(closes(), 2u) << "closing a closed layer does nothing";
}

TEST_F(OverlayLife, HidingAroundPlacing) {
  openReady();
  layer->suspend(true);
  EXPECT_FALSE(panel().visible);
  layer->bringToFront();
  EXPECT_FALSE(panel().visible) << "hidden for placing, the layer does not come forward";
  layer->remeasureAt.reset();
  layer->suspend(false);
  EXPECT_TRUE(panel().visible);
  EXPECT_EQ(layer->remeasureAt, clock->now());

  // Another application in front: the panel stays hidden until PowerPoint comes back.
  layer->suspend(true);
  workspace->setFrontmost(platform::RunningApp{"com.apple.Safari", 77});
  layer->suspend(false);
  EXPECT_FALSE(panel().visible);
}

TEST_F(OverlayLife, EveryCloseAsksTheIdleCheckASecondLater) {
  int checks = 0;
  Idle::reset();
  Idle::install({.layerOpen = [&] {
    ++checks;
    return true;
  }});
  openReady();
  layer->close(false);
  mainQueue->advance(secs(0.9));
  EXPECT_EQ(checks, 0);
  mainQueue->advance(secs(0.2));
  EXPECT_EQ(checks, 1);
  Idle::install({});
}

}  // namespace
}  // namespace vd::companion
