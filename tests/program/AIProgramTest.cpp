// The AI routes of the built document program, seen over HTTP: model downloads from a loopback
// server named by the catalogue switch, and the status record and the jobs without an engine and
// with the stand-in engine in its modes.
#include "common/Files.h"
#include "common/Json.h"
#include "tests/support/JobResult.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/ReportedPort.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/TempFolder.h"
#include "common/Base64.h"
#include "document/services/pictures/Img.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <filesystem>
#include <thread>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using test::HttpCase;

const std::string kProgram = std::string(VD_BINARY_DIR) + "/bin/velkdravo.files";

class AIProgram : public ::testing::Test {
 protected:
  void SetUp() override { launch({}); }
  // Starts the program with the test's folders and switches, plus `extra`.
  void launch(std::map<std::string, std::string> extra) {
    // The folders exist before the start because the child gets them as its whole surroundings.
    fs::create_directories(home() / "Library/Logs");
    fs::create_directories(dir_ / "runtime");
    // A port an earlier start of this test reported is not this start's.
    fs::remove(test::documentRuntime(dir_ / "runtime", false) / "port");
    // insert() leaves keys that are already present alone, so a value the caller passes in `extra`
    // wins over the default here.
    extra.insert({{"HOME", home().string()},
                  {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                  {"QIV_FILES_TEST_PORT", "0"},
                  {"QIV_FILES_TEST_NOWINDOW", "1"},
                  {"QIV_TEST_CATALOG", (dir_ / "catalog").string()},
                  {"QIV_TEST_MODELS", models().string()}});
    // The new child is constructed before the assignment drops the old one. A test that starts the
    // program twice therefore resets child_ first, or two programs would briefly share one home
    // and one runtime folder.
    child_ = std::make_unique<test::ChildProgram>(kProgram, std::vector<std::string>{}, extra);
    ASSERT_TRUE(child_->started());
    port_ = test::awaitReportedPort(test::documentRuntime(dir_ / "runtime", false), [this] { return child_->running(); });
    ASSERT_NE(port_, 0) << "the program never reported its port";
  }
  // Drops the child while the server is still there. Left to member order, server_ would be
  // destroyed before child_, as it is declared after it.
  void TearDown() override { child_.reset(); }
  fs::path home() const { return dir_ / "home"; }
  fs::path models() const { return dir_ / "models"; }
  // A response that can't be parsed, or a body that isn't JSON, comes back as a null Json, so a
  // comparison with the expected object fails. The HTTP status is not looked at.
  Json ask(const std::string& method, const std::string& path, const Json& body = Json::object()) {
    auto r = test::parseResponse(test::exchange(port_, test::httpRequest(method, path, port_, "", method == "GET" ? "" : body.dump())));
    return r ? parseJson(r->body).value_or(Json()) : Json();
  }
  Json result(const std::string& ticket) {
    return test::awaitResult([this](const std::string& path) { return ask("GET", path); }, ticket);
  }
  // Writes a catalogue with `draw` as its one pack. SetUp() has already started the program by the
  // time tests call this, and one test calls it twice in a single run, so they rely on the
  // catalogue being read when a download is asked for.
  void catalogue(const std::string& dir, const Json& files) {
    temp_.write("catalog/catalog.json",
                dumpJson({{"packs", {{"draw", {{"dir", dir}, {"label", "FLUX"}, {"maker", "Maker"}, {"licence", "L"},
                                                {"files", files}, {"bundled", {"model.json"}}}}}}}));
    // A folder such as "../outside" gets no model.json, since writing it would create
    // dir_/outside, the very folder RefusedDownloadsInstallNothing expects not to exist.
    if (dir.find("..") == std::string::npos) temp_.write("catalog/" + dir + "/model.json", "{}");
  }
  test::TempFolder temp_;
  // Refers into temp_, which must stay declared above it to be constructed first.
  const fs::path& dir_ = temp_.path();
  uint16_t port_ = 0;
  std::unique_ptr<test::ChildProgram> child_;
  test::HttpTestServer server_;
};

TEST_F(AIProgram, DownloadsStopsAndResumes) {
  const std::string body(20000, 'q');
  HttpCase stalling{200, body, "\"t1\""};
  stalling.ranges = true;
  // The server stops after 5000 of the 20000 bytes, which gives the p of 0.25 polled for below and
  // the offset the second download asks to resume from.
  stalling.stallAfter = 5000;
  server_.serve("/flux", stalling);
  catalogue("text-to-image", Json::array({{{"name", "f.bin"}, {"url", server_.url("/flux")}, {"bytes", body.size()}, {"sha256", test::sha256Hex(body)}}}));

  std::string t = ask("POST", "/ai/get", {{"pack", "draw"}})["ticket"];
  ASSERT_TRUE(server_.waitStalled());
  // Starts as an object because value() throws on a null Json. The poll is needed although the
  // server has stalled: bytes sent are not yet bytes the program has counted. It sleeps for at
  // most 3000 x 10 ms, 30 seconds.
  Json running = Json::object();
  for (int i = 0; i < 3000 && running.value("p", 0.0) < 0.25; ++i) {
    running = ask("GET", "/result?t=" + t);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(running, Json({{"ok", true}, {"done", false}, {"p", 0.25}, {"s", "Downloading FLUX from Maker\u2026"}}));
  // The refusal for a second download arrives through a ticket, and it comes even though the
  // catalogue lists no upscale pack. A name such as "other", at the end of this test, is turned
  // down in the direct answer instead.
  std::string second = ask("POST", "/ai/get", {{"pack", "upscale"}})["ticket"];
  EXPECT_EQ(result(second)["msg"], "A model is already downloading.");
  EXPECT_EQ(ask("POST", "/ai/get/stop"), Json({{"ok", true}}));
  EXPECT_EQ(result(t)["msg"], "Stopped. Download again to carry on where it left off.");
  // The file is absent after the stop and present after the resumed download, so its presence goes
  // with a finished pack.
  EXPECT_FALSE(fs::exists(models() / "text-to-image/model.json"));

  stalling.stallAfter = -1;
  // The case that no longer stalls is registered before the held request is let go, so the next
  // request for /flux already meets it.
  server_.serve("/flux", stalling);
  server_.release();
  EXPECT_EQ(result(ask("POST", "/ai/get", {{"pack", "draw"}})["ticket"]), Json({{"ok", true}, {"done", true}}));
  EXPECT_EQ(readFile(models() / "text-to-image/f.bin"), body);
  EXPECT_EQ(readFile(models() / "text-to-image/model.json"), "{}");
  // The last request asked for the remaining 15000 bytes. Matching contents alone would not tell a
  // resumed download from one started over.
  EXPECT_EQ(server_.seen().back().range, "bytes=5000-");
  EXPECT_EQ(ask("POST", "/ai/get", {{"pack", "other"}}), Json({{"ok", false}, {"msg", "Unknown model."}}));
}

// However soon SIGTERM follows a stop, or comes with no stop at all, the download keeps what it
// received with the record the next download resumes from.
TEST_F(AIProgram, AQuitKeepsTheResumeRecord) {
  const std::string body(20000, 'q');
  HttpCase stalling{200, body, "\"t1\""};
  stalling.ranges = true;
  stalling.stallAfter = 5000;
  server_.serve("/flux", stalling);
  catalogue("text-to-image", Json::array({{{"name", "f.bin"}, {"url", server_.url("/flux")}, {"bytes", body.size()}, {"sha256", test::sha256Hex(body)}}}));
  const fs::path folder = models() / "text-to-image";
  for (bool stopFirst : {true, false}) {
    SCOPED_TRACE(stopFirst ? "stopped, then quit at once" : "quit while downloading");
    // The first round uses the program SetUp() started. Each round ends by dropping its child, so
    // the second has to start another.
    if (!child_) launch({});
    std::string t = ask("POST", "/ai/get", {{"pack", "draw"}})["ticket"];
    // The signal must not go out before the 5000 bytes have been counted, or the offset and the
    // partial file checked below could be shorter.
    ASSERT_TRUE(test::eventually([&] { return ask("GET", "/result?t=" + t).value("p", 0.0) >= 0.25; }));
    if (stopFirst) {
      ASSERT_EQ(ask("POST", "/ai/get/stop"), Json({{"ok", true}}));
    }
    // Nothing waits between the stop's answer and the signal, so the program may still be winding
    // the download down when it is told to quit.
    ASSERT_EQ(kill(child_->pid(), SIGTERM), 0);
    const auto status = child_->waitExit(test::kPatience);
    ASSERT_TRUE(status) << "did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    child_.reset();
    // Read after the exit, so this is what the program left on disk. A missing file becomes an
    // empty text, which fails the ASSERT below instead of throwing.
    auto record = parseJsonObject(readFile(folder / ".f.bin.resume").value_or(""));
    ASSERT_TRUE(record) << "no resume record";
    EXPECT_EQ((*record)["offset"], 5000);
    EXPECT_EQ((*record)["validator"], "\"t1\"");
    EXPECT_EQ(readFile(folder / ".f.bin.partial"), body.substr(0, 5000));
    // Both leftovers go, or the second round would resume from them and could pass on a record the
    // first round wrote.
    fs::remove(folder / ".f.bin.resume");
    fs::remove(folder / ".f.bin.partial");
  }
}

TEST_F(AIProgram, RefusedDownloadsInstallNothing) {
  server_.serve("/gone", {404, "no"});
  // The entry is otherwise consistent, two bytes with the hash of "ab", which leaves the 404 as
  // the reason for the refusal.
  catalogue("text-to-image", Json::array({{{"name", "f.bin"}, {"url", server_.url("/gone")}, {"bytes", 2}, {"sha256", test::sha256Hex("ab")}}}));
  EXPECT_EQ(result(ask("POST", "/ai/get", {{"pack", "draw"}})["ticket"])["msg"],
            "f.bin: the maker's site answered 404. Please try again later.");
  // Taken from the models folder, this path is dir_/outside, so the check below would notice a
  // pack that climbed out of it.
  catalogue("../outside", Json::array());
  EXPECT_EQ(result(ask("POST", "/ai/get", {{"pack", "draw"}})["ticket"])["msg"],
            "Update Velk Mendo to 1.20 or later - it lists where this model comes from.");
  EXPECT_FALSE(fs::exists(dir_ / "outside"));
  EXPECT_FALSE(fs::exists(models() / "text-to-image/f.bin"));
  EXPECT_FALSE(fs::exists(models() / "text-to-image/model.json"));
}

// The AI features with an engine named by the test switch: the stand-in engine program in one of
// its modes, or a path where there is none.
class AIEngineProgram : public AIProgram {
 protected:
  // Starts nothing, so that a test can place models and choose the engine first. Each test calls
  // launchWith() before its first request, as port_ is 0 until then.
  void SetUp() override {}
  void launchWith(const fs::path& engine, const std::string& mode) {
    // getenv() gives null when PATH is unset, and a std::string must not be built from null, hence
    // the fallback.
    const char* path = std::getenv("PATH");
    launch({{"QIV_TEST_ENGINE", engine.string()},
            {"VD_STAND_IN_MODE", mode},
            {"VD_STAND_IN_PIDS", pids().string()},
            {"PATH", path ? path : "/usr/bin:/bin"}});
  }
  fs::path pids() const { return dir_ / "pids"; }
  // Both models, complete, in the models folder the switch names.
  void placeModels() {
    // The sizes in each model.json match the texts written: "four" is 4 bytes and "x" is 1. Change
    // them together.
    temp_.write("models/upscale/x4.bin", "four");
    temp_.write("models/upscale/model.json", R"({"files":[{"role":"upscale4","name":"x4.bin","bytes":4}]})");
    for (const char* name : {"d.bin", "l.bin", "v.bin"}) temp_.write(std::string("models/text-to-image/") + name, "x");
    temp_.write("models/text-to-image/model.json",
                R"({"files":[{"role":"diffusion_model","name":"d.bin","bytes":1},)"
                R"({"role":"llm","name":"l.bin","bytes":1},{"role":"vae","name":"v.bin","bytes":1}]})");
  }
  // Waits until the caches folder holds nothing (jobs remove their folders as they end).
  bool cachesEmpty() const {
    const fs::path caches = home() / "Library/Caches/Velk Dravo";
    std::error_code ec;
    for (int i = 0; i < 3000; ++i) {
      // A folder that was never made counts as empty. With `ec`, a folder that vanishes between
      // the two calls makes is_empty() return false instead of throwing, and the next round sees
      // it gone. The sleeps add up to at most 60 seconds.
      if (!fs::exists(caches) || fs::is_empty(caches, ec)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // For requests answered with a ticket. One refused outright, like the upscale with bad base64,
  // carries no ticket and goes through ask() instead.
  Json post(const std::string& path, const Json& body) { return result(ask("POST", path, body)["ticket"]); }
  static std::optional<Picture> picture(const Json& r) {
    auto bytes = base64Decode(r.value("png", ""));
    return bytes ? Img::cg(*bytes) : std::nullopt;
  }
};

const std::string kNoSubject = "No subject was found in this picture - try Background: Transparent instead.";

std::string pngOf(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) { return base64Encode(test::pngFile(w, h, rgba)); }

// A red disc on a light ground.
std::vector<uint8_t> discOnGround(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Dividing by 2.0 and 4.0 keeps this in floating point; with unsigned numbers, x - w / 2
      // would wrap left of the centre. At 160 x 120 the centre is (80, 60) and the radius 30, so
      // the corner (0, 0), with 6400 + 3600 = 10000 against 900, is ground.
      bool inside = (x - w / 2.0) * (x - w / 2.0) + (y - h / 2.0) * (y - h / 2.0) <= (h / 4.0) * (h / 4.0);
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      p[0] = inside ? 200 : 228;
      p[1] = inside ? 40 : 228;
      p[2] = inside ? 50 : 224;
      p[3] = 255;
    }
  return rgba;
}

TEST_F(AIEngineProgram, WithoutAnEngineTheSentencesSayWhereItWasLookedFor) {
  // Nothing creates this path. The messages must name it exactly, and the status gives the same
  // sentence as the job that fails.
  const fs::path none = dir_ / "no-engine";
  launchWith(none, "ready");
  const std::string enhance = "AI Enhance uses Velk Mendo's AI engine, which is not installed: there is no program at " + none.string() + ".";
  const std::string vector = "AI Vector draws with Velk Mendo's AI engine, which is not installed: there is no program at " + none.string() + ".";
  Json status = ask("GET", "/ai/status");
  EXPECT_EQ(status, Json({{"ok", true},
                          {"upscale", {{"ok", false}, {"why", enhance}}},
                          {"cutout", {{"ok", true}}},
                          {"draw", {{"ok", false}, {"why", vector}}}}));
  EXPECT_EQ(status.dump().find("Mac"), std::string::npos);

  const std::string flat = pngOf(2, 2, test::solidRGBA(2, 2, 1, 2, 3, 255));
  EXPECT_EQ(ask("POST", "/ai/upscale", {{"png", "not base64!"}}), Json({{"ok", false}, {"msg", "No picture."}}));
  EXPECT_EQ(post("/ai/upscale", {{"png", flat}})["msg"], enhance);
  // The cut-out runs without an engine: a picture of one colour reaches the search for a subject
  // and gets its answer, not a message about a missing engine.
  EXPECT_EQ(post("/ai/cutout", {{"png", flat}})["msg"], kNoSubject);
  EXPECT_EQ(post("/ai/draw", {{"prompt", "a cat"}})["msg"], vector);
  EXPECT_EQ(ask("POST", "/ai/cancel", {{"ticket", "nothing"}}), Json({{"ok", true}}));
  EXPECT_TRUE(cachesEmpty());
}

TEST_F(AIEngineProgram, TheStandInEnhancesAndDrawsAndTheCutOutNeedsNoEngine) {
  placeModels();
  launchWith(test::kStandInEngine, "ready");
  EXPECT_EQ(ask("GET", "/ai/status"), Json({{"ok", true},
                                            {"upscale", {{"ok", true}, {"secsPerMP", 96}}},
                                            {"cutout", {{"ok", true}}},
                                            {"draw", {{"ok", true}, {"loaded", false}}}}));

  // Each side grows four times, from 3 x 2 to 12 x 8. The unequal sides would show a swap of width
  // and height.
  Json enhanced = post("/ai/upscale", {{"png", pngOf(3, 2, test::solidRGBA(3, 2, 10, 20, 30, 255))}});
  auto big = picture(enhanced);
  // A failure prints just the start of the answer, since a picture in base64 can be very long.
  ASSERT_TRUE(big) << enhanced.dump().substr(0, 200);
  EXPECT_EQ(big->width, 12u);
  EXPECT_EQ(big->height, 8u);

  Json drawn = post("/ai/draw", {{"prompt", "a cat"}, {"w", 256}, {"h", 320}});
  auto made = picture(drawn);
  ASSERT_TRUE(made) << drawn.dump().substr(0, 200);
  EXPECT_EQ(made->width, 256u);
  EXPECT_EQ(made->height, 320u);
  // `loaded` was false before the first drawing and is true after it, so the two status checks
  // have to stay on either side of the draw request.
  EXPECT_EQ(ask("GET", "/ai/status")["draw"], Json({{"ok", true}, {"loaded", true}}));

  Json cut = post("/ai/cutout", {{"png", pngOf(160, 120, discOnGround(160, 120))}});
  auto subject = picture(cut);
  ASSERT_TRUE(subject) << cut.dump().substr(0, 200);
  ASSERT_EQ(subject->width, 160u);
  ASSERT_EQ(subject->height, 120u);
  // The row length is fixed at 160, which is why the size is asserted first. Pixel (159, 119)
  // gives (119 * 160 + 159) * 4 + 3 = 76799, the last byte of the picture.
  auto alpha = [&](uint32_t x, uint32_t y) { return subject->rgba[(size_t(y) * 160 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(80, 60), 255);
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(159, 119), 0);
  EXPECT_EQ(post("/ai/cutout", {{"png", pngOf(50, 40, test::solidRGBA(50, 40, 90, 90, 90, 255))}})["msg"], kNoSubject);
  EXPECT_TRUE(cachesEmpty());
}

// An engine that ends ends its job at once, also while a child of its own holds its output, and
// leaves nothing running.
TEST_F(AIEngineProgram, AnEngineThatDiesEndsItsJob) {
  placeModels();
  for (const char* mode : {"die", "orphan"}) {
    SCOPED_TRACE(mode);
    // Notes from the earlier mode must not count towards the two engines expected below.
    fs::remove(pids());
    launchWith(test::kStandInEngine, mode);
    const std::string png = pngOf(2, 2, test::solidRGBA(2, 2, 1, 2, 3, 255));
    EXPECT_EQ(post("/ai/upscale", {{"png", png}})["msg"], "The upscaler gave no picture.");
    EXPECT_EQ(post("/ai/draw", {{"prompt", "a cat"}})["msg"], "The drawing engine stopped.");
    auto engines = test::notedPids(pids(), "engine");
    // One engine for the upscale and one for the drawing.
    EXPECT_EQ(engines.size(), 2u);
    for (pid_t pid : engines) EXPECT_TRUE(test::awaitEnded(pid));
    // The number of children is not checked, so a mode that notes none passes here.
    for (pid_t pid : test::notedPids(pids(), "child")) EXPECT_TRUE(test::awaitEnded(pid));
    // Asked while the program still runs, so the job folders have to go as the jobs end, not when
    // the program quits.
    EXPECT_TRUE(cachesEmpty());
    child_.reset();
  }
}

}  // namespace
}  // namespace vd::files
