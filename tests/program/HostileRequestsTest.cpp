// Small hostile requests, links and page files against both built programs: each is refused or
// handled within the program's memory budget, and the program still answers its ping after all
// of them, also with thousands of connections held open at the usual descriptor limit. Both
// programs end normally on SIGTERM while they answer, serve a slow reader whole however long
// past their idle time it reads, and drop a client that stops reading.
#include "common/Base64.h"
#include "common/Files.h"
#include "common/IdleTimes.h"
#include "common/Json.h"
#include "common/LinkFrames.h"
#include "common/Numbers.h"
#include "common/Sockets.h"
#include "tests/support/JobResult.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FontFixtures.h"
#include "tests/support/HeifFixtures.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/ReportedPort.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

// Reads `size` bytes in pieces with a pause after each, as a client on a slow link would; false
// when the connection ended first.
bool readSlowly(test::LoopbackClient& client, uint64_t size, std::chrono::milliseconds pause) {
  constexpr uint64_t kPiece = uint64_t(1) << 20;
  for (uint64_t read = 0; read < size; read += kPiece) {
    if (!client.readExactly(size_t(std::min(kPiece, size - read)))) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

// Reads an answer's head; nothing when the connection ended first.
std::optional<test::HttpResponse> readHead(test::LoopbackClient& client) {
  std::string text;
  while (text.find("\r\n\r\n") == std::string::npos) {
    auto byte = client.readExactly(1);
    if (!byte) return std::nullopt;
    text += *byte;
  }
  return test::parseResponse(text);
}

// Whether the wait status is a normal end with status 0: no signal, no sanitizer report.
bool endedNormally(std::optional<int> status) { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }

// Idle times of a few seconds for the programs started by the tests of a slow reader.
constexpr const char* kShortIdleSeconds = "2";
// The time a client may take no byte of its answer, shortened as well for the tests of clients
// that stop reading.
constexpr const char* kShortStallSeconds = "2";

class HostileCompanion : public test::ProgramTest {
 protected:
  void SetUp() override {
    web = home.path() / "pages";
    ASSERT_TRUE(writeFileAtomically(web / "pane.html", "<p>served</p>"));
    ASSERT_TRUE(writeFileAtomically(home.path() / "secret.html", "secret"));
    fs::create_symlink(home.path() / "secret.html", web / "out.html");
    ASSERT_TRUE(writeFileAtomically(web / "sparse.js", ""));
    fs::resize_file(web / "sparse.js", uint64_t(10) << 30);
    extraEnvironment.push_back("QIVDRA_WEB=" + web.string());
    pid = withDesktopDescriptorLimit([&] { return start({}); });
    ASSERT_NE(awaitPort(pid), 0);
    ASSERT_TRUE(logShows("Side panel server ready on port " + std::to_string(port) + "."));
  }
  void TearDown() override {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
  }
  // Ends the companion with SIGTERM; its wait status.
  std::optional<int> terminate() {
    kill(pid, SIGTERM);
    auto status = waitExit(pid, 60s);
    if (status) pid = 0;
    return status;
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

// SIGTERM while clients are being answered (pages being sent, API requests on the pool) ends
// the companion normally.
TEST_F(HostileCompanion, EndsNormallyOnSIGTERMWhileAnswering) {
  std::vector<std::unique_ptr<test::LoopbackClient>> reading;
  for (int i = 0; i < 30; ++i) {
    reading.push_back(std::make_unique<test::LoopbackClient>(port));
    reading.back()->send(head("GET /sparse.js") + "\r\n");
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> asking;
  for (int i = 0; i < 30; ++i)
    asking.emplace_back([&] {
      while (!stop) test::exchange(port, head("POST /api/read") + "Content-Length: 0\r\n\r\n");
    });
  for (auto& client : reading) ASSERT_TRUE(client->readExactly(1 << 16));
  const auto status = terminate();
  stop = true;
  for (auto& t : asking) t.join();
  EXPECT_TRUE(endedNormally(status)) << (status ? *status : -1);
}

// With the idle time shortened, a client that takes several times that to read a large page gets
// all of it, and the companion then ends by itself, normally.
class IdleCompanion : public HostileCompanion {
 protected:
  void SetUp() override {
    extraEnvironment.push_back(std::string(kIdleSwitch) + "=" + kShortIdleSeconds);
    HostileCompanion::SetUp();
  }
};

TEST_F(IdleCompanion, ServesASlowReaderWholePastTheIdleTime) {
  constexpr uint64_t kPage = uint64_t(96) << 20;  // at 10 MB/s: several idle times
  ASSERT_TRUE(writeFileAtomically(web / "slow.js", ""));
  fs::resize_file(web / "slow.js", kPage);
  test::LoopbackClient client(port, 60s);
  ASSERT_TRUE(client.send(head("GET /slow.js") + "\r\n"));
  auto answer = readHead(client);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->headers["content-length"], std::to_string(kPage));
  EXPECT_TRUE(readSlowly(client, kPage, 100ms)) << "the answer was cut off";
  EXPECT_TRUE(client.readAll().closed);
  const auto status = waitExit(pid, 120s);
  if (status) pid = 0;
  EXPECT_TRUE(endedNormally(status)) << "the idle quit";
}

// With the idle and stall times shortened, a client that asks for a large page and stops reading
// is dropped once it has taken nothing for the stall time, and the companion then ends by itself,
// normally, although the client still holds its connection.
class StalledCompanion : public HostileCompanion {
 protected:
  void SetUp() override {
    extraEnvironment.push_back(std::string(kIdleSwitch) + "=" + kShortIdleSeconds);
    extraEnvironment.push_back(std::string(kStallSwitch) + "=" + kShortStallSeconds);
    HostileCompanion::SetUp();
  }
};

TEST_F(StalledCompanion, DropsAClientThatStopsReadingAndEnds) {
  test::LoopbackClient stalled(port);
  ASSERT_TRUE(stalled.send(head("GET /sparse.js") + "\r\n"));
  auto answer = readHead(stalled);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  const auto status = waitExit(pid, test::kPatience);
  if (status) pid = 0;
  EXPECT_TRUE(endedNormally(status)) << "the idle quit";
}

// The standard edition with no companion answering and none it could start: it runs as a copy
// alone in a folder of its own, with no companion program beside it, so every wait for the
// companion ends at once. Without windows, saves go to QIV_FILES_TEST's folder.
class HostileDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "saved");
    start({{"QIV_FILES_TEST_NOWINDOW", "1"}, {"QIV_FILES_TEST", (dir_ / "saved").string()}});
  }
  void start(const std::map<std::string, std::string>& more) {
    fs::create_directories(dir_ / "home/Library/Logs");
    fs::create_directories(dir_ / "runtime");
    // Fonts of the user's own, where the program's fontconfig finds them: one whose table
    // directory lists 600 tables over the same bytes, and the same font without them.
    const fs::path fonts = dir_ / "home/.local/share/fonts";
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(writeFileAtomically(fonts / "overlap.ttf", test::overlappingTablesFont(dejavu, "OverlapSans", 600)));
    ASSERT_TRUE(writeFileAtomically(fonts / "apart.ttf", test::overlappingTablesFont(dejavu, "ApartSans", 0)));
    std::map<std::string, std::string> env = {
        {"HOME", (dir_ / "home").string()},
        {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
        {"QIV_FILES_TEST_PORT", "0"},
        {"QIV_FILES_TEST_COMPANION_PORT", std::to_string(noCompanion_.port())},
        {"PATH", "/usr/bin:/bin"}};
    env.insert(more.begin(), more.end());
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env[name] = value;
    fs::create_directories(dir_ / "bin");
    fs::copy_file(fs::path(VD_BINARY_DIR) / "bin/velkdravo.files", dir_ / "bin/velkdravo.files");
    // Its modules (the cut-out, the HEIF decoder) beside it as in the build.
    fs::create_directories(dir_ / "lib");
    fs::create_directory_symlink(fs::path(VD_BINARY_DIR) / "lib/velkdravo", dir_ / "lib/velkdravo");
    program_ = withDesktopDescriptorLimit([&] {
      return std::make_unique<test::ChildProgram>((dir_ / "bin/velkdravo.files").string(), std::vector<std::string>{},
                                                  env);
    });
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
  Json ask(const std::string& method, const std::string& path, const std::string& body = "") {
    auto answer = test::parseResponse(test::exchange(port_, test::httpRequest(method, path, port_, "", body)));
    return answer ? parseJson(answer->body).value_or(Json()) : Json();
  }
  Json docs() { return ask("GET", "/testdocs"); }
  // The last answer for a ticket: done, unless the job never ended.
  Json result(const Json& ticket) {
    const std::string id = jsonString(ticket, "ticket").value_or("");
    return test::awaitResult([this](const std::string& path) { return ask("GET", path); }, id);
  }
  uint64_t peakMiB() { return statusFigure(program_->pid(), "VmHWM") / 1024; }

  test::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
  test::ClosedPort noCompanion_;
  uint16_t port_ = 0;
  std::unique_ptr<test::ChildProgram> program_;
};

TEST_F(HostileDocument, RefusesWithinItsBudgetAndStillAnswers) {
  const std::string nines = "99999999999999999999999";
  std::string marks = "a";
  for (int i = 0; i < 250000; ++i) marks += "\u0301";
  const Hostile cases[] = {
      {"JSON nested 200000 deep", withBody(head("POST /shape"), deepJson(200000)), 400},
      {"30 MB of small numbers", withBody(head("POST /save"), smallNumbers(30 << 20)), 400},
      {"small route, large body", withBody(head("POST /new"), std::string(2 << 20, ' ')), 413},
      {"header block without an end", head("GET /ping") + "X: " + std::string(100000, 'h'), 431},
      {"query too long", head("GET /doc?id=" + std::string(100000, 'q')) + "\r\n", 414},
      {"length too large for a number", head("POST /save") + "Content-Length: " + nines + "\r\n\r\n", 413},
      {"a font of the user's", head("GET /font/ApartSans") + "\r\n", 200},
      {"a font listing 600 tables over the same bytes", head("GET /font/OverlapSans") + "\r\n", 404},
      {"250000 marks on a letter to shape", withBody(head("POST /shape"), R"({"s":")" + marks + R"("})"), 200},
      {"250000 marks on a letter to outline", withBody(head("POST /outline"), R"({"items":[{"s":")" + marks + R"("}]})"), 200},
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

// SIGTERM while many clients wait for the font list ends the program normally: nothing is
// destroyed under the workers that answer them.
TEST_F(HostileDocument, EndsNormallyOnSIGTERMWhileAnswering) {
  constexpr int kClients = 60;
  std::atomic<int> answered{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&] {
      while (!stop) {
        if (test::exchange(port_, head("GET /fonts") + "\r\n").empty()) return;
        ++answered;
      }
    });
  for (int i = 0; i < 12000 && answered < kClients; ++i) std::this_thread::sleep_for(10ms);
  kill(program_->pid(), SIGTERM);
  const auto status = program_->waitExit(60s);
  stop = true;
  for (auto& t : clients) t.join();
  EXPECT_TRUE(endedNormally(status)) << (status ? *status : -1);
}

// With the idle time shortened, a client that takes several times that to read the result of a
// large open gets all of it, and the program then ends by itself, normally.
class IdleDocument : public HostileDocument {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeFileAtomically(dir_ / "large.svg", ""));
    fs::resize_file(dir_ / "large.svg", kDocument);
    start({{"QIV_FILES_TEST_NOWINDOW", "1"},
           {kIdleSwitch, kShortIdleSeconds},
           {"QIV_FILES_TEST", (dir_ / "large.svg").string()}});
  }
  static constexpr uint64_t kDocument = uint64_t(60) << 20;  // 80 MB of base64: several idle times
};

TEST_F(IdleDocument, ServesASlowReaderWholePastTheIdleTime) {
  auto opened = test::parseResponse(test::exchange(port_, withBody(head("POST /open"), "{}")));
  ASSERT_TRUE(opened);
  const std::string ticket = parseJson(opened->body).value_or(Json()).value("ticket", "");
  ASSERT_FALSE(ticket.empty()) << opened->body;
  // Polled as the page does until the result is there: only its head is read at once.
  std::unique_ptr<test::LoopbackClient> client;
  uint64_t length = 0;
  for (int poll = 0; poll < 3000 && length <= kDocument; ++poll) {
    client = std::make_unique<test::LoopbackClient>(port_, 60s);
    ASSERT_TRUE(client->send(head("GET /result?t=" + ticket) + "\r\n"));
    auto answer = readHead(*client);
    ASSERT_TRUE(answer);
    length = parseUnsigned(answer->headers["content-length"]).value_or(0);
    if (length <= kDocument) {
      ASSERT_TRUE(client->readExactly(length));
      std::this_thread::sleep_for(20ms);
    }
  }
  ASSERT_GT(length, kDocument) << "no result";
  EXPECT_TRUE(readSlowly(*client, length, 100ms)) << "the answer was cut off";
  EXPECT_TRUE(client->readAll().closed);
  EXPECT_TRUE(endedNormally(program_->waitExit(120s))) << "the idle quit";
}

// With the idle and stall times shortened: 150 clients that ask for a font of 5 MB and never read
// it hold no copy of it each, so the program stays within its budget; each is dropped once it has
// taken nothing for the stall time, and the program then ends by itself, normally, although they
// still hold their connections.
class StalledDocument : public HostileDocument {
 protected:
  void SetUp() override {
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(writeFileAtomically(dir_ / "home/.local/share/fonts/large.ttf",
                                    test::paddedFont(dejavu, "LargeSans", size_t(5) << 20)));
    start({{"QIV_FILES_TEST_NOWINDOW", "1"}, {kIdleSwitch, kShortIdleSeconds}, {kStallSwitch, kShortStallSeconds}});
  }
};

TEST_F(StalledDocument, ClientsThatStopReadingCostNoCopiesAndAreDropped) {
  const std::string request = head("GET /font/LargeSans") + "\r\n";
  std::vector<std::unique_ptr<test::LoopbackClient>> stalled;
  for (int i = 0; i < 150; ++i) {
    stalled.push_back(std::make_unique<test::LoopbackClient>(port_));
    ASSERT_TRUE(stalled.back()->send(request)) << i;
  }
  // One of them reads the head: the font is there, and far larger than the socket buffers hold.
  auto answer = readHead(*stalled.front());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_GT(parseUnsigned(answer->headers["content-length"]).value_or(0), uint64_t(5) << 20);
  // The peak is read until the program has ended (a zombie shows none).
  uint64_t peak = 0;
  EXPECT_TRUE(test::eventually([&] {
    const uint64_t now = statusFigure(program_->pid(), "VmHWM");
    peak = std::max(peak, now);
    return now == 0;
  })) << "the program still runs";
  EXPECT_TRUE(endedNormally(program_->waitExit(test::kPatience))) << "the idle quit";
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak / 1024, kBudgetMiB);
}

// The largest file a page may save, sent at the largest body /save takes: the body, its one
// parsed text and the bytes decoded in that text's place fit the budget with room to spare.
TEST_F(HostileDocument, SavesTheLargestFileWithinItsBudget) {
  constexpr size_t kFile = 83886080;
  std::string bytes(kFile, '\0');
  for (size_t i = 0; i < kFile; i += 4096) bytes[i] = char(i >> 12);
  const std::string body = dumpJson({{"name", "big.bin"}, {"ext", "bin"}, {"data", base64Encode(bytes)}});
  Json saved = result(ask("POST", "/save", body));
  EXPECT_EQ(saved.value("ok", false), true) << saved.dump();
  EXPECT_TRUE(readFile(dir_ / "saved/big.bin") == bytes);
  EXPECT_TRUE(pings());
  EXPECT_LT(peakMiB(), kBudgetMiB);
}

// 2000 AI Vector links while the companion does not answer: they wait for it together, with no
// thread of their own, and leave no record behind when it does not start.
TEST_F(HostileDocument, VectorLinksShareOneWaitForTheCompanion) {
  constexpr int kLinks = 2000;
  std::string frames;
  for (int i = 0; i < kLinks; ++i) frames += frameLink("velkdravo-files://vector");
  const fs::path socket = dir_ / "runtime/velkdravo/com.orsolan.velkdravo.files/links.sock";
  // The program takes links once it has started up, a moment after it reports its port.
  for (int wait = 0; wait < 1000 && !fs::exists(socket); ++wait) std::this_thread::sleep_for(10ms);
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    EXPECT_TRUE(sendFrames(socket, frames));
    sent = true;
  });
  uint64_t mostThreads = 0;
  int pingsAfter = 0;
  bool answered = true;
  for (auto end = std::chrono::steady_clock::now() + 120s;
       (!sent || pingsAfter < 100) && std::chrono::steady_clock::now() < end;) {
    mostThreads = std::max(mostThreads, statusFigure(program_->pid(), "Threads"));
    answered = pings() && answered;
    if (sent) ++pingsAfter;
  }
  sender.join();
  EXPECT_TRUE(answered) << "the ping answers while the links wait";
  EXPECT_LE(mostThreads, 256u);
  EXPECT_EQ(docs().value("docs", Json::array()), Json::array());
  EXPECT_TRUE(pings());
  EXPECT_LT(peakMiB(), kBudgetMiB);
}

