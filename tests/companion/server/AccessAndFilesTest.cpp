/*
 * Tests the local web server's decisions without opening a connection: whether a request is
 * refused, which thread answers it, which page file it gets and how the answer is written. The
 * access and routing tests call static Server functions with hand-made requests. The file tests
 * build a temporary folder of pages, links and odd entries, ask Server::file for paths in it and
 * compare code, type and content.
 */
#include "common/MainQueue.h"
#include "companion/server/Server.h"
#include "tests/support/HttpText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vd::companion {
namespace {

namespace fs = std::filesystem;

using Headers = std::map<std::string, std::string>;

Request request(std::string method, std::string path, Headers headers) {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.headers = std::move(headers);
  return r;
}

// The checks run in order and the first failure names the answer: host, then method for pages,
// then origin for /api/ paths, then the marker header. Host and origin must carry the server's own
// port, and their letter case does not matter.
TEST(AccessRule, Table) {
  const std::string host = "127.0.0.1:3920";
  struct Case {
    const char* name;
    Request request;
    int refusedWith;  // 0: passes
    const char* msg = "";
  };
  // The slide picture may come without the marker, because an image element cannot send extra
  // headers. A sec-fetch-site of same-origin or a referer from the server's own pages serves
  // instead. When sec-fetch-site is there and says otherwise, the referer does not help. The
  // referer's port must match whole: 39201 begins with 3920 and is still refused.
  const Case cases[] = {
      {"page", request("GET", "/pane.html", {{"host", host}}), 0},
      {"localhost in capitals", request("GET", "/pane.html", {{"host", "LOCALHOST:3920"}}), 0},
      {"no host, page", request("GET", "/pane.html", {}), 403, "Forbidden (host)."},
      {"default port is not ours", request("GET", "/pane.html", {{"host", "127.0.0.1:3911"}}), 403, "Forbidden (host)."},
      {"host without port", request("GET", "/pane.html", {{"host", "localhost"}}), 403, "Forbidden (host)."},
      {"foreign host", request("GET", "/api/read", {{"host", "evil.example:3920"}, {"x-qivdra", "1"}}), 403, "Forbidden (host)."},
      {"post to a page", request("POST", "/pane.html", {{"host", host}}), 405, "Method not allowed."},
      {"head of a page", request("HEAD", "/pane.html", {{"host", host}}), 405, "Method not allowed."},
      {"api with marker", request("POST", "/api/insert", {{"host", host}, {"x-qivdra", "1"}}), 0},
      {"api, own origin", request("POST", "/api/insert", {{"host", host}, {"x-qivdra", "1"}, {"origin", "http://LOCALHOST:3920"}}), 0},
      {"api, foreign origin", request("POST", "/api/insert", {{"host", host}, {"x-qivdra", "1"}, {"origin", "https://evil.example"}}), 403, "Forbidden (origin)."},
      {"api, origin of another port", request("GET", "/api/read", {{"host", host}, {"x-qivdra", "1"}, {"origin", "http://127.0.0.1:3911"}}), 403, "Forbidden (origin)."},
      {"api, null origin", request("GET", "/api/read", {{"host", host}, {"x-qivdra", "1"}, {"origin", "null"}}), 403, "Forbidden (origin)."},
      {"api without marker", request("GET", "/api/read", {{"host", host}}), 403, "Forbidden."},
      {"api, wrong marker", request("GET", "/api/read", {{"host", host}, {"x-qivdra", "2"}}), 403, "Forbidden."},
      {"api, marker with more", request("GET", "/api/read", {{"host", host}, {"x-qivdra", "11"}}), 403, "Forbidden."},
      {"the prefix is /api/ exactly", request("GET", "/api", {{"host", host}}), 0},
      {"slide picture, same origin", request("GET", "/api/slide.png", {{"host", host}, {"sec-fetch-site", "Same-Origin"}}), 0},
      {"slide picture, same site", request("GET", "/api/slide.png", {{"host", host}, {"sec-fetch-site", "same-site"}, {"referer", "http://127.0.0.1:3920/pane.html"}}), 403, "Forbidden."},
      {"slide picture, same site with marker", request("GET", "/api/slide.png", {{"host", host}, {"sec-fetch-site", "same-site"}, {"x-qivdra", "1"}}), 0},
      {"slide picture, own referer", request("GET", "/api/slide.png", {{"host", host}, {"referer", "http://localhost:3920/overlay.html?x=1"}}), 0},
      {"slide picture, referer of a longer port", request("GET", "/api/slide.png", {{"host", host}, {"referer", "http://127.0.0.1:39201/"}}), 403, "Forbidden."},
      {"slide picture, foreign referer", request("GET", "/api/slide.png", {{"host", host}, {"referer", "http://evil.example/"}}), 403, "Forbidden."},
      {"slide picture, nothing", request("GET", "/api/slide.png", {{"host", host}}), 403, "Forbidden."},
      {"slide picture posted", request("POST", "/api/slide.png", {{"host", host}, {"sec-fetch-site", "same-origin"}}), 403, "Forbidden."},
      {"slide picture, foreign origin", request("GET", "/api/slide.png", {{"host", host}, {"sec-fetch-site", "same-origin"}, {"origin", "http://evil.example"}}), 403, "Forbidden (origin)."},
  };
  for (const auto& c : cases) {
    auto refused = Server::refusal(c.request, 3920);
    if (c.refusedWith == 0) {
      EXPECT_FALSE(refused) << c.name;
      continue;
    }
    ASSERT_TRUE(refused) << c.name;
    EXPECT_EQ(refused->code, c.refusedWith) << c.name;
    EXPECT_EQ(refused->type, "application/json; charset=utf-8") << c.name;
    // Comparing parsed values keeps the test independent of the order in which the keys are
    // written.
    EXPECT_EQ(parseJson(refused->body), Json({{"ok", false}, {"msg", c.msg}})) << c.name;
  }
}

// Answers given on the network thread must never wait: a route that asks PowerPoint, the main
// thread or the drawing layer would hold up every connection. One that only reads the main
// thread's state is made there while it has work queued, and one that may block goes to the
// pool.
TEST(AnsweredOn, NetworkOnlyWhereNothingWaits) {
  using On = Server::AnsweredOn;
  // The queue runs work only when told to, so the test decides when the main thread has something
  // waiting.
  auto mainQueue = std::make_shared<ManualMainQueue>(std::make_shared<ManualClock>());
  MainQueue::install(mainQueue);
  struct Case { const char* method; const char* path; On on; };
  const Case cases[] = {
      {"GET", "/pane.html", On::network},     {"GET", "/api/ping", On::network},
      {"GET", "/api/pending", On::network},   {"GET", "/api/slide.png", On::network},
      {"POST", "/pane.html", On::network},    // refused at once
      {"GET", "/api/state", On::network},     {"GET", "/api/read", On::pool},
      {"GET", "/api/theme", On::pool},        {"GET", "/api/slide", On::pool},
      {"POST", "/api/insert", On::pool},      {"POST", "/api/ping", On::pool},
      {"POST", "/api/cmd", On::pool},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Server::answeredOn(request(c.method, c.path, {})), c.on) << c.method << " " << c.path;
  // One queued job, even an empty one, moves /api/state to the main thread, so that it reports the
  // state after that job. Once the queue is drained, the network thread may answer again.
  MainQueue::async([] {});
  EXPECT_EQ(Server::answeredOn(request("GET", "/api/state", {})), On::main);
  mainQueue->runPending();
  EXPECT_EQ(Server::answeredOn(request("GET", "/api/state", {})), On::network);
}

// Builds a page folder with a neighbour outside it, so that a path leading out would reach a real
// file and not just fail for lack of one.
class PageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a string
    // literal.
    char tmpl[] = "/tmp/vd-web-XXXXXX";
    root_ = mkdtemp(tmpl);
    web_ = root_ / "web";
    fs::create_directories(web_ / "sub");
    // A folder with a page's ending shows that the ending alone is not enough to be served.
    fs::create_directories(web_ / "folder.html");
    write(web_ / "pane.html", "<p>pane</p>");
    write(web_ / "sub" / "app.js", "go()");
    write(web_ / "Style.CSS", "p{}");
    write(web_ / "notes.txt", "text");
    write(web_ / "noext", "x");
    write(web_ / ".hidden.html", "secret");
    write(root_ / "outside.html", "outside");
    // One link leads out of the folder and one stays inside; only the second may be followed. The
    // two directory links below make the same pair for folders.
    fs::create_symlink(root_ / "outside.html", web_ / "out.html");
    fs::create_symlink(web_ / "pane.html", web_ / "in.html");
    fs::create_directory_symlink(web_ / "sub", web_ / "alias");
    fs::create_directories(root_ / "elsewhere");
    write(root_ / "elsewhere" / "x.html", "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", web_ / "away");
    ASSERT_EQ(mkfifo((web_ / "pipe.html").c_str(), 0600), 0);
    // States a terabyte it does not hold: it is sent from its descriptor, never read whole.
    write(web_ / "sparse.html", "");
    // The cast comes before the shift because 1 << 40 does not fit in an int. The file is all
    // hole, so it takes up almost no disk space.
    ASSERT_EQ(::truncate((web_ / "sparse.html").c_str(), off_t(1) << 40), 0);
  }
  void TearDown() override { fs::remove_all(root_); }
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

  fs::path root_, web_;
};

