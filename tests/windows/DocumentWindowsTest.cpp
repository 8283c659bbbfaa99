// The document program's windows on an X server of the test's own: a new drawing opens a window
// named after it, whose page (served by a stand-in companion) reaches the program through
// "qivfiles".
#include "common/Files.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/StandInServer.h"
#include "tests/windows/ProgramOnX.h"

#include <gtest/gtest.h>

#include <signal.h>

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
    auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (std::chrono::steady_clock::now() < end) {
      if (readFile(home.path() / "Library/Logs/Velk Dravo.log").value_or("").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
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
  auto end = std::chrono::steady_clock::now() + test::kPatience;
  while ((found = x->windowsNamed("^Poster$")).empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(found.size(), 1u);
  EXPECT_TRUE(logHas("[files] Opened Poster in its own window.\n"));
  EXPECT_TRUE(logHas(" edited\n")) << "the page's messages reach the program";
  auto requests = companion.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().rfind("GET /doc.html?id=", 0), 0u) << requests.front();
  kill(pid, SIGTERM);
  if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
}

}  // namespace
}  // namespace vd
