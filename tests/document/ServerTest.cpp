/*
 * Checks the layers beneath the routes: bytes becoming a Request, answers becoming bytes, files
 * served from the web folder, and a listener whose port is taken. Request::frame reads a text in
 * one go, while Request::Reader gets it in pieces, reports a state after each and yields the
 * request through take() once it is ready. Settings and main queue are shared by the whole
 * process, so tests that replace them restore or remove them at the end. Only the Listener test
 * opens real sockets.
 */
#include "common/Files.h"
#include "common/MainQueue.h"
#include "common/Paths.h"
#include "document/base/Settings.h"
#include "document/server/Limits.h"
#include "document/server/Server.h"
#include "document/server/StaticWeb.h"
#include "tests/support/HttpText.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using Request = Server::Request;

// No value means that the text is not a whole request yet, not that it is wrong.
std::optional<Request> frame(const std::string& text) { return Request::frame(text); }

TEST(RequestFraming, IncompleteRequestsWait) {
  // A request line of fewer than two words is never refused by framing; it simply stays
  // incomplete, and the reader's limit ends such a connection.
  const char* waiting[] = {
      "GET /ping HTTP/1.1\r\nHost: a\r\n",                          // head not ended
      "PING\r\n\r\n",                                               // one word only
      "  GET  \r\nHost: a\r\n\r\n",                                 // one word among blanks
      "POST /save HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc",        // body short
  };
  for (const char* text : waiting) EXPECT_FALSE(frame(text)) << text;
}

TEST(RequestFraming, LineHeadersAndBody) {
  // Repeated blanks in the request line collapse, and of a repeated header or query name the last
  // value stays. Escapes are decoded, but "+" remains a plus. A blank before the colon belongs to
  // the header's name, so "host " is found and "host" is not. The body ends after 5 bytes,
  // whatever follows.
  auto r = frame("get  /a%20b?x=1&y&x=2&p=a+b%21  HTTP/1.1\r\n"
                 "Host :  127.0.0.1:3912 \t\r\n"
                 "X-Twice: one\r\nx-twice: two\r\n"
                 "no colon here\r\n"
                 "Content-Length: 5\r\n\r\nhello world");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->method, "get");
  EXPECT_EQ(r->path, "/a b");
  EXPECT_EQ(r->query, (std::map<std::string, std::string>{{"x", "2"}, {"y", ""}, {"p", "a+b!"}}));
  EXPECT_EQ(r->header("host "), "127.0.0.1:3912");
  EXPECT_EQ(r->header("host"), std::nullopt);
  EXPECT_EQ(r->header("x-twice"), "two");
  EXPECT_EQ(r->body, "hello");
}

TEST(RequestFraming, ContentLengthRules) {
  struct Case { const char* length; const char* body; };
  // Six bytes follow each head. "+3" takes three of them; a negative, fractional or non-numeric
  // length counts as 0, just like a missing one, for which the null pointer stands.
  const Case cases[] = {{nullptr, ""}, {"-5", ""}, {"abc", ""}, {"+3", "abc"}, {"0", ""}, {"1.5", ""}};
  for (const auto& c : cases) {
    std::string head = "POST /x HTTP/1.1\r\n";
    if (c.length) head += std::string("Content-Length: ") + c.length + "\r\n";
    auto r = frame(head + "\r\nabcdef");
    ASSERT_TRUE(r) << (c.length ? c.length : "(none)");
    EXPECT_EQ(r->body, c.body) << (c.length ? c.length : "(none)");
  }
}

