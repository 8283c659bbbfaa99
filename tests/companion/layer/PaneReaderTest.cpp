#include "tests/companion/layer/PaneReaderFixture.h"

namespace vd::companion {
namespace {

namespace ax = platform::ax;

TEST_F(PaneReaderTest, ReadsThePaneAndCachesItsElements) {
  auto state = read();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->pane, kPane);
  EXPECT_EQ(state->content, kContent);
  EXPECT_EQ(state->window, kWindow);
  EXPECT_EQ(state->label, "Slide Editor: slide 1");
  ASSERT_EQ(state->bars.size(), 2u);
  EXPECT_EQ(state->bars[0], *pane.vertical->frame);
  EXPECT_EQ(state->bars[1], *pane.horizontal->frame);
  EXPECT_EQ(state->visible(), (Rect{300, 150, 785, 585}));
  EXPECT_EQ(state->scaleFromContent(960, 540), 2.0);
  for (const Fake::NodePtr& n : {app, window, pane.scroll, pane.layout, pane.vertical, pane.horizontal})
    EXPECT_EQ(ax->timeouts[n.get()], 0.25);

  // A following read only reads frames and the label: no search.
  ax->resetCounts();
  pane.layout->frame->x = -190;
  auto again = read(Rect{105, 45, 1410, 889});  // close to the window: within 6 and 12 points
  ASSERT_TRUE(again);
  EXPECT_EQ(again->content.x, -190);
  EXPECT_EQ(ax->applicationCalls, 0);
  EXPECT_EQ(ax->copies.count(std::string(ax::children)), 0u);
  EXPECT_EQ(ax->copies.count(std::string(ax::role)), 0u);
}

TEST_F(PaneReaderTest, CachedPaneAndTheQuarterSecondRule) {
  ASSERT_TRUE(read());
  const Rect elsewhere{900, 50, 1400, 900};

  // Without a near rectangle the cached pane serves whatever window it belongs to.
  wait(0.1);
  EXPECT_TRUE(read());
  // Far from the expected window, within 0.25 s of the search: nothing, no search, cache kept.
  EXPECT_FALSE(read(elsewhere));
  wait(0.15);  // exactly 0.25 s since the search began
  EXPECT_FALSE(read(elsewhere));
  EXPECT_EQ(ax->applicationCalls, 1);
  EXPECT_TRUE(read());

  // Later, a new search; the only window is not near, but it is what there is.
  wait(0.001);
  auto searched = read(elsewhere);
  EXPECT_EQ(ax->applicationCalls, 2);
  ASSERT_TRUE(searched);
  EXPECT_EQ(searched->window, kWindow);
  EXPECT_EQ(searched->bars.size(), 2u);  // the new search replaced the cached bars
}

TEST_F(PaneReaderTest, CachedPaneServesAWindowWithinSixPointsOfPlaceAndTwelveOfSize) {
  ASSERT_TRUE(read());
  struct Case {
    const char* what;
    Rect near;
    bool served;
  };
  // PowerPoint's window is at (100, 50, 1400, 900); no time passes, so a miss never searches.
  const Case cases[] = {
      {"just within on every edge", {105.9, 44.1, 1411.9, 888.1}, true},
      {"left edge 6 away", {106, 50, 1400, 900}, false},
      {"top edge 6 away", {100, 44, 1400, 900}, false},
      {"width 12 apart", {100, 50, 1412, 900}, false},
      {"height 12 apart", {100, 50, 1400, 888}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.near).has_value(), c.served) << c.what;
  EXPECT_EQ(ax->applicationCalls, 1);
}

TEST_F(PaneReaderTest, ASearchThatFindsNothingLeavesTheCacheEmpty) {
  ASSERT_TRUE(read());
  window->children.clear();  // PowerPoint closed the slide editor
  wait(0.3);
  EXPECT_FALSE(read(Rect{900, 50, 1400, 900}));
  EXPECT_FALSE(read());  // the pane cached before that search is gone as well
}

TEST_F(PaneReaderTest, NoTrustOrNoPowerPointEmptiesTheCache) {
  struct Case {
    const char* what;
    bool trusted;
    std::optional<int32_t> pid;
  };
  const Case cases[] = {{"not trusted", false, 42}, {"PowerPoint not running", true, std::nullopt}};
  for (const Case& c : cases) {
    ASSERT_TRUE(read()) << c.what;
    trusted = c.trusted;
    pid = c.pid;
    EXPECT_FALSE(read()) << c.what;
    trusted = true;
    pid = 42;
    // The cache is gone and a new search must wait for the quarter second.
    EXPECT_FALSE(read()) << c.what;
    wait(0.3);
  }
}

TEST_F(PaneReaderTest, PowerPointRestartedSearchesTheNewProcess) {
  ASSERT_TRUE(read());
  auto newApp = ax->addApp(43);
  auto newWindow = ax->addWindow(newApp, Rect{0, 0, 1000, 700});
  ax->addPane(newWindow, Rect{10, 80, 700, 500}, Rect{10, 80, 700, 500}, "Slide Editor");
  pid = 43;
  wait(0.3);
  auto state = read();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->window, (Rect{0, 0, 1000, 700}));
  EXPECT_EQ(ax->applicationCalls, 2);
}

