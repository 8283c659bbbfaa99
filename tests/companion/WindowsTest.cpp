// The companion's own windows on the headless host: notices, the side windows and the status
// window, in virtual time.
#include "companion/DelegateHooks.h"
#include "companion/DrawWindow.h"
#include "companion/Notice.h"
#include "companion/StatusWindow.h"
#include "companion/WindowPlacement.h"
#include "common/Text.h"
#include "platform/Services.h"
#include "platform/ui/HeadlessUI.h"
#include "tests/support/CompanionFixture.h"
#include "tests/support/FakeScreens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace vd::companion {
namespace {

using platform::Screen;
using test::FakeScreens;
using ::testing::Contains;
using ::testing::IsEmpty;

// A 1440 x 900 main screen and a 1280 x 1024 one to its right, each with a 25-point menu bar.
const Screen kLeft = FakeScreens::screen({0, 0, 1440, 900});
// Here y counts upwards: -124 + 1024 = 900, so both screens share their top edge, and below the
// menu bar the usable top of each is 900 - 25 = 875.
const Screen kRight = FakeScreens::screen({1440, -124, 1280, 1024});

// The text width is held between 200 and 440 and gets 32 added; the height gets 24. The notice is
// centred across the screen, 24 below its usable top. For a text of 300 x 32 that gives 332 x 56
// at x = 720 - 166 = 554 and y = 875 - 56 - 24 = 795.
TEST(NoticeLayoutTest, SizeFollowsTheTextAndPlaceTheScreenUnderThePointer) {
  struct Case {
    const char* name;
    Size fitting;
    std::optional<Point> pointer;
    std::optional<Screen> main;
    Rect frame;
  };
  const std::vector<Screen> screens{kLeft, kRight};
  const Case cases[] = {
      {"narrow text gets 232", {120, 16}, Point{10, 10}, kLeft, {720 - 116, 875 - 40 - 24, 232, 40}},
      {"at 200 still 232", {200, 16}, Point{10, 10}, kLeft, {720 - 116, 811, 232, 40}},
      {"wide text adds 32", {300, 32}, Point{10, 10}, kLeft, {720 - 166, 875 - 56 - 24, 332, 56}},
      {"wrapped text caps at 440", {600, 48}, Point{10, 10}, kLeft, {720 - 236, 875 - 72 - 24, 472, 72}},
      {"pointer on the second screen", {120, 16}, Point{2000, 100}, kLeft, {2080 - 116, 811, 232, 40}},
      {"pointer off every screen: main", {120, 16}, Point{-50, -50}, kRight, {2080 - 116, 811, 232, 40}},
      {"no screen at all: assumed area", {120, 16}, std::nullopt, std::nullopt, {600 - 116, 800 - 40 - 24, 232, 40}},
  };
  for (const auto& c : cases) {
    // A case without a main screen also gets an empty screen list, which leads to the assumed
    // area: centred on x = 600 with its top at 800.
    auto layout = noticeLayout(c.fitting, c.main ? screens : std::vector<Screen>{}, c.main, c.pointer);
    EXPECT_EQ(layout.frame, c.frame) << c.name;
    EXPECT_EQ(layout.textFrame, (Rect{16, 12, c.frame.width - 32, c.fitting.height})) << c.name;
  }
}

TEST(NoticeLayoutTest, HugeTextsAreCutShortTextsKept) {
  EXPECT_EQ(noticeText("Could not open the layer."), "Could not open the layer.");
  std::string manyLines;
  for (int i = 0; i < 500; ++i) manyLines += "line\n";
  EXPECT_EQ(splitLines(noticeText(manyLines)).size(), kNoticeMaxLines);
  auto longText = noticeText(std::string(100000, 'x'));
  // The one character above the limit is the ellipsis that marks the cut.
  EXPECT_EQ(countChars(longText), kNoticeMaxChars + 1);
  EXPECT_TRUE(endsWith(longText, "…"));
  // Never cuts inside a character.
  EXPECT_TRUE(isValidUTF8(noticeText(std::string(3000, 'a') + "\u00e9\u00e9\u00e9")));
  // The first two-byte character straddles the byte offset kNoticeMaxChars, so a cut counted in
  // bytes would leave half of it behind.
  EXPECT_TRUE(isValidUTF8(noticeText(std::string(kNoticeMaxChars - 1, 'a') + "\u00e9\u00e9")));
}

// The panel is 400 wide and takes the full usable height. On the right-hand screen x = 1440 + 1280
// - 400 = 2320 and the height is 1024 - 25 = 999. The window bounds count y downwards from the
// top, the resulting frame upwards from the bottom. An empty result tells the caller to leave the
// frame as it is.
TEST(SidePanelFrameTest, DocksAtTheRightEdgeOfPowerPointsScreen) {
  const std::vector<Screen> screens{kLeft, kRight};
  struct Case {
    const char* name;
    std::optional<Rect> bounds;  // top-left window-list coordinates
    std::optional<Screen> main;
    std::optional<Rect> frame;
  };
  const Case cases[] = {
      {"PowerPoint on the main screen", Rect{100, 100, 800, 600}, kRight, Rect{1040, 0, 400, 875}},
      {"PowerPoint on the second screen", Rect{1500, 200, 800, 600}, kLeft, Rect{2320, -124, 400, 999}},
      {"no PowerPoint window: main screen", std::nullopt, kRight, Rect{2320, -124, 400, 999}},
      {"PowerPoint off every screen: main", Rect{-3000, 100, 800, 600}, kLeft, Rect{1040, 0, 400, 875}},
      {"no screen: keeps its frame", Rect{100, 100, 800, 600}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sidePanelFrame(c.bounds, c.main ? screens : std::vector<Screen>{}, c.main), c.frame) << c.name;
}

class Windows : public test::CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    platform::UIHost::install(ui);
    // The base fixture has already installed its services, so they are copied and put back with
    // only the screens replaced.
    auto s = platform::services();
    s.screens = std::make_shared<FakeScreens>(std::vector<Screen>{kLeft, kRight});
    platform::installServices(s);
  }
  // The drawing windows are shared objects that outlive a test, so they are closed here to make
  // the next test build its own. The queue and the host must still be in place while that happens,
  // which is why the base fixture is torn down last.
  void TearDown() override {
    Notice::hide();
    for (auto* w : {&DrawWindow::shared(), &DrawWindow::side()})
      if (w->win()) w->win()->close();
    // A test's hook may refer to its local variables, which are gone by now. It is cleared before
    // the clock passes the check that closing a window schedules one second later.
    DrawWindow::afterClose = nullptr;
    mainQueue->advance(std::chrono::seconds(2));
    platform::UIHost::install(nullptr);
    CompanionTest::TearDown();
  }
  // The index follows the order of creation, and a closed window keeps its place. A missing index
  // throws instead of reading past the end.
  std::shared_ptr<platform::HeadlessWebWindow> window(size_t i) {
    return std::static_pointer_cast<platform::HeadlessWebWindow>(ui->webWindows().at(i));
  }

