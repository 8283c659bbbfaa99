/*
 * Sends requests to the server's route handler and compares the status and JSON that come back,
 * while fakes stand in for PowerPoint and the drawing layer and record what they are asked. A test
 * scripts the replies of a macro, calls a route, then checks the answer and the recorded calls.
 * Work handed to the main thread may still be queued when the answer returns, so tests run the
 * main queue before looking at the layer. One test uses a loopback connection instead.
 */
#include "common/Base64.h"
#include "common/Json.h"
#include "companion/AppDelegate.h"
#include "companion/powerpoint/AddinCheck.h"
#include "companion/Settings.h"
#include "companion/UserDefaults.h"
#include "companion/layer/Overlay.h"
#include "companion/server/Server.h"
#include "tests/companion/server/ServerFixture.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace vd::companion {
namespace {

using test::Reply;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kNotRunning = "PowerPoint is not running. Open your presentation in PowerPoint, then try again.";

// Builds a parsed request by hand, with no headers, so the framing of raw bytes plays no part in
// the tests that use it.
Request request(std::string method, std::string path, std::string body = "",
                std::map<std::string, std::string> query = {}) {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.body = std::move(body);
  r.query = std::move(query);
  return r;
}

class ApiRoutes : public ServerFixture {
 protected:
  void TearDown() override {
    // The hooks outlive a test, and the ones set here capture the test's locals by reference, so
    // they are cleared before a later test could call into a dead frame.
    AppDelegate::link = nullptr;
    AppDelegate::showDrawWindow = nullptr;
    ServerFixture::TearDown();
  }

  Server::Reply call(const Request& r) {
    return offMain([&] { return server->api(r); });
  }
  // The answer's status and its body as JSON (null when it is not JSON).
  std::pair<int, Json> answer(const Request& r) {
    auto reply = call(r);
    return {reply.code, parseJson(reply.body).value_or(Json())};
  }
};

TEST_F(ApiRoutes, WithoutPowerPointEveryRouteAnswersAsItShould) {
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int code;
    Json expected;
  };
  const Json notRunning = {{"ok", false}, {"msg", kNotRunning}};
  // A route that cannot reach PowerPoint still answers 200 with ok false; 400 and 404 are for bad
  // commands, a missing picture and unknown routes. Hide with an empty body has nothing to send,
  // so it succeeds without PowerPoint. HEAD, PUT and the trailing slash show that method and path
  // must match exactly.
  const Case cases[] = {
      {"GET", "/api/ping", "", 200, {{"ok", true}, {"app", AddinCheck::mine()}}},
      {"GET", "/api/slide", "", 200, notRunning},
      {"GET", "/api/slide.png", "", 404, {{"ok", false}, {"msg", "No slide picture yet."}}},
      {"GET", "/api/theme", "", 200, notRunning},
      {"GET", "/api/read", "", 200, notRunning},
      {"GET", "/api/pending", "", 200, {{"ok", true}, {"items", Json::array()}}},
      {"GET", "/api/state", "", 200, {{"ok", true}, {"open", false}}},
      {"POST", "/api/window", "", 200, {{"ok", true}}},
      {"POST", "/api/insert", R"({"path":"M 0 0 L 1 1"})", 200, notRunning},
      {"POST", "/api/hide", "", 200, {{"ok", true}}},
      {"POST", "/api/hide", R"({"refs":["a","b"]})", 200, notRunning},
      {"POST", "/api/overlay/close", "", 200, {{"ok", true}}},
      {"POST", "/api/overlay/nudge", R"({"x":"1,5","y":"left"})", 200, {{"ok", true}}},
      {"POST", "/api/cmd", "", 400, {{"ok", false}, {"handled", false}, {"msg", "Bad command."}}},
      {"POST", "/api/cmd", R"({"op":3})", 400, {{"ok", false}, {"handled", false}, {"msg", "Bad command."}}},
      {"POST", "/api/cmd", R"({"op":""})", 200, {{"ok", true}, {"handled", false}}},
      {"POST", "/api/test/open", R"({"url":"qivdra://draw"})", 404,
       {{"ok", false}, {"msg", "Unknown request: POST /api/test/open"}}},
      {"HEAD", "/api/ping", "", 404, {{"ok", false}, {"msg", "Unknown request: HEAD /api/ping"}}},
      {"GET", "/api/ping/", "", 404, {{"ok", false}, {"msg", "Unknown request: GET /api/ping/"}}},
      {"PUT", "/api/hide", "", 404, {{"ok", false}, {"msg", "Unknown request: PUT /api/hide"}}},
  };
  for (const auto& c : cases) {
    auto [code, body] = answer(request(c.method, c.path, c.body));
    EXPECT_EQ(code, c.code) << c.method << " " << c.path << " " << c.body;
    EXPECT_EQ(body, c.expected) << c.method << " " << c.path << " " << c.body;
  }
  EXPECT_THAT(ppt->calls(), IsEmpty());
  // "1,5" is read with the comma as decimal point and gives 1.5; "left" is no number and falls
  // back to 0.
  EXPECT_EQ(userDefaults().get("nudge"), Json({{"x", 1.5}, {"y", 0}}));
  mainQueue->runPending();
  EXPECT_THAT(layer->calls(), ElementsAre("close activate=1"));
}

