// The built companion's drawing layer on an X server of the test's own: a draw link with the
// scripted PowerPoint opens the layer over the screen, its page gets the geometry once, the
// window's input shape follows the page's regions, and the close route or Command-W (Ctrl+W here)
// closes it. Without PowerPoint the link opens nothing.
#include "common/Files.h"
#include "common/Json.h"
#include "common/Text.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/windows/ProgramOnX.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

namespace vd {
namespace {

using test::XServer;
using ::testing::ElementsAre;

// A stand-in for the drawing page: it reports its address and every command through the log
// messages, returns "ok", gets ready and tells two mouse regions.
constexpr const char* kPage = R"(<!doctype html>
<html><body style="background: transparent">
<script>
const post = (m) => window.webkit.messageHandlers.dravo.postMessage(m);
window.VDR = { command(c) { post({type: "log", msg: "command " + JSON.stringify(c)}); return "ok"; } };
post({type: "log", msg: "query " + location.search});
post({type: "ready"});
post({type: "regions", rects: [[100, 120, 200, 150], [400, 300, 50, 60]], all: false});
post({type: "log", msg: "regions told"});
</script></body></html>
)";

class LayerOnX : public test::ProgramOnX {
 protected:
  void SetUp() override {
    ProgramOnX::SetUp();
    if (!readyOnX()) return;
    web = home.path() / "web";
    std::filesystem::create_directories(web);
    ASSERT_TRUE(writeFileAtomically(web / "overlay.html", kPage));
    extraEnvironment.push_back("QIVDRA_WEB=" + web.string());
  }
  void TearDown() override {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
  }

  // Starts the companion on a draw link with a scripted PowerPoint whose slide is 960 x 540 points
  // at 100 % at (160, 130) on the 1280 x 800 screen; false when the script could not be written or
  // the companion reported no port.
  bool drawWithPowerPoint() {
    const std::string measured = "OK|960,540,160,130,1120,670,100";
    if (!writeFileAtomically(script, Json{{"Qiv_Version", "OK|dev"},
                                          {"Qiv_Panel", "OK"},
                                          {"Qiv_Unhide", "OK|0"},
                                          {"Qiv_Geom", measured},
                                          {"Qiv_Zoom", "OK|"},
                                          {"Qiv_Where", measured}}
                                         .dump()))
      return false;
    extraEnvironment.push_back("QIVDRA_TEST_POWERPOINT=" + script.string());
    pid = start({"qivdra://draw"});
    return awaitPort(pid) != 0;
  }

  // The log's lines that the page sent, without the prefix.
  std::vector<std::string> pageLines() {
    std::vector<std::string> found;
    for (const auto& l : splitLines(readFile(home.path() / "Library/Logs/Velk Dravo.log").value_or("")))
      if (l.size() > 21 && l.substr(21).starts_with("Drawing layer: ")) found.push_back(l.substr(21 + 15));
    return found;
  }

  std::vector<std::string> layerWindows(size_t count) {
    std::vector<std::string> found;
    test::eventually([&] { return (found = x->windowsNamed("^Velk Dravo drawing layer$")).size() == count; });
    return found;
  }

  Json api(const std::string& method, const std::string& target) {
    auto raw = test::exchange(port, test::httpRequest(method, target, port, "X-Qivdra: 1\r\n", ""));
    auto answer = test::parseResponse(raw);
    return answer ? parseJson(answer->body).value_or(Json()) : Json();
  }

  std::filesystem::path web;
  std::filesystem::path script = home.path() / "powerpoint.json";
  pid_t pid = 0;
};

TEST_F(LayerOnX, ADrawLinkOpensTheLayerWhosePageSteersItsInputShape) {
  ASSERT_TRUE(drawWithPowerPoint());

  auto windows = layerWindows(1);
  ASSERT_EQ(windows.size(), 1u);
  auto g = x->geometry(windows.front());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, XServer::kWidth);
  EXPECT_EQ(g->height, XServer::kHeight);
  ASSERT_TRUE(logShows("Drawing layer: regions told"));
  ASSERT_TRUE(logShows("Slide 960x540 pt at 160,130 (960x540) on screen (PowerPoint set to Fit)."));

