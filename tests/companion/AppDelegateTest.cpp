#include "common/Files.h"
#include "common/LinkSocket.h"
#include "common/Paths.h"
#include "common/Semaphore.h"
#include "companion/powerpoint/AddinCheck.h"
#include "companion/AppDelegate.h"
#include "companion/Idle.h"
#include "companion/links/LinkIntake.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"
#include "companion/server/WebFolder.h"
#include "tests/support/CompanionFixture.h"
#include "tests/support/RecordingHooks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace vd::companion {
namespace {

namespace fs = std::filesystem;
using test::Reply;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using ::testing::IsEmpty;

class Delegate : public test::CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    bundle.resources = home->path() / "prefix" / "share" / "velkdravo" / "companion";
    fs::create_directories(bundle.resources);
    hooks = std::make_shared<test::RecordingHooks>();
    Idle::reset();
  }
  void TearDown() override {
    AppDelegate::link = nullptr;
    CompanionTest::TearDown();
  }
  std::shared_ptr<AppDelegate> make() { return std::make_shared<AppDelegate>(hooks, bundle); }
  void giveHelper(const std::string& bytes) { ASSERT_TRUE(writeFileAtomically(bundle.resources / "Qivdra.scpt", bytes)); }
  fs::path installedHelper() { return Paths::applicationScripts() / "Qivdra.scpt"; }
  // Waits for the launch unhide, which runs on a global queue.
  void awaitUnhide() {
    mainQueue->pumpUntil([&] { return ppt->count("Qiv_Unhide") >= 1; });
    PPT::queue().sync([] {});
  }

  Bundle bundle;
  std::shared_ptr<test::RecordingHooks> hooks;
  const std::string started = "Velk Dravo " + AddinCheck::mine() + " started.";
};

TEST_F(Delegate, LaunchRunsInOrderAndHandlesEarlyLinksAfterIt) {
  workspace->withPowerPoint();
  ppt->answer("Qiv_Unhide", "OK|0");
  ppt->answer("Qiv_Version", "ERR|The add-in is not ready.");
  giveHelper("helper v1");
  auto delegate = make();
  delegate->openURL("qivdra://open");
  delegate->openURL(std::nullopt);
  delegate->openURL("qivdra://edit?g=1,2");
  delegate->openURL("qivdra://nowhere");
  EXPECT_THAT(logged(), IsEmpty()) << "before launch links are only queued";
  EXPECT_THAT(hooks->calls(), IsEmpty());

  delegate->applicationDidFinishLaunching();
  EXPECT_TRUE(delegate->launched());
  // The edit link started a session; it runs on the draw queue, beside the rest of the launch.
  EXPECT_EQ(Idle::working(), 1);
  delegate->drawQueue().sync([] {});
  auto lines = logged();
  const std::string session = "Could not open the drawing layer: The add-in is not ready.";
  EXPECT_THAT(lines, Contains(session));
  std::erase(lines, session);
  EXPECT_THAT(lines, ElementsAre(started, "Set up the ribbon helper. Restart PowerPoint if it was open.",
                                 "Started from PowerPoint - the side panel can connect now.",
                                 "Unknown link: qivdra://nowhere"));
  EXPECT_THAT(hooks->calls(), IsEmpty());
  EXPECT_EQ(hooks->serverWeb, bundle.resources / "web");
  EXPECT_EQ(delegate->menus().size(), 2u);
  awaitUnhide();
  EXPECT_THAT(ppt->macros(), UnorderedElementsAre("Qiv_Unhide", "Qiv_Version"));
  for (const auto& call : ppt->calls()) {
    if (call.macro != "Qiv_Unhide") continue;
    EXPECT_EQ(call.timeout, 10);
    EXPECT_FALSE(call.args);
  }
  mainQueue->runPending();
  EXPECT_EQ(Idle::working(), 0);

  // After launch a link is handled on arrival, also through the type-level entry point.
  delegate->openURL("qivdra://window");
  AppDelegate::link("qivdra://panel");
  EXPECT_THAT(hooks->calls(), ElementsAre("showDrawWindow", "showSidePanel"));
}

TEST_F(Delegate, IdleTimerFiresEveryTwentySeconds) {
  auto delegate = make();
  delegate->applicationDidFinishLaunching();
  mainQueue->advance(secs(19.9));
  EXPECT_THAT(hooks->calls(), IsEmpty());
  mainQueue->advance(secs(20.2));
  EXPECT_THAT(hooks->calls(), ElementsAre("idleCheck", "idleCheck"));
}

