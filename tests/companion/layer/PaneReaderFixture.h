// A pane reader over a fake PowerPoint tree, in virtual time.
#pragma once

#include "common/Clock.h"
#include "companion/layer/PaneReader.h"
#include "tests/support/FakeAccessibility.h"

#include <gtest/gtest.h>

#include <memory>

namespace vd::companion {

using Fake = test::FakeAccessibility;

// PowerPoint's window and its editing pane: an 800 x 600 pane holding a 1956 x 1116 canvas
// scrolled 500 points right and 200 down, a vertical and a horizontal bar 15 points thick.
inline constexpr Rect kWindow{100, 50, 1400, 900};
inline constexpr Rect kPane{300, 150, 800, 600};
inline constexpr Rect kContent{-200, -50, 1956, 1116};

struct PowerPointTree {
  std::shared_ptr<Fake> ax = std::make_shared<Fake>();
  Fake::NodePtr app = ax->addApp(42);
  Fake::NodePtr window = ax->addWindow(app, kWindow);
  // The editor sits a few levels down, as in PowerPoint.
  Fake::Pane pane = ax->addPane(ax->add(ax->add(window, "AXSplitGroup"), "AXGroup"), kPane, kContent,
                                "Slide Editor: slide 1");
};

// A reader of the tree, trusted, PowerPoint running as `pid`.
inline std::unique_ptr<PaneReader> readerOn(std::shared_ptr<Fake> ax, int32_t pid = 42) {
  return std::make_unique<PaneReader>(PaneReader::Sources{
      [ax] { return ax; }, [] { return true; }, [pid] { return std::optional<int32_t>(pid); }});
}

// One read of a fresh reader on the tree.
inline std::optional<PaneState> readOnce(const std::shared_ptr<Fake>& ax) {
  auto reader = readerOn(ax);
  return reader->queue().syncResult([&] { return reader->read(std::nullopt); });
}

class PaneReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::install(clock);
    reader = std::make_unique<PaneReader>(PaneReader::Sources{
        [this] { return ax; }, [this] { return trusted; }, [this]() -> std::optional<int32_t> { return pid; }});
  }

  void TearDown() override {
    reader.reset();
    Clock::install(nullptr);
  }

  template <class F>
  auto onQueue(F f) {
    return reader->queue().syncResult(f);
  }
  std::optional<PaneState> read(std::optional<Rect> near = std::nullopt) {
    return onQueue([&] { return reader->read(near); });
  }
  void wait(double seconds) { clock->advance(secs(seconds)); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  PowerPointTree tree;
  std::shared_ptr<Fake>& ax = tree.ax;
  Fake::NodePtr& app = tree.app;
  Fake::NodePtr& window = tree.window;
  Fake::Pane& pane = tree.pane;
  bool trusted = true;
  std::optional<int32_t> pid = 42;
  std::unique_ptr<PaneReader> reader;
};

}  // namespace vd::companion