TEST(RequestFraming, Targets) {
  struct Case { std::string target; std::string path; std::map<std::string, std::string> query; };
  // An absolute URL is reduced to path and query, and a fragment is dropped. %00 becomes a real
  // zero byte, hence the explicit length of 13. %FF decodes to a byte that is not UTF-8, and that
  // makes the whole target count as "/".
  const Case cases[] = {
      {"/result?t=AB", "/result", {{"t", "AB"}}},
      {"http://127.0.0.1:3912/ping?x=1", "/ping", {{"x", "1"}}},
      {"/doc#frag", "/doc", {}},
      {"/ok?", "/ok", {}},
      {"/web/a%00b.html", std::string("/web/a\0b.html", 13), {}},
      {"/ok?x=%2&y=%41", "/ok", {{"x", "%2"}, {"y", "A"}}},  // a broken escape stays as written
      // Not URL references, or a path that does not decode: "/" and no query.
      {"/bad%zz?x=1", "/", {}},
      {"/bad%FF?x=1", "/", {}},
      {"/caf\xC3\xA9?x=1", "/", {}},
      {"/a\x01b?x=1", "/", {}},
  };
  for (const auto& c : cases) {
    auto r = frame("GET " + c.target + " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(r) << c.target;
    EXPECT_EQ(r->path, c.path) << c.target;
    EXPECT_EQ(r->query, c.query) << c.target;
  }
}

TEST(RequestFraming, BodyAsJsonObject) {
  auto body = [](const std::string& text) {
    return frame("POST /x HTTP/1.1\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text)->json();
  };
  EXPECT_EQ(body(R"({"a":1})"), Json({{"a", 1}}));
  // Whatever is not an object reads as an empty one, so routes can look up keys without checking
  // first.
  for (const char* other : {"", "[1,2]", "\"text\"", "{broken"}) EXPECT_EQ(body(other), Json::object()) << other;
}

// The settings are global, so the ones found at the start are kept and put back for the tests that
// follow.
class WithSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings();
    setSettings(Settings::make("com.orsolan.velkdravo.files", "1.0", {}, {}));
  }
  void TearDown() override { setSettings(saved_); }
  Settings saved_;
};

using ReplyBytes = WithSettings;

TEST_F(ReplyBytes, WithAndWithoutAllowedOrigin) {
  // An allowed origin brings the whole group of Access-Control lines and a Vary line, which tells
  // caches that the answer depends on the origin.
  EXPECT_EQ(Server::reply(200, {{"ok", true}}, "http://localhost:3911"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
            "Cache-Control: no-store\r\nAccess-Control-Allow-Origin: http://localhost:3911\r\n"
            "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
            "Access-Control-Allow-Headers: Content-Type\r\nVary: Origin\r\n"
            "Connection: close\r\n\r\n{\"ok\":true}");
  // Here those lines are absent altogether, Vary included.
  EXPECT_EQ(Server::reply(403, {{"ok", false}}, "http://evil.example"),
            "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n{\"ok\":false}");
  // A 204 must not have a body, so the JSON passed in is dropped and the length is 0.
  EXPECT_EQ(Server::reply(204, {{"ok", true}}, std::nullopt),
            "HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
}

class StaticFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The web folder lies several levels below the root, which leaves room for files that exist
    // but are outside it.
    web_ = root_ / "share" / "velkdravo" / "document" / "web";
    fs::create_directories(web_ / "sub");
    writeFileAtomically(web_ / "doc.html", "<html>");
    writeFileAtomically(web_ / "Style.CSS", "a{}");
    writeFileAtomically(web_ / "data.bin", "01");
    writeFileAtomically(web_ / ".hidden", "h");
    writeFileAtomically(web_ / "sub" / "a.html", "s");
    writeFileAtomically(root_ / "secret.txt", "s");
    // Links inside the folder: one to a page beside it, one out of the folder, one to a large
    // file outside (sparse, so it costs no disk).
    fs::create_symlink(web_ / "doc.html", web_ / "alias.html");
    fs::create_symlink(root_ / "secret.txt", web_ / "out.txt");
    fs::create_symlink(root_, web_ / "up");
    writeFileAtomically(root_ / "huge.js", "");
    // 10 << 30 bytes are 10 GiB; reading such a file into memory would show at once.
    fs::resize_file(root_ / "huge.js", (uint64_t(10) << 30));
    fs::create_symlink(root_ / "huge.js", web_ / "huge-link.js");
    writeFileAtomically(web_ / "big.js", "");
    fs::resize_file(web_ / "big.js", uint64_t(10) << 30);
  }
  test::TempFolder temp_;
  const fs::path& root_ = temp_.path();
  fs::path web_;
};

