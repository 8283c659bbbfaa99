// The document program's windows on an X server of the test's own: a new drawing opens a window
// named after it, whose page (served by a stand-in companion) reaches the program through
// "qivfiles"; new windows cascade on the screen, files handed over together too while the window
// manager lags behind, all pages share one web process, also once they came back after it ended,
// and a page comes back when its web process ends after the companion has gone; the Korvel
// edition's start window comes back too.
#include "common/Files.h"
#include "common/Text.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/ProcessFamily.h"
#include "tests/support/StandInServer.h"
#include "tests/support/TempFolder.h"
#include "tests/windows/HeldWindowManager.h"
#include "tests/windows/ProgramOnX.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace vd {
namespace {

using test::XServer;

// The editor page: it draws 600 shapes over the window, reports an edit, and once the drawing
// has been painted, a log line for the document its address names.
const std::string kPage = R"(<!doctype html><body style="margin:0"><svg id="art" width="960" height="640"></svg><script>
const id = new URLSearchParams(location.search).get('id');
const post = m => window.webkit.messageHandlers.qivfiles.postMessage(Object.assign({id}, m));
const art = document.getElementById('art');
for (let i = 0; i < 600; i++) {
  const p = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  p.setAttribute('d', `M${(i * 37) % 900} ${(i * 53) % 600} c 20 -30 60 -30 80 0 s 60 30 80 0 l -40 40 z`);
  p.setAttribute('fill', `hsl(${i % 360} 70% 55%)`);
  art.appendChild(p);
}
post({type: 'dirty', on: true});
requestAnimationFrame(() => requestAnimationFrame(() => post({type: 'log', msg: 'page ' + id + ' edited'})));
</script>)";

class DocumentOnX : public test::ProgramOnX {
 protected:
  void SetUp() override {
    ProgramOnX::SetUp();
    if (!readyOnX()) return;
    program = std::filesystem::path(VD_BINARY_DIR) / "bin" / "velkdravo.files";
    std::filesystem::create_directories(home.path() / "Library/Logs");
    extraEnvironment.push_back("QIV_FILES_TEST_PORT=0");
    extraEnvironment.push_back("QIV_FILES_TEST_COMPANION_PORT=" + std::to_string(companion.port()));
  }

  bool logHas(const std::string& text, size_t times = 1) {
    return test::eventually(
        [&] { return split(readFile(home.path() / "Library/Logs/Velk Dravo.log").value_or(""), text).size() > times; });
  }

  test::TempFolder temp;

  // Opens `count` new drawings named `prefix` and a number, and waits until each window shows
  // and its page has spoken; their X windows.
  std::vector<std::string> openDrawings(const std::string& prefix, int count) {
    for (int i = 1; i <= count; ++i) {
      const std::string body = R"({"name":")" + prefix + std::to_string(i) + R"("})";
      auto answer = test::exchange(port, test::httpRequest("POST", "/new", port, "", body));
      EXPECT_NE(answer.find("{\"ok\":true}"), std::string::npos) << answer;
    }
    std::vector<std::string> found;
    test::eventually([&] { return (found = x->windowsNamed("^" + prefix + "[0-9]+$")).size() >= size_t(count); });
    EXPECT_EQ(found.size(), size_t(count));
    EXPECT_TRUE(logHas(" edited\n", size_t(count))) << "every page loaded and spoke";
    return found;
  }

  // The one web process that serves the program's pages, once there is exactly one; 0 otherwise.
  pid_t onlyWebProcess(pid_t pid) {
    std::vector<pid_t> pages;
    test::eventually([&] { return (pages = test::descendantsRunning(pid, "WebKitWebProcess")).size() == 1; });
    EXPECT_EQ(pages.size(), 1u);
    return pages.size() == 1 ? pages.front() : 0;
  }

  // Whether the web process `page` of the program `pid` has drawn text (it maps font files): a
  // page was shown in it.
  static bool drewText(pid_t pid, pid_t page) {
    for (const auto& member : test::processFamily(pid))
      if (member.pid == page) return member.maps("fonts/");
    return false;
  }

  void quit(pid_t pid) {
    kill(pid, SIGTERM);
    if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
  }

  test::StandInServer companion{[](const std::string&) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(kPage.size()) +
           "\r\nConnection: close\r\n\r\n" + kPage;
  }};
};