TEST_F(ApiRoutes, MainThreadWorkIsHandedOverWithoutWaiting) {
  std::vector<std::string> seen;
  AppDelegate::showDrawWindow = [&] { seen.push_back("window"); };
  AppDelegate::link = [&](const std::string& url) { seen.push_back("link " + url); };
  Settings s = settings();
  // The test/open route exists while this setting is on; without it the table above gets 404 for
  // the same path.
  s.TESTING = true;
  setSettings(s);
  EXPECT_EQ(answer(request("POST", "/api/window")).second, Json({{"ok", true}}));
  EXPECT_EQ(answer(request("POST", "/api/test/open", R"({"url":7})")).second, Json({{"ok", true}}));
  EXPECT_EQ(answer(request("POST", "/api/test/open", "[1]")).second, Json({{"ok", true}}));
  mainQueue->runPending();
  // The number 7 is passed on as text, and the body [1], which is no object, counts as having no
  // url, so the hook gets an empty one.
  EXPECT_THAT(seen, ElementsAre("window", "link 7", "link "));
}

TEST_F(ApiRoutes, SlidePictureIsKeptUntilTheNextGoodOne) {
  powerPointRuns();
  const std::string png = "\x89PNG\r\n\x1a\nbytes";
  // Replies are used up in order, one for each run of the macro, with the fields index, width,
  // height and base64 picture. The line break put into the first picture must be skipped when
  // decoding; the second reply has no picture field, and the fourth holds text that is not base64.
  ppt->answer("Qiv_Slide", {Reply::text("OK|3|720|405|" + base64Encode(png).insert(4, "\n")),
                            Reply::text("OK|x|wide|405"), Reply::text("ERR|Busy."),
                            Reply::text("OK|7|960|540|!!!")});
  auto [code, first] = answer(request("GET", "/api/slide", "", {{"px", ""}}));
  EXPECT_EQ(first, Json({{"ok", true}, {"index", 3}, {"w", 720}, {"h", 405}}));
  const Json noPicture = {{"ok", false}, {"msg", "PowerPoint sent no slide picture."}};
  EXPECT_EQ(answer(request("GET", "/api/slide", "", {{"px", "800"}})).second, noPicture);
  EXPECT_EQ(answer(request("GET", "/api/slide")).second, Json({{"ok", false}, {"msg", "Busy."}}));
  EXPECT_EQ(answer(request("GET", "/api/slide")).second, noPicture);

  // Three failed fetches came after the first one, so getting its bytes here shows that a failure
  // neither replaces nor clears the kept picture.
  auto kept = call(request("GET", "/api/slide.png"));
  EXPECT_EQ(kept.code, 200);
  EXPECT_EQ(kept.type, "image/png");
  EXPECT_EQ(kept.body, png);
  std::vector<std::vector<std::string>> sizes;
  for (const auto& c : ppt->calls())
    if (c.macro == "Qiv_Slide") sizes.push_back(c.args.value_or(std::vector<std::string>{}));
  EXPECT_THAT(sizes, ElementsAre(ElementsAre("1600"), ElementsAre("800"), ElementsAre("1600"), ElementsAre("1600")));
}

