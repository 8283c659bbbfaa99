// The drawing layer following PowerPoint, on fakes in virtual time: PowerPoint runs with its
// window where the fake tree has it, the page is ready, and every tick waits for the pane read
// and the measurement it started to come back before the next one.
#pragma once

#include "common/Numbers.h"
#include "tests/companion/layer/OverlayFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace vd::companion {

class FollowTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    workspace->withPowerPoint();
    workspace->setWindows({{test::FakeWorkspace::kPowerPointPID, 0, kWindow}});
  }

  void TearDown() override {
    settle();
    OverlayTest::TearDown();
  }

  // Waits until the pane reads and measurements in flight have come back to the main queue.
  void settle() {
    reader->queue().sync([] {});
    EXPECT_TRUE(mainQueue->pumpUntil([&] { return !layer->axBusy && !layer->measuring; }));
  }

  // `n` ticks of the layer, each settled before the next.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      mainQueue->advance(secs(Overlay::kTickSeconds));
      settle();
    }
  }
  void run(double seconds) { ticks(int(std::lround(seconds / Overlay::kTickSeconds))); }

  // The commands the page received so far, or those of one "op".
  std::vector<Json> commands(const std::string& op = "") {
    std::vector<Json> found;
    for (const auto& script : view().scripts) {
      constexpr std::string_view head = "VDR.command(";
      if (!script.starts_with(head) || !script.ends_with(")")) continue;
      Json command = Json::parse(script.substr(head.size(), script.size() - head.size() - 1));
      if (op.empty() || command.value("op", "") == op) found.push_back(std::move(command));
    }
    return found;
  }
  // The slide rectangle of the last geometry sent, in global top-left coordinates.
  Rect lastSent() {
    auto sent = commands("geom");
    if (sent.empty()) return {};
    const Json& g = sent.back();
    return {g["x"].get<double>() + layer->origin.x, g["y"].get<double>() + layer->origin.y, g["w"], g["h"]};
  }

  // The add-in's answer to Qiv_Where for the 960 x 540 slide at `r` (in points, its zoom
  // matching), in PowerPoint's window.
  static std::string where(Rect r, int64_t slideID = 256, bool fit = true) {
    const double zoom = r.width / 960 * 100;
    return "OK|960,540," + Overlay::num(r.minX()) + "," + Overlay::num(r.minY()) + "," + Overlay::num(r.maxX()) + "," +
           Overlay::num(r.maxY()) + "," + Overlay::num(zoom) + ",100,50,1400,900," + formatInt(slideID) + "," +
           (fit ? "1" : "0");
  }

  // PowerPoint's state as the fake tree shows it now.
  PaneState paneNow() { return *readOnce(tree.ax); }
};

}  // namespace vd::companion
