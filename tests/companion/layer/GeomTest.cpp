#include "companion/layer/Geom.h"
#include "companion/layer/PaneState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vd::companion {
namespace {

void expectNear(const Rect& got, const Rect& want, const std::string& where) {
  EXPECT_NEAR(got.x, want.x, 1e-6) << where;
  EXPECT_NEAR(got.y, want.y, 1e-6) << where;
  EXPECT_NEAR(got.width, want.width, 1e-6) << where;
  EXPECT_NEAR(got.height, want.height, 1e-6) << where;
}

const Rect kWindow{0, 0, 900, 700};

TEST(GeomFrom, SlideRectangleAndNote) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<double> scales;
    std::optional<Rect> window;
    std::optional<Rect> rect;  // none: rejected
    std::string_view note;
  };
  const Case cases[] = {
      {"inside the window", "480,270,100,200,580,470", {}, kWindow, Rect{100, 200, 480, 270}, Geom::reported},
      {"corners in either order", "480|270|580|470|100|200", {}, kWindow, Rect{100, 200, 480, 270}, Geom::reported},
      {"zoom says points", "480,270,100,200,580,470,100", {}, kWindow, Rect{100, 200, 480, 270}, Geom::reported},
      {"zoom says pixels at 2", "OK|240,135,100,200,580,470,100", {}, kWindow, Rect{50, 100, 240, 135}, Geom::converted},
      {"zoom says pixels at 3 whatever the screens", "240,135,100,200,580,470,60", {2}, std::nullopt,
       Rect{100.0 / 3, 200.0 / 3, 160, 90}, Geom::converted},
      {"zoom fits no factor, no window", "480,270,100,200,580,470,150", {}, std::nullopt, Rect{100, 200, 480, 270}, Geom::reported},
      {"no window at all", "480,270,2000,2000,2480,2270", {2}, std::nullopt, Rect{2000, 2000, 480, 270}, Geom::reported},
      {"too large: largest factor first", "480,270,300,300,1500,1110", {2, 1, 3, 3}, kWindow,
       Rect{100, 100, 400, 270}, Geom::converted},
      {"too narrow at 3, fits at 2", "480,270,1000,300,1120,400", {3, 2}, kWindow, Rect{500, 150, 60, 50}, Geom::converted},
      {"factors at 1.01 or below are not tried", "480,270,1000,300,1120,400", {1.01, 1}, Rect{100, 100, 800, 600},
       Rect{320, 305, 480, 270}, Geom::estimated},
      {"4 points out on the left still inside", "480,270,96,200,496,400", {}, Rect{100, 100, 800, 600},
       Rect{96, 200, 400, 200}, Geom::reported},
      {"5 points out on the left", "480,270,95,200,495,400", {}, Rect{100, 100, 800, 600},
       Rect{320, 305, 480, 270}, Geom::estimated},
      {"4 points out at the bottom", "480,270,200,300,600,704", {}, Rect{100, 100, 800, 600},
       Rect{200, 300, 400, 404}, Geom::reported},
      {"inside but 50 wide", "480,270,200,200,250,400", {}, kWindow, Rect{270, 255, 480, 270}, Geom::estimated},
      {"estimate at the zoom", "480,270,0,0,0,0,50", {}, Rect{100, 100, 800, 600}, Rect{500 - 120 + 60, 400 - 67.5 + 40, 240, 135},
       Geom::estimated},
      {"degenerate with a window", "480,270,0,0,0,0", {}, Rect{100, 100, 800, 600}, Rect{320, 305, 480, 270}, Geom::estimated},
      {"degenerate without a window", "480,270,0,0,0,0", {}, std::nullopt, std::nullopt, {}},
      {"flat but wide without a window", "480,270,100,200,580,200", {}, std::nullopt, Rect{100, 200, 480, 0}, Geom::reported},
      {"skipped pieces", "480,,270;x,270,100,200,580,470", {}, kWindow, Rect{100, 200, 480, 270}, Geom::reported},
      {"spaces, tabs, sign and exponent", " 4.8e2\t|\xC2\xA0" "270 ,+100,200,580,470", {}, kWindow,
       Rect{100, 200, 480, 270}, Geom::reported},
      {"a leading line break is no number", "240,135,100,200,580,470,\n100", {}, std::nullopt,
       Rect{100, 200, 480, 270}, Geom::reported},
      {"trailing line break drops the last number", "480,270,100,200,580,470\n", {}, kWindow, std::nullopt, {}},
      {"fewer than six numbers", "480,270,100,200,580", {}, kWindow, std::nullopt, {}},
      {"slide width 0", "0,270,100,200,580,470", {}, kWindow, std::nullopt, {}},
      {"slide height below 0", "480,-270,100,200,580,470", {}, kWindow, std::nullopt, {}},
      {"infinity", "480,270,100,200,580,470,inf", {}, kWindow, std::nullopt, {}},
      {"overflow", "480,270,100,200,580,470,100,0,0,900,700,1e999", {}, kWindow, std::nullopt, {}},
      {"not a number", "480,270,nan,200,580,470", {}, kWindow, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    auto g = Geom::from(c.text, c.scales, c.window);
    ASSERT_EQ(g.has_value(), c.rect.has_value()) << c.what;
    if (!g) continue;
    expectNear(g->rect, *c.rect, c.what);
    EXPECT_EQ(g->note, c.note) << c.what;
    EXPECT_FALSE(g->live) << c.what;
  }
}