TEST_F(DocumentOnX, ANewDrawingOpensItsWindow) {
  pid_t pid = start({});
  ASSERT_NE(awaitPort(pid, false), 0);
  auto answer = test::exchange(port, test::httpRequest("POST", "/new", port, "", R"({"name":"Poster"})"));
  ASSERT_NE(answer.find("{\"ok\":true}"), std::string::npos) << answer;
  std::vector<std::string> found;
  test::eventually([&] { return !(found = x->windowsNamed("^Poster$")).empty(); });
  EXPECT_EQ(found.size(), 1u);
  EXPECT_TRUE(logHas("[files] Opened Poster in its own window.\n"));
  EXPECT_TRUE(logHas(" edited\n")) << "the page's messages reach the program";
  auto requests = companion.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().rfind("GET /doc.html?id=", 0), 0u) << requests.front();
  quit(pid);
}

TEST_F(DocumentOnX, EightDrawingsCascadeOnTheScreenAtEightPlaces) {
  pid_t pid = start({});
  ASSERT_NE(awaitPort(pid, false), 0);
  const auto windows = openDrawings("Cascade ", 8);
  std::set<std::pair<int, int>> places;
  for (const auto& window : windows) {
    auto g = x->geometry(window);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->x >= 0 && g->y >= 0 && g->x + g->width <= XServer::kWidth && g->y + g->height <= XServer::kHeight)
        << g->x << "," << g->y << " " << g->width << "x" << g->height;
    places.insert({g->x, g->y});
  }
  EXPECT_EQ(places.size(), 8u);
  quit(pid);
}

// An SVG, a PNG and a PDF handed over together, by the first start and then by nine later ones.
// The window manager, as on a busy machine, has put each window into a frame at the top-left
// corner but placed none before the last is made. Each takes a place of its own; the three are
// closed before the next three come.
TEST_F(DocumentOnX, FilesHandedOverTogetherTakePlacesOfTheirOwn) {
  std::string why;
  auto manager = test::HeldWindowManager::start(x->display(), &why);
  ASSERT_TRUE(manager) << why;
  // The Korvel edition serves its own pages, which leave a window free to close without a
  // question.
  program = std::filesystem::path(VD_BINARY_DIR) / "bin" / "velk.dravo.korvel";
  temp.write("Burst.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'/>");
  temp.write("Burst.png", test::pngFile(4, 3, test::solidRGBA(4, 3, 200, 40, 40, 255)));
  temp.write("Burst.pdf", test::onePagePdf("0 0 m 10 10 l S"));
  const std::vector<std::string> files{(temp.path() / "Burst.svg").string(), (temp.path() / "Burst.png").string(),
                                       (temp.path() / "Burst.pdf").string()};
  const std::string pattern = "^Burst\\.(svg|png|pdf)$";
  pid_t pid = 0;
  for (size_t burst = 1; burst <= 10; ++burst) {
    SCOPED_TRACE("burst " + std::to_string(burst));
    manager->hold();
    if (burst == 1) {
      pid = start(files);
    } else {
      const pid_t later = start(files);
      EXPECT_TRUE(waitExit(later, test::kPatience)) << "the later start handed the files over and ended";
    }
    for (const char* name : {"Burst.svg", "Burst.png", "Burst.pdf"})
      EXPECT_TRUE(logHas("[files] Opened " + std::string(name) + " in its own window.\n", burst)) << name;
    manager->letGo();
    std::vector<std::string> shown;
    EXPECT_TRUE(test::eventually([&] {
      shown = x->windowsNamed(pattern);
      return shown.size() == 3 && std::all_of(shown.begin(), shown.end(), [&](auto& w) { return x->viewable(w); });
    }));
    std::set<std::pair<int, int>> places;
    for (const auto& window : shown)
      if (auto g = x->geometry(window)) places.insert({g->x, g->y});
    EXPECT_EQ(places.size(), 3u);
    for (const auto& window : shown) manager->askToClose(xcb_window_t(std::stoul(window)));
    EXPECT_TRUE(test::eventually([&] { return x->windowsNamed(pattern).empty(); }));
    if (HasFailure()) break;
  }
  quit(pid);
}

// What the web engine's processes may hold together (proportional shares) for six drawn pages:
// one web process and the network process take about 125 MB on Xvfb, where pages painted on GL
// took 750-850 MB (and a web process for each page over 500 for empty pages). The program itself
// is left out: the sanitizers double its own share, and bench/memory gives the whole.
constexpr uint64_t kSixDrawingsEngineKiB = 200 * 1024;

TEST_F(DocumentOnX, SixDrawingsShareOneWebProcess) {
  pid_t pid = start({});
  ASSERT_NE(awaitPort(pid, false), 0);
  openDrawings("Shared ", 6);
  auto family = test::processFamily(pid);
  EXPECT_EQ(test::countRunning(family, "WebKitWebProcess"), 1u);
  family.erase(family.begin());
  EXPECT_LE(test::familyPssKiB(family), kSixDrawingsEngineKiB);
  quit(pid);
}

