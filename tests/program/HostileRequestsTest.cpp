// Small hostile requests, links and page files against both built programs: each is refused or
// handled within the program's memory budget, and the program still answers its ping after all
// of them, also with thousands of connections held open at the usual descriptor limit.
#include "common/Base64.h"
#include "common/Files.h"
#include "common/Json.h"
#include "common/LinkFrames.h"
#include "common/Sockets.h"
#include "tests/program/JobResult.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HeifFixtures.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/ReportedPort.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace vd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Peak resident memory a program may reach, in both builds.
constexpr uint64_t kBudgetMiB = 400;

// A figure of /proc/<pid>/status (KiB for memory); 0 when it is missing.
uint64_t statusFigure(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1));
  return 0;
}

// Sends framed links on one connection to a link socket and waits until the listener has read
// them all and closed.
bool sendFrames(const fs::path& socket, const std::string& frames) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket.native().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, socket.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              sendAll(fd, frames) && ::shutdown(fd, SHUT_WR) == 0;
  char byte;
  while (sent && ::recv(fd, &byte, 1, 0) > 0) {
  }
  if (fd >= 0) ::close(fd);
  return sent;
}

struct Hostile {
  const char* name;
  std::string bytes;
  int status;  // the refusal's status
};

std::string deepJson(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string smallNumbers(size_t bytes) {
  std::string text = "[";
  while (text.size() < bytes) text += "1,";
  return text + "1]";
}

std::string withBody(const std::string& head, const std::string& body) {
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Holds `count` connections open on the port, each with half a request sent, while the process's
// own descriptor limit allows them.
std::vector<std::unique_ptr<test::LoopbackClient>> holdConnections(uint16_t port, size_t count) {
  std::vector<std::unique_ptr<test::LoopbackClient>> held;
  for (size_t i = 0; i < count; ++i) {
    held.push_back(std::make_unique<test::LoopbackClient>(port, 1s));
    held.back()->send("GET /");
  }
  return held;
}

// Starts `start` with the descriptor limit a desktop session usually gives (1024).
template <class F>
auto withDesktopDescriptorLimit(F start) {
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
  ::setrlimit(RLIMIT_NOFILE, &lowered);
  auto started = start();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  return started;
}

class HostileCompanion : public test::ProgramTest {
 protected:
  void SetUp() override {
    web = home.path() / "pages";
    ASSERT_TRUE(writeFileAtomically(web / "pane.html", "<p>served</p>"));
    ASSERT_TRUE(writeFileAtomically(home.path() / "secret.html", "secret"));
    fs::create_symlink(home.path() / "secret.html", web / "out.html");
    ASSERT_TRUE(writeFileAtomically(web / "sparse.js", ""));
    fs::resize_file(web / "sparse.js", uint64_t(10) << 30);
    extraEnvironment = {"QIVDRA_WEB=" + web.string()};
    pid = withDesktopDescriptorLimit([&] { return start({}); });
    ASSERT_NE(awaitPort(pid), 0);
    ASSERT_TRUE(logShows("Side panel server ready on port " + std::to_string(port) + "."));
  }
  void TearDown() override {
    kill(pid, SIGTERM);
    if (!waitExit(pid, 20s)) kill(pid, SIGKILL);
  }
  int status(const std::string& request) {
    auto answer = test::parseResponse(test::exchange(port, request));
    return answer ? answer->status : 0;
  }
  std::string head(const std::string& line) {
    return line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Qivdra: 1\r\n";
  }
  bool pings() { return status(head("GET /api/ping") + "\r\n") == 200; }

  fs::path web;
  pid_t pid = 0;
};

TEST_F(HostileCompanion, RefusesWithinItsBudgetAndStillAnswers) {
  const std::string nines = "99999999999999999999999";
  const Hostile cases[] = {
      {"JSON nested 200000 deep", withBody(head("POST /api/hide"), deepJson(200000)), 400},
      {"a body of many [ to the drawing layer", withBody(head("POST /api/cmd"), std::string(1 << 20, '[')), 400},
      {"30 MB of small numbers", withBody(head("POST /api/insert"), smallNumbers(30 << 20)), 400},
      {"small route, large body", withBody(head("POST /api/nudge"), std::string(2 << 20, ' ')), 413},
      {"header block without an end", head("GET /api/ping") + "X: " + std::string(100000, 'h'), 431},
      {"query too long", head("GET /api/ping?" + std::string(100000, 'q')) + "\r\n", 414},
      {"length too large for a number", head("POST /api/insert") + "Content-Length: " + nines + "\r\n\r\n", 413},
      {"length above the largest body", head("POST /api/insert") + "Content-Length: 67108865\r\n\r\n", 413},
      {"page linked out of the folder", head("GET /out.html") + "\r\n", 404},
  };
  for (const auto& c : cases) EXPECT_EQ(status(c.bytes), c.status) << c.name;

  {
    auto held = holdConnections(port, 4000);
    EXPECT_TRUE(pings()) << "4000 connections held";
  }
  EXPECT_TRUE(pings());
  EXPECT_LT(statusFigure(pid, "VmHWM") / 1024, kBudgetMiB);
}

// A page file of 10 GB (sparse) is sent from its descriptor as the client reads it: far more than
// any page the server would hold in memory goes out with no growth, a client that stops reading
// holds up nobody, and the program answers its ping all along.
TEST_F(HostileCompanion, SendsALargePageAsTheClientReads) {
  constexpr size_t kPiece = size_t(1) << 20;
  constexpr int kPieces = 48;
  const uint64_t peakBefore = statusFigure(pid, "VmHWM");
  {
    test::LoopbackClient client(port);
    ASSERT_TRUE(client.send(head("GET /sparse.js") + "\r\n"));
    std::string text;
    while (text.find("\r\n\r\n") == std::string::npos) {
      auto piece = client.readExactly(1);
      ASSERT_TRUE(piece);
      text += *piece;
    }
    auto answer = test::parseResponse(text);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->headers["content-length"], "10737418240");
    for (int i = 0; i < kPieces; ++i) {
      auto piece = client.readExactly(kPiece);
      ASSERT_TRUE(piece) << "piece " << i;
      ASSERT_EQ(piece->find_first_not_of('\0'), std::string::npos) << "piece " << i;
    }
    EXPECT_TRUE(pings()) << "while the client stops reading";
  }
  EXPECT_TRUE(pings());
  // The peak grew by less than half of what was sent.
  EXPECT_LT((statusFigure(pid, "VmHWM") - peakBefore) / 1024, uint64_t(kPieces / 2));
}

class HostileDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home/Library/Logs");
    fs::create_directories(dir_ / "runtime");
    std::map<std::string, std::string> env = {
        {"HOME", (dir_ / "home").string()},
        {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
        {"QIV_FILES_TEST_PORT", "0"},
        {"QIV_FILES_TEST_COMPANION_PORT", std::to_string(noCompanion_.port())},
        {"QIV_FILES_TEST_NOWINDOW", "1"},
        {"QIV_FILES_TEST", picked().string()},
        {"PATH", "/usr/bin:/bin"}};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env[name] = value;
    program_ = withDesktopDescriptorLimit(
        [&] { return std::make_unique<test::ChildProgram>(std::string(VD_BINARY_DIR) + "/bin/velkdravo.files",
                                                          std::vector<std::string>{}, env); });
    ASSERT_TRUE(program_->started());
    port_ = test::awaitReportedPort(test::documentRuntime(dir_ / "runtime", false),
                                    [this] { return program_->running(); });
    ASSERT_NE(port_, 0) << "the program never reported its port";
  }
  int status(const std::string& request) {
    auto answer = test::parseResponse(test::exchange(port_, request));
    return answer ? answer->status : 0;
  }
  std::string head(const std::string& line) {
    return line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  }
  bool pings() { return status(head("GET /ping") + "\r\n") == 200; }
  // The file an open picks.
  fs::path picked() const { return dir_ / "picked.png"; }
  Json ask(const std::string& method, const std::string& path, const Json& body = Json::object()) {
    auto answer = test::parseResponse(
        test::exchange(port_, test::httpRequest(method, path, port_, "", method == "GET" ? "" : body.dump())));
    return answer ? parseJson(answer->body).value_or(Json()) : Json();
  }
  // The result of the job a request started.
  Json job(const std::string& path, const Json& body) {
    Json started = ask("POST", path, body);
    return test::awaitResult([this](const std::string& result) { return ask("GET", result); },
                             started.value("ticket", ""));
  }
  Json docs() {
    auto answer = test::parseResponse(test::exchange(port_, head("GET /testdocs") + "\r\n"));
    return answer ? parseJson(answer->body).value_or(Json()) : Json();
  }

  test::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
  test::ClosedPort noCompanion_;
  uint16_t port_ = 0;
  std::unique_ptr<test::ChildProgram> program_;
};

