/*
 * Checks the file dialogs as the page uses them: an open or save hands back a ticket at once, and
 * the page polls it until the record says done. The work in between runs on the main queue, which
 * the tests pump by hand, with panels answered by a headless host. Dialogs, settings, queue and
 * host are shared by the process, so the fixture installs them before each test and removes them
 * afterwards. Panel answers must be queued before the open or save that uses them.
 */
#include "common/Base64.h"
#include "common/Defaults.h"
#include "common/Files.h"
#include "common/MainQueue.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "platform/Services.h"
#include "platform/ui/HeadlessUI.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using platform::HeadlessUI;
using platform::RunningApp;

// The record for a ticket nobody knows. It says done, so a page polling a lost ticket stops
// asking.
const Json kUnknown = {{"ok", false}, {"done", true},
                       {"msg", "The file dialog was closed before it answered - please try again."}};

// Follows one ticket through its life. Progress fields appear only after the first step, and
// reading a finished record removes it, so the second read finds nothing.
TEST(Tickets, PendingProgressStageAndHandedOutOnce) {
  Dialogs& d = Dialogs::shared();
  EXPECT_EQ(d.result("never-made"), kUnknown);
  std::string t = d.ticket();
  // The length and the characters are those of a UUID written in capitals.
  EXPECT_EQ(t.size(), 36u);
  EXPECT_EQ(t.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << t;
  EXPECT_NE(d.ticket(), t);
  EXPECT_EQ(d.result(t), Json({{"ok", true}, {"done", false}}));
  d.step(t, 0.5, "Reading");
  EXPECT_EQ(d.result(t), Json({{"ok", true}, {"done", false}, {"p", 0.5}, {"s", "Reading"}}));
  d.step(t, 0.75, std::nullopt);  // no new stage keeps the old one
  EXPECT_EQ(d.result(t), Json({{"ok", true}, {"done", false}, {"p", 0.75}, {"s", "Reading"}}));
  d.finish(t, {{"ok", true}, {"done", true}, {"x", 1}});
  EXPECT_EQ(d.result(t), Json({{"ok", true}, {"done", true}, {"x", 1}}));
  EXPECT_EQ(d.result(t), kUnknown);
}

// A poll that races the finish sees either the running record or the result, never "unknown".
TEST(Tickets, FinishIsOneStepForPollers) {
  // A hundred rounds give the two threads many chances to meet at the moment when the running
  // record is replaced by the result.
  Dialogs& d = Dialogs::shared();
  for (int round = 0; round < 100; ++round) {
    std::string t = d.ticket();
    d.step(t, 0.1, "s");
    std::thread finisher([&] { d.finish(t, {{"ok", true}, {"done", true}}); });
    for (;;) {
      Json r = d.result(t);
      ASSERT_NE(r, kUnknown);
      // Reading the result uses it up, so the loop must leave here; one more poll would get the
      // unknown record.
      if (r["done"] == true) break;
    }
    // The thread refers to the ticket of this round, so it has to end before that string goes
    // away.
    finisher.join();
  }
}

// The comparison ignores case and keeps the user's spelling. A different extension is not
// replaced, so Logo.png becomes Logo.png.svg. The dot in the folder v1.2 does not count as an
// extension of the file.
TEST(SaveExtension, AppendedUnlessTheNameHasIt) {
  struct Case { const char* chosen; const char* want; };
  const Case cases[] = {
      {"/d/Logo.SVG", "/d/Logo.SVG"}, {"/d/Logo.svg", "/d/Logo.svg"},
      {"/d/Logo.png", "/d/Logo.png.svg"}, {"/d/Logo", "/d/Logo.svg"},
      {"/d/v1.2/Logo", "/d/v1.2/Logo.svg"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dialogs::withExtension(c.chosen, "svg"), fs::path(c.want)) << c.chosen;
}

// Panels answered by the headless host, the main thread pumped by the test.
class Panels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The save test reads the log, so its folder is made up front.
    fs::create_directories(Paths::logFile().parent_path());
    saved_ = settings();
    static int run = 0;
    bundle_ = "test.dialogs." + std::to_string(++run);  // a fresh defaults store per test
    useSettings({});
    ui_ = std::make_shared<HeadlessUI>();
    platform::UIHost::install(ui_);
    main_ = std::make_shared<ManualMainQueue>(std::make_shared<ManualClock>());
    MainQueue::install(main_);
  }
  void TearDown() override {
    // Work still queued runs first, while the host and the settings it may need are in place.
    main_->runPending();
    MainQueue::install(nullptr);
    platform::UIHost::install(nullptr);
    // The opener lives in the shared Dialogs and would otherwise answer in later tests.
    Dialogs::shared().setWindowOpener(nullptr);
    setSettings(saved_);
  }
  // Keeps the bundle ID, so a test can change the environment midway and still see the defaults it
  // stored before.
  void useSettings(std::map<std::string, std::string> env) {
    setSettings(Settings::make(bundle_, "1.0", std::move(env), {}));
  }
  // Polls like the page until the ticket is done.
  Json await(const std::string& t) {
    Json r;
    // The finished record is handed out once, so the loop keeps the one it got; asking again after
    // the loop would return the unknown record.
    EXPECT_TRUE(main_->pumpUntil([&] {
      r = Dialogs::shared().result(t);
      return r["done"] == true;
    }));
    return r;
  }
  // The name may contain folders, as in docs/Logo.svg.
  fs::path file(const std::string& name, const std::string& text) {
    fs::path p = home_.path() / name;
    writeFileAtomically(p, text);
    return p;
  }
  test::TempHome home_;
  std::string bundle_;
  Settings saved_;
  std::shared_ptr<HeadlessUI> ui_;
  std::shared_ptr<ManualMainQueue> main_;
};

