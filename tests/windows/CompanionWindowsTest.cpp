// The companion's windows on an X server of the test's own: a notice from the GTK host read back
// from the server, the built companion at rest without any, and its status and side panel
// windows found by name.
#include "companion/Notice.h"
#include "platform/Services.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/gtk/GtkHost.h"
#include "tests/support/CompanionFixture.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/ProcessFamily.h"
#include "tests/windows/ProgramOnX.h"
#include "tests/windows/Pump.h"
#include "tests/windows/XServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>

namespace vd {
namespace {

using namespace std::chrono_literals;
using test::XServer;

bool haveXvfb() { return std::filesystem::exists("/usr/bin/Xvfb"); }

class NoticeOnX : public test::CompanionTest {
 protected:
  void SetUp() override {
    if (!haveXvfb()) GTEST_SKIP() << "Xvfb is not installed: no window tests";
    std::string why;
    ASSERT_TRUE(XServer::startHost(&why)) << why;
    CompanionTest::SetUp();
    // The X server's screens in place of the fixture's none.
    auto s = platform::services();
    s.screens = platform::gtkScreens();
    platform::installServices(s);
  }
};

TEST_F(NoticeOnX, PanelSitsTopCentreAndGoesAfterNineSeconds) {
  auto services = platform::services();
  ASSERT_EQ(services.screens->list().size(), 1u);
  const std::string text = "Layer closed.";
  const Size fitting = platform::UIHost::current()->measureText(text, 13, 440);
  ASSERT_LE(fitting.width, 200);
  companion::Notice::show(text);

  XServer* x = XServer::shared();
  std::vector<std::string> found;
  ASSERT_TRUE(test::pumpUntil([&] { return !(found = x->windowsNamed("^Velk Dravo - Notice$")).empty(); }));
  std::optional<test::XWindowGeometry> g;
  const int height = int(std::lround(fitting.height + 24));
  ASSERT_TRUE(test::pumpUntil([&] {
    g = x->geometry(found.front());
    return g && g->width == 232 && g->height == height && g->x == XServer::kWidth / 2 - 116 && g->y == 24;
  })) << (g ? std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x" +
                  std::to_string(g->height)
            : "no geometry");

  mainQueue->advance(8s);
  test::pumpUntil([] { return false; }, 0s);
  EXPECT_FALSE(x->windowsNamed("^Velk Dravo - Notice$").empty());
  mainQueue->advance(1s);
  EXPECT_TRUE(test::pumpUntil([&] { return x->windowsNamed("^Velk Dravo - Notice$").empty(); }));
}

class CompanionOnX : public test::ProgramOnX {
 protected:
  // Waits until exactly the windows named `pattern` exist, `count` of them.
  bool windowsAre(const std::string& pattern, size_t count) {
    return test::eventually([&] { return x->windowsNamed(pattern).size() == count; });
  }

  bool forward(const std::string& link) {
    auto status = waitExit(start({link}), test::kPatience);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }
};

// At rest the companion holds only what serving takes: the window module, the web engine and the
// engine's processes come with its first window.
constexpr uint64_t kAtRestKiB = 40 * 1024;

TEST_F(CompanionOnX, AtRestItLoadsNoWindowModuleAndStartsNoProcess) {
  pid_t companion = start({});
  ASSERT_NE(awaitPort(companion), 0);
  const std::string ping = test::exchange(
      port, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Qivdra: 1\r\n\r\n");
  EXPECT_EQ(ping.substr(0, 15), "HTTP/1.1 200 OK") << ping.substr(0, 200);
  auto family = test::processFamily(companion);
  EXPECT_EQ(family.size(), 1u) << "the companion started no process";
  EXPECT_FALSE(family.front().maps("vd_gtkhost.so"));
  EXPECT_LE(family.front().rssKiB, kAtRestKiB);

  ASSERT_TRUE(forward("qivdra://status"));
  EXPECT_TRUE(windowsAre("^Velk Dravo$", 1));
  EXPECT_TRUE(test::processFamily(companion).front().maps("vd_gtkhost.so"));
  kill(companion, SIGTERM);
  if (!waitExit(companion, test::kPatience)) kill(companion, SIGKILL);
}

TEST_F(CompanionOnX, StatusAndSidePanelWindowsShowOnceEach) {
  pid_t companion = start({"qivdra://status"});
  ASSERT_TRUE(logShows("Velk Dravo " VD_VERSION " started."));
  EXPECT_TRUE(windowsAre("^Velk Dravo$", 1));

  ASSERT_TRUE(forward("qivdra://panel"));
  ASSERT_TRUE(windowsAre("^Velk Dravo - Side Panel$", 1));
  ASSERT_TRUE(forward("qivdra://panel"));
  // Links are handled in order: once this one is logged, the second panel request was handled.
  ASSERT_TRUE(forward("qivdra://nowhere/after-panel"));
  ASSERT_TRUE(logShows("Unknown link: qivdra://nowhere/after-panel"));
  EXPECT_EQ(x->windowsNamed("^Velk Dravo - Side Panel$").size(), 1u) << "a second request raises the same window";

  // Without PowerPoint the side panel docks at the right edge of the main screen.
  auto g = x->geometry(x->windowsNamed("^Velk Dravo - Side Panel$").front());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x, XServer::kWidth - 400);
  EXPECT_EQ(g->width, 400);
  EXPECT_EQ(g->height, XServer::kHeight);

  ASSERT_EQ(kill(companion, SIGTERM), 0);
  auto exit = waitExit(companion, test::kPatience);
  if (!exit) kill(companion, SIGKILL);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(WIFEXITED(*exit) && WEXITSTATUS(*exit) == 0) << *exit;
}

}  // namespace
}  // namespace vd
