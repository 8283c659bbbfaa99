// The geometry and the pane reader wired to the installed platform services and the bridge.
#include "companion/layer/Geom.h"
#include "companion/layer/PaneReader.h"
#include "platform/Services.h"
#include "tests/support/CompanionFixture.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeScreens.h"

namespace vd::companion {
namespace {

class OnScreenTest : public test::CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    auto s = platform::services();
    s.screens = std::make_shared<test::FakeScreens>(std::vector<platform::Screen>{
        test::FakeScreens::screen({0, 0, 1440, 900}, 1), test::FakeScreens::screen({1440, 0, 1920, 1080}, 2)});
    s.accessibility = tree;
    platform::installServices(s);
  }
  void powerPointWithWindow(Rect bounds) {
    workspace->withPowerPoint();
    workspace->setWindows({{test::FakeWorkspace::kPowerPointPID, 0, bounds}});
  }

  std::shared_ptr<test::FakeAccessibility> tree = std::make_shared<test::FakeAccessibility>();
};

TEST_F(OnScreenTest, GeometryUsesTheScreensAndPowerPointsWindow) {
  const char* tooLarge = "480,270,300,300,1500,1110";
  auto alone = Geom::from(tooLarge);  // PowerPoint has no window: the numbers stand
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->note, Geom::reported);

  powerPointWithWindow({0, 0, 900, 700});
  auto g = Geom::from(tooLarge);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->rect, (Rect{150, 150, 600, 405}));
  EXPECT_EQ(g->note, Geom::converted);

  // The pane guess falls back on PowerPoint's window only when the value has none.
  Geom noWindow = *g;
  EXPECT_EQ(noWindow.paneGuess(), noWindow.paneGuess(Rect{0, 0, 900, 700}));
  EXPECT_TRUE(noWindow.paneGuess());
  Geom own = *g;
  own.window = Rect{0, 0, 1200, 900};
  EXPECT_EQ(own.paneGuess(), own.paneGuess(std::nullopt));
}

TEST_F(OnScreenTest, SharedReaderAsksTheBridgeAndTheInstalledTree) {
  auto app = tree->addApp(test::FakeWorkspace::kPowerPointPID);
  auto window = tree->addWindow(app, {0, 0, 1200, 800});
  tree->addPane(window, {100, 100, 800, 600}, {100, 100, 800, 600}, "Slide Editor");
  PaneReader& reader = PaneReader::shared();
  EXPECT_EQ(reader.queue().label(), "dravo.ax");
  auto readNow = [&] { return reader.queue().syncResult([&] { return reader.read(std::nullopt); }); };

  workspace->withPowerPoint();
  EXPECT_FALSE(readNow());  // not trusted
  trust->trusted = true;
  auto state = readNow();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->window, (Rect{0, 0, 1200, 800}));

  workspace->setApps({});
  EXPECT_FALSE(readNow());  // PowerPoint quit
}

}  // namespace
}  // namespace vd::companion