// No answer is queued, which the headless host treats as a cancel. That is a success with a flag,
// not a failure.
TEST_F(Panels, CancelledOpenOffersEveryKind) {
  std::string t = Dialogs::shared().openFile({}, "");
  EXPECT_EQ(Dialogs::shared().result(t), Json({{"ok", true}, {"done", false}}));  // answered at once
  EXPECT_EQ(await(t), Json({{"ok", true}, {"done", true}, {"cancelled", true}}));
  ASSERT_EQ(ui_->openPanels().size(), 1u);
  auto panel = ui_->openPanels()[0];
  EXPECT_EQ(panel.message, "Open a drawing in Velk Dravo");
  EXPECT_EQ(panel.button, "Open");
  EXPECT_EQ(panel.extensions.size(), 19u);
  // An empty list of kinds means all of them.
  EXPECT_EQ(panel.extensions, Dialogs::KINDS());
  // Nothing is remembered yet, because this test has its own defaults store.
  EXPECT_EQ(panel.startFolder, std::nullopt);
  EXPECT_EQ(Dialogs::shared().openCount(), 0);
}

TEST_F(Panels, ChosenFileIsReadAndItsFolderRemembered) {
  fs::path chosen = file("docs/Logo.svg", "<svg/>");
  ui_->answerNextPanel(chosen);
  Json r = await(Dialogs::shared().openFile({"svg"}, "Pick one"));
  EXPECT_EQ(r["kind"], "svg");
  EXPECT_EQ(r["name"], "Logo.svg");
  EXPECT_EQ(ui_->openPanels()[0].message, "Pick one");
  EXPECT_EQ(ui_->openPanels()[0].extensions, std::vector<std::string>{"svg"});
  // Kept in the defaults file, so a later run starts there too.
  EXPECT_EQ(Defaults(home_.path() / "Library/Preferences" / (bundle_ + ".json")).string("lastDir"),
            chosen.parent_path().string());
  // This open is cancelled, but the panel is still recorded with the folder it would start in.
  await(Dialogs::shared().openFile({}, ""));
  EXPECT_EQ(ui_->openPanels()[1].startFolder, chosen.parent_path());
}