  std::shared_ptr<platform::HeadlessUI> ui = std::make_shared<platform::HeadlessUI>();
};

TEST_F(Windows, NoticeShowsForNineSecondsAndTheNextReplacesIt) {
  Notice::show("Short");
  ASSERT_EQ(ui->notices().size(), 1u);
  auto first = ui->notices()[0];
  // "Short" is narrower than the minimum, so the width is 200 + 32. One line of text is 13 * 1.2 =
  // 15.6 high, which makes 39.6 with the margins.
  EXPECT_EQ(first->spec.frame.size(), (Size{232, 13 * 1.2 + 24}));
  mainQueue->advance(std::chrono::seconds(5));
  Notice::show("Second");
  EXPECT_TRUE(first->closed);
  auto second = ui->notices()[1];
  // The first notice's nine seconds would end four seconds into this step. The second must survive
  // that moment, so a timer left over from a replaced notice may not close its successor.
  mainQueue->advance(std::chrono::seconds(8));
  EXPECT_FALSE(second->closed) << "the new notice gets its own full 9 s";
  mainQueue->advance(std::chrono::seconds(1));
  EXPECT_TRUE(second->closed);

  Notice::show("Click me");
  auto clicked = ui->notices()[2];
  // A click closes the notice at once, with no step of the clock.
  clicked->clicked();
  EXPECT_TRUE(clicked->closed);
}

TEST_F(Windows, SideWindowsAreBuiltOnceLoadTheirPageAndDock) {
  workspace->withPowerPoint();
  // This window lies on the right-hand screen, so the side panel is expected to dock there and not
  // on the main one.
  workspace->setWindows({{4242, 0, Rect{1500, 200, 800, 600}}});
  DrawWindow::side().show();
  DrawWindow::side().show();
  DrawWindow::shared().show();
  ASSERT_EQ(ui->webWindows().size(), 2u) << "a second request raises the same window";
  auto side = window(0), drawing = window(1);
  EXPECT_EQ(side->title, "Velk Dravo - Side Panel");
  // Both calls to show() present the one window; only the first builds it.
  EXPECT_EQ(side->presents, 2);
  EXPECT_EQ(side->options.minSize, (Size{320, 400}));
  EXPECT_EQ(side->frame(), (Rect{2320, -124, 400, 999}));
  EXPECT_THAT(side->view.loads.front(), ::testing::MatchesRegex("http://127\\.0\\.0\\.1:3911/pane\\.html\\?v=[0-9]+"));
  EXPECT_EQ(drawing->title, "Velk Dravo - Drawing");
  // The drawing window loads the same page as the side panel, told apart by win=1 in the query.
  EXPECT_THAT(drawing->view.loads.front(), ::testing::MatchesRegex("http://127\\.0\\.0\\.1:3911/pane\\.html\\?win=1&v=[0-9]+"));
  EXPECT_EQ(drawing->autosaveName, "VelkDravoDrawing");
  EXPECT_EQ(drawing->centred, 1) << "nothing saved yet";
}

