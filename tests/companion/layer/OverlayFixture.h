// The drawing layer on fakes, in virtual time: one 1440 x 900 screen, headless panels whose page
// the test plays (script messages, crashes, navigations), system events fired by hand, a pane
// reader over a fake PowerPoint tree (trusted while `trust` says so), and the companion's fakes.
#pragma once

#include "companion/layer/Overlay.h"
#include "companion/layer/PaneReader.h"
#include "platform/Services.h"
#include "platform/ui/HeadlessUI.h"
#include "tests/companion/layer/PaneReaderFixture.h"
#include "tests/support/CompanionFixture.h"
#include "tests/support/FakeScreens.h"
#include "tests/support/FakeSystemEvents.h"

#include <memory>
#include <vector>

namespace vd::companion {

class OverlayTest : public test::CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    auto s = platform::services();
    s.screens = screens;
    platform::installServices(s);
    reader = std::make_unique<PaneReader>(PaneReader::Sources{
        [ax = tree.ax] { return ax; }, [t = trust] { return t->trusted.load(); },
        [] { return std::optional<int32_t>(42); }});
    layer = std::make_shared<Overlay>(Overlay::Seams{
        .makePanel =
            [this](const platform::WebWindowOptions& options) {
              auto panel = std::make_shared<platform::HeadlessWebWindow>(options);
              panels.push_back(panel);
              return panel;
            },
        .events = events,
        .paneReader = [this]() -> PaneReader& { return *reader; },
    });
    Overlay::install(layer);
  }

  void TearDown() override {
    layer->teardown();
    Overlay::install(std::make_shared<ClosedOverlay>());
    reader->queue().sync([] {});
    CompanionTest::TearDown();
  }

  // A measured slide: 960 x 540 points at (240, 180) shown at half size, reported by the add-in.
  static Geom slide() {
    Geom g;
    g.slideW = 960;
    g.slideH = 540;
    g.rect = {240, 180, 480, 270};
    g.note = std::string(Geom::reported);
    g.fit = true;
    g.slideID = 256;
    return g;
  }

  // Opens the layer without a pane (unless one is given) and lets the page report "ready".
  void openReady(std::optional<PaneState> pane = std::nullopt, bool edit = false) {
    layer->open(slide(), pane, edit, "", "", false);
    page("ready");
  }

  // The page posts a message of `type` with `fields`.
  void page(const std::string& type, Json fields = Json::object()) {
    fields["type"] = type;
    view().fireScriptMessage("dravo", fields);
  }

  platform::HeadlessWebWindow& panel() { return *panels.back(); }
  platform::HeadlessWebView& view() { return panels.back()->view; }

  std::shared_ptr<test::FakeScreens> screens = std::make_shared<test::FakeScreens>(
      std::vector<platform::Screen>{test::FakeScreens::screen({0, 0, 1440, 900})});
  std::shared_ptr<test::FakeSystemEvents> events = std::make_shared<test::FakeSystemEvents>();
  PowerPointTree tree;
  std::unique_ptr<PaneReader> reader;
  std::vector<std::shared_ptr<platform::HeadlessWebWindow>> panels;
  std::shared_ptr<Overlay> layer;
};

}  // namespace vd::companion
