// Where each edition looks for Velk Mendo's models and what it tells the user when they are
// missing or the graphics memory is short, through the status record and the jobs alike.
#include "common/Files.h"
#include "common/Paths.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/Drawer.h"
#include "platform/Services.h"
#include "tests/services/FakeMachine.h"
#include "tests/services/ServicesFixture.h"
#include "tests/support/EngineScript.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/PictureFixtures.h"

namespace vd::files::test {
namespace {

namespace fs = std::filesystem;

// Both editions are told apart by this bundle identifier alone: configure() passes it to
// Settings::make, and the expectations below follow from it.
constexpr const char* kStandard = "com.orsolan.velkdravo.files";
const std::string kKorvel = Settings::kKorvelBundleID;

// The same memory shortage gets one of two sentences. This one applies when no running app is
// recognised as Velk Mendo, the next one when the identifier that the edition asks for is among
// the running apps.
const std::string kHeavy = "The graphics memory is nearly full - close other heavy apps, then try again.";
const std::string kHolding =
    "The graphics memory is nearly full - Velk Mendo's AI is holding it: quit Velk Mendo (or wait until it lets "
    "go), then try again.";
const std::string kKorvelNoUpscaler =
    "AI Enhance uses Velk Mendo's upscaler, which is not on this computer yet (Velk Mendo: Image > Generative Upscale "
    "copies it).";
const std::string kKorvelNoDrawModel =
    "AI Vector uses Velk Mendo's drawing model, which is not on this computer yet (in Velk Mendo: Generative Fill with "
    "words copies it from the USB).";

// Replaces the machine probe and, through running(), the list of running apps, so that memory,
// programs and apps are all decided by the test. The models are tiny files, because what counts
// here is that their sizes agree with model.json.
class EditionModels : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    machine_ = std::make_shared<FakeMachine>();
    // Enough for AI Enhance, too little for AI Vector to load its model.
    machine_->setGpu(platform::GpuMemory{20e9, 30e9});
    platform::MachineProbe::install(machine_);
    // The "dir" values must match the folder names that placeModels() and FoldersSearched use.
    // Empty file lists are enough for a pack to be on offer.
    catalog_.write("catalog.json", R"({"packs":{)"
                                   R"("upscale":{"dir":"upscale","label":"U","maker":"M","licence":"L","files":[]},)"
                                   R"("draw":{"dir":"text-to-image","label":"D","maker":"M","licence":"L","files":[]}}})");
  }
  // The services and the probe are shared by the whole process, so the fakes are taken out here
  // before the base class puts the saved settings back.
  void TearDown() override {
    platform::installServices(platform::Services::linuxDefaults());
    platform::MachineProbe::install(nullptr);
    ServicesTest::TearDown();
  }
  // Lies under the temporary home, so a test can fill and delete it without touching a real user's
  // models.
  fs::path library() const { return home_.path() / "Library/Application Support/Velk/Velk Mendo/models"; }
  // Both models, complete, under `root`; with `exact` false every size is one byte off.
  static void placeModels(const fs::path& root, bool exact) {
    // x4.bin holds 4 bytes and is listed with 4, or with 5 when the sizes must be wrong; the three
    // drawing files hold 1 byte and are listed with 1 or 2.
    int off = exact ? 0 : 1;
    // ASSERT_TRUE needs a function that returns void, which this lambda is. A failed write is
    // reported but leaves just the lambda, so the remaining files are still attempted.
    auto write = [](const fs::path& file, const std::string& bytes) {
      fs::create_directories(file.parent_path());
      ASSERT_TRUE(writeFileAtomically(file, bytes));
    };
    write(root / "upscale/x4.bin", "four");
    write(root / "upscale/model.json",
          dumpJson({{"files", Json::array({{{"role", "upscale4"}, {"name", "x4.bin"}, {"bytes", 4 + off}}})}}));
    for (const char* name : {"d.bin", "l.bin", "v.bin"}) write(root / "text-to-image" / name, "x");
    write(root / "text-to-image/model.json",
          dumpJson({{"files", Json::array({{{"role", "diffusion_model"}, {"name", "d.bin"}, {"bytes", 1 + off}},
                                           {{"role", "llm"}, {"name", "l.bin"}, {"bytes", 1 + off}},
                                           {{"role", "vae"}, {"name", "v.bin"}, {"bytes", 1 + off}}})}}));
  }
  // Makes `bundleID` the one running app; an empty string means that no app runs. The other
  // services stay at their Linux defaults, and each call replaces what the previous one installed.
  void running(const std::string& bundleID) {
    auto workspace = std::make_shared<vd::test::FakeWorkspace>();
    if (!bundleID.empty()) workspace->setApps({{bundleID, 7}});
    auto services = platform::Services::linuxDefaults();
    services.workspace = workspace;
    platform::installServices(services);
  }
  std::shared_ptr<FakeMachine> machine_;
};