TEST(GeomFrom, TrailingFields) {
  struct Case {
    const char* text;
    double zoom;
    std::optional<Rect> window;
    int64_t slideID;
    std::optional<bool> fit;
    double split;
  };
  const Case cases[] = {
      {"480,270,100,200,580,470", 0, std::nullopt, 0, std::nullopt, 100},
      {"480,270,100,200,580,470,100,10,20,40,900", 100, std::nullopt, 0, std::nullopt, 100},
      {"480,270,100,200,580,470,100,0,0,900,700,257,0,-5", 100, Rect{0, 0, 900, 700}, 257, false, 100},
      {"480,270,100,200,580,470,100,5,6,900,700,257.9,2,50", 100, Rect{5, 6, 900, 700}, 257, true, 50},
      {"480,270,100,200,580,470,100,0,0,900,700,-3.7,0,0", 100, Rect{0, 0, 900, 700}, -3, false, 100},
      {"480,270,100,200,580,470,100,0,0,900,700,1e19", 100, Rect{0, 0, 900, 700}, 0, std::nullopt, 100},
      {"480,270,100,200,580,470,100,0,0,900,700,-9.3e18", 100, Rect{0, 0, 900, 700}, 0, std::nullopt, 100},
      {"480,270,100,200,580,470,100,0,0,900,700,9223372036854775807", 100, Rect{0, 0, 900, 700}, 0,
       std::nullopt, 100},  // reads as 2^63, one past the largest id
      {"480,270,100,200,580,470,100,0,0,900,700,-9223372036854775808", 100, Rect{0, 0, 900, 700}, INT64_MIN,
       std::nullopt, 100},
  };
  for (const Case& c : cases) {
    auto g = Geom::from(c.text, {}, kWindow);
    ASSERT_TRUE(g) << c.text;
    EXPECT_EQ(g->slideW, 480) << c.text;
    EXPECT_EQ(g->slideH, 270) << c.text;
    EXPECT_EQ(g->zoom, c.zoom) << c.text;
    EXPECT_EQ(g->window, c.window) << c.text;
    EXPECT_EQ(g->slideID, c.slideID) << c.text;
    EXPECT_EQ(g->fit, c.fit) << c.text;
    EXPECT_EQ(g->split, c.split) << c.text;
  }
}

TEST(GeomFrom, WindowOfTheTextIsNotUsedForTheChecks) {
  // The text reports a window that would hold the rectangle; PowerPoint's real one does not.
  auto g = Geom::from("480,270,1000,300,1480,570,0,900,200,900,700", {}, Rect{100, 100, 800, 600});
  ASSERT_TRUE(g);
  EXPECT_EQ(g->note, Geom::estimated);
}

PaneState paneWithContent(Rect content) { return PaneState{Rect{200, 100, 800, 600}, content, {}, "", Rect{}}; }

