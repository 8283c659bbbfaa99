// The document program as a black box: started with the test switches, seen only through HTTP
// and its log file.
#include "common/Base64.h"
#include "common/Files.h"
#include "common/Json.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using test::httpRequest;

std::optional<test::HttpResponse> httpExchange(uint16_t port, const std::string& request) {
  return test::parseResponse(test::exchange(port, request));
}

const std::string kProgram = std::string(VD_BINARY_DIR) + "/bin/velkdravo.files";

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home/Library/Logs");
    port_ = test::freeLoopbackPort();
  }
  void TearDown() override { child_.reset(); }
  std::map<std::string, std::string> environment(const fs::path& pick) const {
    return {{"HOME", (dir_ / "home").string()},
            {"QIV_FILES_TEST_PORT", std::to_string(port_)},
            {"QIV_FILES_TEST_NOWINDOW", "1"},
            {"QIV_FILES_TEST", pick.string()}};
  }
  // Starts the standard edition and waits until it answers.
  void start(const fs::path& pick, const std::vector<std::string>& args = {}) {
    child_ = std::make_unique<test::ChildProgram>(kProgram, args, environment(pick));
    ASSERT_TRUE(child_->started());
    ASSERT_TRUE(test::waitForListener(port_, std::chrono::seconds(30))) << "the program never answered";
    ASSERT_TRUE(child_->running());
  }
  Json post(const std::string& path, const Json& body) {
    auto r = httpExchange(port_, httpRequest("POST", path, port_, "Origin: http://127.0.0.1:3911\r\n", body.dump()));
    EXPECT_TRUE(r);
    return r ? parseJson(r->body).value_or(Json()) : Json();
  }
  // Polls GET /result like the page until the ticket is done.
  Json result(const std::string& ticket) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      auto r = httpExchange(port_, httpRequest("GET", "/result?t=" + ticket, port_));
      Json answer = r ? parseJson(r->body).value_or(Json()) : Json();
      if (answer.value("done", false) || std::chrono::steady_clock::now() > deadline) return answer;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  test::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
  uint16_t port_ = 0;
  std::unique_ptr<test::ChildProgram> child_;
};

TEST_F(Program, AnswersPreflightAndGuardsOriginAndHost) {
  start(dir_ / "nothing");
  auto preflight = httpExchange(port_, httpRequest("OPTIONS", "/open", port_,
                                                   "Origin: http://127.0.0.1:3911\r\n"
                                                   "Access-Control-Request-Method: POST\r\n"));
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->headers["access-control-allow-origin"], "http://127.0.0.1:3911");
  EXPECT_EQ(preflight->headers["access-control-allow-methods"], "GET, POST, OPTIONS");

  auto foreign = httpExchange(port_, httpRequest("POST", "/open", port_, "Origin: http://evil.example\r\n", "{}"));
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(foreign->headers.count("access-control-allow-origin"), 0u);

  auto rebound = httpExchange(port_, "GET /ping HTTP/1.1\r\nHost: rebound.example:" + std::to_string(port_) + "\r\n\r\n");
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
  EXPECT_EQ(rebound->body, R"({"msg":"not allowed","ok":false})");

  auto ping = httpExchange(port_, httpRequest("GET", "/ping", port_, "Origin: http://localhost:" + std::to_string(port_) + "\r\n"));
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
  EXPECT_EQ(parseJson(ping->body).value_or(Json())["ok"], true);
  EXPECT_EQ(ping->headers["access-control-allow-origin"], "http://localhost:" + std::to_string(port_));
}