TEST_F(Delegate, LinkEntryPointDoesNotKeepTheDelegateAlive) {
  auto delegate = make();
  delegate->applicationDidFinishLaunching();
  delegate.reset();
  AppDelegate::link("qivdra://status");
  EXPECT_THAT(hooks->calls(), IsEmpty());
}

TEST_F(Delegate, LaunchWithoutPowerPointSendsNoUnhide) {
  make()->applicationDidFinishLaunching();
  EXPECT_THAT(logged(), ElementsAre(started)) << "no helper resource: nothing to install, nothing said";
  EXPECT_THAT(ppt->calls(), IsEmpty());
}

TEST_F(Delegate, LaunchUnhideLogsOnlyACountOfASuccessReply) {
  workspace->withPowerPoint();
  struct Case { Reply reply; std::string logLine; };
  const std::vector<Case> cases = {
      {Reply::text("OK|3"), "Showed 3 shape(s) an interrupted edit had hidden."},
      {Reply::text("OK|+4|x"), "Showed 4 shape(s) an interrupted edit had hidden."},
      {Reply::text("OK|0"), ""},
      {Reply::text("OK|-2"), ""},
      {Reply::text("OK|three"), ""},
      {Reply::text("OK|"), ""},
      {Reply::text("OK"), ""},
      {Reply::text("ERR|3"), ""},
      {Reply::text("ERR|Not now."), ""},
  };
  for (const auto& c : cases) {
    ppt->answer("Qiv_Unhide", c.reply);
    size_t before = logged().size();
    offMain([] { AppDelegate::launchUnhide(); });
    auto lines = logged();
    std::vector<std::string> fresh(lines.begin() + long(before), lines.end());
    if (c.logLine.empty()) EXPECT_THAT(fresh, IsEmpty()) << *c.reply.direct;
    else EXPECT_THAT(fresh, ElementsAre(c.logLine));
  }
  for (const auto& call : ppt->calls()) EXPECT_EQ(call.timeout, 10);
}

TEST_F(Delegate, RibbonHelperInstallsOnlyWhatDiffers) {
  giveHelper("helper v1");
  auto delegate = make();
  delegate->ensureSetup();
  EXPECT_EQ(readFile(installedHelper()), "helper v1");
  delegate->ensureSetup();
  EXPECT_THAT(logged(), ElementsAre("Set up the ribbon helper. Restart PowerPoint if it was open."))
      << "an identical helper is left alone, silently";

  giveHelper("helper v2");
  delegate->ensureSetup();
  EXPECT_EQ(readFile(installedHelper()), "helper v2");
  EXPECT_EQ(logged().size(), 2u);
}

TEST_F(Delegate, RibbonHelperFailuresAreLogged) {
  giveHelper("helper");
  // PowerPoint's scripts folder cannot be made: a file stands where it should be.
  fs::create_directories(installedHelper().parent_path().parent_path());
  ASSERT_TRUE(writeFileAtomically(installedHelper().parent_path(), "in the way"));
  make()->ensureSetup();
  auto lines = logged();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Could not set up the ribbon helper: ")) << lines[0];

  // The target itself cannot be replaced: a folder stands where the file should be.
  fs::remove(installedHelper().parent_path());
  fs::create_directories(installedHelper() / "inside");
  make()->ensureSetup();
  lines = logged();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("Could not set up the ribbon helper: ")) << lines[1];
}

TEST_F(Delegate, PanelPageAndStatusLinks) {
  Settings s;
  s.PORT = 3920;
  setSettings(s);
  auto delegate = make();
  delegate->applicationDidFinishLaunching();
  delegate->handle("qivdra://pane");
  delegate->handle("qivdra://browser");
  delegate->handle("qivdra://status");
  EXPECT_FALSE(delegate->applicationShouldHandleReopen());
  EXPECT_THAT(urls->urls(), ElementsAre("http://127.0.0.1:3920/pane.html", "http://127.0.0.1:3920/pane.html"));
  EXPECT_THAT(hooks->calls(), ElementsAre("showStatus", "showStatus"));
}