// A path is served only if it leads to a regular file inside the folder with a known page ending,
// in any letter case. Repeated slashes are harmless, but a path with ".." is turned down even
// where it would end inside, as /sub/../pane.html does. Each refusal gives the same plain 404, so
// the answer does not tell why.
TEST_F(PageFiles, Table) {
  struct Case {
    std::string path;
    int code;
    std::string type = "text/plain; charset=utf-8";
    std::string body = "Not found";
  };
  // The last path is built with its length, 10 + 1 + 5 = 16, because a plain C string would stop
  // at the null byte and become /pane.html, which is served.
  const Case cases[] = {
      {"/pane.html", 200, "text/html; charset=utf-8", "<p>pane</p>"},
      {"//sub///app.js", 200, "text/javascript; charset=utf-8", "go()"},
      {"/Style.CSS", 200, "text/css; charset=utf-8", "p{}"},
      {"/in.html", 200, "text/html; charset=utf-8", "<p>pane</p>"},
      {"/alias/app.js", 200, "text/javascript; charset=utf-8", "go()"},
      {"/", 404},
      {"", 404},
      {"/a/../pane.html", 404},
      {"/sub/../pane.html", 404},
      {"/.hidden.html", 404},
      {"/notes.txt", 404},
      {"/noext", 404},
      {"/missing.html", 404},
      {"/out.html", 404},          // a link out of the folder
      {"/away/x.html", 404},
      {"/pane.html/x.html", 404},
      {"/pipe.html", 404},         // not a regular file: reading it would block
      {"/folder.html", 404},
      {"/sub\\app.js", 404},
      {std::string("/pane.html\0.html", 16), 404},
  };
  for (const auto& c : cases) {
    Server::Reply r = Server::file(web_, c.path);
    EXPECT_EQ(r.code, c.code) << c.path;
    EXPECT_EQ(r.type, c.type) << c.path;
    // A served page carries an open file and a refusal carries a body, so the text is taken from
    // whichever is there.
    EXPECT_EQ(r.file ? test::fileText(*r.file) : r.body, c.body) << c.path;
  }
  Server::Reply sparse = Server::file(web_, "/sparse.html");
  ASSERT_TRUE(sparse.file);
  // The size comes from the open file and goes into the header in full: 2 to the 40th is
  // 1099511627776, far beyond 32 bits.
  EXPECT_EQ(sparse.file->size(), uint64_t(1) << 40);
  EXPECT_NE(Server::head(sparse).find("\r\nContent-Length: 1099511627776\r\n"), std::string::npos);
}

// Keys are written in sorted order and slashes are not escaped. An answer that is not an object
// keeps its code but gets a fixed error body, so the page always receives an object with "ok" in
// it.
TEST(ServerAnswers, JsonAndOk) {
  EXPECT_EQ(Server::json(404, {{"ok", false}, {"msg", "a/b"}}).body, R"({"msg":"a/b","ok":false})");
  Server::Reply notObject = Server::json(400, Json::array({1}));
  EXPECT_EQ(notObject.code, 400);
  EXPECT_EQ(notObject.type, "application/json; charset=utf-8");
  EXPECT_EQ(notObject.body, R"({"ok":false,"msg":"Internal error: the answer could not be written."})");
  // The helper sets "ok" to true itself, over a false passed in by the caller, and leaves the
  // other fields alone.
  Server::Reply ok = Server::ok({{"ok", false}, {"n", 1}});
  EXPECT_EQ(ok.code, 200);
  EXPECT_EQ(parseJson(ok.body), Json({{"ok", true}, {"n", 1}}));
}

}  // namespace
}  // namespace vd::companion
