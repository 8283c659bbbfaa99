// Document windows on the headless host: the page's messages, navigation off the page's origin,
// the close question, reloads after the page's process ended, joined opens, where new windows go,
// and in the standard edition the wait for the companion that serves the pages.
#include "common/Files.h"
#include "common/MainQueue.h"
#include "document/base/Settings.h"
#include "document/bridge/CompanionWait.h"
#include "document/windows/DocWindows.h"
#include "platform/Services.h"
#include "platform/ui/HeadlessUI.h"
#include "tests/support/DocumentFixture.h"
#include "tests/support/FakeScreens.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using platform::HeadlessWebWindow;

class DocWindowsTest : public test::WindowsFixture {
 protected:
  DocWindowsTest() : WindowsFixture(Settings::kKorvelBundleID, "4001") {}
  // A new window for a new id; the headless window that shows it.
  std::shared_ptr<HeadlessWebWindow> window(const std::string& id, const fs::path& url = "/Untitled-1") {
    windows().makeWindow(id, url, std::nullopt, false);
    return ui_->webWindows().back();
  }
  static DocWindows& windows() { return DocWindows::shared(); }
  static Json message(const std::string& id, const std::string& type, Json more = Json::object()) {
    more["id"] = id;
    more["type"] = type;
    return more;
  }
  std::string log() { return readFile(home_.path() / "Library/Logs/Velk Dravo.log").value_or(""); }
  // Opens `file` in its window; the document id.
  std::string openFile(const fs::path& file) {
    std::optional<std::string> id;
    bool done = false;
    windows().open(file, true, std::nullopt, [&](auto shown, auto) {
      id = shown;
      done = true;
    });
    EXPECT_TRUE(main_->pumpUntil([&] { return done; }));
    return id.value_or("");
  }
};

TEST_F(DocWindowsTest, ThePageReportsItsState) {
  auto w = window("doc-a");
  EXPECT_EQ(w->title, "Untitled-1");
  EXPECT_EQ(w->view.loads.at(0).rfind("http://127.0.0.1:4001/web/doc.html?id=doc-a&korvel=1&v=", 0), 0u);
  auto post = [&](const Json& body) { w->view.fireScriptMessage("qivfiles", body); };

  post(message("doc-a", "dirty", {{"on", true}}));
  EXPECT_EQ(windows().dirtyCount(), 1);
  EXPECT_TRUE(w->edited) << "the window shows the unsaved-changes mark";
  post(message("doc-a", "dirty"));
  EXPECT_EQ(windows().dirtyCount(), 0);
  EXPECT_FALSE(w->edited);
  // Not this view's document, not an object, an unknown type: nothing.
  post(message("doc-other", "dirty", {{"on", true}}));
  post(Json::array({"dirty"}));
  post(message("doc-a", "shrink"));
  EXPECT_EQ(windows().dirtyCount(), 0);

  post(message("doc-a", "saved", {{"path", (home_.path() / "Logo.svg").string()}}));
  EXPECT_EQ(w->title, "Logo.svg");
  post(message("doc-a", "log", {{"msg", "line\n2000-01-01T00:00:00Z  [files] forged"}}));
  EXPECT_NE(log().find("[files] line 2000-01-01T00:00:00Z  [files] forged\n"), std::string::npos) << log();

  // Once the view shows another site, its messages no longer count.
  w->view.loads.push_back("http://evil.example/page");
  post(message("doc-a", "close"));
  EXPECT_FALSE(w->closed);
  w->view.loads.push_back(w->view.loads.front());
  post(message("doc-a", "close"));
  EXPECT_TRUE(w->closed);
  EXPECT_EQ(windows().win(*w), nullptr);
}

TEST_F(DocWindowsTest, TheMainFrameStaysOnThePagesOrigin) {
  auto w = window("doc-b");
  using platform::Navigation;
  struct Case {
    Navigation::Kind kind;
    std::string url;
    bool mainFrame;
    platform::NavigationPolicy policy;
  };
  const Case cases[] = {
      {Navigation::Kind::action, "http://127.0.0.1:4001/web/doc.html?id=x", true, platform::NavigationPolicy::allow},
      {Navigation::Kind::action, "http://evil.example/", true, platform::NavigationPolicy::ignore},
      {Navigation::Kind::action, "http://127.0.0.1:4002/web/doc.html", true, platform::NavigationPolicy::ignore},
      {Navigation::Kind::newWindow, "https://example.com/", true, platform::NavigationPolicy::ignore},
      {Navigation::Kind::action, "http://evil.example/frame", false, platform::NavigationPolicy::allow},
  };
  for (const auto& c : cases) {
    Navigation n;
    n.kind = c.kind;
    n.url = c.url;
    n.mainFrame = c.mainFrame;
    EXPECT_EQ(w->view.events.decidePolicy(n), c.policy) << c.url;
  }
}

