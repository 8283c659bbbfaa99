/*
 * Checks Drawer, which sends drawing requests to an engine process and keeps that process for
 * later drawings. A drawing is started under a ticket and goes on in the background, so the tests
 * poll the ticket until it shows progress or an ending. The scripted engine decides what is
 * answered and records what it was sent and how often it was started. Time limits run on a manual
 * clock that the tests move, with short real sleeps in between so that the background work can
 * react.
 */
#include "common/Base64.h"
#include "common/Clock.h"
#include "common/Files.h"
#include "document/services/ai/AI.h"
#include "document/services/ai/Drawer.h"
#include "platform/Services.h"
#include "tests/support/EngineScript.h"
#include "tests/services/FakeMachine.h"
#include "tests/services/ServicesFixture.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/Patience.h"

#include <unistd.h>

#include <cstdio>

namespace vd::files::test {
namespace {

namespace fs = std::filesystem;
using vd::test::EngineScript;
using vd::test::kFakeEngine;
using vd::test::say;

class DrawerClient : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    machine_ = std::make_shared<FakeMachine>();
    platform::MachineProbe::install(machine_);
    clock_ = std::make_shared<ManualClock>();
    Clock::install(clock_);
    // The lengths of these three files, 2, 3 and 1, match the sizes listed in model.json.
    models_.write("text-to-image/d.bin", "dd");
    models_.write("text-to-image/l.bin", "lll");
    models_.write("text-to-image/v.bin", "v");
    // Besides the three files a drawing uses, the list has an entry for another role that points
    // outside the folder and must do no harm. The engine block holds settings of its own: its vae
    // replaces the path of v.bin and threads is added, as the first test checks.
    models_.write("text-to-image/model.json", dumpJson({{"files", Json::array({
        {{"role", "diffusion_model"}, {"name", "d.bin"}, {"bytes", 2}},
        {{"role", "upscale4"}, {"name", "../elsewhere"}, {"bytes", 1}},
        {{"role", "llm"}, {"name", "l.bin"}, {"bytes", 3}},
        {{"role", "vae"}, {"name", "v.bin"}, {"bytes", 1}}})},
        {"engine", {{"vae", "/other/vae"}, {"threads", 4}}}}));
  }
  void TearDown() override {
    // The drawer goes first, while the clock and the probe it works with are still installed.
    drawer_.reset();
    Clock::install(nullptr);
    platform::MachineProbe::install(nullptr);
    ServicesTest::TearDown();
  }
  // Returns without waiting for the drawing; the ticket is what finished, pending and cancel are
  // then given.
  std::string draw(Json body) {
    std::string t = Dialogs::shared().ticket();
    drawer_->draw(std::move(body), t);
    return t;
  }
  // Waits until the ticket shows at least `progress`.
  static void reach(const std::string& t, double progress) {
    // A ticket without p yet counts as 0. The comparison is at least, not equal, because progress
    // may jump between two looks.
    vd::test::eventually([&] { return pending(t).value("p", 0.0) >= progress; }, std::chrono::milliseconds(5));
  }
  std::shared_ptr<FakeMachine> machine_;
  std::shared_ptr<ManualClock> clock_;
  // Built with the fixture, before SetUp installs the manual clock, so a Drawer must not hold on
  // to the clock it finds when it is made.
  std::unique_ptr<Drawer> drawer_ = std::make_unique<Drawer>();
};

const Json kPicture = {{"file", "PNG"}};

TEST_F(DrawerClient, ADoneWrittenJustBeforeExitIsADrawing) {
  // The engine exits right after writing done. The drawer must still read what was written before
  // the exit, or a finished drawing would be reported as a stopped engine.
  EngineScript engine(Json{{"start", {say(R"({"ev":"ready","ms":42})")}},
                       {"requests", {{say(R"({"ev":"step","i":2,"n":4})"), kPicture, say(R"({"ev":"done","id":"{id}"})"), {{"exit", 0}}}}}});
  // The sides come back as whole multiples of 16: 1000 becomes 62 * 16 = 992 and 273.9 becomes 17
  // * 16 = 272. A given seed is kept even when negative, and the prompt loses its outer white
  // space.
  std::string t = draw({{"prompt", "  a cat\n"}, {"w", 1000}, {"h", 273.9}, {"seed", -5}});
  Json r = finished(t);
  EXPECT_EQ(r, Json({{"ok", true}, {"done", true}, {"png", base64Encode("PNG")}, {"seed", -5}, {"w", 992}, {"h", 272}}));
  EXPECT_FALSE(fs::exists(AI::work() / ("draw-" + t)));

  auto calls = engine.calls();
  ASSERT_GE(calls.size(), 3u);
  // Skips the four characters of the "arg " mark to get at the Json behind it.
  Json config = *parseJsonObject(calls[1].substr(4));
  EXPECT_EQ(config["vae"], "/other/vae");
  EXPECT_EQ(config["threads"], 4);
  EXPECT_EQ(config["llm"], (models_.path() / "text-to-image/l.bin").string());
  Json request = *parseJsonObject(calls[2]);
  EXPECT_EQ(request["prompt"], "a cat");
  // The request carries the ticket as its id, which lets events that name another ticket be told
  // apart.
  EXPECT_EQ(request["id"], t);
  EXPECT_EQ(request["steps"], 4);
  EXPECT_EQ(request["sampler"], "euler");
  // It must be written as a floating-point number, so a plain integer fails here even if the value
  // is equal.
  EXPECT_TRUE(request["cfg"].is_number_float());
  EXPECT_NE(logText().find("AI Vector: drawing model ready (42 ms)"), std::string::npos);
  EXPECT_NE(logText().find("AI Vector: 992x272 drawn in"), std::string::npos);
}