TEST_F(StaticFiles, ServesOnlyFilesDirectlyInTheFolder) {
  // The default body fits the refusals, so only the served files spell theirs out.
  struct Case { std::string path; int status; const char* type; std::string body = "not found"; };
  // The file's extension is matched without regard to case. "%2F" is not decoded again here,
  // because request paths arrive decoded. The length of 18 keeps the zero byte inside the string;
  // cut off there, the name would be that of an existing page. A link is followed only if its
  // target lies directly in the folder as well.
  const Case cases[] = {
      {"/web/doc.html", 200, "text/html; charset=utf-8", "<html>"},
      {"/web/Style.CSS", 200, "text/css; charset=utf-8", "a{}"},
      {"/web/data.bin", 200, "application/octet-stream", "01"},
      {"/web/", 404, "text/plain"},
      {"/web/.hidden", 404, "text/plain"},
      {"/web/sub/a.html", 404, "text/plain"},
      {"/web/..", 404, "text/plain"},
      {"/web/..%2Fsecret.txt", 404, "text/plain"},
      {"/web/missing.html", 404, "text/plain"},
      {std::string("/web/doc.html\0.png", 18), 404, "text/plain"},
      {"/web/alias.html", 200, "text/html; charset=utf-8", "<html>"},
      {"/web/out.txt", 404, "text/plain"},
      {"/web/up", 404, "text/plain"},
      {"/web/huge-link.js", 404, "text/plain"},
  };
  for (const auto& c : cases) {
    auto answer = test::parseResponse(test::wireText(StaticWeb::serve(web_, c.path)));
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
    EXPECT_EQ(answer->headers["content-type"], c.type) << c.path;
    EXPECT_EQ(answer->body, c.body) << c.path;
  }
  // Without a web folder each page is simply not found.
  EXPECT_EQ(test::parseResponse(test::wireText(StaticWeb::serve(std::nullopt, "/web/doc.html")))->body, "not found");
  // A large file directly in the folder is served from its descriptor, announced at its size.
  WireAnswer big = StaticWeb::serve(web_, "/web/big.js");
  ASSERT_TRUE(big.file);
  // The answer holds the open file and its size beside the head, so the content itself is not
  // loaded.
  EXPECT_EQ(big.file->size(), uint64_t(10) << 30);
  EXPECT_EQ(test::parseResponse(big.head)->headers["content-length"], "10737418240");
}

TEST_F(StaticFiles, FindsTheFolderInTheResourcesBesideThePrograms) {
  // The program file need not exist; only its path matters. From bin the search goes to the share
  // folder next to it.
  fs::path program = root_ / "bin" / "prog";
  EXPECT_EQ(StaticWeb::find(program), web_);
  EXPECT_EQ(StaticWeb::find(root_ / "elsewhere" / "bin" / "prog"), std::nullopt);
  fs::remove(web_ / "doc.html");  // a web folder without the page does not count
  EXPECT_EQ(StaticWeb::find(program), std::nullopt);
}

TEST(RawAnswers, ReasonsAndHeaders) {
  EXPECT_EQ(StaticWeb::raw(404, "text/plain", "not found"),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
            "Cache-Control: no-cache\r\nConnection: close\r\n\r\nnot found");
  // This function writes "Error" for a 403, where Server::reply writes "Forbidden". The 22
  // characters reach just into the next header.
  EXPECT_EQ(test::parseResponse(StaticWeb::raw(403, "application/json", "{}"))->raw.substr(0, 22),
            "HTTP/1.1 403 Error\r\nCo");
}