TEST_F(Program, OpensTheTestFileThroughATicket) {
  fs::path drawing = dir_ / "Logo.dravo";
  writeFileAtomically(drawing, "<svg data-app='velk-dravo'/>");
  start(drawing);
  Json answer = post("/open", {{"kinds", {"dravo"}}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  std::string ticket = answer["ticket"];
  Json record = result(ticket);
  EXPECT_EQ(record["ok"], true) << record.dump();
  EXPECT_EQ(record["kind"], "dravo");
  EXPECT_EQ(record["name"], "Logo.dravo");
  EXPECT_EQ(record["text"], "<svg data-app='velk-dravo'/>");
  EXPECT_EQ(result(ticket)["msg"], "The file dialog was closed before it answered - please try again.");
  auto log = readFile(dir_ / "home/Library/Logs/Velk Dravo.log").value_or("");
  EXPECT_NE(log.find("  [files] Opened Logo.dravo (28 bytes).\n"), std::string::npos) << log;
}

TEST_F(Program, SavesIntoTheTestFolder) {
  fs::path out = dir_ / "out";
  fs::create_directories(out);
  start(out);
  Json answer = post("/save", {{"name", "Logo.svg"}, {"ext", "svg"}, {"data", base64Encode("<svg/>")}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  Json record = result(answer["ticket"]);
  EXPECT_EQ(record, Json({{"ok", true}, {"done", true}, {"path", (out / "Logo.svg").string()}, {"name", "Logo.svg"}}));
  EXPECT_EQ(readFile(out / "Logo.svg"), "<svg/>");
}

// Threads of a running process.
size_t threadsOf(pid_t pid) {
  std::error_code ec;
  size_t n = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// Raises this process's soft descriptor limit (children inherit it) and puts it back at the end.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t wanted) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit raised = saved_;
    raised.rlim_cur = std::max(saved_.rlim_cur, std::min(wanted, saved_.rlim_max));
    ::setrlimit(RLIMIT_NOFILE, &raised);
    ok_ = raised.rlim_cur >= wanted;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST_F(Program, IdleConnectionsHoldNoThreads) {
  constexpr int kIdle = 2000;
  DescriptorLimit limit(2 * kIdle + 512);
  if (!limit.ok()) GTEST_SKIP() << "the hard descriptor limit is below " << 2 * kIdle + 512;
  start(dir_ / "nothing");
  const size_t before = threadsOf(child_->pid());
  std::vector<std::unique_ptr<test::LoopbackClient>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<test::LoopbackClient>(port_));
    ASSERT_TRUE(idle.back()->connected()) << i;
    idle.back()->send("GET /ping HTTP/1.1\r\nHost: 127.0");  // half a request
  }
  // Connections are taken in order, so every idle one is in when this is answered.
  auto ping = httpExchange(port_, httpRequest("GET", "/ping", port_));
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
  EXPECT_LE(threadsOf(child_->pid()), before + 4);
  ASSERT_TRUE(child_->running());
}

TEST_F(Program, AnswerSurvivesBytesTheServerNeverReads) {
  start(dir_ / "nothing");
  test::LoopbackClient client(port_);
  // More than one receive takes, so bytes are still unread when the answer leaves.
  EXPECT_TRUE(client.send(httpRequest("GET", "/ping", port_) + std::string(12 << 20, 'z')));
  client.shutdownWrite();
  auto got = client.readAll();
  EXPECT_TRUE(got.closed);  // an orderly end, not a reset
  auto answer = test::parseResponse(got.bytes);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(parseJson(answer->body).value_or(Json())["ok"], true);
}

TEST_F(Program, ConvertModeRunsInsteadOfTheApplication) {
  fs::path pdf = dir_ / "one.pdf";
  writeFileAtomically(pdf, test::onePagePdf("0 0 m 10 10 l S"));
  auto converted = test::ChildProgram::run(kProgram, {"--convert", pdf.string(), "abc"}, environment(dir_));
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.out.rfind("<svg", 0), 0u) << converted.out;
  auto missing = test::ChildProgram::run(kProgram, {"--convert", (dir_ / "nope.pdf").string()}, environment(dir_));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "no file\n");
  EXPECT_FALSE(fs::exists(dir_ / "home/Library/Logs/Velk Dravo.log"));
  // Without a path there is nothing to convert: the program starts as usual.
  start(dir_, {"--convert"});
}

}  // namespace
}  // namespace vd::files
