// The companion's server seen from outside: the built program serves the folder named by
// QIVDRA_WEB on QIVDRA_PORT and refuses what it must, to a plain HTTP client.
#include "common/Files.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/ProgramTest.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace vd {
namespace {

using namespace std::chrono_literals;

// Starts the companion on a small folder of its own for each test and compares what it answers to
// raw requests, written out by hand so that single headers can be wrong or absent. SetUp fills the
// folder before the start and waits for the port; TearDown ends the process, by SIGKILL if SIGTERM
// is not enough. The first test compares whole answers byte for byte, the second only their start
// and a phrase of the page.
class ServedProgram : public test::ProgramTest {
 protected:
  void SetUp() override {
    web = home.path() / "pages";
    ASSERT_TRUE(writeFileAtomically(web / "pane.html", "<p>served</p>"));
    ASSERT_TRUE(writeFileAtomically(web / "notes.txt", "not a page type"));
    extraEnvironment = {"QIVDRA_WEB=" + web.string()};
    pid = start({});
    ASSERT_NE(awaitPort(pid), 0);
  }
  void TearDown() override {
    kill(pid, SIGTERM);
    if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
  }

  std::filesystem::path web;
  pid_t pid = 0;
};

TEST_F(ServedProgram, ServesItsFolderAndRefusesTheRest) {
  ASSERT_TRUE(logShows("Side panel server ready on port " + std::to_string(port) + "."));
  const std::string host = "Host: localhost:" + std::to_string(port) + "\r\n";
  // Begins with the line break that ends the Content-Length value and closes with the empty line
  // before the body.
  const std::string tail = "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
  // The length is counted from the body: {"msg":"Forbidden.","ok":false} gives 31.
  auto json = [&](const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + tail + body;
  };
  struct Case {
    std::string request;
    std::string answer;
  };
  // notes.txt does exist in the folder, so its 404 comes from its type. The /api/ requests go step
  // by step: without X-Qivdra 403, with it but a foreign Origin 403, with it alone as far as the
  // 404 for an unknown route. The chunked POST lacks X-Qivdra too and still gets 411, so the
  // missing length is noticed first.
  const Case cases[] = {
      {"GET /pane.html HTTP/1.1\r\n" + host + "\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 13" + tail + "<p>served</p>"},
      {"GET /notes.txt HTTP/1.1\r\n" + host + "\r\n",
       "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9" + tail + "Not found"},
      {"GET /pane.html HTTP/1.1\r\nHost: localhost:3911\r\n\r\n", json("403 Forbidden", R"({"msg":"Forbidden (host).","ok":false})")},
      {"DELETE /pane.html HTTP/1.1\r\n" + host + "\r\n", json("405 Method Not Allowed", R"({"msg":"Method not allowed.","ok":false})")},
      {"GET /api/read HTTP/1.1\r\n" + host + "\r\n", json("403 Forbidden", R"({"msg":"Forbidden.","ok":false})")},
      {"GET /api/read HTTP/1.1\r\n" + host + "X-Qivdra: 1\r\nOrigin: http://evil.example\r\n\r\n",
       json("403 Forbidden", R"({"msg":"Forbidden (origin).","ok":false})")},
      {"GET /api/nothing HTTP/1.1\r\n" + host + "X-Qivdra: 1\r\n\r\n",
       json("404 Not Found", R"({"msg":"Unknown request: GET /api/nothing","ok":false})")},
      {"POST /api/read HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", json("411 Length Required", R"({"msg":"Bad request.","ok":false})")},
  };
  for (const auto& c : cases) EXPECT_EQ(test::exchange(port, c.request), c.answer) << c.request;
}

// The folder lacks the document window's and the drawing layer's pages: built-in ones stand in.
TEST_F(ServedProgram, PagesTheFolderLacksGetTheBuiltInOnes) {
  ASSERT_TRUE(logShows("Side panel server ready on port " + std::to_string(port) + "."));
  // Both targets carry a query, which must not keep the page from being found.
  for (const char* page : {"/doc.html?id=A1&v=1", "/overlay.html?sw=960&sh=540&sid=ab&v=1"}) {
    const std::string answer = test::exchange(
        port, std::string("GET ") + page + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n")) << answer;
    EXPECT_NE(answer.find("The editor's pages are not installed"), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace vd