TEST_F(DrawerClient, EventLinesInPiecesGarbageAndOtherTicketsEnds) {
  // A write adds no line feed and a say does, so each such pair forms one event. The first is an
  // error with the id of another ticket and must not end this drawing; the second is its own done.
  EngineScript engine(Json{{"rest", {say("not json"), say("[1,2]"), {{"write", R"({"ev":"err)"}}, say(R"(or","id":"other","msg":"wrong"})"),
                                 say(R"({"ev":"work","p":0.5})"), kPicture, {{"write", R"({"ev":"do)"}},
                                 say(R"(ne","id":"{id}"})")}}});
  Json r = finished(draw({{"prompt", "x"}}));
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["w"], 768);
  // With no seed given the drawer picks one and reports it. The upper bound is 2^31 - 2, so it
  // fits a signed 32-bit integer.
  int64_t seed = r["seed"];
  EXPECT_GE(seed, 1);
  EXPECT_LE(seed, 2147483646);
}

TEST_F(DrawerClient, EndingsOfADrawing) {
  struct Case {
    const char* name;
    Json actions;
    Json expected;
  };
  // These events carry no id and still count for the running drawing. An error whose message is
  // exactly "stopped" is a cancellation, which ends with ok true and not as a failure.
  const Case cases[] = {
      {"engine error", {say(R"({"ev":"error","msg":"no memory"})")}, {{"ok", false}, {"done", true}, {"msg", "no memory"}}},
      {"error without words", {say(R"({"ev":"error"})")}, {{"ok", false}, {"done", true}, {"msg", "The drawing stopped."}}},
      {"stopped by the engine", {say(R"({"ev":"error","msg":"stopped"})")}, {{"ok", true}, {"done", true}, {"cancelled", true}}},
      {"done without a picture", {say(R"({"ev":"done"})")}, {{"ok", false}, {"done", true}, {"msg", "The drawing engine gave no picture."}}},
      {"engine death", {{{"exit", 3}}}, {{"ok", false}, {"done", true}, {"msg", "The drawing engine stopped."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineScript engine(Json{{"rest", c.actions}});
    // A drawer keeps its engine, so each case takes a new one to be sure that it meets its own
    // script.
    drawer_ = std::make_unique<Drawer>();
    EXPECT_EQ(finished(draw({{"prompt", "p"}})), c.expected);
  }
}

TEST_F(DrawerClient, AfterTheEngineDiesTheNextDrawingStartsAnother) {
  // Each start of the engine takes the next script: the first exits on the request, the second
  // draws.
  EngineScript engine(Json{{"engines", {{{"rest", {{{"exit", 3}}}}}, {{"rest", {kPicture, say(R"({"ev":"done"})")}}}}}});
  EXPECT_EQ(finished(draw({{"prompt", "p"}}))["msg"], "The drawing engine stopped.");
  // A dead engine leaves the service usable but no longer loaded, so the next request launches
  // another.
  EXPECT_EQ(drawer_->statusRecord(), Json({{"ok", true}, {"loaded", false}}));
  EXPECT_EQ(finished(draw({{"prompt", "p"}}))["ok"], true);
  EXPECT_EQ(engine.starts(), 2u);
}

TEST_F(DrawerClient, CancelStopsTheRunningDrawingOrAQueuedOne) {
  // After its first step the engine waits for one more line, which is the cancel, and only then
  // reports that it stopped.
  EngineScript engine(Json{{"rest", {say(R"({"ev":"step","i":1,"n":4})"), {{"await", true}}, say(R"({"ev":"error","msg":"stopped"})")}}});
  std::string t = draw({{"prompt", "p"}});
  // The drawing must be under way before it is cancelled. Otherwise this would be the queued case
  // tested below.
  reach(t, 0.3);
  drawer_->cancel(t);
  EXPECT_EQ(finished(t), Json({{"ok", true}, {"done", true}, {"cancelled", true}}));
  EXPECT_EQ(engine.calls().back(), R"({"op":"cancel"})");

  // A ticket cancelled before its turn ends without reaching the engine.
  size_t lines = engine.calls().size();
  std::string queued = Dialogs::shared().ticket();
  // Cancelled before draw has even been called, so the drawer has to remember the ticket until its
  // turn comes.
  drawer_->cancel(queued);
  drawer_->draw({{"prompt", "p"}}, queued);
  EXPECT_EQ(finished(queued)["cancelled"], true);
  EXPECT_EQ(engine.calls().size(), lines);
}

TEST_F(DrawerClient, ADrawingWithoutAnEndIsStoppedAfter900Seconds) {
  EngineScript engine(Json{{"rest", {say(R"({"ev":"start"})")}}});
  std::string t = draw({{"prompt", "p"}});
  reach(t, 0.14);
  // One second short of the limit, at which the drawing must still be open.
  clock_->advance(secs(899));
  EXPECT_EQ(pending(t)["done"], false);
  Json r = pending(t);
  // Moves the clock on in small steps until the drawing is given up on. The count keeps a failing
  // run from looping forever.
  for (int i = 0; i < 3000 && !r.value("done", false); ++i) {
    clock_->advance(secs(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r = pending(t);
  }
  EXPECT_EQ(r["msg"], "The drawing took too long and was stopped.");
  // The ticket may end before the engine has noted the cancel line, so it is waited for. The check
  // after it reports the last line if it never comes.
  vd::test::eventually([&] { return engine.calls().back() == R"({"op":"cancel"})"; }, std::chrono::milliseconds(5));
  EXPECT_EQ(engine.calls().back(), R"({"op":"cancel"})");
}

TEST_F(DrawerClient, IdleClosesTheEngineAndTheNextDrawingStartsAnother) {
  EngineScript engine(Json{{"start", {say(R"({"ev":"ready"})")}}, {"rest", {kPicture, say(R"({"ev":"done"})")}}});
  EXPECT_EQ(finished(draw({{"prompt", "p"}}))["ok"], true);
  EXPECT_EQ(drawer_->statusRecord(), Json({{"ok", true}, {"loaded", true}}));
  // Exactly 300 s without work does not close the engine; the one second added below does.
  clock_->advance(secs(300));
  drawer_->idle();
  EXPECT_EQ(logText().find("closed (idle)"), std::string::npos);
  clock_->advance(secs(1));
  drawer_->idle();
  EXPECT_NE(logText().find("AI Vector: drawing engine closed (idle)"), std::string::npos);
  // At once, whether or not the old engine has ended yet.
  std::string t = draw({{"prompt", "p"}});
  // The clock is not moved here, so the new drawing must not depend on virtual time passing while
  // the old engine ends.
  Json r = finished(t);
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(engine.starts(), 2u);
}

// The engines this test process started that still run.
size_t runningEngines() {
  size_t n = 0;
  std::error_code ec;
  // Uses the error code forms, since processes come and go while the folder is read. Entries
  // without a stat file read as empty text and are skipped.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::string stat = readFile(it->path() / "stat").value_or("");
    // The program's name stands in parentheses and may itself contain spaces or a closing one, so
    // the fields are read from behind the last one.
    size_t close = stat.rfind(')');
    if (stat.find("(fake_engine)") == std::string::npos || close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    // In "812 (fake_engine) S 700" the state is S and the parent 700. Only children of this
    // process count, and a zombie has already ended and merely waits to be collected.
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == getpid() && state != 'Z') ++n;
  }
  return n;
}

TEST_F(DrawerClient, AnEngineClosedForIdlenessIsEndedBeforeTheNextStarts) {
  // The first engine does not end when its input closes, and ignores the request to end.
  EngineScript engine(Json{{"engines", {{{"rest", {kPicture, say(R"({"ev":"done"})")}}, {"eof", {{{"hang", true}}}}},
                                        {{"rest", {kPicture, say(R"({"ev":"done"})")}}}}}});
  EXPECT_EQ(finished(draw({{"prompt", "p"}}))["ok"], true);
  clock_->advance(secs(301));
  drawer_->idle();
  std::string t = draw({{"prompt", "p"}});
  Json r = pending(t);
  for (int i = 0; i < 3000 && !r.value("done", false); ++i) {
    // Ending an engine that hangs takes waits on the clock, so it has to move before the second
    // engine can start.
    clock_->advance(secs(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r = pending(t);
  }
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(engine.starts(), 2u);
  // Two starts alone would also be seen with the first engine still alive. One running engine
  // shows that it was really ended.
  EXPECT_EQ(runningEngines(), 1u);
}

TEST_F(DrawerClient, WhyAIVectorCannotRun) {
  EXPECT_EQ(Drawer::problem(false), std::nullopt);
  // With 20e9 of 30e9 in use, 10e9 is left and that is too little. The 19e9 set further down
  // leaves 11e9, which is enough.
  machine_->setGpu(platform::GpuMemory{20e9, 30e9});
  EXPECT_EQ(Drawer::problem(false), "The graphics memory is nearly full - close other heavy apps, then try again.");
  // The memory is as full as before, but with true it does not count as a problem.
  EXPECT_EQ(Drawer::problem(true), std::nullopt);
  auto workspace = std::make_shared<vd::test::FakeWorkspace>();
  // With this program among the running ones, the same shortage is put down to it and the advice
  // changes.
  workspace->setApps({{"com.velk.mendo", 7}});
  auto services = platform::Services::linuxDefaults();
  services.workspace = workspace;
  platform::installServices(services);
  EXPECT_EQ(Drawer::problem(false), "The graphics memory is nearly full - Velk Mendo's AI is holding it: quit Velk Mendo (or wait until it lets go), then try again.");
  // The services are shared by the whole process, so the usual ones are put back before the test
  // goes on.
  platform::installServices(platform::Services::linuxDefaults());
  machine_->setGpu(platform::GpuMemory{19e9, 30e9});
  EXPECT_EQ(Drawer::problem(false), std::nullopt);

  fs::remove(models_.path() / "text-to-image/v.bin");
  EXPECT_EQ(Drawer::problem(false), "AI Vector needs FLUX.2 [klein], the drawing model Velk Mendo uses. It is not on this computer yet - download it once from its makers (about 9 GB).");
  // The same missing file is worded differently here: without a catalog the record advises an
  // update, and once the catalog lists the pack it offers the download.
  EXPECT_EQ(drawer_->statusRecord()["why"], "AI Vector needs FLUX.2 [klein]. Update Velk Mendo to 1.20 or later, which downloads it from its makers.");
  catalog_.write("catalog.json", R"({"packs":{"draw":{"dir":"text-to-image","label":"FLUX","maker":"M","licence":"L","files":[]}}})");
  EXPECT_EQ(drawer_->statusRecord()["get"]["label"], "FLUX");
  const fs::path none = models_.path() / "none";
  configure({{"QIV_TEST_ENGINE", none.string()}});
  const std::string missing =
      "AI Vector draws with Velk Mendo's AI engine, which is not installed: there is no program at " + none.string() + ".";
  EXPECT_EQ(Drawer::problem(false), missing);
  EXPECT_EQ(drawer_->statusRecord(), Json({{"ok", false}, {"why", missing}}));
  configure({{"QIV_TEST_OFFER", ""}, {"QIV_TEST_ENGINE", none.string()}});
  EXPECT_EQ(drawer_->statusRecord()["get"]["pack"], "draw");
  // Replaces the earlier settings instead of adding to them, so the engine is the fake one again.
  configure({});
  machine_->runsPrograms = false;
  const std::string foreign =
      "AI Vector draws with Velk Mendo's AI engine, but " + kFakeEngine.string() + " is not a program this computer can run.";
  EXPECT_EQ(Drawer::problem(false), foreign);

  EngineScript engine(Json::object());
  // The refusal reaches the ticket in the same words, and the start count shows that no engine was
  // tried. The missing model file is outranked by the engine's problem.
  EXPECT_EQ(finished(draw({{"prompt", "p"}}))["msg"], foreign);
  EXPECT_EQ(engine.starts(), 0u);
}

TEST(DrawerSizes, SidesAreMultiplesOf16Within256And1536) {
  // Text and null are not numbers and give the default of 768; numbers outside the range go to its
  // nearest end. The values of 1e300 fit no integer, so they must be limited before the
  // conversion, which would otherwise be undefined.
  const std::pair<Json, int> cases[] = {{100, 256}, {1000, 992}, {273.9, 272}, {5000, 1536}, {-40, 256},
                                        {"512", 768}, {nullptr, 768}, {1e300, 1536}, {-1e300, 256}};
  for (const auto& [w, side] : cases) EXPECT_EQ(Drawer::side({{"w", w}}, "w"), side) << w.dump();
}

}  // namespace
}  // namespace vd::files::test
