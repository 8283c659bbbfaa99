// The built document program started with files and links: the first start opens them, a later
// start hands its own to the running one and ends. Seen through GET /testdocs (no windows, a
// port, HOME and runtime folder of the test's own).
#include "common/Files.h"
#include "common/Json.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/ReportedPort.h"
#include "tests/support/StandInServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace vd::files {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(VD_BINARY_DIR) + "/bin/velkdravo.files";

class DocumentLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home/Library/Logs");
    fs::create_directories(dir_ / "runtime");
  }
  std::map<std::string, std::string> environment() const {
    return {{"HOME", (dir_ / "home").string()},
            {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
            {"QIV_FILES_TEST_PORT", "0"},
            {"QIV_FILES_TEST_COMPANION_PORT", std::to_string(companion_.port())},
            {"QIV_FILES_TEST_NOWINDOW", "1"}};
  }
  Json ask(const std::string& method, const std::string& path, const Json& body = Json::object()) {
    auto r = test::parseResponse(
        test::exchange(port_, test::httpRequest(method, path, port_, "", method == "GET" ? "" : body.dump())));
    return r ? parseJson(r->body).value_or(Json()) : Json();
  }
  // Polls until `done` holds of the answer to GET `path`; the last answer.
  Json waitFor(const std::string& path, const std::function<bool(const Json&)>& done) {
    Json answer;
    test::eventually([&] {
      answer = ask("GET", path);
      return done(answer);
    }, std::chrono::milliseconds(10));
    return answer;
  }
  static bool hasDoc(const Json& answer, const std::string& kind, const std::string& name) {
    for (const auto& record : answer.value("docs", Json::array()))
      if (record.value("kind", "") == kind && record.value("name", "") == name) return true;
    return false;
  }

  test::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
  // A companion that answers its ping, so AI Vector windows open.
  test::StandInServer companion_{
      [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"ok\":true}"); }};
  uint16_t port_ = 0;
};

TEST_F(DocumentLaunch, OpensItsFilesAndThoseOfLaterStarts) {
  const fs::path first = dir_ / "First.dravo", second = dir_ / "My Second.svg";
  ASSERT_TRUE(writeFileAtomically(first, "<svg data-app='velk-dravo'/>"));
  ASSERT_TRUE(writeFileAtomically(second, "<svg xmlns='http://www.w3.org/2000/svg'/>"));
  test::ChildProgram running(kProgram, {first.string()}, environment());
  ASSERT_TRUE(running.started());
  port_ = test::awaitReportedPort(test::documentRuntime(dir_ / "runtime", false), [&] { return running.running(); });
  ASSERT_NE(port_, 0) << "the program never reported its port";
  EXPECT_TRUE(hasDoc(waitFor("/testdocs", [](const Json& a) { return hasDoc(a, "dravo", "First.dravo"); }), "dravo",
                     "First.dravo"));

  // A later start hands over a file (as a file URL) and a link, and ends at once.
  const std::string secondURL = "file://" + (dir_ / "My%20Second.svg").string();
  auto later = test::ChildProgram::run(kProgram, {secondURL, "velkdravo-files://vector"}, environment());
  EXPECT_EQ(later.status, 0);
  Json docs = waitFor("/testdocs", [](const Json& a) {
    return hasDoc(a, "svg", "My Second.svg") && hasDoc(a, "aivector", "AI Vector");
  });
  EXPECT_TRUE(hasDoc(docs, "svg", "My Second.svg")) << docs.dump();
  EXPECT_TRUE(hasDoc(docs, "aivector", "AI Vector")) << docs.dump();
  EXPECT_TRUE(running.running());

  // Arabic words answer the language message through a ticket; no words answer at once.
  Json ticket = ask("POST", "/ai/translate", {{"text", "مرحبا"}});
  ASSERT_EQ(ticket["ok"], true) << ticket.dump();
  Json record = waitFor("/result?t=" + ticket["ticket"].get<std::string>(),
                        [](const Json& a) { return a.value("done", false); });
  EXPECT_EQ(record["ok"], false);
  EXPECT_EQ(record["msg"].get<std::string>().rfind("Arabic words need an Arabic to English translation", 0), 0u)
      << record.dump();
  EXPECT_EQ(ask("POST", "/ai/translate", Json::object()), Json({{"ok", false}, {"msg", "No words."}}));
}

TEST_F(DocumentLaunch, TheDesktopFileRegistersTheSchemeAndTheFileKinds) {
  auto text = readFile(fs::path(VD_BINARY_DIR) / "share/velkdravo/document/velkdravo.files.desktop");
  ASSERT_TRUE(text) << "the build lays the .desktop file beside the programs";
  EXPECT_NE(text->find("\nExec=@BIN@ %U\n"), std::string::npos);
  for (const char* type : {"x-scheme-handler/velkdravo-files;", "application/x-velkdravo;", "image/svg+xml;",
                           "application/pdf;", "image/png;"})
    EXPECT_NE(text->find(type), std::string::npos) << type;
}

}  // namespace
}  // namespace vd::files