// With windows (on the headless host), opens of a 40 MB drawing that cannot be shown because the
// companion does not start: each says why, and none keeps its record.
class HostileDocumentWindows : public HostileDocument {
 protected:
  void SetUp() override {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><!--";
    svg.append(size_t(40) << 20, 'x');
    ASSERT_TRUE(writeFileAtomically(dir_ / "Big.svg", svg + "--></svg>"));
    start({{"QIV_FILES_TEST", (dir_ / "Big.svg").string()}});
  }
};

TEST_F(HostileDocumentWindows, OpensThatCannotShowKeepNoRecords) {
  const std::string said = "Velk Dravo did not start, so Big.svg can not be shown: its companion " +
                           (dir_ / "bin/velkdravo").string() + " is not installed.";
  for (int i = 0; i < 10; ++i) {
    Json opened = result(ask("POST", "/open", R"({"window":true})"));
    EXPECT_EQ(opened.value("ok", true), false) << opened.dump();
    EXPECT_EQ(opened.value("msg", "").rfind(said, 0), 0u) << opened.dump();
    EXPECT_TRUE(pings());
  }
  EXPECT_EQ(docs().value("docs", Json::array()), Json::array());
  EXPECT_LT(peakMiB(), kBudgetMiB);
}

// PDFs opened through /open (the file the test switch picks): each ends in a refusal or in the
// whole answer, with the pages' SVG held once on the way, within the program's budget.
class HostilePdfs : public HostileDocument {
 protected:
  void SetUp() override { start({{"QIV_FILES_TEST_NOWINDOW", "1"}, {"QIV_FILES_TEST", picked.string()}}); }
  const fs::path picked = dir_ / "picked.pdf";
};

