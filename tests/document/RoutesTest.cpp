/*
 * Sends request text through the server's framing and routing inside the test process, with no
 * socket, and parses the bytes of the answer. The file dialogs are those of a headless UI, and the
 * main thread is a queue the tests run by hand. Hence the usual order: set the panel's next
 * answer, post the request, run the queue, then fetch the ticket's result. The clock is turned by
 * hand too, so the time of the last activity can be compared exactly.
 */
#include "common/Base64.h"
#include "common/Files.h"
#include "common/MainQueue.h"
#include "common/Text.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "document/server/Server.h"
#include "platform/ui/HeadlessUI.h"
#include "tests/support/DocumentFixture.h"
#include "tests/support/HttpText.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vd::files {
namespace {

namespace fs = std::filesystem;

// The "4000" given to the base is the port the server takes for its own; kHost and the origins in
// the cases have to agree with it.
class Routes : public test::DocumentFixture {
 protected:
  Routes() : DocumentFixture("test.routes", "4000") {}
  test::HttpResponse ask(const std::string& method, const std::string& target, const std::string& headers,
                         const std::string& body = "") {
    // Content-Length is added from the real body, so framing finds a complete request even when
    // the body is empty.
    auto request = Server::Request::frame(method + " " + target + " HTTP/1.1\r\n" + headers +
                                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return *test::parseResponse(test::wireText(Server::answer(*request)));
  }
  Json askJson(const std::string& method, const std::string& target, const std::string& body = "") {
    return *parseJson(ask(method, target, kHost, body).body);
  }
  static constexpr const char* kHost = "Host: 127.0.0.1:4000\r\n";
  test::TempHome home_;
};

TEST_F(Routes, HostOriginAndPreflight) {
  struct Case { std::string method, target, headers; int status; bool cors; };
  const Case cases[] = {
      {"GET", "/ping", kHost, 200, false},
      {"GET", "/ping", "Host: LOCALHOST:4000\r\n", 200, false},
      {"GET", "/ping", "", 403, false},
      {"GET", "/ping", "Host: 127.0.0.1:3912\r\n", 403, false},
      {"GET", "/ping", "Host: rebound.example:4000\r\n", 403, false},
      {"GET", "/ping", std::string(kHost) + "Origin: http://localhost:3911\r\n", 200, true},
      {"GET", "/ping", std::string(kHost) + "Origin: http://evil.example\r\n", 403, false},
      {"GET", "/web/doc.html", std::string(kHost) + "Origin: http://evil.example\r\n", 403, false},
      {"OPTIONS", "/anything", std::string(kHost) + "Origin: http://127.0.0.1:4000\r\n", 204, true},
      {"OPTIONS", "/anything", kHost, 204, false},
      {"OPTIONS", "/anything", std::string(kHost) + "Origin: http://evil.example\r\n", 403, false},
      {"OPTIONS", "/anything", "Host: rebound.example:4000\r\nOrigin: http://127.0.0.1:4000\r\n", 403, false},
  };
  for (const auto& c : cases) {
    auto r = ask(c.method, c.target, c.headers);
    std::string what = c.method + " " + c.target + " " + c.headers;
    EXPECT_EQ(r.status, c.status) << what;
    // count() gives 0 or 1, so a header that appears without being expected fails as well.
    EXPECT_EQ(r.headers.count("access-control-allow-origin"), c.cors ? 1u : 0u) << what;
    if (c.status == 403) {
      EXPECT_EQ(r.body, R"({"msg":"not allowed","ok":false})") << what;
    } else if (c.status == 204) {
      EXPECT_EQ(r.body, "") << what;
    }
  }
}

// Answers given on the network thread must never wait: a route that asks the main thread or
// another program would hold up every connection.
TEST(NetworkThreadAnswers, OnlyWhereNothingWaits) {
  struct Case { const char* method; const char* path; bool atOnce; };
  // A preflight for /shape is answered at once because the route itself does not run, while the
  // POST has to wait. Under /web/ only reading is immediate.
  const Case cases[] = {
      {"GET", "/web/doc.html", true}, {"GET", "/ping", true},       {"OPTIONS", "/shape", true},
      {"GET", "/recent", false},      {"POST", "/shape", false},    {"POST", "/openrecent", false},
      {"GET", "/api/ping", false},    {"POST", "/web/doc.html", false}, {"GET", "/font/Sans", false},
  };
  for (const auto& c : cases) {
    Server::Request request;
    request.method = c.method;
    request.path = c.path;
    EXPECT_EQ(Server::immediate(request), c.atOnce) << c.method << " " << c.path;
  }
}

TEST_F(Routes, OnlyAllowedRequestsCountAsActivity) {
  auto before = Dialogs::shared().lastUse();
  // Without this step a wrongly noted use would carry the same time as before and go unseen.
  clock_->advance(std::chrono::seconds(5));
  ask("GET", "/ping", std::string(kHost) + "Origin: http://evil.example\r\n");
  ask("OPTIONS", "/ping", kHost);
  EXPECT_EQ(Dialogs::shared().lastUse(), before);
  // An unknown path counts as activity once host and origin are accepted; being allowed matters,
  // not being found.
  ask("GET", "/nothing", kHost);
  EXPECT_EQ(Dialogs::shared().lastUse(), clock_->now());
}

TEST_F(Routes, UnknownRequestsNameTheirPath) {
  // A known path with the wrong method is treated like an unknown path, and methods are
  // case-sensitive: "get" does not reach /ping.
  const std::pair<const char*, const char*> cases[] = {
      {"GET", "/new"}, {"POST", "/ping"}, {"GET", "/save"}, {"get", "/ping"},
      {"GET", "/testdocs"}, {"GET", "/api/ping"}, {"POST", "/api/insert"}, {"GET", "/result/x"},
  };
  for (const auto& [method, path] : cases)
    EXPECT_EQ(askJson(method, path), Json({{"ok", false}, {"msg", std::string("unknown request ") + path}})) << method;
  EXPECT_EQ(askJson("GET", "/ping?x=1"), Json({{"ok", true}, {"version", "1.0"}}));
}

TEST_F(Routes, SaveCleansNameExtensionAndData) {
  auto save = [&](const Json& body) { return askJson("POST", "/save", body.dump()); };
  Json nothing = {{"ok", false}, {"msg", "Nothing to save."}};
  // The entire answer is compared, so a refused save must not hand out a ticket either.
  EXPECT_EQ(save({{"ext", ". ,;"}, {"data", ""}}), nothing);
  EXPECT_EQ(save({{"data", "***"}}), nothing);

  // No value stands for a cancelled panel. It is set before the queue runs, because the panel
  // opens and is answered during that run.
  ui_->answerNextPanel(std::nullopt);
  Json answer = save({{"name", "a/b"}, {"ext", " S.V G "}, {"data", base64Encode("<svg/>")}});
  ASSERT_EQ(answer["ok"], true);
  main_->runPending();
  ASSERT_EQ(ui_->savePanels().size(), 1u);
  // The slash would make a folder of "a", so it becomes a dash. In the extension " S.V G " blanks
  // and dots drop out and the letters turn small, which gives "svg".
  EXPECT_EQ(ui_->savePanels()[0].name, "a-b");
  EXPECT_EQ(ui_->savePanels()[0].extension, "svg");
  EXPECT_EQ(askJson("GET", "/result?t=" + answer["ticket"].get<std::string>()), Dialogs::cancelled());

  // Defaults: "Drawing", "svg", and no data makes an empty file.
  fs::path out = home_.path() / "out";
  fs::create_directories(out);
  ui_->answerNextPanel(out / "Drawing.svg");
  answer = save(Json::object());
  main_->runPending();
  EXPECT_EQ(ui_->savePanels()[1].name, "Drawing");
  Json result = askJson("GET", "/result?t=" + answer["ticket"].get<std::string>());
  EXPECT_EQ(result["path"], (out / "Drawing.svg").string());
  EXPECT_EQ(readFile(out / "Drawing.svg"), "");

  // The data reads alike written plainly (read where it lies in the body) or with escapes.
  for (const char* body : {R"({"data":"//7/","name":"plain.bin","ext":"bin"})",
                           R"({"name":"escaped.bin","data":"\/\/7\/","ext":"bin"})"}) {
    // The name is read from the same body the server gets, so the panel's answer always fits the
    // case. Both data texts mean "//7/", the base64 form of FF FE FF.
    const std::string name = jsonString(*parseJsonObject(body), "name").value();
    ui_->answerNextPanel(out / name);
    askJson("POST", "/save", body);
    main_->runPending();
    EXPECT_EQ(readFile(out / name), "\xff\xfe\xff") << body;
  }
}

// A save's result names its file so that the page's next save finds it again, whatever bytes
// the name holds: a file written before in this run needs no panel.
TEST_F(Routes, ASavedFileWhoseNameIsNotUTF8IsSavedAgainWithoutAPanel) {
  // Folder and file each hold a byte that UTF-8 forbids, so the complete path has to survive, not
  // only the last name.
  fs::path out = home_.path() / "out\xFF";
  fs::create_directories(out);
  const fs::path file = out / "bad\xFE.svg";
  ui_->answerNextPanel(file);
  Json answer = askJson("POST", "/save", Json({{"data", base64Encode("<svg/>")}}).dump());
  main_->runPending();
  Json saved = askJson("GET", "/result?t=" + answer["ticket"].get<std::string>());
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  EXPECT_EQ(saved["path"], validUTF8(file.string()));
  EXPECT_EQ(base64Decode(saved.value("pathB64", "")), file.string());

  // The record goes back as the page would send it, with the coded path still inside and only the
  // data replaced.
  saved["data"] = base64Encode("<svg>2</svg>");
  answer = askJson("POST", "/save", saved.dump());
  Json again;
  // The main queue is not run for this save, so its result is polled until it is done.
  ASSERT_TRUE(test::eventually([&] {
    again = askJson("GET", "/result?t=" + answer["ticket"].get<std::string>());
    return again["done"] == true;
  }));
  EXPECT_EQ(again["pathB64"], saved["pathB64"]) << again.dump();
  EXPECT_EQ(readFile(file), "<svg>2</svg>");
  // Still the one panel of the first save.
  EXPECT_EQ(ui_->savePanels().size(), 1u);
}

TEST_F(Routes, OpenAnswersATicketAndReadsTheKinds) {
  struct Case { std::string body; std::vector<std::string> offered; std::string message; };
  // One entry that is not a string voids the list and the full set is offered, whereas a string
  // that is no plain extension is just left out. A body that is not JSON acts like an empty one.
  const Case cases[] = {
      {R"({"kinds":["svg","pdf"],"prompt":"Pick"})", {"svg", "pdf"}, "Pick"},
      {R"({"kinds":["svg",3]})", Dialogs::KINDS(), "Open a drawing in Velk Dravo"},
      {R"({"kinds":["svg","","a/b","tar.gz"]})", {"svg"}, "Open a drawing in Velk Dravo"},
      {R"(not json)", Dialogs::KINDS(), "Open a drawing in Velk Dravo"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Json answer = askJson("POST", "/open", cases[i].body);
    ASSERT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["ticket"].get<std::string>().size(), 36u);
    main_->runPending();
    // Each request opens exactly one panel; the fatal check also guards the index used below.
    ASSERT_EQ(ui_->openPanels().size(), i + 1);
    EXPECT_EQ(ui_->openPanels()[i].extensions, cases[i].offered) << cases[i].body;
    EXPECT_EQ(ui_->openPanels()[i].message, cases[i].message) << cases[i].body;
    EXPECT_EQ(askJson("GET", "/result?t=" + answer["ticket"].get<std::string>()), Dialogs::cancelled());
  }
  EXPECT_EQ(askJson("GET", "/result")["msg"], "The file dialog was closed before it answered - please try again.");
}

}  // namespace
}  // namespace vd::files
