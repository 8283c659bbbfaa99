#include "common/Base64.h"
#include "common/Defaults.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/EngineLines.h"
#include "document/services/models/Packs.h"
#include "platform/masker/ForegroundMasker.h"
#include "tests/services/FakeMachine.h"
#include "tests/services/ServicesFixture.h"
#include "tests/support/CutoutScenes.h"
#include "tests/support/EngineScript.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/StandInEngine.h"

#include <atomic>
#include <thread>

namespace vd::files::test {
namespace {

namespace fs = std::filesystem;
using vd::test::EngineScript;
using vd::test::say;

// What AI Enhance says when the engine program is missing, or there but unable to run here.
std::string noEngine(const fs::path& program) {
  return "AI Enhance uses Velk Mendo's AI engine, which is not installed: there is no program at " + program.string() + ".";
}
std::string foreignEngine(const fs::path& program) {
  return "AI Enhance uses Velk Mendo's AI engine, but " + program.string() + " is not a program this computer can run.";
}

// Expected when the engine can run but the model file is gone. An engine that is missing or cannot
// run is reported ahead of this, as EnhanceRefusals shows.
const std::string kNoUpscaler =
    "AI Enhance needs Real-ESRGAN x4plus, the upscaler Velk Mendo uses. It is not on this computer yet - download it once "
    "from its maker (67 MB).";

class AIFeatures : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    machine_ = std::make_shared<FakeMachine>();
    platform::MachineProbe::install(machine_);
    // Four bytes, to agree with the size given in model.json below.
    models_.write("upscale/x4.bin", "four");
    // Two entries claim the same role. The first name climbs out of the model's folder and has to
    // be passed over: EnhanceEndings expects the request to name upscale/x4.bin.
    models_.write("upscale/model.json", R"({"files":[{"role":"upscale4","name":"../x4.bin","bytes":4},)"
                                        R"({"role":"upscale4","name":"x4.bin","bytes":4}]})");
  }
  void TearDown() override {
    // Runs after a failed assertion too, so a fake probe or a scripted masker does not leak into
    // the next test.
    platform::MachineProbe::install(nullptr);
    platform::ForegroundMasker::install(nullptr);
    ServicesTest::TearDown();
  }
  // Runs one enlargement to its end on the calling thread, so the result can be read as soon as
  // runUpscale returns. It also checks, for good and bad endings alike, that the job's scratch
  // folder is gone.
  Json upscale(const std::string& picture) {
    std::string t = Dialogs::shared().ticket();
    AI::runUpscale(picture, t);
    EXPECT_FALSE(fs::exists(AI::work() / ("up-" + t)));
    return Dialogs::shared().result(t);
  }
  std::shared_ptr<FakeMachine> machine_;
  const std::string picture_ = vd::test::pngFile(2, 3, vd::test::solidRGBA(2, 3, 10, 20, 30, 0));
};

