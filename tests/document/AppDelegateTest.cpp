// The document program's delegate on the headless host and virtual time: links and files handed
// over by starts, the idle quit, the quit question and the open panels of links and pages.
#include "common/Files.h"
#include "common/LinkSocket.h"
#include "common/MainQueue.h"
#include "document/app/AppDelegate.h"
#include "document/app/IdleQuit.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "document/links/Links.h"
#include "document/server/Server.h"
#include "document/windows/DocWindows.h"
#include "tests/support/DocumentFixture.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = LinkAction::Kind;
using ::testing::ElementsAre;

TEST(Links, RouteByHost) {
  struct Case {
    std::string link;
    LinkAction want;
  };
  // The scheme is ignored and the host is matched without regard to case. A trace needs both a
  // slide and a shape that are not empty, otherwise it falls back to the panel and drops what it
  // had. Of a repeated key the first value wins, so slide=2&slide=9 gives "2". A link without
  // "//", or with a space in it, routes to nothing.
  const Case cases[] = {
      {"velkdravo-files://open", {Kind::openPanel, "", ""}},
      {"any-scheme://OPEN?x=1", {Kind::openPanel, "", ""}},
      {"velkdravo-files://vector", {Kind::vector, "", ""}},
      {"velkdravo-files://trace?slide=257&shape=Picture%203", {Kind::trace, "257", "Picture 3"}},
      {"velkdravo-files://trace?slide=2&slide=9&shape=4", {Kind::trace, "2", "4"}},
      {"velkdravo-files://trace?slide=257", {Kind::tracePanel, "", ""}},
      {"velkdravo-files://trace?slide=257&shape", {Kind::tracePanel, "", ""}},
      {"velkdravo-files://trace?slide=&shape=4", {Kind::tracePanel, "", ""}},
      {"velkdravo-files://trace", {Kind::tracePanel, "", ""}},
      {"velkdravo-files://draw", {}},
      {"velkdravo-files:open", {}},
      {"velkdravo-files://open now", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    LinkAction got = routeLink(c.link);
    EXPECT_EQ(got, c.want) << c.link << " -> " << int(got.kind) << " '" << got.slide << "' '" << got.shape << "'";
  }
}

TEST(Links, ArgumentsAreHandedOverAsLinksOrFileURLs) {
  test::TempFolder temp;
  // The temporary folder may itself lie behind a symbolic link. The expected URLs hold resolved
  // paths, so the base has to be resolved as well.
  const std::string work = std::filesystem::canonical(temp.path()).string();
  temp.write("real/Logo.svg", "<svg/>");
  std::filesystem::create_directory_symlink(work + "/real", work + "/link");
  struct Case {
    std::string argument;
    std::string text;
  };
  // Links and file URLs pass through unchanged, while other arguments are taken as paths relative
  // to the working folder. The file need not exist: Logo.svg is written in real/ but not in the
  // folder itself. "#" becomes %23 because it would otherwise start a fragment, and "a:b.svg"
  // stays a file name despite its colon. An empty argument stays empty, which receive() later
  // treats as a reopen.
  const Case cases[] = {
      {"velkdravo-files://trace?slide=1&shape=2", "velkdravo-files://trace?slide=1&shape=2"},
      {"file:///tmp/Logo.svg", "file:///tmp/Logo.svg"},
      {work + "/Logo.svg", "file://" + work + "/Logo.svg"},
      {"Logo.svg", "file://" + work + "/Logo.svg"},
      {"link/Logo.svg", "file://" + work + "/real/Logo.svg"},
      {"link/../My Logo #1.svg", "file://" + work + "/My%20Logo%20%231.svg"},
      {"a:b.svg", "file://" + work + "/a:b.svg"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(handOverText(c.argument, work), c.text) << c.argument;
}

// Records what arrives through each member of Arrivals.
class ArrivalsTest : public test::DocumentFixture {
 protected:
  ArrivalsTest() : DocumentFixture("com.orsolan.velkdravo.files", "4011") {}
  // The callbacks write into `seen` through this fixture, so the returned Arrivals must not be
  // used after the test ends.
  Arrivals recording() {
    Arrivals a;
    a.pickAndOpen = [this](bool images) { seen.push_back(images ? "pick images" : "pick drawing"); };
    a.newVector = [this] { seen.push_back("vector"); };
    a.trace = [this](const std::string& slide, const std::string& shape) { seen.push_back("trace " + slide + "/" + shape); };
    a.openFile = [this](const fs::path& file, std::function<void()> done) {
      seen.push_back("file " + file.string());
      // Reports the open as finished at once, since nothing is loaded here.
      done();
    };
    a.reopen = [this] { seen.push_back("reopen"); };
    return a;
  }
  std::vector<std::string> seen;
};

TEST_F(ArrivalsTest, EachTextReachesItsAction) {
  const Arrivals a = recording();
  receive("velkdravo-files://vector", a);
  receive("velkdravo-files://trace?slide=3&shape=7", a);
  receive("velkdravo-files://open", a);
  receive("velkdravo-files://trace?shape=7", a);
  // Only "vector" and a full "trace" act at once; the panels wait for the main queue.
  EXPECT_THAT(seen, ElementsAre("vector", "trace 3/7"));
  // The panels come out in the order their links arrived. "open" asks for a drawing, and the trace
  // without a slide asks for images.
  main_->runPending();
  EXPECT_THAT(seen, ElementsAre("vector", "trace 3/7", "pick drawing", "pick images"));
  seen.clear();
  // Of these four texts two leave a trace: the empty one reopens, and the path comes back with its
  // %20 decoded. A file URL naming another host and an unknown link are dropped without any call,
  // even after the main queue has run.
  receive("", a);
  receive(handOverText("My Logo.svg", "/tmp"), a);
  receive("file://otherhost/tmp/x.svg", a);
  receive("velkdravo-files://nothing", a);
  main_->runPending();
  EXPECT_THAT(seen, ElementsAre("reopen", "file /tmp/My Logo.svg"));
}

// The standard edition's idle rule and its 20-second timer on virtual time.
class IdleQuitTest : public test::DocumentFixture {
 protected:
  IdleQuitTest() : DocumentFixture("com.orsolan.velkdravo.files", "4012") {}
  void SetUp() override {
    DocumentFixture::SetUp();
    fs::create_directories(home_.path() / "Library/Logs");
    // Dialogs::shared() outlives a single test, so it is touched before the delegate is made to
    // keep an earlier test's use out of this one's minute.
    Dialogs::shared().touch();
    delegate = std::make_unique<AppDelegate>();
    // Answers from the fixture's flag, so the result does not depend on what else runs on the
    // machine.
    delegate->idleProbes.companionRunning = [this] { return companion; };
  }
  void TearDown() override {
    delegate.reset();
    DocumentFixture::TearDown();
  }
  // Ticks every 20 s like the program's timer; seconds until it quit, or nothing within `limit`.
  std::optional<int> quitsWithin(int limit) {
    // The result is counted from this call, not from the start of the test, and is a multiple of
    // 20 because the rule is looked at on ticks. The main queue runs after each tick, before the
    // quit flag is read, so that work queued by the tick has taken effect.
    for (int t = 20; t <= limit; t += 20) {
      clock_->advance(settings().idle.tick);
      delegate->idleTick();
      main_->runPending();
      if (main_->quitRequested()) return t;
    }
    return std::nullopt;
  }

  test::TempHome home_;
  std::unique_ptr<AppDelegate> delegate;
  bool companion = false;
};

TEST_F(IdleQuitTest, QuitsOnceBothMarksAreAMinuteOld) {
  // At 20 and 40 s the marks are too young; at 60 s they are exactly a minute old, which is
  // enough.
  EXPECT_EQ(quitsWithin(300), 60);
}

TEST_F(IdleQuitTest, ARequestMovesTheMark) {
  // The request comes at 50 s, so the ticks fall at 70, 90 and 110 s. The last one is 60 s after
  // the request, and quitsWithin() reports 60 because it starts counting here.
  clock_->advance(50s);
  Server::Request ping{"GET", "/ping", {}, {{"host", "127.0.0.1:4012"}}, ""};
  EXPECT_NE(Server::handle(ping).find("\"ok\":true"), std::string::npos);
  // Without it the tick at 70 s would quit; the ticks at 70 and 90 s are within a minute of it.
  EXPECT_EQ(quitsWithin(300), 60);
}

// An answer counts until its client has taken the last byte, however slowly it reads, and the
// quiet minute starts again from there.
TEST_F(IdleQuitTest, AnAnswerCountsUntilTheClientHasItAll) {
  const uint16_t port = test::reservedLoopbackPort();
  // This test needs a real listener, so the fixture's fixed port is replaced by a reserved one
  // before the server starts.
  setSettings(Settings::make("com.orsolan.velkdravo.files", "1.0", {{"QIV_FILES_TEST_PORT", std::to_string(port)}}, {}));
  ASSERT_EQ(delegate->server().start(), std::nullopt);
  const std::string ticket = Dialogs::shared().ticket();
  // Far more than the socket buffers hold.
  Dialogs::shared().finish(ticket, {{"ok", true}, {"done", true}, {"b64", std::string(size_t(64) << 20, 'A')}});
  test::LoopbackClient client(port);
  client.send(test::httpRequest("GET", "/result?t=" + ticket, port));
  // Reading 1 MiB proves that the answer has begun. The client then stops, and the remaining
  // megabytes keep it unfinished while 600 virtual seconds pass.
  ASSERT_TRUE(client.readExactly(1 << 20));
  EXPECT_EQ(quitsWithin(600), std::nullopt) << "the client is still reading";
  auto rest = client.readAll();
  EXPECT_TRUE(rest.closed);
  // About 63 of the 64 MiB are left after the first read; the bound of 62 leaves room for the
  // exact size of head and JSON.
  EXPECT_GT(rest.bytes.size(), size_t(62) << 20);
  EXPECT_EQ(quitsWithin(300), 60) << "a minute after the last byte left";
}

TEST_F(IdleQuitTest, AnythingUnderWayKeepsItRunning) {
  struct Case {
    const char* what;
    std::function<bool()> IdleProbes::*probe;
  };
  // Each case names one probe through a member pointer, so a single loop can switch them on one at
  // a time.
  const Case cases[] = {
      {"dialog", &IdleProbes::dialogShowing}, {"window", &IdleProbes::windowOpen},
      {"open", &IdleProbes::opening},         {"drawing", &IdleProbes::drawing},
      {"download", &IdleProbes::downloading}, {"answer", &IdleProbes::answering},
      {"companion", &IdleProbes::companionRunning},
  };
  for (const auto& c : cases) {
    // Fresh probes for each case, so that the one switched on before cannot hide one that has no
    // effect.
    IdleProbes probes;
    probes.lastUse = [] { return Clock::TimePoint(); };
    // The last use lies an hour before the start, so the start is the younger mark and decides
    // alone: 60 s after it the program may quit, at 59 s not yet. With one probe true, even ten
    // hours are not enough.
    const auto started = Clock::TimePoint() + 1h;
    EXPECT_FALSE(keepRunning(probes, started, started + 60s)) << c.what;
    EXPECT_TRUE(keepRunning(probes, started, started + 59s)) << c.what;
    probes.*c.probe = [] { return true; };
    EXPECT_TRUE(keepRunning(probes, started, started + 10h)) << c.what;
  }
}

TEST_F(IdleQuitTest, AFileStillLoadingKeepsItRunning) {
  // This replaces the whole set of probes, including the companion answer from SetUp, so that one
  // has to be overridden again afterwards.
  delegate->idleProbes = programProbes(delegate->server().answers());
  delegate->idleProbes.companionRunning = [] { return false; };
  // Makes both marks far older than a minute, which leaves the open as the reason to stay.
  clock_->advance(200s);
  // The load ends on a background queue, but the open is only done once the main queue has
  // taken its answer: until then the program must not quit under it.
  DocWindows::shared().open(home_.path() / "missing.svg", true, std::nullopt, nullptr);
  clock_->advance(settings().idle.tick);
  delegate->idleTick();
  main_->runPending();
  EXPECT_FALSE(main_->quitRequested());
  ASSERT_TRUE(main_->pumpUntil([] { return DocWindows::shared().opening() == 0; }));
  // The marks are still old, so the first tick after the failed open quits. Had the failure
  // counted as use, the result would be 60.
  EXPECT_EQ(quitsWithin(300), 20) << "a failed open leaves no mark";
}

TEST_F(IdleQuitTest, TheKorvelEditionNeverQuits) {
  // The delegate already exists when the edition changes, so the rule has to look at the current
  // settings on its ticks and not at those it was built under.
  setSettings(Settings::make(Settings::kKorvelBundleID, "1.0", {{"QIV_FILES_TEST_PORT", "4012"}}, {}));
  EXPECT_EQ(quitsWithin(600), std::nullopt);
}

TEST_F(IdleQuitTest, StopsTakingLinksBeforeItQuits) {
  auto folder = home_.path() / "run";
  // The optional holds an error, so no value means the folder is ready for the socket.
  ASSERT_EQ(prepareRuntimeFolder(folder), std::nullopt);
  const auto socket = folder / "links.sock";
  delegate->applicationWillFinishLaunching(socket);
  clock_->advance(100s);
  // A link that arrives just as the timer decides is taken, and the program stays for it.
  ASSERT_TRUE(forwardLink(socket, ""));
  clock_->advance(settings().idle.tick);
  delegate->idleTick();
  main_->runPending();
  EXPECT_FALSE(main_->quitRequested());
  EXPECT_TRUE(forwardLink(socket, "")) << "links are taken again";
  main_->runPending();
  // Once it quits, a later start finds nobody taking links and can take over.
  EXPECT_EQ(quitsWithin(300), 60);
  EXPECT_FALSE(forwardLink(socket, ""));
  EXPECT_FALSE(fs::exists(socket));
}

TEST_F(IdleQuitTest, AnAlertHoldsTheQuitAndAFileArrivingMeanwhileIsHandled) {
  delegate->idleProbes = programProbes(delegate->server().answers());
  delegate->idleProbes.companionRunning = [] { return false; };
  auto folder = home_.path() / "run";
  ASSERT_EQ(prepareRuntimeFolder(folder), std::nullopt);
  const auto socket = folder / "links.sock";
  delegate->applicationWillFinishLaunching(socket);
  clock_->advance(200s);
  const auto missing = home_.path() / "b.svg";
  bool handedOver = false;
  // The callback runs inside the alert() call below, which returns once it is through. Ten ticks
  // add 200 s to marks that were already old, so the open alert is what keeps the program alive.
  ui_->duringNextAlert([&] {
    // The alert's nested loop: the timer keeps ticking for minutes, then a later start hands
    // over a file.
    for (int i = 0; i < 10; ++i) {
      clock_->advance(settings().idle.tick);
      delegate->idleTick();
      main_->runPending();
    }
    handedOver = forwardLink(socket, "file://" + missing.string());
    main_->runPending();
  });
  DocWindows::shared().alert("Could not open a.svg.");
  EXPECT_FALSE(main_->quitRequested());
  EXPECT_TRUE(handedOver);
  // The file is missing: its open ends in an alert that says so.
  ASSERT_TRUE(main_->pumpUntil([&] { return ui_->alerts().size() == 2; }));
  EXPECT_NE(ui_->alerts()[1].informative.find("b.svg"), std::string::npos) << ui_->alerts()[1].informative;
  EXPECT_FALSE(main_->quitRequested());
  EXPECT_TRUE(quitsWithin(300).has_value()) << "with the alerts answered the rule quits again";
}

// The launch of each edition, its server on a port of the system's choosing.
class Launch : public test::DocumentFixture {
 protected:
  Launch() : DocumentFixture("com.orsolan.velkdravo.files", "0") {}
  void SetUp() override {
    DocumentFixture::SetUp();
    fs::create_directories(home_.path() / "Library/Logs");
    Dialogs::shared().touch();
  }
  void TearDown() override {
    closeAll();
    DocumentFixture::TearDown();
  }
  // Closing the last document window of the Korvel edition brings its start window back.
  void closeAll() {
    // The first round closes the documents, and running the queue may bring up the start window.
    // The second round closes that one.
    for (int round = 0; round < 2; ++round) {
      for (auto& w : ui_->webWindows())
        if (!w->closed) w->close();
      main_->runPending();
    }
  }
  test::TempHome home_;
};

TEST_F(Launch, TheStandardEditionsTimerEndsAnIdleProgram) {
  AppDelegate delegate;
  delegate.idleProbes.companionRunning = [] { return false; };
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(ui_->activationPolicy(), platform::ActivationPolicy::accessory);
  // Here the program's own timer does the ticking, unlike in the tests that call idleTick()
  // themselves. The ticks at 20 and 40 s have passed by now and the one at 60 s is still to come.
  main_->advance(59s);
  EXPECT_FALSE(main_->quitRequested());
  main_->advance(1s);
  main_->runPending();
  EXPECT_TRUE(main_->quitRequested()) << "the tick at 60 s finds both marks a minute old";
  EXPECT_TRUE(ui_->webWindows().empty());
}

TEST_F(Launch, TheKorvelEditionShowsItsStartWindowUnlessADocumentCameFirst) {
  for (bool documentFirst : {false, true}) {
    setSettings(Settings::make(Settings::kKorvelBundleID, "1.0", {{"QIV_FILES_TEST_PORT", "0"}}, {}));
    // Windows closed in the first pass may still be listed, so counts are taken relative to this
    // number.
    const size_t windows = ui_->webWindows().size();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(ui_->activationPolicy(), platform::ActivationPolicy::regular);
    if (documentFirst) DocWindows::shared().newDoc(960, 540, "First");
    // Brackets the moment the start window opens: not yet at 1.1 s, there by 1.2 s. When a
    // document came first the count stays at one through both checks, so no start window joins it.
    main_->advance(1100ms);
    EXPECT_EQ(ui_->webWindows().size(), windows + (documentFirst ? 1 : 0));
    main_->advance(100ms);
    ASSERT_EQ(ui_->webWindows().size(), windows + 1) << documentFirst;
    EXPECT_EQ(ui_->webWindows().back()->options.title, documentFirst ? "First" : "Velk Dravo Korvel");
    // Ten idle minutes, well past the one minute that ends the standard edition.
    main_->advance(10min);
    EXPECT_FALSE(main_->quitRequested());
    closeAll();
  }
  auto log = readFile(home_.path() / "Library/Logs/Velk Dravo.log").value_or("");
  EXPECT_NE(log.find("  [files] Velk Dravo Korvel 1.0 started\n"), std::string::npos) << log;
}

class QuitQuestion : public test::DocumentFixture {
 protected:
  QuitQuestion() : DocumentFixture("com.orsolan.velkdravo.files", "4013") {}
  void TearDown() override {
    for (auto& w : ui_->webWindows())
      if (!w->closed) w->close();
    DocumentFixture::TearDown();
  }
  // `n` windows whose pages report unsaved changes.
  void unsaved(int n) {
    for (int i = 0; i < n; ++i) {
      // The counter runs on across calls, so windows added later do not reuse an id that is still
      // open.
      std::string id = "quit-" + std::to_string(next++);
      DocWindows::shared().makeWindow(id, "/Untitled", std::nullopt, false);
      // Stands in for the page: the window learns of unsaved changes through a script message that
      // carries its own id.
      ui_->webWindows().back()->view.fireScriptMessage("qivfiles", {{"id", id}, {"type", "dirty"}, {"on", true}});
    }
  }
  int next = 0;
};

TEST_F(QuitQuestion, AsksOnlyWithUnsavedDrawings) {
  AppDelegate delegate;
  // With nothing unsaved the program may end without asking.
  EXPECT_TRUE(delegate.applicationShouldTerminate());
  EXPECT_TRUE(ui_->alerts().empty());

  struct Case {
    int unsavedMore;
    int answer;
    const char* message;
    bool quits;
  };
  // The windows add up over the cases: 1, still 1, then 3, which also covers the singular and
  // plural wording. The answer is a button index, 0 for Cancel and 1 for Quit Anyway, and -1 picks
  // neither and counts as Cancel. The quitting case stands last because nothing here takes a quit
  // request back.
  const Case cases[] = {
      {1, 0, "A drawing has changes that are not saved.", false},
      {0, -1, "A drawing has changes that are not saved.", false},
      {2, 1, "3 drawings have changes that are not saved.", true},
  };
  for (const auto& c : cases) {
    unsaved(c.unsavedMore);
    // Has to be set before terminate(), which shows the alert and waits for its answer within the
    // call.
    ui_->answerNextAlert(c.answer);
    EXPECT_EQ(delegate.terminate(), c.quits) << c.message;
    const auto alert = ui_->alerts().back();
    EXPECT_EQ(alert.message, c.message);
    EXPECT_EQ(alert.informative, "Quit anyway and lose them?");
    EXPECT_THAT(alert.buttons, ElementsAre("Cancel", "Quit Anyway"));
    main_->runPending();
    EXPECT_EQ(main_->quitRequested(), c.quits) << c.message;
  }
}

class PickAndOpen : public test::DocumentFixture {
 protected:
  PickAndOpen() : DocumentFixture("com.orsolan.velkdravo.files", "4014") {}
  std::string post(const std::string& path) {
    // Goes straight to the handler without a socket. The Host names port 4014, the same port that
    // the tests put into the settings.
    Server::Request request{"POST", path, {}, {{"host", "127.0.0.1:4014"}}, "{}"};
    return Server::handle(request);
  }
};

TEST_F(PickAndOpen, PagesAndLinksOpenThePanelOfEachEdition) {
  struct Case {
    const char* bundle;
    const char* path;
    const char* message;
    size_t kinds;
  };
  // Path and edition choose the panel: /tracepick offers the same 13 extensions in both editions
  // under a different title, while /openpick takes its number from Dialogs::KINDS().
  const Case cases[] = {
      {"com.orsolan.velkdravo.files", "/tracepick",
       "Trace Picture: choose a picture (logo, icon, drawing) to turn into shapes", 13},
      {Settings::kKorvelBundleID, "/tracepick",
       "Image Trace: choose a picture (logo, icon, drawing) to turn into shapes", 13},
      {"com.orsolan.velkdravo.files", "/openpick", "Open a drawing in its own Velk Dravo window",
       Dialogs::KINDS().size()},
  };
  // The pages ask the application, whose delegate shows the panel.
  AppDelegate delegate;
  for (const auto& c : cases) {
    setSettings(Settings::make(c.bundle, "1.0", {{"QIV_FILES_TEST_PORT", "4014"}}, {}));
    // The panels of earlier cases stay recorded, so each case checks for exactly one more.
    const size_t before = ui_->openPanels().size();
    EXPECT_NE(post(c.path).find("{\"ok\":true}"), std::string::npos) << c.path;
    EXPECT_EQ(ui_->openPanels().size(), before) << "the panel waits for the main thread";
    main_->runPending();
    ASSERT_EQ(ui_->openPanels().size(), before + 1) << c.path;
    const auto panel = ui_->openPanels().back();
    EXPECT_EQ(panel.message, c.message);
    EXPECT_EQ(panel.extensions.size(), c.kinds);
    if (c.kinds == 13) {
      EXPECT_THAT(std::vector(panel.extensions.end() - 3, panel.extensions.end()), ElementsAre("svg", "ai", "pdf"));
    }
  }
  // A link does the same.
  delegate.openURL("velkdravo-files://trace?slide=4");
  main_->runPending();
  EXPECT_EQ(ui_->openPanels().size(), 4u);
  EXPECT_EQ(ui_->openPanels().back().message, "Trace Picture: choose a picture (logo, icon, drawing) to turn into shapes");
}

TEST_F(PickAndOpen, ReopenShowsTheStartWindowOnlyInTheKorvelEdition) {
  AppDelegate delegate;
  EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
  EXPECT_TRUE(ui_->webWindows().empty());
  setSettings(Settings::make(Settings::kKorvelBundleID, "1.0", {{"QIV_FILES_TEST_PORT", "4014"}}, {}));
  // The argument tells whether windows are visible. The Korvel edition answers true either way but
  // opens its start window just for false, while the standard edition answered false and opened
  // nothing.
  EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
  EXPECT_TRUE(ui_->webWindows().empty());
  EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
  EXPECT_EQ(ui_->webWindows().size(), 1u);
  for (auto& w : ui_->webWindows()) w->close();
}

}  // namespace
}  // namespace vd::files