TEST_F(EditionModels, FoldersSearched) {
  const fs::path shared = "/opt/velk-mendo/models";
  struct Case {
    std::string bundle;
    bool modelsSwitch;
    fs::path user;  // the first folder searched, before the shared one
  };
  // The models switch counts in the standard edition alone: Korvel searches the user's Library
  // whether it is set or not. The standard edition falls back to that same Library folder when the
  // switch is absent.
  const Case cases[] = {
      {kStandard, true, models_.path()},
      {kStandard, false, library()},
      {kKorvel, true, library()},
      {kKorvel, false, library()},
  };
  for (const Case& c : cases) {
    configure({{"QIV_TEST_OFFER", "1"}}, c.bundle);
    // configure() sets the models switch every time, so a run without it has to erase the variable
    // from a copy of the settings and install that copy.
    if (!c.modelsSwitch) {
      auto s = settings();
      s.ENV.erase("QIV_TEST_MODELS");
      setSettings(s);
    }
    SCOPED_TRACE(c.bundle + (c.modelsSwitch ? " with" : " without") + " the models switch");
    // Comparing whole lists also fixes the order and rules out a further folder: the user's copy
    // comes first, then the shared one.
    EXPECT_EQ(AI::modelFolders("upscale"), (std::vector<fs::path>{c.user / "upscale", shared / "upscale"}));
    EXPECT_EQ(Drawer::dirs(), (std::vector<fs::path>{c.user / "text-to-image", shared / "text-to-image"}));
  }
}