TEST_F(Delegate, QuitWithoutTheLayerDoesNotAskPowerPoint) {
  workspace->withPowerPoint();
  make()->applicationWillTerminate();
  EXPECT_THAT(ppt->calls(), IsEmpty());
  EXPECT_EQ(clock->elapsed(), Clock::Duration::zero());
}

TEST_F(Delegate, QuitWithTheLayerOpenGivesTheAddinThreeSeconds) {
  workspace->withPowerPoint();
  hooks->layerIsOpen = true;
  ppt->answer("Qiv_Unhide", "OK|2");
  make()->applicationWillTerminate();
  ASSERT_EQ(ppt->calls().size(), 1u);
  EXPECT_EQ(ppt->calls()[0].timeout, 3);
  EXPECT_THAT(logged(), IsEmpty()) << "the reply is not read";
}

TEST_F(Delegate, QuitWaitNeverBlocksLongerThanFourSeconds) {
  workspace->withPowerPoint();
  hooks->layerIsOpen = true;
  Semaphore release;
  ppt->answer("Qiv_Unhide", Reply::text("OK|1").holding([release] { release.wait(); }));
  // PowerPoint never answers. Virtual time jumps to the deadline the quit wait takes: a wait
  // without its bound would never end (and the test's time-out names it), a wrong bound shows.
  std::thread ticker([&] { clock->advanceToEarliestDeadline(); });
  auto begun = clock->elapsed();
  make()->applicationWillTerminate();
  ticker.join();
  EXPECT_EQ(clock->elapsed() - begun, secs(4.0));
  release.signal();
}

TEST_F(Delegate, ALinkWhileQuittingIsHandledOrRefusedNeverLost) {
  const fs::path folder = home->path() / "run";
  ASSERT_EQ(prepareRuntimeFolder(folder), std::nullopt);
  const fs::path socket = folder / "links.sock";
  struct Case {
    const char* what;
    bool linkFirst;  // a link is read just before the quit is decided
    bool idle;       // the idle rule quits, else the Quit command
    bool quits;
  } cases[] = {
      {"idle, nothing arrives", false, true, true},
      {"idle, a link read as it decides", true, true, false},
      {"quit command, a link read before", true, false, true},
      {"quit command, nothing arrives", false, false, true},
  };
  for (const auto& c : cases) {
    mainQueue = std::make_shared<ManualMainQueue>(clock);
    MainQueue::install(mainQueue);
    Idle::reset();
    auto delegate = make();
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(LinkIntake::shared().listen(socket,
                                          [weak = std::weak_ptr(delegate)](const std::string& link) {
                                            if (auto d = weak.lock()) d->openURL(link);
                                          }),
              std::nullopt);
    // Stamps aged so that the next test quits.
    EXPECT_TRUE(Idle::test());
    clock->advance(secs(60));
    EXPECT_TRUE(Idle::test());
    clock->advance(secs(60));
    const auto shown = [&] {
      const auto calls = hooks->calls();
      return std::count(calls.begin(), calls.end(), "showStatus");
    };
    const auto before = shown();

    if (c.linkFirst) {
      ASSERT_TRUE(forwardLink(socket, "qivdra://status")) << c.what;
    }
    if (c.idle) EXPECT_FALSE(Idle::test()) << c.what;
    else delegate->terminate();
    EXPECT_FALSE(forwardLink(socket, "qivdra://status")) << c.what << ": nobody takes links while it decides";
    mainQueue->runPending();

    EXPECT_EQ(shown() - before, c.linkFirst ? 1 : 0) << c.what << ": a link taken is handled";
    EXPECT_EQ(mainQueue->quitRequested(), c.quits) << c.what;
    EXPECT_EQ(LinkIntake::shared().listening(), !c.quits) << c.what;
    if (!c.quits) {
      EXPECT_TRUE(forwardLink(socket, "qivdra://status")) << c.what << ": links are taken again";
    }
    mainQueue->runPending();
    LinkIntake::shared().stop();
  }
}

TEST(WebFolder, EnvironmentFirstThenTheBundle) {
  const Bundle bundle{"/opt/vd/share/velkdravo/companion"};
  EXPECT_EQ(webFolder("/srv/pages", bundle), "/srv/pages");
  EXPECT_EQ(webFolder("", bundle), "/opt/vd/share/velkdravo/companion/web");
  EXPECT_EQ(webFolder(std::nullopt, bundle), "/opt/vd/share/velkdravo/companion/web");
}

}  // namespace
}  // namespace vd::companion
