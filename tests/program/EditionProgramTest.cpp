// The two built document programs side by side with the same test switches: what each edition
// answers about itself, its model downloads and its AI status offers.
#include "common/Files.h"
#include "common/Json.h"
#include "tests/support/JobResult.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ReportedPort.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace vd::files {
namespace {

namespace fs = std::filesystem;

struct Built {
  const char* name;
  const char* program;
  bool korvel;
  // The program runs as a copy under this name instead.
  const char* renamedAs;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Built& built, std::ostream* out) { *out << built.name; }

class EditionProgram : public ::testing::TestWithParam<Built> {
 protected:
  void SetUp() override {
    fs::create_directories(home() / "Library/Logs");
    fs::create_directories(dir() / "runtime");
    // A catalogue that offers both packs from a server that would see any download.
    Json file = {{"name", "m.bin"}, {"url", server_.url("/m.bin")}, {"bytes", 2}, {"sha256", test::sha256Hex("mm")}};
    Json packs = Json::object();
    for (const char* pack : {"upscale", "draw"})
      packs[pack] = {{"dir", pack}, {"label", "L"}, {"maker", "M"}, {"licence", "C"}, {"files", Json::array({file})}};
    temp_.write("catalog/catalog.json", dumpJson({{"packs", packs}}));
    server_.serve("/m.bin", {200, "mm"});

    fs::path program = fs::path(VD_BINARY_DIR) / "bin" / GetParam().program;
    if (GetParam().renamedAs) {
      fs::path copy = dir() / "bin" / GetParam().renamedAs;
      fs::create_directories(copy.parent_path());
      fs::copy_file(program, copy);
      // Its modules (the network one among them) beside it as in the build.
      fs::create_directories(dir() / "lib");
      fs::create_directory_symlink(fs::path(VD_BINARY_DIR) / "lib/velkdravo", dir() / "lib/velkdravo");
      program = copy;
    }
    child_ = std::make_unique<test::ChildProgram>(
        program.string(), std::vector<std::string>{},
        std::map<std::string, std::string>{{"HOME", home().string()},
                                           {"XDG_RUNTIME_DIR", (dir() / "runtime").string()},
                                           {"QIV_FILES_TEST_PORT", "0"},
                                           {"QIV_FILES_TEST_COMPANION_PORT", std::to_string(noCompanion_.port())},
                                           {"QIV_FILES_TEST_NOWINDOW", "1"},
                                           {"QIV_TEST_CATALOG", (dir() / "catalog").string()},
                                           {"QIV_TEST_MODELS", (dir() / "models").string()},
                                           {"QIV_TEST_OFFER", "1"}});
    ASSERT_TRUE(child_->started());
    port_ = test::awaitReportedPort(test::documentRuntime(dir() / "runtime", GetParam().korvel),
                                    [this] { return child_->running(); });
    ASSERT_NE(port_, 0) << "the program never reported its port";
  }
  void TearDown() override { child_.reset(); }
  const fs::path& dir() const { return temp_.path(); }
  fs::path home() const { return dir() / "home"; }
  Json ask(const std::string& method, const std::string& path, const Json& body = Json::object()) {
    auto r = test::parseResponse(
        test::exchange(port_, test::httpRequest(method, path, port_, "", method == "GET" ? "" : body.dump())));
    EXPECT_TRUE(r);
    EXPECT_EQ(r ? r->status : 0, 200) << path;
    return r ? parseJson(r->body).value_or(Json()) : Json();
  }
  Json result(const std::string& ticket) {
    return test::awaitResult([this](const std::string& path) { return ask("GET", path); }, ticket);
  }

  test::TempFolder temp_;
  test::HttpTestServer server_;
  test::ClosedPort noCompanion_;
  uint16_t port_ = 0;
  std::unique_ptr<test::ChildProgram> child_;
};

TEST_P(EditionProgram, SaysWhichItIs) {
  Json answer = ask("GET", "/korvel");
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["korvel"], GetParam().korvel);
  EXPECT_EQ(answer["powerpoint"], false);
  EXPECT_TRUE(answer["version"].is_string());
}

// The switches ask for offers and move the models folder; only the standard edition listens.
TEST_P(EditionProgram, ModelDownloadsOnlyWhereTheEditionHasThem) {
  Json status = ask("GET", "/ai/status");
  for (const char* feature : {"upscale", "draw"}) {
    ASSERT_EQ(status[feature]["ok"], false) << status.dump();
    EXPECT_EQ(status[feature].contains("get"), !GetParam().korvel) << feature << " " << status.dump();
  }

  Json get = ask("POST", "/ai/get", {{"pack", "upscale"}});
  if (GetParam().korvel) {
    EXPECT_EQ(get, Json({{"ok", false}, {"msg", "unknown request /ai/get"}}));
    EXPECT_EQ(ask("POST", "/ai/get/stop"), Json({{"ok", false}, {"msg", "unknown request /ai/get/stop"}}));
    // A request after them lets anything they had started show.
    EXPECT_EQ(ask("GET", "/ping")["ok"], true);
    EXPECT_TRUE(server_.seen().empty());
    EXPECT_FALSE(fs::exists(dir() / "models"));
  } else {
    ASSERT_EQ(get["ok"], true) << get.dump();
    result(get["ticket"]);
    EXPECT_FALSE(server_.seen().empty());
    EXPECT_EQ(ask("POST", "/ai/get/stop"), Json({{"ok", true}}));
  }
}

// Without the editor's pages every window still gets a page; the renamed copy runs beside a web
// folder of its own, whose page wins.
TEST_P(EditionProgram, WindowPagesAnswerWithoutTheEditorsPages) {
  temp_.write("share/velkdravo/document/web/doc.html", "<p>the editor</p>");
  const std::string name = "<b>Plan</b> & 'x'";
  ASSERT_EQ(ask("POST", "/new", {{"name", name}})["ok"], true);
  std::string id;
  test::eventually([&] {
    const Json docs = ask("GET", "/testdocs")["docs"];
    for (const auto& d : docs)
      if (d["name"] == name) id = d["id"];
    return !id.empty();
  }, std::chrono::milliseconds(20));
  ASSERT_FALSE(id.empty());
  auto page = [&](const std::string& target) {
    auto r = test::parseResponse(test::exchange(port_, test::httpRequest("GET", target, port_, "", "")));
    EXPECT_TRUE(r) << target;
    EXPECT_EQ(r ? r->status : 0, 200) << target;
    EXPECT_EQ(r ? r->headers["content-type"] : "", "text/html; charset=utf-8") << target;
    return r ? r->body : std::string();
  };
  const std::string doc = page("/web/doc.html?id=" + id + "&korvel=1&v=1");
  if (GetParam().renamedAs) {
    EXPECT_EQ(doc, "<p>the editor</p>");
  } else {
    EXPECT_NE(doc.find("The editor's pages are not installed, so \u201c&lt;b&gt;Plan&lt;/b&gt; &amp; &#39;x&#39;\u201d"),
              std::string::npos)
        << doc;
  }
  EXPECT_NE(page("/web/start.html?korvel=1&v=1").find("The editor's pages are not installed"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionProgram,
                         ::testing::Values(Built{"Standard", "velkdravo.files", false, nullptr},
                                           Built{"Korvel", "velk.dravo.korvel", true, nullptr},
                                           // A copy named like the other edition keeps its own.
                                           Built{"StandardRenamed", "velkdravo.files", false, "velk.dravo.korvel"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vd::files