// Feeds `bytes` in pieces of `piece` bytes; the state after each piece.
std::vector<Request::Reader::State> feedInPieces(Request::Reader& reader, std::string_view bytes, size_t piece) {
  // Feeding goes on after the request is ready, so the states also show whether later bytes
  // disturb it.
  std::vector<Request::Reader::State> states;
  for (size_t at = 0; at < bytes.size(); at += piece) states.push_back(reader.feed(bytes.substr(at, piece)));
  return states;
}

TEST(RequestReader, AnswersOnlyOnceTheLastBodyByteArrives) {
  const std::string request = "POST /save HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody";
  // The sizes put the cuts in different places, among them inside the blank line that ends the
  // head.
  for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), request.size()}) {
    Request::Reader reader;
    auto states = feedInPieces(reader, request + "extra", piece);
    // The request is 46 bytes long. In pieces of 7 the last body byte has index 45, and 45 / 7
    // gives piece 6, the first that may report ready.
    size_t last = (request.size() - 1) / piece;  // the piece that holds the last body byte
    for (size_t i = 0; i < states.size(); ++i)
      EXPECT_EQ(states[i], i < last ? Request::Reader::State::waiting : Request::Reader::State::ready)
          << "pieces of " << piece << ", piece " << i;
    Request r = reader.take();
    EXPECT_EQ(r.path, "/save");
    EXPECT_EQ(r.body, "body") << "pieces of " << piece;
  }
}

