// The companion bridge: which requests may be forwarded and how, and what comes back, against a
// stand-in companion on a test port.
#include "common/Json.h"
#include "common/Numbers.h"
#include "document/base/Settings.h"
#include "document/bridge/Bridge.h"
#include "document/bridge/MainApp.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/StandInServer.h"

#include <gtest/gtest.h>

namespace vd::files {
namespace {

Server::Request request(std::string method, std::string path, std::map<std::string, std::string> query = {},
                        std::map<std::string, std::string> headers = {}, std::string body = "") {
  return {std::move(method), std::move(path), std::move(query), std::move(headers), std::move(body)};
}

// The Content-Length has to equal the body: {"ok":true} is 11 bytes. A larger number would leave
// the client waiting for bytes that never come.
const std::string kPong = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"ok\":true}";

// The settings are shared by the whole process, so the fixture keeps a copy before each test and
// puts it back afterwards. Without that, a test port set here would leak into later tests.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = settings(); }
  void TearDown() override { setSettings(saved_); }
  // Replaces the whole settings object, so anything a test changed before this call is lost. The
  // port travels as text, the way it would arrive from the environment.
  void companionOn(uint16_t port) {
    setSettings(Settings::make(Settings::kKorvelBundleID, "1.0",
                               {{"QIV_FILES_TEST_COMPANION_PORT", formatInt(port)}}, {}));
  }
  Settings saved_;
};

// Looks only at the call that forwardCall builds; nothing is sent. A request that may not be
// forwarded gives an empty optional.
TEST_F(BridgeTest, ForwardsOnlyWellFormedRequestsReEncoded) {
  Settings s = Settings::make(Settings::kKorvelBundleID, "1.0", {{"QIV_FILES_TEST_COMPANION_PORT", "4100"}}, {});
  struct Case {
    Server::Request in;
    std::optional<std::string> url;
  };
  // The query comes out in key order because it sits in a std::map, so b, a becomes a=1&b=... In
  // "x y&z" the & turns into %26, which keeps it from starting another parameter. In a path the
  // slashes stay, a lone % becomes %25 and é becomes its two UTF-8 bytes. Dot segments, control
  // characters and a method with a space are refused. The explicit length 8 keeps the NUL and the
  // y after it; without it the string would end at "/api/x", a well-formed path.
  const Case cases[] = {
      {request("GET", "/api/ping"), "http://127.0.0.1:4100/api/ping"},
      {request("GET", "/api/read", {{"b", "x y&z"}, {"a", "1"}}), "http://127.0.0.1:4100/api/read?a=1&b=x%20y%26z"},
      {request("GET", "/api/a b/%/é"), "http://127.0.0.1:4100/api/a%20b/%25/%C3%A9"},
      {request("DELETE", "/api/item"), "http://127.0.0.1:4100/api/item"},
      {request("GET", "/api/../web/x"), std::nullopt},
      {request("GET", "/api/./ping"), std::nullopt},
      {request("GET", "/api/x\r\nX-Evil: 1"), std::nullopt},
      {request("GET", std::string("/api/x\0y", 8)), std::nullopt},
      {request("GE T", "/api/ping"), std::nullopt},
      {request("GET\r\n", "/api/ping"), std::nullopt},
      {request("POST", "/api/insert", {}, {{"content-type", "text/plain\nX-Evil: 1"}}), std::nullopt},
  };
  for (const auto& c : cases) {
    auto call = Bridge::forwardCall(s, c.in);
    // Stops the test on a mismatch, so the comparison below never reads an expected URL that is
    // not there.
    ASSERT_EQ(call.has_value(), c.url.has_value()) << c.in.method << " " << c.in.path;
    if (call) {
      EXPECT_EQ(call->url, *c.url);
    }
  }
}

// The method is compared with its case: "post" is forwarded as spelled, but without body or
// content type. No port is set here, so the URLs show the default, 3911.
TEST_F(BridgeTest, OnlyAnUpperCasePostCarriesABodyAndItsType) {
  Settings s = Settings::make(Settings::kKorvelBundleID, "1.0", {}, {});
  auto typed = Bridge::forwardCall(s, request("POST", "/api/insert", {}, {{"content-type", "image/svg+xml"}}, "<svg/>"));
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->body, "<svg/>");
  EXPECT_EQ(typed->headers, (std::vector<std::string>{"X-Qivdra: 1", "Content-Type: image/svg+xml"}));
  EXPECT_EQ(typed->url, "http://127.0.0.1:3911/api/insert");
  // A POST that names no content type is sent as JSON. The type follows X-Qivdra in the header
  // list, which is why back() finds it.
  auto untyped = Bridge::forwardCall(s, request("POST", "/api/insert", {}, {}, "{}"));
  EXPECT_EQ(untyped->headers.back(), "Content-Type: application/json");
  auto lower = Bridge::forwardCall(s, request("post", "/api/insert", {}, {{"content-type", "text/plain"}}, "{}"));
  EXPECT_EQ(lower->method, "post");
  // The body is absent, not merely empty.
  EXPECT_FALSE(lower->body);
  EXPECT_EQ(lower->headers, (std::vector<std::string>{"X-Qivdra: 1"}));
}