TEST(GeomLined, CentresTheSlideInTheContent) {
  Geom g{480, 270, Rect{10, 20, 960, 540}, std::string(Geom::reported), 200, true, 257, Rect{0, 0, 900, 700}, 60};
  const PaneState pane = paneWithContent(Rect{-200, -100, 1956, 1116});  // centre (778, 458)

  Geom kept = g.lined(pane);
  expectNear(kept.rect, Rect{778 - 480, 458 - 270, 960, 540}, "own scale");
  EXPECT_EQ(kept.note, Geom::tracked);
  EXPECT_TRUE(kept.live);
  EXPECT_EQ(kept.zoom, 200);
  EXPECT_EQ(kept.fit, true);
  EXPECT_EQ(kept.slideID, 257);
  EXPECT_EQ(kept.window, g.window);
  EXPECT_EQ(kept.split, 60);

  expectNear(g.lined(pane, 1.5).rect, Rect{778 - 360, 458 - 202.5, 720, 405}, "given scale");
  EXPECT_DOUBLE_EQ(g.lined(pane, 1.5).scale(), 1.5);
}

TEST(GeomPaneGuess, Table) {
  // Window (0, 0, 1000, 800): the status bar's top B = 767.
  const Rect w{0, 0, 1000, 800};
  struct Case {
    const char* what;
    Rect rect;
    double split;
    std::optional<Rect> own;      // the value's window
    std::optional<Rect> current;  // PowerPoint's window now
    std::optional<Rect> want;
  };
  const Case cases[] = {
      {"whole height, top held at 60 below the window's top", Rect{300, 300, 400, 225}, 100, w, std::nullopt,
       Rect{0, 60, 1000, 707}},
      {"slide right of centre moves the left edge", Rect{500, 300, 400, 225}, 100, w, std::nullopt,
       Rect{400, 60, 600, 707}},
      {"half the height", Rect{300, 300, 400, 225}, 50, w, std::nullopt,
       Rect{0, (412.5 - 0.5 * 767 / 2) / 0.75, 1000, 0.5 * (767 - (412.5 - 0.5 * 767 / 2) / 0.75)}},
      {"the current window when the value has none", Rect{300, 300, 400, 225}, 100, std::nullopt, w,
       Rect{0, 60, 1000, 707}},
      {"the value's own window first", Rect{300, 300, 400, 225}, 100, w, Rect{0, 0, 2000, 1600},
       Rect{0, 60, 1000, 707}},
      {"no window", Rect{300, 300, 400, 225}, 100, std::nullopt, std::nullopt, std::nullopt},
      {"narrower than half the slide", Rect{-500, 300, 2200, 225}, 100, w, std::nullopt, std::nullopt},
      {"lower than half the slide", Rect{300, 300, 400, 225}, 5, w, std::nullopt, std::nullopt},
      {"slide right of the window", Rect{1200, 300, 400, 225}, 100, w, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Geom g{480, 270, c.rect, "", 0, std::nullopt, 0, c.own, c.split};
    auto guess = g.paneGuess(c.current);
    ASSERT_EQ(guess.has_value(), c.want.has_value()) << c.what;
    if (guess) expectNear(*guess, *c.want, c.what);
  }
}

TEST(GeomPaneGuess, SplitIsHeldBetweenTenAndAHundredPercent) {
  auto guessAt = [](double split) {
    Geom g{480, 270, Rect{490, 380, 20, 10}, "", 0, std::nullopt, 0, Rect{0, 0, 1000, 800}, split};
    return g.paneGuess(std::nullopt);
  };
  ASSERT_TRUE(guessAt(10));
  EXPECT_EQ(guessAt(5), guessAt(10));
  EXPECT_EQ(guessAt(9.9), guessAt(10));
  EXPECT_EQ(guessAt(-3), guessAt(10));
  EXPECT_EQ(guessAt(NAN), guessAt(10));
  EXPECT_EQ(guessAt(250), guessAt(100));
  EXPECT_NE(guessAt(11), guessAt(10));
}

}  // namespace
}  // namespace vd::companion