// The pages come back after their shared web process ended, in one web process again, and each
// window whose page had unsaved changes says they could not be kept.
TEST_F(DocumentOnX, PagesComeBackInOneWebProcess) {
  pid_t pid = start({});
  ASSERT_NE(awaitPort(pid, false), 0);
  openDrawings("Back ", 3);
  const pid_t shared = onlyWebProcess(pid);
  ASSERT_NE(shared, 0);
  kill(shared, SIGKILL);
  EXPECT_TRUE(logHas("[files] A drawing window's page stopped - reloading it.\n", 3));
  EXPECT_TRUE(logHas(" edited\n", 6)) << "every page came back and spoke";
  EXPECT_TRUE(test::eventually([&] {
    auto pages = test::descendantsRunning(pid, "WebKitWebProcess");
    return std::find(pages.begin(), pages.end(), shared) == pages.end();
  }));
  EXPECT_EQ(test::descendantsRunning(pid, "WebKitWebProcess").size(), 1u);
  std::vector<std::string> notices;
  EXPECT_TRUE(test::eventually([&] { return (notices = x->windowsNamed("^Velk Dravo$")).size() == 3; }))
      << notices.size() << " notices of lost changes";
  quit(pid);
}

// The Korvel edition's start window, whose page its own server serves, comes back after its web
// process ended: a new web process draws its text.
TEST_F(DocumentOnX, TheStartWindowComesBack) {
  program = std::filesystem::path(VD_BINARY_DIR) / "bin" / "velk.dravo.korvel";
  pid_t pid = start({});
  ASSERT_NE(awaitPort(pid, true), 0);
  EXPECT_TRUE(test::eventually([&] { return !x->windowsNamed("^Velk Dravo Korvel$").empty(); }));
  const pid_t first = onlyWebProcess(pid);
  ASSERT_NE(first, 0);
  // Ended only once it has drawn the page: one ended while it starts takes the web engine down.
  ASSERT_TRUE(test::eventually([&] { return drewText(pid, first); }));
  kill(first, SIGKILL);
  EXPECT_TRUE(logHas("[files] The start window's page stopped - reloading it.\n"));
  pid_t again = 0;
  EXPECT_TRUE(test::eventually([&] {
    auto pages = test::descendantsRunning(pid, "WebKitWebProcess");
    again = pages.size() == 1 ? pages.front() : 0;
    return again != 0 && again != first && drewText(pid, again);
  })) << "a web process draws the start window again";
  EXPECT_EQ(x->windowsNamed("^Velk Dravo Korvel$").size(), 1u);
  quit(pid);
}

// The page's web process ends (killed here) after its server, the companion, has gone: the
// program starts the companion (the built one, on the same port, serving the same page) and the
// page comes back.
TEST_F(DocumentOnX, ACrashedPageComesBackOnceItsServerIsStarted) {
  temp.write("web/doc.html", kPage);
  auto standIn = std::make_unique<test::StandInServer>([](const std::string&) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(kPage.size()) +
           "\r\nConnection: close\r\n\r\n" + kPage;
  });
  const uint16_t companionPort = standIn->port();
  for (auto& entry : extraEnvironment)
    if (entry.starts_with("QIV_FILES_TEST_COMPANION_PORT=")) entry = "QIV_FILES_TEST_COMPANION_PORT=" + std::to_string(companionPort);
  extraEnvironment.push_back("QIVDRA_WEB=" + (temp.path() / "web").string());
  pid_t pid = start({});
  ASSERT_NE(awaitPort(pid, false), 0);
  test::exchange(port, test::httpRequest("POST", "/new", port, "", R"({"name":"Poster"})"));
  ASSERT_TRUE(logHas(" edited\n", 1));

  standIn.reset();
  std::vector<pid_t> pages;
  test::eventually([&] { return !(pages = test::descendantsRunning(pid, "WebKitWebProcess")).empty(); });
  ASSERT_FALSE(pages.empty()) << "no web process of the program's own";
  for (pid_t page : pages) kill(page, SIGKILL);
  EXPECT_TRUE(logHas(" edited\n", 2)) << "the page came back from the started companion:\n"
                                         << readFile(home.path() / "Library/Logs/Velk Dravo.log").value_or("");
  EXPECT_TRUE(logHas("[files] A drawing window's page stopped - reloading it.\n"));

  for (pid_t started : test::descendantsRunning(pid, std::filesystem::path(VD_BINARY_DIR) / "bin/velkdravo"))
    test::endProcess(started);
  quit(pid);
}

}  // namespace
}  // namespace vd