TEST(RequestReader, MoreThanTheLimitWithoutARequestEndsIt) {
  struct Case { const char* name; std::string bytes; };
  const Case cases[] = {
      {"body longer than the limit", "POST /x HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + std::string(1200, 'a')},
      {"head longer than the limit", "GET /x HTTP/1.1\r\nX: " + std::string(1200, 'a')},
      {"request line of one word, then more", "PING\r\n\r\n" + std::string(1200, 'a')},
  };
  for (const auto& c : cases) {
    // The limit covers all bytes received, head and body together.
    Request::Reader reader(1000);
    auto states = feedInPieces(reader, c.bytes, 100);
    // Index 8 is the ninth piece of 100 bytes, still below the limit of 1000.
    EXPECT_EQ(states[8], Request::Reader::State::waiting) << c.name;  // 900 bytes
    EXPECT_EQ(states.back(), Request::Reader::State::tooMuch) << c.name;
  }
  Request::Reader exact(1000);  // the limit itself is allowed
  // 41 bytes of head and 959 of body make exactly 1000.
  std::string request = "POST /x HTTP/1.1\r\nContent-Length: 959\r\n\r\n";  // 41 bytes
  EXPECT_EQ(exact.feed(request + std::string(1000 - request.size(), 'b')), Request::Reader::State::ready);
}

// A head that trickles in is searched once and read once: the work stays linear in the bytes.
TEST(RequestReader, HeadCostsOnePass) {
  // Not a divisor of the length, so the pieces do not line up with the end of the head.
  constexpr size_t kPiece = 7;
  const std::string head = "POST /x HTTP/1.1\r\nContent-Length: 10000\r\nX-Big: " + std::string(60'000, 'h');
  Request::Reader reader;
  auto states = feedInPieces(reader, head + "\r\n\r\n", kPiece);
  EXPECT_EQ(states.back(), Request::Reader::State::waiting);
  states = feedInPieces(reader, std::string(10000, 'b'), 10);
  EXPECT_EQ(states.back(), Request::Reader::State::ready);
  EXPECT_EQ(reader.headReads(), 1);
  // The end mark has four bytes and can lie across two pieces, so up to three bytes may be looked
  // at again for each piece. That allows about 86,000 bytes for this head; searching from the
  // start each time would take more than 200 million. The body that came after must not add to the
  // count either.
  EXPECT_LE(reader.searched(), head.size() + 4 + 3 * (head.size() / kPiece + 1));
  EXPECT_EQ(reader.take().body, std::string(10000, 'b'));
}

// Past a limit the request is refused as soon as that shows, before its body is kept.
TEST(RequestReader, RefusesPastItsLimits) {
  // Does not fit into 64 bits. It has to count as too large, not as an unreadable length, which
  // would mean an empty body.
  const std::string huge = "99999999999999999999999";
  struct Case {
    const char* name;
    std::string bytes;
    int status;  // 0: framed
  };
  // The limit depends on the route: 1048577 is one byte over 1 MiB for a small route, and 67108865
  // one byte over 64 MiB for a request passed on. The 413 cases send no body byte at all, so the
  // announced length alone decides.
  const Case cases[] = {
      {"head without an end past its limit", "GET /ping HTTP/1.1\r\nX: " + std::string(70'000, 'h'), 431},
      {"whole head past its limit", "GET /ping HTTP/1.1\r\nX: " + std::string(70'000, 'h') + "\r\n\r\n", 431},
      {"request line past its limit", "GET /" + std::string(9000, 'p'), 414},
      {"query past its limit", "GET /doc?id=" + std::string(9000, 'q') + " HTTP/1.1\r\n\r\n", 414},
      {"small route, body past its limit", "POST /new HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
      {"small route, length too large for a number", "POST /new HTTP/1.1\r\nContent-Length: " + huge + "\r\n\r\n", 413},
      {"file route, length too large for a number", "POST /save HTTP/1.1\r\nContent-Length: " + huge + "\r\n\r\n", 413},
      {"file route, past its limit", "POST /save HTTP/1.1\r\nContent-Length: 200000000\r\n\r\n", 413},
      {"passed on to the companion, past its limit", "POST /api/insert HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n", 413},
      {"small route, largest body", "POST /new HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + std::string(1 << 20, 'b'), 0},
  };
  for (const auto& c : cases) {
    Request::Reader reader;
    auto states = feedInPieces(reader, c.bytes, 4096);
    if (c.status == 0) {
      EXPECT_EQ(states.back(), Request::Reader::State::ready) << c.name;
      continue;
    }
    EXPECT_EQ(states.back(), Request::Reader::State::refused) << c.name;
    EXPECT_EQ(reader.status(), c.status) << c.name;
  }
  // A file's route takes the base64 text of the largest file the program reads.
  Request::Reader save(UINT64_MAX, 3000);
  EXPECT_EQ(save.feed("POST /save HTTP/1.1\r\nContent-Length: 4000\r\n\r\n"), Request::Reader::State::waiting);
}

// Needs the settings restored because its test puts a port into them.
class Listener : public WithSettings {};

TEST_F(Listener, PortInUseIsLoggedAndEndsTheProgram) {
  // Set up before the log path is asked for, so that the log lands in the temporary home.
  test::TempHome home;
  fs::create_directories(Paths::logFile().parent_path());
  // A queue run by hand records the wish to quit, where a real one would end the test program.
  auto main = std::make_shared<ManualMainQueue>(std::make_shared<ManualClock>());
  MainQueue::install(main);

  // Occupies a free port chosen by the system and listens on it until the end of the test, so the
  // server's own bind has to fail.
  int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
  uint16_t port = ntohs(address.sin_port);
  // The server takes its port from the settings, so they have to be in place before it starts.
  setSettings(Settings::make("com.orsolan.velkdravo.files", "1.0", {{"QIV_FILES_TEST_PORT", std::to_string(port)}}, {}));

  Server server;
  EXPECT_EQ(server.start(), std::nullopt);  // not a creation failure: the port is taken
  // The quit request is not looked for before the queue has run, since it may still be waiting
  // there as a task.
  main->runPending();
  EXPECT_TRUE(main->quitRequested());
  auto text = readFile(Paths::logFile()).value_or("");
  EXPECT_NE(text.find("[files] Port " + std::to_string(port) + " not available (Address already in use) - quitting."),
            std::string::npos)
      << text;
  ::close(taken);
  // Takes the queue out of the global place again, so that later tests do not post to this one.
  MainQueue::install(nullptr);
}

}  // namespace
}  // namespace vd::files
