// The document program's windows on an X server of the test's own: a new drawing opens a window
// named after it, whose page (served by a stand-in companion) reaches the program through
// "qivfiles", and comes back when its web process ends after the companion has gone.
#include "common/Files.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ProcessTree.h"
#include "tests/support/StandInServer.h"
#include "tests/support/TempFolder.h"
#include "tests/windows/ProgramOnX.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <vector>

namespace vd {
namespace {

using namespace std::chrono_literals;
using test::XServer;

// The editor page: it reports an edit and a log line for the document its address names.
const std::string kPage = R"(<!doctype html><script>
const id = new URLSearchParams(location.search).get('id');
const post = m => window.webkit.messageHandlers.qivfiles.postMessage(Object.assign({id}, m));
post({type: 'dirty', on: true});
post({type: 'log', msg: 'page ' + id + ' edited'});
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

  bool logHas(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      if (readFile(home.path() / "Library/Logs/Velk Dravo.log").value_or("").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Waits until the log holds `text` at least `times` times.
  bool logCount(const std::string& text, int times) {
    auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      const std::string log = readFile(home.path() / "Library/Logs/Velk Dravo.log").value_or("");
      int seen = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++seen;
      if (seen >= times) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  test::TempFolder temp;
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
  auto end = std::chrono::steady_clock::now() + 60s;
  while ((found = x->windowsNamed("^Poster$")).empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(found.size(), 1u);
  EXPECT_TRUE(logHas("[files] Opened Poster in its own window.\n"));
  EXPECT_TRUE(logHas(" edited\n")) << "the page's messages reach the program";
  auto requests = companion.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().rfind("GET /doc.html?id=", 0), 0u) << requests.front();
  kill(pid, SIGTERM);
  if (!waitExit(pid, 30s)) kill(pid, SIGKILL);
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
  ASSERT_TRUE(logCount(" edited\n", 1));

  standIn.reset();
  std::vector<pid_t> pages;
  for (auto end = std::chrono::steady_clock::now() + 60s; pages.empty() && std::chrono::steady_clock::now() < end;)
    pages = test::descendantsRunning(pid, "WebKitWebProcess");
  ASSERT_FALSE(pages.empty()) << "no web process of the program's own";
  for (pid_t page : pages) kill(page, SIGKILL);
  EXPECT_TRUE(logCount(" edited\n", 2)) << "the page came back from the started companion:\n"
                                         << readFile(home.path() / "Library/Logs/Velk Dravo.log").value_or("");
  EXPECT_TRUE(logHas("[files] A drawing window's page stopped - reloading it.\n"));

  for (pid_t started : test::descendantsRunning(pid, std::filesystem::path(VD_BINARY_DIR) / "bin/velkdravo"))
    test::endProcess(started);
  kill(pid, SIGTERM);
  if (!waitExit(pid, 30s)) kill(pid, SIGKILL);
}

}  // namespace
}  // namespace vd
