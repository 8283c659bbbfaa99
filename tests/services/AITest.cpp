#include "common/Base64.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/EngineLines.h"
#include "platform/ForegroundMasker.h"
#include "tests/services/FakeMachine.h"
#include "tests/services/ServicesFixture.h"
#include "tests/support/EngineScript.h"
#include "tests/support/PictureFixtures.h"

namespace vd::files::test {
namespace {

namespace fs = std::filesystem;
using vd::test::EngineScript;
using vd::test::say;

const std::string kNoUpscaler =
    "AI Enhance needs Real-ESRGAN x4plus, the upscaler Velk Mendo uses. It is not on this Mac yet - download it once "
    "from its maker (67 MB).";

class AIFeatures : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    machine_ = std::make_shared<FakeMachine>();
    platform::MachineProbe::install(machine_);
    AI::useEngine(vd::test::kFakeEngine);
    models_.write("upscale/x4.bin", "four");
    models_.write("upscale/model.json", R"({"files":[{"role":"upscale4","name":"../x4.bin","bytes":4},)"
                                        R"({"role":"upscale4","name":"x4.bin","bytes":4}]})");
  }
  void TearDown() override {
    platform::MachineProbe::install(nullptr);
    platform::ForegroundMasker::install(nullptr);
    ServicesTest::TearDown();
  }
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
    EngineScript engine(Json{{"rest", c.actions}});
    EXPECT_EQ(upscale(picture_), c.expected);
    auto calls = engine.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "arg {\"upscale_tile\":512}");
    Json request = *parseJsonObject(calls[2]);
    EXPECT_EQ(request["id"], "t");
    EXPECT_EQ(request["op"], "upscale");
    EXPECT_EQ(request["model"], (models_.path() / "upscale/x4.bin").string());
  }
  EXPECT_NE(logText().find("AI Enhance: 2x3 x4 in "), std::string::npos);
}

TEST_F(AIFeatures, EnhanceRefusals) {
  EngineScript engine(Json::object());
  EXPECT_EQ(upscale("not a picture")["msg"], "Could not prepare the picture.");
  machine_->setGpu(platform::GpuMemory{9.5e9, 11e9});
  EXPECT_EQ(upscale(picture_)["msg"],
            "The graphics memory is nearly full - close Velk Mendo's drawing or other heavy apps, then try again.");
  machine_->setGpu(platform::GpuMemory{9e9, 11e9});
  EXPECT_EQ(AI::upscaleProblem(), std::nullopt);
  fs::remove(models_.path() / "upscale/x4.bin");
  EXPECT_EQ(upscale(picture_)["msg"], kNoUpscaler);
  machine_->arm = false;
  EXPECT_EQ(upscale(picture_)["msg"], "AI Enhance needs a Mac with Apple silicon.");
  EXPECT_EQ(engine.starts(), 0u);
}

TEST_F(AIFeatures, FlattenPutsThePictureOverWhite) {
  auto flattened = [](const Picture& p) {
    auto out = AI::flatten(p);
    return out ? std::vector<uint8_t>(out->rgba.begin(), out->rgba.end()) : std::vector<uint8_t>();
  };
  Picture p{2, 1, false, Pixels({255, 0, 0, 128, 0, 0, 0, 0})};
  EXPECT_EQ(flattened(p), (std::vector<uint8_t>{255, 127, 127, 255, 255, 255, 255, 255}));
  p.premultiplied = true;
  p.rgba = Pixels({128, 0, 0, 128, 0, 0, 0, 0});
  EXPECT_EQ(flattened(p), (std::vector<uint8_t>{255, 127, 127, 255, 255, 255, 255, 255}));
}