// Every case runs with the offer switch on and a catalogue that offers both models.
TEST_F(EditionModels, StatusAndJobsPerEdition) {
  enum class Where { modelsSwitch, library, libraryWrongSizes };
  struct Case {
    const char* name;
    std::string bundle;
    Where models;
    std::string runningApp;
    Json upscale;
    Json draw;
  };
  // AI Enhance fits in the memory that SetUp() grants, so this is expected wherever its model is
  // found with the right sizes, even while AI Vector is refused for memory.
  const Json ready = {{"ok", true}, {"secsPerMP", 96}};
  // The records are compared whole, so an additional key such as "get" in a Korvel answer would
  // fail. In the last case Velk Mendo is running and memory is short, yet the missing model is the
  // reason given: the files are judged before the memory.
  const Case cases[] = {
      {"standard: the old Velk Mendo counts as holding the memory", kStandard, Where::modelsSwitch,
       "com.orsolan.velkmendo", ready, {{"ok", false}, {"why", kHolding}}},
      {"Korvel: models in the user's Library", kKorvel, Where::library, "", ready, {{"ok", false}, {"why", kHeavy}}},
      {"Korvel: only Velk Mendo's own identifier is asked for", kKorvel, Where::library, "com.orsolan.velkmendo",
       ready, {{"ok", false}, {"why", kHeavy}}},
      {"Korvel: Velk Mendo holds the memory", kKorvel, Where::library, "com.velk.mendo", ready,
       {{"ok", false}, {"why", kHolding}}},
      {"Korvel: the models switch's folder is not searched", kKorvel, Where::modelsSwitch, "",
       {{"ok", false}, {"why", kKorvelNoUpscaler}}, {{"ok", false}, {"why", kKorvelNoDrawModel}}},
      {"Korvel: wrong sizes in the user's Library", kKorvel, Where::libraryWrongSizes, "com.velk.mendo",
       {{"ok", false}, {"why", kKorvelNoUpscaler}}, {{"ok", false}, {"why", kKorvelNoDrawModel}}},
  };
  const std::string picture = vd::test::pngFile(2, 2, vd::test::solidRGBA(2, 2, 1, 2, 3, 255));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary folders last for the whole loop, so models from the previous case must go, or
    // they would satisfy a case that expects none.
    fs::remove_all(models_.path() / "upscale");
    fs::remove_all(models_.path() / "text-to-image");
    fs::remove_all(library());
    // Exactly one of the two places is filled, so a status of "ok" shows which folder was
    // searched.
    placeModels(c.models == Where::modelsSwitch ? models_.path() : library(), c.models != Where::libraryWrongSizes);
    configure({{"QIV_TEST_OFFER", "1"}}, c.bundle);
    running(c.runningApp);

    Json status = AI::status();
    EXPECT_EQ(status["upscale"], c.upscale);
    EXPECT_EQ(status["draw"], c.draw);
    // The jobs stop with the same sentence before they start an engine.
    vd::test::EngineScript engine(Json::object());
    // A job is started just where the status refuses it; a ready model would get past the checks
    // and on to the engine.
    if (c.upscale["ok"] == false) {
      std::string t = Dialogs::shared().ticket();
      AI::runUpscale(picture, t);
      // Read without waiting: the refusal has to be on the ticket by the time runUpscale()
      // returns.
      EXPECT_EQ(Dialogs::shared().result(t)["msg"], c.upscale["why"]);
    }
    if (c.draw["ok"] == false) {
      Drawer drawer;
      std::string t = Dialogs::shared().ticket();
      drawer.draw({{"prompt", "a cat"}}, t);
      // The drawer's answer may come from another thread, so this waits for it, and does so while
      // `drawer` still exists.
      EXPECT_EQ(finished(t)["msg"], c.draw["why"]);
    }
    // The script is made anew for each case, so a single start in this case would show up here.
    EXPECT_EQ(engine.starts(), 0u);
  }
}

// An engine that cannot run here is the first reason in both editions, and the Korvel edition
// still offers nothing.
TEST_F(EditionModels, AnEngineThatCannotRunComesFirstInBothEditions) {
  // Makes the fake probe answer no even though the engine file exists. No models are placed in
  // this test either, so the missing model would be a second reason, and the engine's has to win.
  machine_->runsPrograms = false;
  // configure() names this same path as the engine unless the test passes another, which is why it
  // appears in both sentences.
  const std::string program = vd::test::kFakeEngine.string();
  for (const std::string& bundle : {std::string(kStandard), kKorvel}) {
    configure({{"QIV_TEST_OFFER", "1"}}, bundle);
    Json status = AI::status();
    EXPECT_EQ(status["upscale"]["why"],
              "AI Enhance uses Velk Mendo's AI engine, but " + program + " is not a program this computer can run.") << bundle;
    EXPECT_EQ(status["draw"]["why"],
              "AI Vector draws with Velk Mendo's AI engine, but " + program + " is not a program this computer can run.") << bundle;
    // "get" carries the download offer. The standard edition keeps it beside the engine's reason,
    // while Korvel must leave it out although the offer switch is on.
    EXPECT_EQ(status["upscale"].contains("get"), bundle == kStandard) << bundle;
    EXPECT_EQ(status["draw"].contains("get"), bundle == kStandard) << bundle;
  }
}

}  // namespace
}  // namespace vd::files::test