TEST_F(ApiRoutes, SlideFieldsFallBackOneByOne) {
  powerPointRuns();
  // 2.5 is no whole number and "wide" is no number, so they become 0 and 960, while " 300 " is
  // trimmed and kept. AAAA decodes to three bytes, which is enough to count as a picture.
  ppt->answer("Qiv_Slide", "OK|2.5|wide| 300 |AAAA");
  EXPECT_EQ(answer(request("GET", "/api/slide")).second, Json({{"ok", true}, {"index", 0}, {"w", 960}, {"h", 300}}));
}

TEST_F(ApiRoutes, ThemeColours) {
  powerPointRuns();
  struct Case {
    const char* reply;
    Json expected;
  } cases[] = {
      {"OK", {{"ok", true}, {"colors", Json::array()}}},
      {"OK|#112233||#445566|", {{"ok", true}, {"colors", {"#112233", "#445566"}}}},
      {"ERR|No theme here.|x", {{"ok", false}, {"msg", "No theme here."}}},
  };
  // Empty fields between the bars are dropped, so "#112233||#445566|" yields two colours, and an
  // error takes its message from the first field alone.
  for (const auto& c : cases) {
    ppt->answer("Qiv_Theme", c.reply);
    EXPECT_EQ(answer(request("GET", "/api/theme")).second, c.expected) << c.reply;
  }
}

TEST_F(ApiRoutes, SelectionReadAndPendingItems) {
  powerPointRuns();
  // The first line is a header and is skipped. CRLF, vertical tab, U+2028 and LF each end a line,
  // and tabs split it into reference, name, path and info. Two fields are read as name and path
  // with an empty reference; a line with one field or none gives no item, and a fifth field is
  // ignored.
  ppt->answer("Qiv_Read", {Reply::text("OK|header\r\nr1\tOval\tM 0 0\tw=10&fill=%23FF0000&x=1-2\textra\v"
                                       "Two\tM 1 1\u2028only\n\nr3\tLine\tM 2 2"),
                           Reply::text("OK|header"), Reply::text("ERR|")});
  Json items = R"([
    {"ref":"r1","name":"Oval","path":"M 0 0","info":{"w":10,"fill":"#FF0000","x":"1-2"}},
    {"ref":"","name":"Two","path":"M 1 1","info":{}},
    {"ref":"r3","name":"Line","path":"M 2 2","info":{}}])"_json;
  EXPECT_EQ(answer(request("GET", "/api/read")).second, Json({{"ok", true}, {"items", items}}));
  EXPECT_EQ(answer(request("GET", "/api/read")).second, Json({{"ok", true}, {"items", Json::array()}}));
  EXPECT_EQ(answer(request("GET", "/api/read")).second,
            Json({{"ok", false}, {"msg", "PowerPoint did not answer."}}));

  server->setPending(Json::array({items[0]}));
  server->addPending(Json::array({items[1]}));
  EXPECT_EQ(answer(request("GET", "/api/pending")).second,
            Json({{"ok", true}, {"items", {items[0], items[1]}}}));
  EXPECT_EQ(server->pending().size(), 2u) << "reading keeps the items";
}

