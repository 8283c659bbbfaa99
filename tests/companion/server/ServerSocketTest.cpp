/*
 * Runs a real Server on a loopback port and checks what raw TCP clients receive, byte for byte,
 * along with what the server logs. The fixture writes two small web files, publishes a port
 * through the settings and builds the matching Host line; a test then starts the server and talks
 * to it through LoopbackClient. The port has to be set before the server is built, because
 * requests and log texts are derived from the same number. The last two tests occupy that port
 * first, to follow the restart path instead of the answers.
 */
#include "common/Files.h"
#include "common/Paths.h"
#include "companion/Log.h"
#include "companion/server/Server.h"
#include "companion/Settings.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace vd::companion {
namespace {

namespace fs = std::filesystem;
using test::LoopbackClient;

// Header order and spelling matter here, since tests compare the whole answer as one string.
// Content-Length counts the bytes of the body, so "<p>pane</p>" gives 11.
std::string answer(const std::string& status, const std::string& type, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n" + body;
}

std::string jsonAnswer(const std::string& status, const std::string& body) {
  return answer(status, "application/json; charset=utf-8", body);
}

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

class ServerSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a literal.
    char tmpl[] = "/tmp/vd-server-XXXXXX";
    root_ = mkdtemp(tmpl);
    usePort(test::reservedLoopbackPort());
    // The server is given its folder through a link, as an installed program may be.
    fs::create_directories(root_ / "pages");
    std::ofstream(root_ / "pages" / "pane.html") << "<p>pane</p>";
    std::ofstream(root_ / "pages" / "big.js") << big_;
    fs::create_directory_symlink(root_ / "pages", root_ / "web");
  }
  void TearDown() override {
    // The server is stopped before the state is flushed, the settings go back to defaults and its
    // folder is deleted, so it cannot serve or log halfway through the cleanup.
    server_.reset();
    AppState::shared().flush();
    setSettings(Settings{});
    fs::remove_all(root_);
  }

  // Port, settings and Host line change together; a request built from host_ would otherwise name
  // a different port than the one configured.
  void usePort(uint16_t port) {
    port_ = port;
    Settings s;
    s.PORT = port_;
    setSettings(s);
    host_ = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  }

  // Short enough that a test can sit through several failed starts (10 ms apart) or wait for an
  // idle connection to be ended (300 ms).
  static Server::Timing quick() {
    Server::Timing t;
    t.retryDelay = std::chrono::milliseconds(10);
    t.deadline = std::chrono::milliseconds(300);
    t.drain = std::chrono::seconds(5);
    return t;
  }
  void start(Server::Timing timing = quick()) {
    server_ = std::make_unique<Server>(root_ / "web", timing);
    ASSERT_TRUE(test::waitForListener(port_));
  }

  // The flush comes first so that lines still pending reach the file before it is read. A log that
  // does not exist yet reads as empty and counts zero matches.
  std::string logText() {
    AppState::shared().flush();
    return readFile(Paths::logFile()).value_or("");
  }
  // Polls up to 1000 times with 10 ms between, so a missing line fails after roughly ten seconds.
  // The whole log is counted again on each pass, and `times` is a minimum, not an exact number.
  bool waitForLog(const std::string& piece, size_t times = 1) {
    for (int i = 0; i < 1000; ++i) {
      if (count(logText(), piece) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // More than a socket takes at once, so the answer leaves in several writes.
  const std::string big_ = std::string(6 << 20, 'j');
  test::TempHome home_;   // the app state the server touches stays out of the real HOME
  fs::path root_;
  uint16_t port_ = 0;
  std::string host_;
  std::unique_ptr<Server> server_;
};

TEST_F(ServerSocket, ExactAnswers) {
  start();
  const std::string badRequest = R"({"msg":"Bad request.","ok":false})";
  struct Case {
    const char* name;
    std::string request;
    std::string answer;
  };
  // The table also pins the order of the checks: the bad-length and too-long requests carry no
  // Host, yet get 400 and 413 and not the 403 of "no host". 67108865 is one byte more than 64 MiB.
  // In the unknown api request the query is dropped and %21 is decoded, so the message ends in
  // "none!".
  const Case cases[] = {
      {"page", "GET /pane.html HTTP/1.1\r\n" + host_ + "\r\n",
       answer("200 OK", "text/html; charset=utf-8", "<p>pane</p>")},
      {"page, then bytes nobody reads", "GET /pane.html HTTP/1.1\r\n" + host_ + "\r\n" + std::string(300000, 'z'),
       answer("200 OK", "text/html; charset=utf-8", "<p>pane</p>")},
      {"page larger than the socket's buffers", "GET /big.js HTTP/1.1\r\n" + host_ + "\r\n",
       answer("200 OK", "text/javascript; charset=utf-8", big_)},
      {"missing page", "GET /gone.html HTTP/1.1\r\n" + host_ + "\r\n",
       answer("404 Not Found", "text/plain; charset=utf-8", "Not found")},
      {"api before its routes exist", "POST /api/none%21?x=1 HTTP/1.1\r\n" + host_ + "X-Qivdra: 1\r\nContent-Length: 2\r\n\r\n{}",
       jsonAnswer("404 Not Found", R"({"msg":"Unknown request: POST /api/none!","ok":false})")},
      {"no host", "GET /pane.html HTTP/1.1\r\n\r\n", jsonAnswer("403 Forbidden", R"({"msg":"Forbidden (host).","ok":false})")},
      {"post to a page", "POST /pane.html HTTP/1.1\r\n" + host_ + "\r\n",
       jsonAnswer("405 Method Not Allowed", R"({"msg":"Method not allowed.","ok":false})")},
      {"chunked", "POST /api/x HTTP/1.1\r\n" + host_ + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       jsonAnswer("411 Length Required", badRequest)},
      {"length not a number", "POST /api/x HTTP/1.1\r\nContent-Length: x\r\n\r\n", jsonAnswer("400 Bad Request", badRequest)},
      {"too long a body", "POST /api/x HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n", jsonAnswer("413 Payload Too Large", badRequest)},
      {"head never ends", "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a'),
       jsonAnswer("431 Request Header Fields Too Large", badRequest)},
  };
  for (const auto& c : cases) {
    LoopbackClient client(port_);
    ASSERT_TRUE(client.connected());
    client.send(c.request);
    LoopbackClient::Received got = client.readAll();
    EXPECT_EQ(got.bytes, c.answer) << c.name;
    EXPECT_TRUE(got.closed) << c.name;
  }
}

TEST_F(ServerSocket, OneInterimAnswerPerConnection) {
  start();
  LoopbackClient client(port_);
  client.send("POST /api/echo HTTP/1.1\r\n" + host_ + "X-Qivdra: 1\r\nExpect: 100-continue\r\nContent-Length: 6\r\n\r\n");
  // The interim answer is 21 characters plus two CRLF pairs, 25 bytes. The body then comes in
  // three pieces, and the exact comparison below would show a second 100 Continue if one of them
  // caused it.
  EXPECT_EQ(client.readExactly(25), "HTTP/1.1 100 Continue\r\n\r\n");
  client.send("ab");
  client.send("cd");
  client.send("ef");
  EXPECT_EQ(client.readAll().bytes, jsonAnswer("404 Not Found", R"({"msg":"Unknown request: POST /api/echo","ok":false})"));
}

TEST_F(ServerSocket, UnframedConnectionsCloseWithoutAnswer) {
  start();
  LoopbackClient silent(port_);
  LoopbackClient halfHead(port_);
  halfHead.send("GET /pane.html HTTP/1.1\r\n");
  LoopbackClient halfBody(port_);
  halfBody.send("POST /api/x HTTP/1.1\r\n" + host_ + "X-Qivdra: 1\r\nContent-Length: 10\r\n\r\nabc");
  for (LoopbackClient* client : {&silent, &halfHead, &halfBody}) {
    LoopbackClient::Received got = client->readAll();  // the deadline ends them
    EXPECT_EQ(got.bytes, "");
    EXPECT_TRUE(got.closed);
  }
  // Here the client ends its side after 3 of the 10 announced bytes. The body can no longer be
  // completed, so nothing is sent back.
  LoopbackClient ended(port_);
  ended.send("POST /api/x HTTP/1.1\r\n" + host_ + "Content-Length: 10\r\n\r\nabc");
  ended.shutdownWrite();
  EXPECT_EQ(ended.readAll().bytes, "");
}

TEST_F(ServerSocket, PeersThatLeaveBeforeTheAnswer) {
  start();
  // Each client leaves scope without reading. Writing to a connection whose peer is gone can fail
  // or raise SIGPIPE, so the exchange after the loop shows that the server survived all 50.
  for (int i = 0; i < 50; ++i) {
    LoopbackClient client(port_);
    client.send("GET /pane.html HTTP/1.1\r\n" + host_ + "\r\n");
  }
  EXPECT_EQ(test::exchange(port_, "GET /pane.html HTTP/1.1\r\n" + host_ + "\r\n"),
            answer("200 OK", "text/html; charset=utf-8", "<p>pane</p>"));
}

TEST_F(ServerSocket, RefusalArrivesWhileTheClientStillSends) {
  start();
  LoopbackClient client(port_);
  client.send("POST /api/x HTTP/1.1\r\n" + host_ + "X-Qivdra: 1\r\nContent-Length: 67108865\r\n\r\n");
  // The refusal is decided from the head, while 8 MiB are still coming. Closing a socket with
  // unread input can reset the connection and destroy an answer under way, so the send must
  // succeed and the 413 must still arrive whole.
  EXPECT_TRUE(client.send(std::string(8 << 20, 'b')));
  client.shutdownWrite();
  LoopbackClient::Received got = client.readAll();
  EXPECT_EQ(got.bytes, jsonAnswer("413 Payload Too Large", R"({"msg":"Bad request.","ok":false})"));
  EXPECT_TRUE(got.closed);
}

TEST_F(ServerSocket, ManyClientsAtOnce) {
  start();
  const std::string want = answer("200 OK", "text/html; charset=utf-8", "<p>pane</p>");
  std::atomic<int> right{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i)
    clients.emplace_back([&] {
      for (int k = 0; k < 10; ++k)
        if (test::exchange(port_, "GET /pane.html HTTP/1.1\r\n" + host_ + "\r\n") == want) ++right;
    });
  for (auto& t : clients) t.join();
  // 16 threads make 10 exchanges each; a wrong or missing answer leaves the sum below 160.
  EXPECT_EQ(right, 160);
}

// Holds a port of its own the way another program would.
class PortTaker {
 public:
  PortTaker() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // The address is zeroed, so its port is 0 and the system picks a free one; getsockname then
    // reads back which.
    taken_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd_, 1) == 0 &&
             ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) == 0;
    port_ = ntohs(at.sin_port);
  }
  ~PortTaker() { release(); }
  // Clearing the descriptor makes a second call harmless. The destructor calls this too, and
  // closing the old number again could hit a descriptor opened since.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool taken() const { return taken_; }
  uint16_t port() const { return port_; }

 private:
  int fd_;
  bool taken_ = false;
  uint16_t port_ = 0;
};