// A folder whose name is not UTF-8: the page's record and the stored folder both find it again.
TEST_F(Panels, AFolderNamedInBytesThatAreNotUTF8IsFoundAgain) {
  // The byte FF never occurs in valid UTF-8.
  fs::path chosen = file("d\xFF/Logo.svg", "<svg/>");
  const std::string folder = chosen.parent_path().string();
  ui_->answerNextPanel(chosen);
  // Goes through JSON text and back, as the record does on its way to the page. The readable
  // folder name loses the odd byte there; only the Base64 field still holds the exact path.
  Json r = *parseJsonObject(dumpJson(await(Dialogs::shared().openFile({"svg"}, ""))));
  EXPECT_EQ(r["folder"], validUTF8(folder));
  EXPECT_EQ(base64Decode(r.value("folderB64", "")), folder);
  await(Dialogs::shared().openFile({}, ""));
  EXPECT_EQ(ui_->openPanels()[1].startFolder, chosen.parent_path());

  // A writer that knows only the text (an older run) changed the folder: its text counts, the
  // bytes left beside it do not.
  const fs::path prefs = home_.path() / "Library/Preferences" / (bundle_ + ".json");
  Json stored = *parseJsonObject(readFile(prefs).value_or(""));
  // Without the stored bytes the change below would prove nothing, as there would be no stale
  // value to ignore.
  ASSERT_TRUE(stored.contains("lastDirB64"));
  stored["lastDir"] = "/tmp";
  ASSERT_TRUE(writeFileAtomically(prefs, dumpJson(stored)));
  EXPECT_EQ(Dialogs::lastDir(), fs::path("/tmp"));
}

TEST_F(Panels, FocusGoesBackToWhereTheUserCameFrom) {
  const std::string self = "test.dialogs.self";
  const std::string ppt = "com.microsoft.Powerpoint";
  const std::string companion = "com.orsolan.velkdravo";
  struct Case {
    std::optional<std::string> frontmost;
    std::vector<std::string> running;
    bool window;
    std::vector<std::string> want;
  };
  // The program in front when the dialog opened gets the focus back, unless it is this one. When
  // none is known, the running companion is preferred to PowerPoint, even though PowerPoint is
  // listed first. The yield has to come before the activation.
  const Case cases[] = {
      {ppt, {ppt}, false, {"yield:" + ppt, "activate:" + ppt}},
      {self, {ppt}, false, {}},   // started from one of our own windows
      {ppt, {ppt}, true, {}},     // an open into a window keeps the focus here
      {std::nullopt, {ppt, companion}, false, {"yield:" + companion, "activate:" + companion}},
      {std::nullopt, {ppt}, false, {"yield:" + ppt, "activate:" + ppt}},
      {std::nullopt, {}, false, {}},
  };
  // The settings take the ID that the second case puts in front; that is how the dialog recognises
  // its own windows.
  setSettings(Settings::make(self, "1.0", {}, {}));
  for (const auto& c : cases) {
    auto workspace = std::make_shared<test::FakeWorkspace>();
    std::vector<RunningApp> apps;
    for (const auto& id : c.running) apps.push_back({id, int32_t(apps.size() + 1)});
    workspace->setApps(apps);
    // Left unset otherwise, which makes the dialog look through the running programs.
    if (c.frontmost) workspace->setFrontmost(RunningApp{*c.frontmost, 99});
    platform::installServices({.workspace = workspace});
    // The host is shared by all cases, so its count keeps growing and only the difference tells.
    // Coming to the front happens on every open, also when the focus then stays.
    int before = ui_->selfActivations();
    await(Dialogs::shared().openFile({}, "", c.window));
    EXPECT_EQ(ui_->selfActivations(), before + 1);
    EXPECT_EQ(workspace->activations(), c.want) << c.frontmost.value_or("(none)") << " " << c.window;
  }
  // Takes the last fake workspace out again, since the services outlive this test.
  platform::installServices({});
}