// A ping has to fail fast, while a forwarded call may take up to 95 seconds. The checks are upper
// bounds, so shorter limits pass as well.
TEST_F(BridgeTest, ThePingGivesUpWithinThreeSeconds) {
  Settings s = Settings::make(Settings::kKorvelBundleID, "1.0", {}, {});
  auto ping = MainApp::pingCall(s);
  EXPECT_EQ(ping.url, "http://127.0.0.1:3911/api/ping");
  EXPECT_LE(ping.connectSeconds, 2);
  EXPECT_LE(ping.totalSeconds, 3);
  auto forward = Bridge::forwardCall(s, request("GET", "/api/ping"));
  EXPECT_LE(forward->totalSeconds, 95);
  // The answer limit is taken from the settings handed in, which lets a test lower it.
  EXPECT_EQ(forward->maxAnswerBytes, s.MAX_BYTES);
}

TEST_F(BridgeTest, ThePingCountsOnlyStatus200) {
  for (int status : {200, 404}) {
    // The handler copies the status of this turn, and each turn has its own server, so the request
    // count below starts from zero.
    test::StandInServer companion([status](const std::string&) {
      return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0\r\n\r\n";
    });
    companionOn(companion.port());
    EXPECT_EQ(MainApp::answers(), status == 200) << status;
    // One ping means one request, even after a 404. The assert also guards the index on the next
    // line.
    ASSERT_EQ(companion.requests().size(), 1u);
    // The line breaks on both sides make this match a complete header line, not part of another
    // value.
    EXPECT_NE(companion.requests()[0].find("\r\nX-Qivdra: 1\r\n"), std::string::npos);
  }
}

TEST_F(BridgeTest, WithoutACompanionThePageGetsItsMessage) {
  // Has to stay alive until the end of the test, since the settings point at its port.
  test::ClosedPort nobody;
  companionOn(nobody.port());
  struct Case {
    std::string path, message;
  };
  // The path picks the message: a ping says that PowerPoint's side is not running, the two placing
  // calls say what to open. The dotted path gets "bad request" although nobody listens, so a
  // malformed path is not reported as a missing companion. All four come back with status 200 and
  // the failure in the JSON body.
  const Case cases[] = {
      {"/api/ping", "Velk Dravo for PowerPoint is not running."},
      {"/api/insert", "Place on Slide puts the drawing on PowerPoint's current slide - open PowerPoint with a presentation first."},
      {"/api/slide/picture", "Place on Slide puts the drawing on PowerPoint's current slide - open PowerPoint with a presentation first."},
      {"/api/../etc", "bad request"},
  };
  for (const auto& c : cases) {
    auto answer = Bridge::forward(request("GET", c.path));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.type, "application/json");
    EXPECT_EQ(answer.body, Json({{"ok", false}, {"msg", c.message}}).dump()) << c.path;
  }
}

TEST_F(BridgeTest, TheCompanionsAnswerComesBackUnchanged) {
  // Both requests reach this one handler, so it tells them apart by the request line. The space
  // after the path ends the match at exactly /api/ping. The other body ends in a space that
  // parsing and dumping the JSON again would drop.
  test::StandInServer companion([](const std::string& request) -> std::string {
    if (request.rfind("GET /api/ping ", 0) == 0) return kPong;
    const std::string body = "{\"ok\":false,\"msg\":\"nope\"} ";
    return "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  });
  companionOn(companion.port());
  auto answer = Bridge::forward(request("POST", "/api/insert", {{"q", "1"}}, {{"origin", "http://x"}}, "{\"a\":1}"));
  EXPECT_EQ(answer.status, 403);
  EXPECT_EQ(answer.body, "{\"ok\":false,\"msg\":\"nope\"} ");
  EXPECT_EQ(answer.type, "application/json; charset=utf-8");
  auto seen = companion.requests();
  // The forward pings first and sends the real request only after that, so the order in the list
  // matters.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].rfind("GET /api/ping HTTP/1.1\r\n", 0), 0u) << seen[0];
  const std::string& forwarded = seen[1];
  EXPECT_EQ(forwarded.rfind("POST /api/insert?q=1 HTTP/1.1\r\n", 0), 0u) << forwarded;
  EXPECT_NE(forwarded.find("\r\nX-Qivdra: 1\r\n"), std::string::npos);
  EXPECT_NE(forwarded.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
  EXPECT_EQ(forwarded.find("Origin"), std::string::npos);
  // An Expect header would have the sender hold the body back until the other side asks for it.
  EXPECT_EQ(forwarded.find("Expect"), std::string::npos);
  // The body {"a":1} is 7 bytes long and must be the last thing sent.
  EXPECT_EQ(forwarded.substr(forwarded.size() - 7), "{\"a\":1}");
}

// The ping succeeds and only the second answer is too big. The message therefore differs from the
// one for a companion that is not running.
TEST_F(BridgeTest, AnOversizedAnswerCountsAsNoAnswer) {
  test::StandInServer companion([](const std::string& request) -> std::string {
    if (request.rfind("GET /api/ping ", 0) == 0) return kPong;
    return "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'x');
  });
  companionOn(companion.port());
  // Copied after companionOn, so the changed settings keep the test port. The limit of 16 lies
  // between the 11 bytes of the pong and the 64 of the real answer.
  Settings s = settings();
  s.MAX_BYTES = 16;
  setSettings(s);
  auto answer = Bridge::forward(request("GET", "/api/read"));
  EXPECT_EQ(answer.body, Json({{"ok", false}, {"msg", "Velk Dravo did not answer."}}).dump());
}

}  // namespace
}  // namespace vd::files