  auto lines = pageLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("query ?sw=960&sh=540&x=160&y=130&w=960&h=540&")) << lines.front();
  EXPECT_NE(lines.front().find("&host=0&ax=0&pz=100&fitted=1&sid="), std::string::npos) << lines.front();
  EXPECT_EQ(api("GET", "/api/state")["open"], true);

  // The shape is applied on the main loop after the message: wait for it.
  std::optional<std::vector<test::XWindowGeometry>> shape;
  test::eventually([&] {
    shape = x->inputShape(windows.front());
    return shape && shape->size() == 2;
  });
  ASSERT_TRUE(shape);
  ASSERT_EQ(shape->size(), 2u);
  EXPECT_EQ((*shape)[0].x, 100);
  EXPECT_EQ((*shape)[0].y, 120);
  EXPECT_EQ((*shape)[0].width, 200);
  EXPECT_EQ((*shape)[0].height, 150);
  EXPECT_EQ((*shape)[1].x, 400);
  EXPECT_EQ((*shape)[1].y, 300);
  EXPECT_EQ((*shape)[1].width, 50);
  EXPECT_EQ((*shape)[1].height, 60);

  // The page reports the geometry it was given through the log; wait for that report.
  const std::string geometry = R"(command {"fit":false,"h":540,"host":false,"op":"geom","pz":100,"w":960,"x":160,"y":130})";
  EXPECT_TRUE(logShows("Drawing layer: " + geometry));

  EXPECT_EQ(api("POST", "/api/overlay/close")["ok"], true);
  EXPECT_TRUE(logShows("Drawing layer closed."));
  EXPECT_TRUE(layerWindows(0).empty());
  EXPECT_EQ(api("GET", "/api/state")["open"], false);

  // In all the time it was open, the page saw the geometry exactly once.
  std::vector<std::string> commands;
  for (const auto& l : pageLines())
    if (l.starts_with("command ")) commands.push_back(l);
  EXPECT_THAT(commands, ElementsAre(geometry));
}

TEST_F(LayerOnX, CommandWInTheLayerCancelsOnce) {
  ASSERT_TRUE(drawWithPowerPoint());
  auto windows = layerWindows(1);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(logShows("Drawing layer: regions told"));

  x->pressKeys(windows.front(), "ctrl+w");
  ASSERT_TRUE(logShows("Drawing layer closed."));
  EXPECT_TRUE(layerWindows(0).empty());
  // The launch's unhide, then the cancel's: one, though the toolkit may hand the key on twice.
  size_t unhides = 0;
  for (const auto& line : splitLines(readFile(script.string() + ".calls").value_or("")))
    if (auto call = parseJson(line); call && (*call)["macro"] == "Qiv_Unhide") ++unhides;
  EXPECT_EQ(unhides, 2u);
}

// Without the editor's drawing page the built-in one stands in: it gets ready, so the geometry
// reaches it and it tells the one region its sentence takes, at the slide's corner; Escape in it
// closes the layer.
TEST_F(LayerOnX, WithoutItsPageTheBuiltInOneGetsReady) {
  std::filesystem::remove(web / "overlay.html");
  ASSERT_TRUE(drawWithPowerPoint());
  auto windows = layerWindows(1);
  ASSERT_EQ(windows.size(), 1u);

  std::optional<std::vector<test::XWindowGeometry>> shape;
  test::eventually([&] {
    shape = x->inputShape(windows.front());
    // Before the page tells its region, the whole window takes the mouse.
    return shape && shape->size() == 1 && (*shape)[0].width < XServer::kWidth;
  });
  ASSERT_TRUE(shape);
  ASSERT_EQ(shape->size(), 1u);
  EXPECT_EQ((*shape)[0].x, 176);
  EXPECT_EQ((*shape)[0].y, 146);
  EXPECT_GT((*shape)[0].width, 0);

  x->pressKeys(windows.front(), "Escape");
  ASSERT_TRUE(logShows("Drawing layer closed."));
  EXPECT_TRUE(layerWindows(0).empty());
}

TEST_F(LayerOnX, WithoutPowerPointTheLinkOpensNothing) {
  pid = start({"qivdra://draw"});
  ASSERT_NE(awaitPort(pid), 0);
  EXPECT_TRUE(logShows("Could not open the drawing layer: PowerPoint is not running. Open your presentation in "
                       "PowerPoint, then try again."));
  EXPECT_TRUE(x->windowsNamed("^Velk Dravo drawing layer$").empty());
  EXPECT_EQ(api("GET", "/api/state")["open"], false);
}

}  // namespace
}  // namespace vd