TEST_F(HostileDocument, RefusesWithinItsBudgetAndStillAnswers) {
  const std::string nines = "99999999999999999999999";
  const Hostile cases[] = {
      {"JSON nested 200000 deep", withBody(head("POST /shape"), deepJson(200000)), 400},
      {"30 MB of small numbers", withBody(head("POST /save"), smallNumbers(30 << 20)), 400},
      {"small route, large body", withBody(head("POST /new"), std::string(2 << 20, ' ')), 413},
      {"header block without an end", head("GET /ping") + "X: " + std::string(100000, 'h'), 431},
      {"query too long", head("GET /doc?id=" + std::string(100000, 'q')) + "\r\n", 414},
      {"length too large for a number", head("POST /save") + "Content-Length: " + nines + "\r\n\r\n", 413},
  };
  for (const auto& c : cases) EXPECT_EQ(status(c.bytes), c.status) << c.name;

  {
    auto held = holdConnections(port_, 4000);
    EXPECT_TRUE(pings()) << "4000 connections held";
  }

  // A burst of 3000 files handed over as links opens them one at a time, not with a thread each.
  constexpr int kLinks = 3000;
  std::string frames;
  for (int i = 0; i < kLinks; ++i) {
    fs::path file = dir_ / ("d" + std::to_string(i) + ".svg");
    ASSERT_TRUE(writeFileAtomically(file, "<svg xmlns='http://www.w3.org/2000/svg'/>"));
    frames += frameLink("file://" + file.string());
  }
  const fs::path socket = dir_ / "runtime/velkdravo/com.orsolan.velkdravo.files/links.sock";
  std::thread sender([&] { EXPECT_TRUE(sendFrames(socket, frames)); });
  uint64_t mostThreads = 0;
  size_t opened = 0;
  for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
    mostThreads = std::max(mostThreads, statusFigure(program_->pid(), "Threads"));
    opened = docs().value("docs", Json::array()).size();
    if (opened == size_t(kLinks)) break;
    std::this_thread::sleep_for(20ms);
  }
  sender.join();
  EXPECT_EQ(opened, size_t(kLinks));
  EXPECT_LT(mostThreads, 100u);

  EXPECT_TRUE(pings());
  EXPECT_LT(statusFigure(program_->pid(), "VmHWM") / 1024, kBudgetMiB);
}

