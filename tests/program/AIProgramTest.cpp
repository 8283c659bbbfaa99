// The AI routes of the built document program, seen over HTTP: model downloads from a loopback
// server named by the catalogue switch, the status record on this machine and the job routes.
#include "common/Files.h"
#include "common/Json.h"
#include "tests/program/JobResult.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/ReportedPort.h"
#include "tests/support/TempFolder.h"
#include "common/Base64.h"

#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using test::HttpCase;

const std::string kProgram = std::string(VD_BINARY_DIR) + "/bin/velkdravo.files";

class AIProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home() / "Library/Logs");
    fs::create_directories(dir_ / "runtime");
    child_ = std::make_unique<test::ChildProgram>(
        kProgram, std::vector<std::string>{},
        std::map<std::string, std::string>{{"HOME", home().string()},
                                           {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                           {"QIV_FILES_TEST_PORT", "0"},
                                           {"QIV_FILES_TEST_NOWINDOW", "1"},
                                           {"QIV_TEST_CATALOG", (dir_ / "catalog").string()},
                                           {"QIV_TEST_MODELS", models().string()}});
    ASSERT_TRUE(child_->started());
    port_ = test::awaitReportedPort(test::documentRuntime(dir_ / "runtime", false), [this] { return child_->running(); });
    ASSERT_NE(port_, 0) << "the program never reported its port";
  }
  void TearDown() override { child_.reset(); }
  fs::path home() const { return dir_ / "home"; }
  fs::path models() const { return dir_ / "models"; }
  Json ask(const std::string& method, const std::string& path, const Json& body = Json::object()) {
    auto r = test::parseResponse(test::exchange(port_, test::httpRequest(method, path, port_, "", method == "GET" ? "" : body.dump())));
    return r ? parseJson(r->body).value_or(Json()) : Json();
  }
  Json result(const std::string& ticket) {
    return test::awaitResult([this](const std::string& path) { return ask("GET", path); }, ticket);
  }
  void catalogue(const std::string& dir, const Json& files) {
    temp_.write("catalog/catalog.json",
                dumpJson({{"packs", {{"draw", {{"dir", dir}, {"label", "FLUX"}, {"maker", "Maker"}, {"licence", "L"},
                                                {"files", files}, {"bundled", {"model.json"}}}}}}}));
    if (dir.find("..") == std::string::npos) temp_.write("catalog/" + dir + "/model.json", "{}");
  }
  test::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
  uint16_t port_ = 0;
  std::unique_ptr<test::ChildProgram> child_;
  test::HttpTestServer server_;
};

TEST_F(AIProgram, DownloadsStopsAndResumes) {
  const std::string body(20000, 'q');
  HttpCase stalling{200, body, "\"t1\""};
  stalling.ranges = true;
  stalling.stallAfter = 5000;
  server_.serve("/flux", stalling);
  catalogue("text-to-image", Json::array({{{"name", "f.bin"}, {"url", server_.url("/flux")}, {"bytes", body.size()}, {"sha256", test::sha256Hex(body)}}}));

  std::string t = ask("POST", "/ai/get", {{"pack", "draw"}})["ticket"];
  ASSERT_TRUE(server_.waitStalled());
  Json running = Json::object();
  for (int i = 0; i < 3000 && running.value("p", 0.0) < 0.25; ++i) {
    running = ask("GET", "/result?t=" + t);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(running, Json({{"ok", true}, {"done", false}, {"p", 0.25}, {"s", "Downloading FLUX from Maker\u2026"}}));
  std::string second = ask("POST", "/ai/get", {{"pack", "upscale"}})["ticket"];
  EXPECT_EQ(result(second)["msg"], "A model is already downloading.");
  EXPECT_EQ(ask("POST", "/ai/get/stop"), Json({{"ok", true}}));
  EXPECT_EQ(result(t)["msg"], "Stopped. Download again to carry on where it left off.");
  EXPECT_FALSE(fs::exists(models() / "text-to-image/model.json"));

  stalling.stallAfter = -1;
  server_.serve("/flux", stalling);
  server_.release();
  EXPECT_EQ(result(ask("POST", "/ai/get", {{"pack", "draw"}})["ticket"]), Json({{"ok", true}, {"done", true}}));
  EXPECT_EQ(readFile(models() / "text-to-image/f.bin"), body);
  EXPECT_EQ(readFile(models() / "text-to-image/model.json"), "{}");
  EXPECT_EQ(server_.seen().back().range, "bytes=5000-");
  EXPECT_EQ(ask("POST", "/ai/get", {{"pack", "other"}}), Json({{"ok", false}, {"msg", "Unknown model."}}));
}

TEST_F(AIProgram, RefusedDownloadsInstallNothing) {
  server_.serve("/gone", {404, "no"});
  catalogue("text-to-image", Json::array({{{"name", "f.bin"}, {"url", server_.url("/gone")}, {"bytes", 2}, {"sha256", test::sha256Hex("ab")}}}));
  EXPECT_EQ(result(ask("POST", "/ai/get", {{"pack", "draw"}})["ticket"])["msg"],
            "f.bin: the maker's site answered 404. Please try again later.");
  catalogue("../outside", Json::array());
  EXPECT_EQ(result(ask("POST", "/ai/get", {{"pack", "draw"}})["ticket"])["msg"],
            "Update Velk Mendo to 1.20 or later - it lists where this model comes from.");
  EXPECT_FALSE(fs::exists(dir_ / "outside"));
  EXPECT_FALSE(fs::exists(models() / "text-to-image/f.bin"));
  EXPECT_FALSE(fs::exists(models() / "text-to-image/model.json"));
}

TEST_F(AIProgram, StatusAndJobsOnThisMachine) {
  utsname name{};
  uname(&name);
  bool arm = std::strcmp(name.machine, "aarch64") == 0;
  // No Velk Mendo here: on Arm the engine is missing, elsewhere the processor is the reason.
  std::string enhance = arm ? "AI Enhance uses Velk Mendo's AI engine - install Velk Mendo." : "AI Enhance needs a Mac with Apple silicon.";
  std::string vector = arm ? "AI Vector draws with Velk Mendo's AI engine - install Velk Mendo." : "AI Vector needs a Mac with Apple silicon.";
  const std::string cutout = "AI Cut-out needs macOS 14 or later.";
  EXPECT_EQ(ask("GET", "/ai/status"), Json({{"ok", true},
                                            {"upscale", {{"ok", false}, {"why", enhance}}},
                                            {"cutout", {{"ok", false}, {"why", cutout}}},
                                            {"draw", {{"ok", false}, {"why", vector}}}}));

  const std::string png = base64Encode(test::pngFile(2, 2, test::solidRGBA(2, 2, 1, 2, 3, 255)));
  EXPECT_EQ(ask("POST", "/ai/upscale", {{"png", "not base64!"}}), Json({{"ok", false}, {"msg", "No picture."}}));
  EXPECT_EQ(result(ask("POST", "/ai/upscale", {{"png", png}})["ticket"])["msg"], enhance);
  EXPECT_EQ(result(ask("POST", "/ai/cutout", {{"png", png}})["ticket"])["msg"], cutout);
  EXPECT_EQ(result(ask("POST", "/ai/draw", {{"prompt", "a cat"}})["ticket"])["msg"], vector);
  EXPECT_EQ(ask("POST", "/ai/cancel", {{"ticket", "nothing"}}), Json({{"ok", true}}));
  fs::path caches = home() / "Library/Caches/Velk Dravo";
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(caches) || fs::is_empty(caches, ec));
}

}  // namespace
}  // namespace vd::files