TEST_F(DocWindowsTest, ADirtyWindowAsksBeforeClosing) {
  struct Case {
    int answer;
    bool closes;
    size_t scripts;
  };
  const Case cases[] = {{1, false, 0}, {0, false, 1}, {2, true, 0}};
  int n = 0;
  for (const auto& c : cases) {
    std::string id = "doc-c" + std::to_string(n++);
    auto w = window(id, "/Logo.svg");
    w->view.fireScriptMessage("qivfiles", message(id, "dirty", {{"on", true}}));
    ASSERT_NE(windows().win(*w), nullptr);
    ui_->answerNextAlert(c.answer);
    w->userClose();
    EXPECT_EQ(ui_->alerts().back().message, "Do you want to save the changes you made to \u201cLogo.svg\u201d?");
    EXPECT_EQ(ui_->alerts().back().title, "Velk Dravo Korvel");
    EXPECT_EQ(w->closed, c.closes) << c.answer;
    EXPECT_EQ(w->view.scripts.size(), c.scripts) << c.answer;
    if (c.scripts) {
      EXPECT_EQ(w->view.scripts.back(), "DravoDoc.saveThenClose()");
    }
  }
  // A window without changes closes at once.
  auto clean = window("doc-c9", "/Clean.svg");
  size_t alerts = ui_->alerts().size();
  clean->userClose();
  EXPECT_TRUE(clean->closed);
  EXPECT_EQ(ui_->alerts().size(), alerts);
}

TEST_F(DocWindowsTest, ErrorAlertsCarryTheEditionsName) {
  for (const auto& [bundleID, name] : {std::pair{"com.orsolan.velkdravo.files", "Velk Dravo"},
                                       std::pair{Settings::kKorvelBundleID, "Velk Dravo Korvel"}}) {
    setSettings(Settings::make(bundleID, "1.0", {}, {}));
    windows().alert("Could not open a.svg.");
    EXPECT_EQ(ui_->alerts().back().title, name);
    EXPECT_EQ(ui_->alerts().back().message, name);
    EXPECT_EQ(ui_->alerts().back().informative, "Could not open a.svg.");
  }
}

TEST_F(DocWindowsTest, ReloadsAfterTheProcessEndedAreLimited) {
  auto w = window("doc-d");
  for (int i = 0; i < 5; ++i) w->view.fireProcessTerminated();
  EXPECT_EQ(w->view.reloads, 3);
  EXPECT_NE(log().find("[files] A drawing window's page stopped again - leaving it.\n"), std::string::npos);
  clock_->advance(secs(61));
  w->view.fireProcessTerminated();
  EXPECT_EQ(w->view.reloads, 4);
}

// Windows made one after another cascade from the places the ones before were given, also while
// the window manager has not placed those yet (their frames still read where the window system
// first put them); once a window has been active, from where it really is, which may be where
// the user moved it.
TEST_F(DocWindowsTest, NewWindowsCascadeFromThePlacesGivenBefore) {
  platform::installServices({.screens = std::make_shared<test::FakeScreens>(
                                 std::vector<platform::Screen>{test::FakeScreens::screen({0, 0, 1920, 1080})})});
  struct RestoreServices {
    ~RestoreServices() { platform::installServices({}); }
  } restore;
  const Rect notPlaced{0, 300, 1180, 780};
  auto next = [](const Rect& r) { return Rect{r.x + 24, r.y - 24, r.width, r.height}; };
  auto a = window("doc-a");
  const Rect first = a->frame();
  a->setFrame(notPlaced);
  auto b = window("doc-b");
  const Rect second = b->frame();
  b->setFrame(notPlaced);
  auto c = window("doc-c");
  EXPECT_EQ(second, next(first));
  EXPECT_EQ(c->frame(), next(second));

  // Active, the window manager has placed it; the user moved it since.
  const Rect moved{600, 100, 1180, 780};
  a->activate();
  a->setFrame(moved);
  auto d = window("doc-d");
  EXPECT_EQ(d->frame(), next(moved));
}