// Without an opener the open fails and names the file. With one, the record carries the window's
// ID and not the file's text.
TEST_F(Panels, OpenIntoAWindowReportsTheWindow) {
  fs::path chosen = file("Logo.dravo", "velk-dravo");
  ui_->answerNextPanel(chosen);
  EXPECT_EQ(await(Dialogs::shared().openFile({}, "", true)),
            Json({{"ok", false}, {"done", true}, {"msg", "Could not open Logo.dravo."}}));
  Dialogs::shared().setWindowOpener([](const fs::path&, Dialogs::WindowDone done) { done("DOC-1", std::nullopt); });
  ui_->answerNextPanel(chosen);
  EXPECT_EQ(await(Dialogs::shared().openFile({}, "", true)),
            Json({{"ok", true}, {"done", true}, {"window", true}, {"id", "DOC-1"}, {"name", "Logo.dravo"}}));
}

TEST_F(Panels, SaveThroughThePanelThenToTheGrantedPathWithoutOne) {
  fs::path folder = home_.path() / "out";
  fs::create_directories(folder);
  // The chosen name ends in .png while an SVG is saved, so the file becomes Logo.png.svg. That
  // final path, not the chosen one, is what the record names and what a later save may write
  // without asking.
  ui_->answerNextPanel(folder / "Logo.png");
  Json r = await(Dialogs::shared().saveFile("Logo", "svg", "<svg/>", "", std::nullopt, folder.string()));
  fs::path written = folder / "Logo.png.svg";
  EXPECT_EQ(r, Json({{"ok", true}, {"done", true}, {"path", written.string()}, {"name", "Logo.png.svg"}}));
  EXPECT_EQ(readFile(written), "<svg/>");
  ASSERT_EQ(ui_->savePanels().size(), 1u);
  auto panel = ui_->savePanels()[0];
  EXPECT_EQ(panel.message, "Save the drawing");
  EXPECT_EQ(panel.name, "Logo");
  EXPECT_EQ(panel.extension, "svg");
  EXPECT_EQ(panel.startFolder, folder);
  auto log = readFile(Paths::logFile()).value_or("");
  EXPECT_NE(log.find("[files] Saved " + written.string() + " (6 bytes)."), std::string::npos) << log;

  // Written before in this run: no panel again.
  r = await(Dialogs::shared().saveFile("Logo", "svg", "<svg>2</svg>", "", written.string(), std::nullopt));
  EXPECT_EQ(r["path"], written.string());
  EXPECT_EQ(readFile(written), "<svg>2</svg>");
  EXPECT_EQ(ui_->savePanels().size(), 1u);

  // A file that was only opened is not granted; the panel starts in the last folder.
  fs::path opened = file("opened.svg", "x");
  // The path was never saved to, so a panel appears. The suggested folder does not exist, so the
  // panel starts in the one used last. No answer is queued, so the save is cancelled and the
  // opened file keeps its content.
  await(Dialogs::shared().saveFile("Logo", "svg", "y", "Where?", opened.string(), "/no/such/folder"));
  ASSERT_EQ(ui_->savePanels().size(), 2u);
  EXPECT_EQ(ui_->savePanels()[1].message, "Where?");
  EXPECT_EQ(ui_->savePanels()[1].startFolder, folder);
  EXPECT_EQ(readFile(opened), "x");
}

TEST_F(Panels, SaveFailureAndCancel) {
  // A plain file stands where the folder should be, so the write must fail whatever rights the
  // test runs with.
  fs::path blocker = file("plain.txt", "not a folder");
  ui_->answerNextPanel(blocker / "Logo.svg");
  Json r = await(Dialogs::shared().saveFile("Logo", "svg", "data", "", std::nullopt, std::nullopt));
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["done"], true);
  std::string msg = r["msg"];
  EXPECT_EQ(msg.rfind("Could not save Logo.svg: ", 0), 0u) << msg;
  // Some reason has to follow the prefix; its wording is left open.
  EXPECT_GT(msg.size(), std::string("Could not save Logo.svg: ").size());
  EXPECT_EQ(await(Dialogs::shared().saveFile("Logo", "svg", "data", "", std::nullopt, std::nullopt)),
            Dialogs::cancelled());
}