TEST_F(HostilePdfs, OpenWithinTheBudget) {
  auto onePage = [](const std::string& content) {
    test::PdfFixture pdf;
    pdf.page(content);
    return pdf.bytes();
  };
  auto repeated = [](const std::string& piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  // A page whose media box is object 5, packed into object stream 6 with `also` listed beside it.
  auto packedBox = [](const std::string& data, const std::vector<int>& also = {}) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R /Contents 4 0 R >>",
                                        test::streamText("", "0 0 m 5 5 l S"), "null", data};
    std::vector<int> packed = {5};
    for (int n : also) {
      objects.resize(size_t(n), "null");
      packed.push_back(n);
    }
    return test::packedPdf(objects, 6, packed);
  };
  std::string listed = "5 0 ";
  std::vector<int> listedAlso;
  for (int n = 7; n <= 26; ++n) {
    listed += std::to_string(n) + " 0 ";
    listedAlso.push_back(n);
  }
  const struct {
    const char* name;
    std::string bytes;
    uint64_t sparseSize;  // the file grown to this size without data
    bool opens;
  } cases[] = {
      {"60 MB of filled squares", onePage(repeated("0 0 1 1 re f\n", 4'600'000)), 0, true},
      {"an object stream of three million numbers behind a broken hex string",
       packedBox(test::streamText("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                  test::deflated("5 0 [<z ", "0 ", 3'000'000, ">]"))),
       0, true},
      {"21 objects listed at one array of 200,000 numbers",
       packedBox(test::streamText("/Type /ObjStm /N 21 /First " + std::to_string(listed.size()) + " /Filter /FlateDecode",
                                  test::deflated(listed + "[", "0 ", 200'000, "]")),
                 listedAlso),
       0, true},
      {"500,000 clips saved", onePage(repeated("q 0 0 100 100 re W n\n", 500'000)), 0, true},
      {"a sparse gigabyte that starts as a PDF", "%PDF-1.4\n", uint64_t{1} << 30, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(writeFileAtomically(picked, c.bytes)) << c.name;
    if (c.sparseSize) fs::resize_file(picked, c.sparseSize);
    Json result = this->result(ask("POST", "/open", R"({"kinds":["pdf"]})"));
    EXPECT_EQ(result.value("done", false), true) << c.name;
    EXPECT_EQ(result.value("ok", false), c.opens) << c.name << ": " << result.value("msg", "");
    if (c.opens) {
      const Json* pages = jsonArray(result, "pages");
      ASSERT_TRUE(pages && pages->size() == 1) << c.name;
      EXPECT_TRUE((*pages)[0].value("svg", "").ends_with("</svg>")) << c.name;
    }
  }
  EXPECT_TRUE(pings());
  EXPECT_LT(peakMiB(), kBudgetMiB);
}

// Pictures that hold gigabytes of text or name their bytes again and again in a few megabytes:
// each is opened or cut out within the budget, or refused, and the program still answers.
class HostilePictures : public HostileDocument {
 protected:
  void SetUp() override { start({{"QIV_FILES_TEST_NOWINDOW", "1"}, {"QIV_FILES_TEST", picked().string()}}); }
  // The file an open picks.
  fs::path picked() const { return dir_ / "picked.png"; }
  // The result of the job a request started.
  Json job(const std::string& path, const Json& body) { return result(ask("POST", path, body.dump())); }
};

TEST_F(HostilePictures, AreReadWithinTheBudget) {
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