// What a page held ends with its process: a window with unsaved changes says so, and its edited
// mark goes; one without changes comes back without a word.
TEST_F(DocWindowsTest, APageThatStoppedSaysItsChangesAreGone) {
  const fs::path file = home_.path() / "Logo.dravo";
  ASSERT_TRUE(writeFileAtomically(file, "<svg data-app='velk-dravo'/>"));
  struct Case {
    bool fromFile;
    bool dirty;
    std::optional<std::string> said;
  };
  const Case cases[] = {
      {true, true, "The page of \u201cLogo.dravo\u201d stopped, and the changes made since it was last saved could not be kept."},
      {false, true, "The page of \u201cUntitled-1\u201d stopped, and the changes made to it could not be kept."},
      {true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string id = c.fromFile ? openFile(file) : "doc-lost";
    auto w = c.fromFile ? ui_->webWindows().back() : window(id);
    if (c.dirty) w->view.fireScriptMessage("qivfiles", message(id, "dirty", {{"on", true}}));
    const size_t alerts = ui_->alerts().size();
    w->view.fireProcessTerminated();
    EXPECT_EQ(w->view.reloads, 1);
    EXPECT_FALSE(w->edited);
    EXPECT_EQ(windows().dirtyCount(), 0);
    if (c.said) {
      ASSERT_EQ(ui_->alerts().size(), alerts + 1);
      EXPECT_EQ(ui_->alerts().back().message, *c.said);
      EXPECT_EQ(ui_->alerts().back().title, "Velk Dravo Korvel");
    } else {
      EXPECT_EQ(ui_->alerts().size(), alerts);
    }
    // The window closes without the save question: nothing is left to save.
    w->userClose();
    EXPECT_TRUE(w->closed);
    EXPECT_EQ(ui_->alerts().size(), alerts + (c.said ? 1 : 0));
  }
}

// The record holds the file as it was opened; a page that saved the document comes back with the
// file as last saved, so a later save does not write back what was opened.
TEST_F(DocWindowsTest, APageThatSavedComesBackWithTheSavedFile) {
  const fs::path opened = home_.path() / "Logo.dravo", saved = home_.path() / "Logo 2.dravo";
  ASSERT_TRUE(writeFileAtomically(opened, "<svg data-app='velk-dravo'/>"));
  const std::string id = openFile(opened);
  auto w = ui_->webWindows().back();
  ASSERT_TRUE(writeFileAtomically(saved, "<svg data-app='velk-dravo'><path d='M0 0h9'/></svg>"));
  w->view.fireScriptMessage("qivfiles", message(id, "saved", {{"path", saved.string()}}));
  EXPECT_EQ((*windows().doc(id))["path"], fs::canonical(opened).string()) << "a save leaves the record";

  w->view.fireProcessTerminated();
  ASSERT_TRUE(main_->pumpUntil([&] { return w->view.reloads == 1; }));
  auto record = windows().doc(id);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["text"], "<svg data-app='velk-dravo'><path d='M0 0h9'/></svg>");
  const std::string savedPath = fs::canonical(saved).string();
  EXPECT_EQ((*record)["path"], savedPath);
  EXPECT_EQ((*record)["id"], id);

  // A saved file that cannot be read again leaves the record as it was; the page still comes back.
  fs::remove(saved);
  w->view.fireProcessTerminated();
  ASSERT_TRUE(main_->pumpUntil([&] { return w->view.reloads == 2; }));
  EXPECT_EQ((*windows().doc(id))["path"], savedPath);
  EXPECT_NE(log().find("[files] A drawing window's file could not be read again"), std::string::npos) << log();
}

// The start window's page comes back after its web process ended, as a document window's does.
TEST_F(DocWindowsTest, TheStartWindowsPageComesBack) {
  windows().closeStart();  // the one an earlier test's last closed window brought up
  windows().showStart();
  auto start = ui_->webWindows().back();
  EXPECT_EQ(start->title, "Velk Dravo Korvel");
  for (int i = 0; i < 4; ++i) start->view.fireProcessTerminated();
  EXPECT_EQ(start->view.reloads, 3);
  EXPECT_NE(log().find("[files] The start window's page stopped - reloading it.\n"), std::string::npos) << log();
  EXPECT_NE(log().find("[files] The start window's page stopped again - leaving it.\n"), std::string::npos) << log();
  clock_->advance(secs(61));
  start->view.fireProcessTerminated();
  EXPECT_EQ(start->view.reloads, 4);
}

TEST_F(DocWindowsTest, OpensOfOneFileJoin) {
  fs::path file = home_.path() / "Logo.dravo";
  ASSERT_TRUE(writeFileAtomically(file, "<svg data-app='velk-dravo'/>"));
  std::vector<std::optional<std::string>> ids;
  auto done = [&](std::optional<std::string> id, std::optional<std::string>) { ids.push_back(id); };
  windows().open(file, true, std::nullopt, done);
  windows().open(home_.path() / "." / "Logo.dravo", true, std::nullopt, done);
  ASSERT_TRUE(main_->pumpUntil([&] { return ids.size() == 2; }));
  ASSERT_TRUE(ids[0]);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ui_->webWindows().size(), 1u);
  // Once open, a further open brings the same window forward.
  windows().open(file, true, std::nullopt, done);
  EXPECT_EQ(ids.back(), ids[0]);
  EXPECT_EQ(ui_->webWindows().size(), 1u);
  auto record = windows().doc(*ids[0]);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["path"], file.string());
}