TEST_F(Windows, ClosingForgetsTheWindowAndChecksIdleOneSecondLater) {
  int checks = 0;
  DrawWindow::afterClose = [&] { ++checks; };
  DrawWindow::shared().show();
  window(0)->close();
  // The window is forgotten as soon as it closes; only the idle check waits for the full second.
  EXPECT_FALSE(DrawWindow::shared().hasWindow());
  EXPECT_TRUE(window(0)->view.events.processTerminated == nullptr) << "the view's delegate is cleared";
  mainQueue->advance(std::chrono::milliseconds(999));
  EXPECT_EQ(checks, 0);
  mainQueue->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(checks, 1);
  DrawWindow::shared().show();
  EXPECT_EQ(ui->webWindows().size(), 2u) << "the next show builds it anew";
}

TEST_F(Windows, APageThatKeepsDyingIsReloadedThreeTimesPerWindow) {
  DrawWindow::side().show();
  // The first three deaths each reload the page, the fourth logs that reloading has ended, and the
  // last two add neither a reload nor a line.
  for (int i = 0; i < 6; ++i) window(0)->view.fireProcessTerminated();
  EXPECT_EQ(window(0)->view.reloads, DrawWindow::kMaxReloads);
  auto lines = logged();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "The drawing window's page stopped - reloading it."), 3);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "The drawing window's page stopped again - it is not reloaded any more."), 1);

  window(0)->close();
  DrawWindow::side().show();
  // The closed window is still number 0 in the host's list, so the rebuilt one is number 1.
  window(1)->view.fireProcessTerminated();
  EXPECT_EQ(window(1)->view.reloads, 1) << "a new window starts counting again";
}

// Each window is asked for through the hooks, and the matching query must still answer false, or a
// window nobody can see would keep the program running. The flag given to sideWindowOpen picks the
// window: false for the drawing window, true for the side panel.
TEST_F(Windows, WithoutADisplayNoWindowHoldsTheIdleQuit) {
  LinuxHooks hooks;
  struct Case {
    const char* what;
    std::function<void()> show;
    std::function<bool()> holds;
  } cases[] = {
      {"status window", [&] { hooks.showStatus(); }, [&] { return hooks.statusVisible(); }},
      {"drawing window", [&] { hooks.showDrawWindow(); }, [&] { return hooks.sideWindowOpen(false); }},
      {"side panel", [&] { hooks.showSidePanel(); }, [&] { return hooks.sideWindowOpen(true); }},
  };
  for (const auto& c : cases) {
    c.show();
    EXPECT_FALSE(c.holds()) << c.what << " was never on screen";
  }
  EXPECT_THAT(logged(), Contains("The status window was asked for; there is no display to show it on."));
}

TEST_F(Windows, StatusWindowAndTheAccessibilityButton) {
  StatusWindow status([] {}, [] {});
  status.show();
  ASSERT_EQ(ui->statusWindows().size(), 1u);
  auto made = ui->statusWindows()[0];
  EXPECT_EQ(made->spec.title, "Velk Dravo");
  EXPECT_EQ(made->spec.size, (Size{600, 480}));
  EXPECT_TRUE(made->spec.buttons[0].isDefault);
  EXPECT_EQ(made->spec.buttons[2].title, "Accessibility: not available");
  EXPECT_TRUE(status.isVisible());

  // Pressing the button without the permission only logs the explanation; the button keeps its
  // place and no address is opened.
  made->spec.buttons[2].action();
  EXPECT_THAT(logged(), Contains("Accessibility is not available on this system: the drawing layer cannot follow "
                                 "PowerPoint's zoom and scrolling, so it sets PowerPoint to Fit while you draw."));
  EXPECT_THAT(urls->urls(), IsEmpty()) << "nothing to open on Linux";

  trust->trusted = true;
  // The press reads the permission again and changes the title of the existing button, so the
  // window need not be rebuilt to show the new state.
  made->spec.buttons[2].action();
  EXPECT_EQ(made->spec.buttons[2].title, "Accessibility: on");
  status.show();
  EXPECT_EQ(ui->statusWindows().size(), 1u) << "kept, never rebuilt";
  EXPECT_EQ(StatusWindow::spec(true, {}, {}, {}).buttons[2].title, "Accessibility: on");
}

}  // namespace
}  // namespace vd::companion