TEST_F(AIFeatures, StatusRecords) {
  const std::string update =
      "AI Enhance needs Real-ESRGAN x4plus. Update Velk Mendo to 1.20 or later, which downloads it from its maker.";
  catalog_.write("catalog.json", R"({"packs":{"upscale":{"dir":"upscale","label":"ESRGAN","maker":"M","licence":"L","files":[]}}})");

  Json ready = AI::status();
  EXPECT_EQ(ready["upscale"], Json({{"ok", true}, {"secsPerMP", 96}}));
  EXPECT_EQ(ready["cutout"], Json({{"ok", false}, {"why", "AI Cut-out needs macOS 14 or later."}}));
  EXPECT_EQ(ready["ok"], true);

  fs::remove(models_.path() / "upscale/x4.bin");
  EXPECT_EQ(AI::status()["upscale"]["get"]["label"], "ESRGAN");
  machine_->arm = false;
  EXPECT_EQ(AI::status()["upscale"], Json({{"ok", false}, {"why", "AI Enhance needs a Mac with Apple silicon."}}));
  configure({{"QIV_TEST_OFFER", "1"}});
  Json offered = AI::status()["upscale"];
  EXPECT_EQ(offered["why"], "AI Enhance needs a Mac with Apple silicon.");
  EXPECT_EQ(offered["get"]["pack"], "upscale");
  fs::remove(catalog_.path() / "catalog.json");
  EXPECT_EQ(AI::status()["upscale"], Json({{"ok", false}, {"why", update}}));
}

class ScriptedMasker final : public platform::ForegroundMasker {
 public:
  explicit ScriptedMasker(platform::MaskOutcome outcome) : outcome_(std::move(outcome)) {}
  bool available() override { return true; }
  platform::MaskOutcome cutOut(const platform::MaskImage& picture) override {
    auto out = outcome_;
    if (out.image && out.image->rgba.empty()) out.image = picture;
    return out;
  }

 private:
  platform::MaskOutcome outcome_;
};

TEST_F(AIFeatures, CutoutEndings) {
  auto cut = [](const std::string& bytes) {
    std::string t = Dialogs::shared().ticket();
    AI::runCutout(bytes, t);
    return Dialogs::shared().result(t);
  };
  EXPECT_EQ(cut(picture_)["msg"], "AI Cut-out needs macOS 14 or later.");
  const std::pair<platform::MaskOutcome, std::string> cases[] = {
      {{std::nullopt, true, ""}, "No subject was found in this picture - try Background: Transparent instead."},
      {{std::nullopt, false, "broken"}, "AI Cut-out: broken"},
      {{platform::MaskImage{1, 1, {1, 2, 3}}, false, ""}, "Could not make the cut-out."},
  };
  for (const auto& [outcome, msg] : cases) {
    platform::ForegroundMasker::install(std::make_shared<ScriptedMasker>(outcome));
    EXPECT_EQ(cut(picture_)["msg"], msg);
  }
  EXPECT_EQ(cut("not a picture")["msg"], "Could not read the picture.");
  platform::ForegroundMasker::install(std::make_shared<ScriptedMasker>(platform::MaskOutcome{platform::MaskImage{}, false, ""}));
  Json r = cut(picture_);
  ASSERT_EQ(r["ok"], true);
  auto decoded = Img::cg(*base64Decode(r["png"].get<std::string>()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 2u);
  EXPECT_EQ(decoded->height, 3u);
}

TEST(EngineLines, ChunksBecomeEvents) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> events;  // each event's "ev", in order
  };
  const std::string huge = "{\"ev\":\"x\",\"pad\":\"" + std::string(EngineLines::kMaxLine, 'a') + "\"}\n";
  const Case cases[] = {
      {"two in one chunk", {"{\"ev\":\"a\"}\n{\"ev\":\"b\"}\n"}, {"a", "b"}},
      {"split over chunks", {"{\"ev\":", "\"a\"}", "\n"}, {"a"}},
      {"garbage between", {"{\"ev\":\"a\"}\nnot json\n[1]\n\n7\n{\"ev\":\"b\"}\n"}, {"a", "b"}},
      {"last line without a line feed", {"{\"ev\":\"a\"}\n{\"ev\":\"b\"}"}, {"a"}},
      {"an endless line is dropped", {huge.substr(0, 600000), huge.substr(600000), "{\"ev\":\"b\"}\n"}, {"b"}},
  };
  for (const Case& c : cases) {
    EngineLines lines;
    std::vector<std::string> seen;
    for (const auto& chunk : c.chunks)
      for (const Json& e : lines.feed(chunk)) seen.push_back(e.value("ev", ""));
    EXPECT_EQ(seen, c.events) << c.name;
  }
}

}  // namespace
}  // namespace vd::files::test