// Without a display no panel reaches the user: the page hears so, never a cancel it would take
// for the user's choice.
TEST_F(Panels, WithoutADisplayOpenAndSaveFailSayingSo) {
  // The argument tells the host that there is no display. It takes the place of the one from
  // SetUp, and TearDown removes whichever is installed.
  auto noDisplay = std::make_shared<HeadlessUI>(false);
  platform::UIHost::install(noDisplay);
  EXPECT_EQ(await(Dialogs::shared().openFile({}, "")), Dialogs::noPanel());
  EXPECT_EQ(await(Dialogs::shared().openFile({}, "", true)), Dialogs::noPanel());
  EXPECT_EQ(await(Dialogs::shared().saveFile("Logo", "svg", "data", "", std::nullopt, std::nullopt)),
            Dialogs::noPanel());
  // Here ok is false, while a cancel has ok true; the page tells the two apart by that.
  EXPECT_EQ(Dialogs::noPanel()["ok"], false);
  EXPECT_TRUE(noDisplay->openPanels().empty());
  EXPECT_TRUE(noDisplay->savePanels().empty());
}

// The variable stands in for the user's choice. A file is opened and a missing path counts as a
// cancel, while a save takes the value as its folder.
TEST_F(Panels, TestPickWorksWithoutPanels) {
  fs::path pick = file("pick/Logo.dravo", "<svg>velk-dravo</svg>");
  useSettings({{"QIV_FILES_TEST", pick.string()}});
  Json r = await(Dialogs::shared().openFile({}, ""));
  EXPECT_EQ(r["kind"], "dravo");
  EXPECT_EQ(r["text"], "<svg>velk-dravo</svg>");

  useSettings({{"QIV_FILES_TEST", (home_.path() / "missing").string()}});
  EXPECT_EQ(await(Dialogs::shared().openFile({}, "")), Dialogs::cancelled());

  // A save writes the exact name into the folder before saveFile returns.
  useSettings({{"QIV_FILES_TEST", pick.parent_path().string()}});
  std::string t = Dialogs::shared().saveFile("Copy.svg", "png", "bytes", "", std::nullopt, std::nullopt);
  // Read without pumping the queue, so the save must be complete already. The name stays Copy.svg
  // although the type is png: this path adds no extension.
  EXPECT_EQ(Dialogs::shared().result(t)["path"], (pick.parent_path() / "Copy.svg").string());
  EXPECT_EQ(readFile(pick.parent_path() / "Copy.svg"), "bytes");
  EXPECT_TRUE(ui_->openPanels().empty());
  EXPECT_TRUE(ui_->savePanels().empty());
}

TEST_F(Panels, TestPickRelativeOrGone) {
  fs::path pick = file("pick/Logo.svg", "<svg/>");
  fs::path folder = pick.parent_path();
  // A relative path counts from the working folder, and the records name full paths.
  useSettings({{"QIV_FILES_TEST", fs::relative(pick).string()}});
  Json opened = await(Dialogs::shared().openFile({}, ""));
  ASSERT_EQ(opened["kind"], "svg") << opened.dump();
  EXPECT_TRUE(fs::path(opened["folder"].get<std::string>()).is_absolute());
  // Compares the folders themselves, not their spelling, since a link on the way can give one
  // folder two different full paths.
  EXPECT_TRUE(fs::equivalent(opened["folder"].get<std::string>(), folder));
  useSettings({{"QIV_FILES_TEST", fs::relative(folder).string()}});
  Json saved = await(Dialogs::shared().saveFile("Copy.svg", "svg", "x", "", std::nullopt, std::nullopt));
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  EXPECT_TRUE(fs::path(saved["path"].get<std::string>()).is_absolute());
  EXPECT_TRUE(fs::equivalent(saved["path"].get<std::string>(), folder / "Copy.svg"));

  // A save makes no folder: into one that is not there it fails.
  fs::path gone = home_.path() / "gone";
  useSettings({{"QIV_FILES_TEST", gone.string()}});
  // The reason is the system's own text for a missing path.
  EXPECT_EQ(await(Dialogs::shared().saveFile("Copy.svg", "svg", "x", "", std::nullopt, std::nullopt)),
            Json({{"ok", false}, {"done", true}, {"msg", "Could not save Copy.svg: No such file or directory"}}));
  EXPECT_FALSE(fs::exists(gone));
}

}  // namespace
}  // namespace vd::files