// The standard edition, whose pages come from the companion's server: the companion answers
// while `up`, and a start brings it up unless `problem` says why it cannot start.
class StandardWindowsTest : public test::WindowsFixture {
 protected:
  StandardWindowsTest() : WindowsFixture("com.orsolan.velkdravo.files", "4006") {}
  void SetUp() override {
    WindowsFixture::SetUp();
    CompanionWait::shared().setSteps({[this] { return up.load(); },
                                      [this]() -> CompanionStart {
                                        ++starts;
                                        std::lock_guard guard(mutex);
                                        if (!problem.empty()) return {nullptr, problem};
                                        up = true;
                                        return {std::make_shared<Answering>(), {}};
                                      }});
  }
  static DocWindows& windows() { return DocWindows::shared(); }
  void cannotStart(const std::string& why) {
    std::lock_guard guard(mutex);
    problem = why;
  }
  // Lets every outcome the wait has handed out so far reach the main thread.
  void settle() {
    CompanionWait::shared().ready();
    main_->runPending();
  }
  std::optional<std::string> lastAlert() {
    auto alerts = ui_->alerts();
    if (alerts.empty()) return std::nullopt;
    return alerts.back().informative;
  }

  struct Answering final : StartedCompanion {
    std::optional<std::string> failure() override { return std::nullopt; }
    std::string silence() const override { return "silent"; }
  };

  std::atomic<bool> up{false};
  std::atomic<int> starts{0};
  std::mutex mutex;
  std::string problem;
};

// A document or AI Vector window that cannot open because the companion does not start says why,
// and leaves no record behind: a burst of AI Vector opens waits once and alerts once.
TEST_F(StandardWindowsTest, AWindowThatCannotOpenKeepsNothing) {
  cannotStart("its companion /opt/vd/bin/velkdravo is not installed.");
  const fs::path file = home_.path() / "Logo.svg";
  ASSERT_TRUE(writeFileAtomically(file, "<svg xmlns='http://www.w3.org/2000/svg'/>"));
  std::optional<std::string> message;
  windows().open(file, false, std::nullopt, [&](auto, auto m) { message = m; });
  ASSERT_TRUE(main_->pumpUntil([&] { return message.has_value(); }));
  const std::string said =
      "Velk Dravo did not start, so Logo.svg can not be shown: its companion /opt/vd/bin/velkdravo is not installed.";
  EXPECT_EQ(*message, said);
  EXPECT_EQ(lastAlert(), said);
  EXPECT_TRUE(windows().testDocs().empty());

  const size_t alerts = ui_->alerts().size();
  for (int i = 0; i < 50; ++i) windows().newVector();
  ASSERT_TRUE(main_->pumpUntil([&] { return windows().opening() == 0; }));
  EXPECT_EQ(ui_->alerts().size(), alerts + 1);
  EXPECT_EQ(lastAlert(),
            "Velk Dravo did not start, so AI Vector can not open: its companion /opt/vd/bin/velkdravo is not installed.");
  EXPECT_LE(starts, 3);
  EXPECT_TRUE(windows().testDocs().empty());
  EXPECT_TRUE(ui_->webWindows().empty());
}

// A page whose process ended, or that could not reach its server, is loaded again once the
// companion answers, which is started first when it has gone; it cannot come back without it.
TEST_F(StandardWindowsTest, APageWhoseServerHasGoneComesBack) {
  up = true;
  const fs::path file = home_.path() / "Logo.svg";
  ASSERT_TRUE(writeFileAtomically(file, "<svg xmlns='http://www.w3.org/2000/svg'/>"));
  std::optional<std::string> id;
  bool opened = false;
  windows().open(file, true, std::nullopt, [&](auto shown, auto) {
    id = shown;
    opened = true;
  });
  ASSERT_TRUE(main_->pumpUntil([&] { return opened; }));
  ASSERT_TRUE(id);
  auto w = ui_->webWindows().back();
  auto doc = windows().doc(*id);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["path"], fs::canonical(file).string());

  up = false;
  w->view.fireProcessTerminated();
  settle();
  EXPECT_EQ(w->view.reloads, 1);
  EXPECT_EQ(starts, 1);

  // A failed load while the companion answers was not for want of it: no reload.
  w->view.fireLoadFailed(w->view.url(), "The page did not load in time.");
  settle();
  EXPECT_EQ(w->view.reloads, 1);
  up = false;
  w->view.fireLoadFailed(w->view.url(), "Could not connect to 127.0.0.1: Connection refused");
  settle();
  EXPECT_EQ(w->view.reloads, 2);
  EXPECT_EQ(starts, 2);

  up = false;
  cannotStart("it is not installed.");
  w->view.fireProcessTerminated();
  settle();
  EXPECT_EQ(w->view.reloads, 2);
  EXPECT_EQ(lastAlert(), "Velk Dravo did not start, so Logo.svg can not be shown: it is not installed.");
}

}  // namespace
}  // namespace vd::files