TEST_F(ServerSocket, GivesUpAfterTheLastRestart) {
  PortTaker other;
  ASSERT_TRUE(other.taken());
  usePort(other.port());
  Server::Timing t = quick();
  t.maxRetries = 3;
  std::promise<std::string> told;
  // A promise takes one value and throws on a second, so this callback also relies on being told
  // once.
  server_ = std::make_unique<Server>(root_ / "web", t, [&told](const std::string& sentence) { told.set_value(sentence); });
  const std::string giveUp = "Gave up starting the server: another program is using port " + std::to_string(port_) +
                             ". Quit it (or restart the Mac) and open Velk Dravo again.";
  ASSERT_TRUE(waitForLog(giveUp));
  auto sentence = told.get_future();
  ASSERT_EQ(sentence.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(sentence.get(), giveUp) << "the program is told, so that it can say so and end";
  std::string log = logText();
  // Three retries follow the first attempt, which makes four failures, and the giving-up sentence
  // has to come after the last of them.
  EXPECT_EQ(count(log, "Server stopped: Address already in use\n"), 4u);
  EXPECT_LT(log.rfind("Server stopped: "), log.find(giveUp));
  EXPECT_EQ(count(log, "Side panel server ready"), 0u);
}

TEST_F(ServerSocket, StartsOnceThePortIsFree) {
  PortTaker other;
  usePort(other.port());
  server_ = std::make_unique<Server>(root_ / "web", quick());
  // Two failures prove that at least one retry met the occupied port before it is released.
  ASSERT_TRUE(waitForLog("Server stopped: ", 2));
  other.release();
  ASSERT_TRUE(waitForLog("Side panel server ready on port " + std::to_string(port_) + ".\n"));
  EXPECT_EQ(test::exchange(port_, "GET /pane.html HTTP/1.1\r\n" + host_ + "\r\n"),
            answer("200 OK", "text/html; charset=utf-8", "<p>pane</p>"));
  EXPECT_EQ(count(logText(), "Gave up"), 0u);
}

}  // namespace
}  // namespace vd::companion
