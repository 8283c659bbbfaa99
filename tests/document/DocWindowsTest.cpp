// Document windows on the headless host: the page's messages, navigation off the page's origin,
// the close question, reloads after the page's process ended, and joined opens.
#include "common/Files.h"
#include "common/MainQueue.h"
#include "document/base/Settings.h"
#include "document/windows/DocWindows.h"
#include "platform/ui/HeadlessUI.h"
#include "tests/support/DocumentFixture.h"

#include <gtest/gtest.h>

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

TEST_F(DocWindowsTest, ReloadsAfterTheProcessEndedAreLimited) {
  auto w = window("doc-d");
  for (int i = 0; i < 5; ++i) w->view.fireProcessTerminated();
  EXPECT_EQ(w->view.reloads, 3);
  EXPECT_NE(log().find("[files] A drawing window's page stopped again - leaving it.\n"), std::string::npos);
  clock_->advance(secs(61));
  w->view.fireProcessTerminated();
  EXPECT_EQ(w->view.reloads, 4);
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

}  // namespace
}  // namespace vd::files