TEST_F(PaneReaderTest, FocusedWindowFirstNearWindowBeforeIt) {
  // A second PowerPoint window, focused but not listed, with its own editor.
  const Rect otherFrame{1600, 0, 1000, 800};
  auto other = ax->addWindow(app, otherFrame, /*listed=*/false);
  ax->addPane(other, Rect{1700, 100, 700, 500}, Rect{1700, 100, 700, 500}, "Slide Editor");
  ax->focus(app, other);

  auto state = read();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->window, otherFrame);

  wait(0.3);
  state = read(Rect{102, 52, 1395, 905});
  ASSERT_TRUE(state);
  EXPECT_EQ(state->window, kWindow);
}

TEST_F(PaneReaderTest, FocusedWindowListedLastIsPutFirst) {
  const Rect otherFrame{1600, 0, 1000, 800};
  auto other = ax->addWindow(app, otherFrame);
  ax->addPane(other, Rect{1700, 100, 700, 500}, Rect{1700, 100, 700, 500}, "Slide Editor");
  ax->focus(app, other);
  auto state = read();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->window, otherFrame);
}

TEST(PaneSearch, WhichScrollAreaWins) {
  // The first pane is the window's own child; the second is found later, inside a group.
  struct Case {
    const char* what;
    std::string firstLabel, secondLabel;
    Rect first, second;
    bool secondWins;
  };
  const Rect large{300, 150, 800, 600}, small{400, 200, 300, 200}, sameSize{1200, 150, 800, 600};
  const Case cases[] = {
      {"a Slide Editor beats a larger pane found before it", "Notes", "Slide Editor", large, small, true},
      {"the first Slide Editor ends the search", "Slide Editor 2", "Slide Editor", small, large, false},
      {"without the label the larger wins", "Notes", "Other", small, large, true},
      {"on equal areas the first found", "Notes", "", large, sameSize, false},
      {"the label must begin the description", "", "A Slide Editor", large, small, false},
  };
  for (const Case& c : cases) {
    auto fake = std::make_shared<Fake>();
    auto win = fake->addWindow(fake->addApp(42), kWindow);
    fake->addPane(win, c.first, c.first, c.firstLabel);
    fake->addPane(fake->add(win, "AXGroup"), c.second, c.second, c.secondLabel);
    auto state = readOnce(fake);
    ASSERT_TRUE(state) << c.what;
    EXPECT_EQ(state->pane, c.secondWins ? c.second : c.first) << c.what;
  }
}

TEST(PaneSearch, StopsFourteenLevelsBelowTheWindow) {
  for (int depth : {14, 15}) {
    auto fake = std::make_shared<Fake>();
    Fake::NodePtr parent = fake->addWindow(fake->addApp(42), kWindow);
    for (int level = 1; level < depth; ++level) parent = fake->add(parent, "AXGroup");
    fake->addPane(parent, kPane, kContent, "Slide Editor");  // the scroll area at `depth`
    EXPECT_EQ(readOnce(fake).has_value(), depth == 14) << depth;
  }
}

TEST_F(PaneReaderTest, SmallPaneGivesNoStateButStaysCached) {
  pane.scroll->frame = Rect{300, 150, 20, 600};
  EXPECT_FALSE(read());
  pane.scroll->frame = kPane;
  EXPECT_TRUE(read());  // within the quarter second: the cached elements serve
  EXPECT_EQ(ax->applicationCalls, 1);
}

TEST(PaneSearch, FailedReadsCountAsMissing) {
  struct Case {
    const char* what;
    std::function<void(PowerPointTree&)> spoil;
    bool state;
    size_t bars;
    std::string label;
  };
  const Case cases[] = {
      {"label does not read", [](PowerPointTree& t) { t.ax->failCopy(t.pane.layout, "AXDescription"); },
       true, 2, ""},
      {"one bar's size does not read", [](PowerPointTree& t) { t.ax->failCopy(t.pane.vertical, "AXSize"); },
       true, 1, "Slide Editor: slide 1"},
      {"position of the wrong kind",
       [](PowerPointTree& t) { t.ax->override(t.window, "AXPosition", std::string("0,0")); }, false, 0, ""},
      {"content without area", [](PowerPointTree& t) { t.pane.layout->frame->height = 0; }, false, 0, ""},
      {"no windows", [](PowerPointTree& t) { t.ax->failCopy(t.app, "AXWindows"); }, false, 0, ""},
      {"no answer at all", [](PowerPointTree& t) { t.ax->unresponsive = true; }, false, 0, ""},
  };
  for (const Case& c : cases) {
    PowerPointTree t;
    c.spoil(t);
    auto state = readOnce(t.ax);
    ASSERT_EQ(state.has_value(), c.state) << c.what;
    if (!state) continue;
    EXPECT_EQ(state->bars.size(), c.bars) << c.what;
    EXPECT_EQ(state->label, c.label) << c.what;
  }
}

TEST_F(PaneReaderTest, NoApplicationElementFindsNothing) {
  pid = 99;  // a process the tree does not know, as on a system without Accessibility
  EXPECT_FALSE(read());
  EXPECT_EQ(ax->applicationCalls, 1);
}

}  // namespace
}  // namespace vd::companion