TEST_F(AIFeatures, EnhanceEndings) {
  // The script leaves the bytes BIG as the engine's picture. They are no real image, so the first
  // case also shows that the engine's output is handed on as it is, in base64.
  const Json picture = {{"file", "BIG"}};
  struct Case {
    const char* name;
    Json actions;
    Json expected;
  };
  const Case cases[] = {
      {"done", {say(R"({"ev":"work","p":0.5})"), picture, say(R"({"ev":"done"})")},
       {{"ok", true}, {"done", true}, {"png", base64Encode("BIG")}}},
      {"done without a picture", {say(R"({"ev":"done"})")}, {{"ok", false}, {"done", true}, {"msg", "The upscaler gave no picture."}}},
      {"error without words", {say(R"({"ev":"error"})")}, {{"ok", false}, {"done", true}, {"msg", "The upscaler stopped."}}},
      {"error", {say(R"({"ev":"error","msg":"too big"})")}, {{"ok", false}, {"done", true}, {"msg", "too big"}}},
      {"exit without an event", {{{"exit", 1}}}, {{"ok", false}, {"done", true}, {"msg", "The upscaler gave no picture."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new script for each case, so the recorded calls start from nothing and the count below
    // covers one enlargement.
    EngineScript engine(Json{{"rest", c.actions}});
    EXPECT_EQ(upscale(picture_), c.expected);
    auto calls = engine.calls();
    // An ASSERT, because the lines below index into the calls. Exactly three also means that one
    // enlargement sends one request: the argument is at index 1 and the request at index 2.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "arg {\"upscale_tile\":512}");
    Json request = *parseJsonObject(calls[2]);
    EXPECT_EQ(request["id"], "t");
    EXPECT_EQ(request["op"], "upscale");
    EXPECT_EQ(request["model"], (models_.path() / "upscale/x4.bin").string());
  }
  // Only the fixed start of the log line is compared, as the time taken follows it.
  EXPECT_NE(logText().find("AI Enhance: 2x3 x4 in "), std::string::npos);
}

// The steps build on each other: what is broken stays broken while the next fault is added, so
// each message also shows which fault is reported first. One script serves them all, and its start
// count of zero at the end proves that the refusals came before an engine was launched.
TEST_F(AIFeatures, EnhanceRefusals) {
  EngineScript engine(Json::object());
  EXPECT_EQ(upscale("not a picture")["msg"], "Could not prepare the picture.");
  // With 9.5e9 of 11e9 in use, 1.5e9 is left and the job is refused. The 9e9 set further down
  // leaves 2e9, which is enough, so the limit lies between the two.
  machine_->setGpu(platform::GpuMemory{9.5e9, 11e9});
  EXPECT_EQ(upscale(picture_)["msg"],
            "The graphics memory is nearly full - close Velk Mendo's drawing or other heavy apps, then try again.");
  machine_->setGpu(platform::GpuMemory{9e9, 11e9});
  EXPECT_EQ(AI::upscaleProblem(), std::nullopt);
  fs::remove(models_.path() / "upscale/x4.bin");
  EXPECT_EQ(upscale(picture_)["msg"], kNoUpscaler);
  machine_->runsPrograms = false;
  EXPECT_EQ(upscale(picture_)["msg"], foreignEngine(vd::test::kFakeEngine));
  // The fake machine still refuses to run programs here, yet the missing file is what gets
  // reported.
  configure({{"QIV_TEST_ENGINE", (models_.path() / "none").string()}});
  EXPECT_EQ(upscale(picture_)["msg"], noEngine(models_.path() / "none"));
  EXPECT_EQ(engine.starts(), 0u);
}

// AI Enhance through the stand-in engine program, in each of its modes. The waits are bounded by
// the job's own 600 s on a virtual clock; the silent engine is given up on by moving that clock.
TEST_F(AIFeatures, EnhanceWithTheStandInEngine) {
  // Shared with the job's thread, which measures its time limit on it while this thread moves it.
  auto clock = std::make_shared<ManualClock>();
  Clock::install(clock);
  struct Case {
    const char* mode;
    std::string msg;  // empty: the picture comes back four times as large
  };
  const Case cases[] = {
      {"ready", ""},
      {"die", "The upscaler gave no picture."},
      {"orphan", "The upscaler gave no picture."},
      {"silent", "The upscaler gave no picture."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    vd::test::StandInEnvironment stand(c.mode);
    configure({{"QIV_TEST_ENGINE", vd::test::kStandInEngine.string()}});
    std::string t = Dialogs::shared().ticket();
    // Written by the job's thread and polled by this one, hence atomic.
    std::atomic<bool> ended{false};
    // runUpscale blocks until the job ends, so it needs a thread of its own for this one to be
    // free to move the clock.
    std::thread job([&] {
      AI::runUpscale(picture_, t);
      ended = true;
    });
    if (std::string(c.mode) == "silent") {
      // The clock may move only once the engine has noted its process id. Otherwise the time could
      // run out before there was a silent engine to give up on.
      vd::test::awaitPids(stand.pids(), "engine", 1);
      // Twenty steps of 30 s make up the 600 s, but the loop follows the job's own flag instead of
      // counting. The short real sleep gives the job a chance to notice the new time.
      while (!ended) {
        clock->advance(secs(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    // Joined before the result, the folder and the processes are looked at, since the job may
    // still be tidying up until then.
    job.join();
    Json r = Dialogs::shared().result(t);
    EXPECT_FALSE(fs::exists(AI::work() / ("up-" + t)));
    // The engine must be gone in each mode, and so must a child it noted. Where no child was noted
    // the second loop has nothing to do.
    for (pid_t pid : vd::test::notedPids(stand.pids(), "engine")) EXPECT_TRUE(vd::test::awaitEnded(pid));
    for (pid_t pid : vd::test::notedPids(stand.pids(), "child")) EXPECT_TRUE(vd::test::awaitEnded(pid));
    if (!c.msg.empty()) {
      EXPECT_EQ(r["msg"], c.msg);
      continue;
    }
    ASSERT_EQ(r["ok"], true) << r.dump();
    auto out = Img::cg(*base64Decode(r["png"].get<std::string>()));
    ASSERT_TRUE(out);
    // The source is 2 by 3 pixels, so four times each side gives 8 by 12.
    EXPECT_EQ(out->width, 8u);
    EXPECT_EQ(out->height, 12u);
  }
  // The fixture's TearDown does not touch the clock, so the test puts it back itself.
  Clock::install(nullptr);
}

// At the program's quit no engine is left running, with whatever it started, and no job's
// scratch folder is left under the caches folder.
TEST_F(AIFeatures, QuitEndsEnginesAndClearsScratchFolders) {
  // No manual clock is installed here, so the job's own time limit is far off and it is quit that
  // ends the silent engine.
  vd::test::StandInEnvironment stand("silent");
  configure({{"QIV_TEST_ENGINE", vd::test::kStandInEngine.string()}});
  std::string t = Dialogs::shared().ticket();
  std::thread job([&] { AI::runUpscale(picture_, t); });
  auto engines = vd::test::awaitPids(stand.pids(), "engine", 1);
  ASSERT_EQ(engines.size(), 1u);
  // Seen to exist while the job runs, which gives the check for its absence after quit a meaning.
  EXPECT_TRUE(fs::exists(AI::work() / ("up-" + t)));
  AI::quit();
  // Checked at once, without waiting, and before the join: the engine and the folder must already
  // be gone when quit returns.
  EXPECT_TRUE(vd::test::processEnded(engines[0]));
  EXPECT_FALSE(fs::exists(AI::work() / ("up-" + t)));
  job.join();
  // The interrupted job still completes its ticket, with the same words as an engine that ended
  // without a picture.
  EXPECT_EQ(Dialogs::shared().result(t)["msg"], "The upscaler gave no picture.");
}

TEST_F(AIFeatures, FlattenPutsThePictureOverWhite) {
  // An absent result becomes an empty list, so a failure shows up as a plain mismatch and not as a
  // read through an empty value.
  auto flattened = [](const Picture& p) {
    auto out = AI::flatten(p);
    return out ? std::vector<uint8_t>(out->rgba.begin(), out->rgba.end()) : std::vector<uint8_t>();
  };
  // Straight alpha: red at 128 of 255 over white keeps red at 255, while green and blue receive
  // only white's share, 255 - 128 = 127. The second pixel is fully transparent and turns white.
  Picture p{2, 1, false, Pixels({255, 0, 0, 128, 0, 0, 0, 0})};
  EXPECT_EQ(flattened(p), (std::vector<uint8_t>{255, 127, 127, 255, 255, 255, 255, 255}));
  p.premultiplied = true;
  // The same picture with its colours already multiplied by alpha, so white's share is simply
  // added: 128 + 127 = 255. Multiplying a second time would give a red of about 191.
  p.rgba = Pixels({128, 0, 0, 128, 0, 0, 0, 0});
  EXPECT_EQ(flattened(p), (std::vector<uint8_t>{255, 127, 127, 255, 255, 255, 255, 255}));
}

// Walks one fixture through a growing list of faults, so the order of the steps matters. Whole
// records are compared where the absence of a download offer counts.
TEST_F(AIFeatures, StatusRecords) {
  const std::string update =
      "AI Enhance needs Real-ESRGAN x4plus. Update Velk Mendo to 1.20 or later, which downloads it from its maker.";
  catalog_.write("catalog.json", R"({"packs":{"upscale":{"dir":"upscale","label":"ESRGAN","maker":"M","licence":"L","files":[]}}})");

  Json ready = AI::status();
  EXPECT_EQ(ready["upscale"], Json({{"ok", true}, {"secsPerMP", 96}}));
  EXPECT_EQ(ready["cutout"], Json({{"ok", true}}));
  EXPECT_EQ(ready["ok"], true);

  fs::remove(models_.path() / "upscale/x4.bin");
  // With the model gone but its pack in the catalog, the record carries a download offer under
  // get.
  EXPECT_EQ(AI::status()["upscale"]["get"]["label"], "ESRGAN");
  machine_->runsPrograms = false;
  // The model is still missing, but with an engine that cannot run the record holds only the
  // reason and no offer.
  EXPECT_EQ(AI::status()["upscale"], Json({{"ok", false}, {"why", foreignEngine(vd::test::kFakeEngine)}}));
  // Without an engine: the sentence says where it was looked for; the cut-out still runs.
  const fs::path none = models_.path() / "none";
  configure({{"QIV_TEST_ENGINE", none.string()}});
  Json without = AI::status();
  EXPECT_EQ(without["upscale"], Json({{"ok", false}, {"why", noEngine(none)}}));
  EXPECT_EQ(without["cutout"], Json({{"ok", true}}));
  EXPECT_EQ(without["draw"]["why"],
            "AI Vector draws with Velk Mendo's AI engine, which is not installed: there is no program at " + none.string() + ".");
  // With this setting the offer is made even though the engine is missing, and the reason still
  // names the engine.
  configure({{"QIV_TEST_ENGINE", none.string()}, {"QIV_TEST_OFFER", "1"}});
  Json offered = AI::status()["upscale"];
  EXPECT_EQ(offered["why"], noEngine(none));
  EXPECT_EQ(offered["get"]["pack"], "upscale");
  // Without a catalog there is nothing to offer, and the reason becomes the advice to update,
  // although the engine is missing as before.
  fs::remove(catalog_.path() / "catalog.json");
  EXPECT_EQ(AI::status()["upscale"], Json({{"ok", false}, {"why", update}}));
}

TEST_F(AIFeatures, OneSettingMovesTheInstallFolder) {
  auto s = settings();
  // These overrides name the engine and the catalog directly and would hide the install folder, so
  // they are removed first.
  s.ENV.erase("QIV_TEST_ENGINE");
  s.ENV.erase("QIV_TEST_CATALOG");
  setSettings(s);
  auto places = [] {
    return std::vector<fs::path>{AI::engine(), Packs::mendo(), AI::sharedModels()};
  };
  EXPECT_EQ(places(), (std::vector<fs::path>{"/opt/velk-mendo/bin/velm-gen", "/opt/velk-mendo/catalog", "/opt/velk-mendo/models"}));
  Defaults& defaults = Defaults::forProgram(settings().bundleID);
  // The lookups that follow must see the new value at once, so the three paths cannot be worked
  // out once and kept.
  ASSERT_TRUE(defaults.set("VelkMendoFolder", "/srv/mendo"));
  EXPECT_EQ(places(), (std::vector<fs::path>{"/srv/mendo/bin/velm-gen", "/srv/mendo/catalog", "/srv/mendo/models"}));
  // A folder that depends on where the program was started is not taken.
  ASSERT_TRUE(defaults.set("VelkMendoFolder", "mendo"));
  // The relative folder leads back to the built-in one, not to the /srv/mendo stored before it.
  EXPECT_EQ(AI::engine(), "/opt/velk-mendo/bin/velm-gen");
}

// Gives the same outcome for whatever picture it is asked about. It hands out a copy, so it can be
// asked again.
class ScriptedMasker final : public platform::ForegroundMasker {
 public:
  explicit ScriptedMasker(platform::MaskOutcome outcome) : outcome_(std::move(outcome)) {}
  platform::MaskOutcome cutOut(const platform::MaskImage&) override { return outcome_; }

 private:
  platform::MaskOutcome outcome_;
};

Json cut(const std::string& bytes) {
  std::string t = Dialogs::shared().ticket();
  AI::runCutout(bytes, t);
  return Dialogs::shared().result(t);
}

const std::string kNoSubject = "No subject was found in this picture - try Background: Transparent instead.";

TEST_F(AIFeatures, CutoutFailures) {
  // The first outcome has no picture and its words are passed on behind a prefix. The second has a
  // 1 by 1 picture with three bytes, one short of an RGBA pixel, and must be turned down instead
  // of being read past its end.
  const std::pair<platform::MaskOutcome, std::string> cases[] = {
      {{std::nullopt, false, "broken"}, "AI Cut-out: broken"},
      {{platform::MaskImage{1, 1, {1, 2, 3}}, false, ""}, "Could not make the cut-out."},
  };
  for (const auto& [outcome, msg] : cases) {
    platform::ForegroundMasker::install(std::make_shared<ScriptedMasker>(outcome));
    EXPECT_EQ(cut(picture_)["msg"], msg);
  }
  // The scripted masker from the last case is still installed, but its message does not appear: an
  // unreadable picture is refused before the masker matters.
  EXPECT_EQ(cut("not a picture")["msg"], "Could not read the picture.");
}

// A picture of a disc on a plain ground, with a little noise so the ground is a photograph's.
std::vector<uint8_t> disc(uint32_t w, uint32_t h, double cx, double cy, double r) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      // The centre is a double, so the differences may go below zero although x and y are
      // unsigned. The rim is hard, with no blended pixels.
      bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      // Runs from 0 to 4 and depends on the position alone, so the picture is the same in each
      // run. At x 1, y 0 it is 7 % 5 = 2, a ground of 227, 230, 222; the largest value, 232,
      // cannot overflow a byte.
      uint8_t grain = uint8_t((x * 7 + y * 13) % 5);
      p[0] = inside ? 200 : 225 + grain;
      p[1] = inside ? 40 : 228 + grain;
      p[2] = inside ? 50 : 220 + grain;
      p[3] = 255;
    }
  return rgba;
}

// Rows are packed with four bytes to a pixel, alpha last. There is no range check, so x and y must
// lie within the picture.
uint8_t alphaAt(const Picture& p, uint32_t x, uint32_t y) { return p.rgba[(size_t(y) * p.width + x) * 4 + 3]; }

TEST_F(AIFeatures, CutoutKeepsTheSubjectAndClearsTheGround) {
  // Wider than the masker's working size, so the mask is drawn back at full size.
  const uint32_t w = 640, h = 480;
  Json r = cut(vd::test::pngFile(w, h, disc(w, h, 300, 260, 110)));
  ASSERT_EQ(r["ok"], true) << r.dump();
  auto out = Img::cg(*base64Decode(r["png"].get<std::string>()));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->width, w);
  ASSERT_EQ(out->height, h);
  // The disc has a radius of 110. Points up to 100 from its centre must be opaque and points 130
  // away must be clear; the band between is not checked, which leaves the mask's edge free to be
  // soft.
  EXPECT_EQ(alphaAt(*out, 300, 260), 255);
  EXPECT_EQ(alphaAt(*out, 300 + 100, 260), 255);
  EXPECT_EQ(alphaAt(*out, 300, 260 - 100), 255);
  for (auto [x, y] : {std::pair{0u, 0u}, {w - 1, h - 1}, {20u, 400u}, {600u, 30u}, {300u, 260u - 130u}, {300u + 130u, 260u}})
    EXPECT_EQ(alphaAt(*out, x, y), 0) << x << "," << y;
  // The subject keeps its colours.
  const uint8_t* centre = &out->rgba[(size_t(260) * w + 300) * 4];
  EXPECT_EQ(std::vector<uint8_t>(centre, centre + 3), (std::vector<uint8_t>{200, 40, 50}));
}

TEST_F(AIFeatures, CutoutFindsNoSubject) {
  struct Case {
    const char* name;
    std::string picture;
  };
  // The speck has a radius of 2 and covers 13 of 60000 pixels, about 0.02 percent. The gradient
  // and the grass do vary in colour, so variation alone must not count as a subject.
  const Case cases[] = {
      {"flat", vd::test::pngFile(300, 200, vd::test::solidRGBA(300, 200, 90, 120, 200, 255))},
      {"a speck under the smallest share", vd::test::pngFile(300, 200, disc(300, 200, 150, 100, 2))},
      {"fully transparent", vd::test::pngFile(300, 200, vd::test::solidRGBA(300, 200, 0, 0, 0, 0))},
      {"a gradient", vd::test::pngFile(300, 200, vd::test::gradientGround(300, 200))},
      {"grass alone", vd::test::pngFile(300, 200, vd::test::texturedGround(300, 200))},
  };
  for (const Case& c : cases) EXPECT_EQ(cut(c.picture)["msg"], kNoSubject) << c.name;
}

TEST(EngineLines, ChunksBecomeEvents) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> events;  // each event's "ev", in order
  };
  // A well-formed event that is just over the limit, so only its length can cause it to be
  // dropped. It is cut at 600000 below, which needs a line at least that long, as substr throws
  // when it starts past the end.
  const std::string huge = "{\"ev\":\"x\",\"pad\":\"" + std::string(EngineLines::kMaxLine, 'a') + "\"}\n";
  // Only complete lines that hold a Json object count. An array, a bare number and an empty line
  // are skipped, and text with no line feed yet is held back. After an overlong line, reading
  // resumes with the next one.
  const Case cases[] = {
      {"two in one chunk", {"{\"ev\":\"a\"}\n{\"ev\":\"b\"}\n"}, {"a", "b"}},
      {"split over chunks", {"{\"ev\":", "\"a\"}", "\n"}, {"a"}},
      {"garbage between", {"{\"ev\":\"a\"}\nnot json\n[1]\n\n7\n{\"ev\":\"b\"}\n"}, {"a", "b"}},
      {"last line without a line feed", {"{\"ev\":\"a\"}\n{\"ev\":\"b\"}"}, {"a"}},
      {"an endless line is dropped", {huge.substr(0, 600000), huge.substr(600000), "{\"ev\":\"b\"}\n"}, {"b"}},
  };
  for (const Case& c : cases) {
    // Keeps the unfinished line between chunks, so each case needs its own.
    EngineLines lines;
    std::vector<std::string> seen;
    for (const auto& chunk : c.chunks)
      for (const Json& e : lines.feed(chunk)) seen.push_back(e.value("ev", ""));
    EXPECT_EQ(seen, c.events) << c.name;
  }
}

}  // namespace
}  // namespace vd::files::test