TEST_F(ApiRoutes, HideSendsEveryReferenceOrNone) {
  powerPointRuns();
  // Two replies are enough for five cases, because just the first two run the macro. The
  // references travel as one comma-joined argument, so a comma inside one would split it in two.
  ppt->answer("Qiv_Hide", {Reply::text("OK"), Reply::text("ERR|Gone.")});
  struct Case {
    const char* body;
    Json answer;
    std::optional<std::string> sent;  // the one argument of the hide, when one is run
  } cases[] = {
      {R"({"refs":[5,"",  "s1","s2",null]})", {{"ok", true}}, "s1,s2"},
      {R"({"refs":["s3"]})", {{"ok", false}, {"msg", "Gone."}}, "s3"},
      {R"({"refs":[]})", {{"ok", true}}, std::nullopt},
      // A reference the add-in's list cannot carry refuses the whole request: none is hidden.
      {R"({"refs":["s1","a,b","s2"]})",
       {{"ok", false}, {"msg", "Cannot hide \"a,b\": a shape reference cannot contain \",\"."}},
       std::nullopt},
      {R"({"refs":["x,y"]})", {{"ok", false}, {"msg", "Cannot hide \"x,y\": a shape reference cannot contain \",\"."}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    const size_t before = ppt->count("Qiv_Hide");
    EXPECT_EQ(answer(request("POST", "/api/hide", c.body)).second, c.answer) << c.body;
    if (!c.sent) {
      EXPECT_EQ(ppt->count("Qiv_Hide"), before) << c.body;
      continue;
    }
    ASSERT_EQ(ppt->count("Qiv_Hide"), before + 1) << c.body;
    EXPECT_THAT(*ppt->calls().back().args, ElementsAre(*c.sent)) << c.body;
  }
}

TEST_F(ApiRoutes, CloseUnhidesFirstThenClosesTheLayer) {
  powerPointRuns();
  // The unhide fails on purpose: its error must neither reach the answer nor stop the layer from
  // closing.
  ppt->answer("Qiv_Unhide", "ERR|whatever");
  EXPECT_EQ(answer(request("POST", "/api/overlay/close")).second, Json({{"ok", true}}));
  ASSERT_EQ(ppt->count("Qiv_Unhide"), 1u);
  EXPECT_EQ(ppt->calls().back().timeout, 15);
  mainQueue->runPending();
  EXPECT_THAT(layer->calls(), ElementsAre("close activate=1"));
}

// The layer's state reads as the main thread would read it behind the work queued before the
// request: a close handed over just before is seen.
TEST_F(ApiRoutes, LayerStateReadsBehindWorkQueuedForTheMainThread) {
  layer->open = true;
  MainQueue::async([this] { layer->close(false); });
  test::LoopbackClient client(settings().PORT);
  client.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(settings().PORT) +
              "\r\nX-Qivdra: 1\r\n\r\n");
  // Read through offMain, because the state waits behind the main queue and a blocking read on
  // this thread would hold up the work it waits for.
  EXPECT_THAT(offMain([&] { return client.readAll().bytes; }), ::testing::EndsWith(R"({"ok":true,"open":false})"));
}

TEST_F(ApiRoutes, NudgeThatCannotBeSavedSaysSo) {
  EXPECT_EQ(answer(request("POST", "/api/overlay/nudge", R"({"x":2,"y":-1})")).second, Json({{"ok", true}}));
  // The defaults file's place is taken by a folder, so it cannot be written.
  auto file = userDefaults().file();
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  EXPECT_EQ(answer(request("POST", "/api/overlay/nudge", R"({"x":3})")).second,
            Json({{"ok", false}, {"msg", "The nudge could not be saved."}}));
  EXPECT_THAT(logged(), ::testing::Contains("The nudge could not be saved."));
}

TEST_F(ApiRoutes, CommandsReachTheOpenLayer) {
  layer->open = true;
  struct Case {
    std::optional<std::string> page;
    Json expected;
  } cases[] = {
      {std::nullopt, {{"ok", true}, {"handled", false}, {"msg", "The drawing layer did not answer."}}},
      {R"({"ok":false,"handled":true,"n":2})", {{"ok", true}, {"handled", true}, {"n", 2}}},
      {"[1,2]", {{"ok", true}, {"handled", false}, {"msg", "[1,2]"}}},
      {"plain", {{"ok", true}, {"handled", false}, {"msg", "plain"}}},
  };
  for (const auto& c : cases) {
    // With no reply the answer carries a fixed message. An object is merged in with ok forced to
    // true, so handled and n survive from the second case. Anything else, even valid JSON such as
    // [1,2], becomes msg as raw text.
    layer->answerCommands(c.page);
    EXPECT_EQ(answer(request("POST", "/api/cmd", R"({"op":"undo","b":[1]})")).second, c.expected);
  }
  // The command is forwarded with op still before b, so its keys are not sorted on the way.
  EXPECT_EQ(layer->calls().front(), R"(command {"op":"undo","b":[1]} timeout=3)");
}

}  // namespace
}  // namespace vd::companion