// Pictures that hold gigabytes of text or name their bytes again and again in a few megabytes:
// each is opened or cut out within the budget, or refused, and the program still answers.
TEST_F(HostileDocument, PicturesAreReadWithinItsBudget) {
  const std::string small = test::pngFile(16, 16, test::solidRGBA(16, 16, 1, 2, 3, 255));
  const std::string zText = test::withTextChunks(small, "zTXt", 120, 15 << 20);
  ASSERT_TRUE(writeFileAtomically(picked(), zText));
  Json opened = job("/open", Json::object());
  EXPECT_EQ(opened.value("kind", ""), "image") << opened.value("msg", "");
  EXPECT_EQ(opened.value("b64", ""), base64Encode(zText));

  struct Case { const char* what; std::string bytes; bool decodes; };
  const Case cases[] = {
      {"png of 120 zTXt chunks of 15 MB", zText, true},
      {"png of 120 iTXt chunks of 15 MB", test::withTextChunks(small, "iTXt", 120, 15 << 20), true},
      {"heif of 1024 tiles whose 32 pieces each name the rest of the file",
       test::heifGridOfRepeatedPieces(32, 32, 1300000), false},
      {"tiff of 1000 tags naming the same 1 MB", test::tiffOfRepeatedValues(1000, 1 << 20), false},
  };
  for (const auto& c : cases) {
    Json cut = job("/ai/cutout", {{"png", base64Encode(c.bytes)}});
    EXPECT_EQ(cut.value("done", false), true) << c.what;
    EXPECT_EQ(cut.value("msg", "") != "Could not read the picture.", c.decodes) << c.what << ": " << cut.dump();
  }
  EXPECT_TRUE(pings());
  EXPECT_LT(statusFigure(program_->pid(), "VmHWM") / 1024, kBudgetMiB);
}

}  // namespace
}  // namespace vd
